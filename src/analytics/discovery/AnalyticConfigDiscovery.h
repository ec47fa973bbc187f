#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/ChannelRecords.h"
#include "common/ReplyParsers.h"

class TiXmlDocument;

namespace ipcam {
struct HttpResponseData;
}

namespace KORVELPI {
class HttpRequestQueue;
struct SDeviceCapabilities;
}  // namespace KORVELPI

namespace KORVELPI::ordex2 {

struct SDiscoveredAnalytics {
    /// In the order in which the channels got their first event.
    std::vector<EnabledEventsByChannel> Channels;
    /// False when a view got no answer or a server error: what is listed is there, but there may be more.
    bool Complete = true;
};

/// Asks a second-generation camera which analytics run on which channel, and names their events.
/// The model owns it. Once the model lets go, or the queue is destroyed, nothing is delivered.
class AnalyticConfigDiscovery : public std::enable_shared_from_this<AnalyticConfigDiscovery> {
public:
    using Completion = std::function<void(SDiscoveredAnalytics)>;

    /// Queues a view of each event source that the capability document lists. The completion runs once, after the
    /// last reply, or before Create returns when there is nothing to ask. No reference to an argument is kept.
    [[nodiscard]] static std::shared_ptr<AnalyticConfigDiscovery> Create(const SDeviceCapabilities& capabilities,
                                                                         const TiXmlDocument& capabilityDocument,
                                                                         HttpRequestQueue& queue,
                                                                         Completion completion);

private:
    struct View;

    AnalyticConfigDiscovery(IntPair objectWidthRange, Completion completion);

    void Start(const TiXmlDocument& capabilityDocument, bool veltrixRuns, HttpRequestQueue& queue);
    /// The newer of the two video-analysis forms first, then the other known submenus in the camera's order.
    static std::vector<View> FilterKnownSubmenus(const std::vector<std::string_view>& submenus);
    static void AddVeltrixViews(std::vector<View>& views);
    void OnReply(const View& view, const ipcam::HttpResponseData& reply);
    void Deliver();

    void OnVideoAnalysis2Config(const View& view, std::string_view body);
    void OnVideoAnalysis1Config(const View& view, std::string_view body);
    void OnAudioAnalysisConfig(const View& view, std::string_view body);
    void OnObjectDetectionConfig(const View& view, std::string_view body);
    void OnQueueManagementConfig(const View& view, std::string_view body);
    void OnEnableListConfig(const View& view, std::string_view body);
    void OnAppObjectDetectionConfig(const View& view, std::string_view body);
    void OnAppIvaConfig(const View& view, std::string_view body);
    void OnAppLineCrossingConfig(const View& view, std::string_view body);

    /// Returns the channel's record; null when there are too many channels.
    EnabledEventsByChannel* AddEvent(std::uint32_t key, std::string_view name);
    void AddEvents(std::uint32_t key, std::string_view prefix, const std::vector<std::string>& names);
    void AddMotionDetection(std::uint32_t key, SChannelDetection detection);

    IntPair objectWidthRange_;
    Completion completion_;  ///< Empty once delivered or cancelled.
    int channelCount_ = 1;
    std::vector<std::string> ivaEventNames_;
    std::size_t outstanding_ = 0;
    SDiscoveredAnalytics results_;
};

/// Whether a reply leaves open what was asked: there was no answer, or a server error. A 404 says "not here".
bool IsInconclusive(const ipcam::HttpResponseData& reply);

}  // namespace KORVELPI::ordex2
