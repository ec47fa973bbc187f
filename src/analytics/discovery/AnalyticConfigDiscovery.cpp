#include "analytics/discovery/AnalyticConfigDiscovery.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "analytics/ChannelText.h"
#include "analytics/Veltrix.h"
#include "analytics/discovery/DetectionParsers.h"
#include "analytics/discovery/VideoAnalysisParsers.h"
#include "common/CgiQuery.h"
#include "common/Text.h"
#include "device/records/CapabilityDocument.h"
#include "device/records/DeviceCapabilities.h"
#include "ipcam/http/HttpRequestQueue.h"
#include "plugin/host/Log.h"
#include "plugin/host/Xml.h"

namespace KORVELPI::ordex2 {
namespace {

/// Far beyond any camera; they keep a wayward one from filling the queue, the rules and the saved file.
constexpr std::size_t kMaxCameraViews = 32;
constexpr std::size_t kMaxEventsPerChannel = 256;

constexpr std::string_view kVideoAnalyticsPrefix = "VideoAnalytics.";

/// A detection that is simply on or off, and the one event that it raises.
struct SubmenuEvent {
    std::string_view submenu;
    std::string_view event;
};

constexpr SubmenuEvent kSubmenuEventTable[] = {
    {"facedetection", "FaceDetection"},
    {"maskdetection", "MaskDetection"},
    {"tamperingdetection", "Tampering"},
    {"defocusdetection", "DefocusDetection"},
    {"socialdistancingviolation", "SocialDistancingViolation"},
};

std::vector<std::string_view> ChildNames(const TiXmlElement* parent, const char* tag) {
    std::vector<std::string_view> names;
    if (!parent) return names;
    for (const TiXmlElement* child : xml::Children(*parent, tag)) {
        if (const auto name = xml::Attribute(*child, "name")) names.push_back(*name);
    }
    return names;
}

std::vector<std::string_view> CollectEventSourceSubmenus(const TiXmlElement* root) {
    const TiXmlElement* cgis = root ? root->FirstChildElement("cgis") : nullptr;
    return ChildNames(FindTaggedChild(cgis, "cgi", "eventsources"), "submenu");
}

/// The older video-analysis reply names no events, so they come from what the camera supports.
std::vector<std::string> ParseEventSourceAttributes(const TiXmlElement* root) {
    constexpr std::string_view kMarker = "VA.";
    const TiXmlElement* support = FindTaggedChild(FindAttributeGroup(root, "Eventsource"), "category", "Support");
    std::vector<std::string> events;
    for (const std::string_view name : ChildNames(support, "attribute")) {
        const std::size_t marker = name.find(kMarker);
        if (marker == std::string_view::npos) continue;
        std::string event(name.substr(marker + kMarker.size()));
        if (Contains(event, kMotionDetection)) continue;
        if (event == "Enter" || event == "Exit" || event == "Appear" || event == "Disappear") event += "ing";
        events.push_back(std::move(event));
    }
    return events;
}

}  // namespace

/// One request, and the reader of its reply. Its texts are constants.
struct AnalyticConfigDiscovery::View {
    enum class Source { Camera, Veltrix };

    std::string Url() const {
        if (source == Source::Veltrix) return fmt::format("opensdk/Veltrix/configuration/{}", submenu);
        return CgiQuery("qvx-cgi/eventsources.cgi", submenu, "view").Text();
    }

    std::string_view submenu;
    std::string_view requestName;
    void (AnalyticConfigDiscovery::*read)(const View&, std::string_view body) = nullptr;
    std::string_view event;  ///< Of a detection that is simply on or off.
    Source source = Source::Camera;
};

std::shared_ptr<AnalyticConfigDiscovery> AnalyticConfigDiscovery::Create(const SDeviceCapabilities& capabilities,
                                                                         const TiXmlDocument& capabilityDocument,
                                                                         HttpRequestQueue& queue,
                                                                         Completion completion) {
    const IntPair widths{capabilities.motionObjectMinWidth, capabilities.motionObjectMaxWidth};
    std::shared_ptr<AnalyticConfigDiscovery> discovery(new AnalyticConfigDiscovery(widths, std::move(completion)));
    discovery->Start(capabilityDocument, capabilities.openSdkAppRunning, queue);
    return discovery;
}

AnalyticConfigDiscovery::AnalyticConfigDiscovery(IntPair objectWidthRange, Completion completion)
    : objectWidthRange_(objectWidthRange), completion_(std::move(completion)) {}

void AnalyticConfigDiscovery::Start(const TiXmlDocument& capabilityDocument, bool veltrixRuns,
                                    HttpRequestQueue& queue) {
    if (!completion_) return;
    const TiXmlElement* root = capabilityDocument.RootElement();
    channelCount_ = ReadChannelCount(root);
    ivaEventNames_ = ParseEventSourceAttributes(root);

    std::vector<View> views = FilterKnownSubmenus(CollectEventSourceSubmenus(root));
    if (veltrixRuns && !views.empty()) AddVeltrixViews(views);
    outstanding_ = views.size();
    if (views.empty()) Deliver();
    for (const View& view : views) {
        queue.Push(view.requestName, {view.Url()},
                   [weak = weak_from_this(), view](const ipcam::HttpResponseData& reply) {
                       if (const auto self = weak.lock()) self->OnReply(view, reply);
                       return false;
                   });
    }
}

std::vector<AnalyticConfigDiscovery::View> AnalyticConfigDiscovery::FilterKnownSubmenus(
    const std::vector<std::string_view>& submenus) {
    using Self = AnalyticConfigDiscovery;
    static constexpr View kVideoAnalysisForms[] = {
        {"videoanalysis2", "GetVideoAnalysis2Config", &Self::OnVideoAnalysis2Config},
        {"videoanalysis", "GetVideoAnalysis1Config", &Self::OnVideoAnalysis1Config},
    };
    static constexpr View kDetections[] = {
        {"audioanalysis", "GetAudioAnalysisConfig", &Self::OnAudioAnalysisConfig},
        {"objectdetection", "GetObjectDetectionConfig", &Self::OnObjectDetectionConfig},
        {"queuemanagementsetup", "GetQueueMgmtConfig", &Self::OnQueueManagementConfig},
    };

    std::vector<View> views;
    const View* newestForm = std::ranges::find_first_of(kVideoAnalysisForms, submenus, {}, &View::submenu);
    if (newestForm != std::end(kVideoAnalysisForms)) views.push_back(*newestForm);
    for (const std::string_view submenu : submenus) {
        if (views.size() == kMaxCameraViews) break;
        const View* detection = std::ranges::find(kDetections, submenu, &View::submenu);
        const SubmenuEvent* row = std::ranges::find(kSubmenuEventTable, submenu, &SubmenuEvent::submenu);
        if (detection != std::end(kDetections)) {
            views.push_back(*detection);
        } else if (row != std::end(kSubmenuEventTable)) {
            views.push_back({row->submenu, row->submenu, &Self::OnEnableListConfig, row->event});
        }
    }
    return views;
}

void AnalyticConfigDiscovery::AddVeltrixViews(std::vector<View>& views) {
    using Self = AnalyticConfigDiscovery;
    constexpr auto kVeltrix = View::Source::Veltrix;
    views.push_back(
        {"objectdetection", "GetObjectDetectionConfigFromApp", &Self::OnAppObjectDetectionConfig, {}, kVeltrix});
    views.push_back({"ivaarea", "GetVideoAnalysisIVAConfigFromApp", &Self::OnAppIvaConfig, {}, kVeltrix});
    views.push_back({"linecrossing", "GetVideoAnalysisLCConfigFromApp", &Self::OnAppLineCrossingConfig, {}, kVeltrix});
}

void AnalyticConfigDiscovery::OnReply(const View& view, const ipcam::HttpResponseData& reply) {
    if (reply.Cancelled()) completion_ = nullptr;
    if (!completion_) return;

    if (IsInconclusive(reply)) results_.Complete = false;
    try {
        (this->*view.read)(view, reply.body);
    } catch (const std::invalid_argument&) {
        // An error page, or a body of another form: the view adds nothing.
    }
    if (--outstanding_ == 0) Deliver();
}

void AnalyticConfigDiscovery::Deliver() {
    try {
        std::exchange(completion_, nullptr)(std::move(results_));
    } catch (const std::exception& error) {
        ipPlugin::Log(LogLevel::Error, "Error '%s' applying the discovered analytics.", error.what());
    }
}

void AnalyticConfigDiscovery::OnVideoAnalysis2Config(const View& /*view*/, std::string_view body) {
    for (const SVideoAnalysisChannel& channel : ParseVideoAnalysis2Json(body)) {
        if (IsMotionDetectionType(channel.DetectionType)) {
            AddMotionDetection(channel.Channel, {channel.DetectionType, channel.Regions, channel.DefinedAreas});
        }
        if (!IsVideoAnalysisType(channel.DetectionType)) continue;
        for (const SDefinedArea& area : channel.DefinedAreas) {
            AddEvents(channel.Channel, kVideoAnalyticsPrefix, area.Modes);
        }
        if (!channel.Lines.empty()) AddEvents(channel.Channel, kVideoAnalyticsPrefix, {"Passing"});
    }
}

void AnalyticConfigDiscovery::OnVideoAnalysis1Config(const View& /*view*/, std::string_view body) {
    for (const SVideoAnalysisTextChannel& channel : ParseVideoAnalysis1Text(body)) {
        if (IsMotionDetectionType(channel.DetectionType)) {
            AddMotionDetection(channel.Channel, {.DetectionType = channel.DetectionType,
                                                 .Regions = RegionsOfTextChannel(channel, objectWidthRange_),
                                                 .SensitivityIsPercent = true});
        }
        if (IsVideoAnalysisType(channel.DetectionType)) {
            AddEvents(channel.Channel, kVideoAnalyticsPrefix, ivaEventNames_);
        }
    }
}

void AnalyticConfigDiscovery::OnAudioAnalysisConfig(const View& /*view*/, std::string_view body) {
    for (const SAudioAnalysisConfig& channel : ParseAudioAnalysisJson(body)) {
        if (channel.Enable) AddEvents(channel.Channel, "AudioAnalytics.", channel.SoundTypes);
    }
}

void AnalyticConfigDiscovery::OnObjectDetectionConfig(const View& /*view*/, std::string_view body) {
    for (const SObjectDetectionChannel& channel : ParseObjectDetectionText(channelCount_, body)) {
        AddEvents(channel.Channel, "ObjectDetection.", channel.ObjectTypes);
    }
}

void AnalyticConfigDiscovery::OnQueueManagementConfig(const View& /*view*/, std::string_view body) {
    for (const SQueueManagementChannel& channel : ParseQueueManagementJson(body)) {
        for (const SQueue& queue : channel.Queues) {
            AddEvents(channel.Channel, fmt::format("Queue.{}.Level.", queue.Number), queue.Levels);
        }
    }
}

void AnalyticConfigDiscovery::OnEnableListConfig(const View& view, std::string_view body) {
    for (const int channel : ParseEnableList(channelCount_, body)) {
        AddEvent(static_cast<std::uint32_t>(channel), view.event);
    }
}

void AnalyticConfigDiscovery::OnAppObjectDetectionConfig(const View& /*view*/, std::string_view body) {
    for (const SAppObjectDetection& channel : ParseAppObjectDetectionJson(channelCount_, body)) {
        AddEvent(channel.Channel, kVeltrixObjectDetection);
        AddEvent(channel.Channel, kVeltrixObjectDetectionVehicle);
        AddEvents(channel.Channel, fmt::format("{}.", kVeltrixObjectDetection), channel.ObjectTypes);
    }
}

void AnalyticConfigDiscovery::OnAppIvaConfig(const View& /*view*/, std::string_view body) {
    for (const SVideoAnalysisChannel& channel : ParseAppIvaAreaJson(body)) {
        for (const SDefinedArea& area : channel.DefinedAreas) {
            for (const std::string& mode : area.Modes) AddEvent(channel.Channel, VeltrixAreaEvent(area.Name, mode));
        }
    }
}

void AnalyticConfigDiscovery::OnAppLineCrossingConfig(const View& /*view*/, std::string_view body) {
    for (const SVideoAnalysisChannel& channel : ParseAppLineCrossingJson(body)) {
        for (const SVideoAnalysisLine& line : channel.Lines) AddEvent(channel.Channel, VeltrixLineEvent(line.Name));
    }
}

EnabledEventsByChannel* AnalyticConfigDiscovery::AddEvent(std::uint32_t key, std::string_view name) {
    // A reply that names no channel speaks of the first; its events come under "Channel.0." in the event stream.
    if (key == kNoChannel) key = 0;
    auto& channels = results_.Channels;
    auto channel = std::ranges::find(channels, key, &EnabledEventsByChannel::Key);
    if (channel == channels.end()) {
        if (std::ssize(channels) == kMaxDeviceChannels) return nullptr;
        channel = channels.insert(channel, {.Key = key});
    }
    auto& events = channel->Events;
    if (events.size() < kMaxEventsPerChannel && std::ranges::find(events, name) == events.end()) {
        events.emplace_back(name);
    }
    return &*channel;
}

void AnalyticConfigDiscovery::AddEvents(std::uint32_t key, std::string_view prefix,
                                        const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        // An empty type, as between two commas, is no kind of object or sound.
        if (!name.empty()) AddEvent(key, fmt::format("{}{}", prefix, name));
    }
}

void AnalyticConfigDiscovery::AddMotionDetection(std::uint32_t key, SChannelDetection detection) {
    if (EnabledEventsByChannel* channel = AddEvent(key, kMotionDetection)) channel->Detection = std::move(detection);
}

bool IsInconclusive(const ipcam::HttpResponseData& reply) {
    return reply.connectionStatus != ipcam::EConnectionStatus::Ok ||
           reply.httpStatus >= ipcam::http::kInternalServerError;
}

}  // namespace KORVELPI::ordex2
