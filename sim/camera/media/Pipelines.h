#pragma once

#include <gst/rtsp-server/rtsp-server.h>

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "camera/GlibPointers.h"
#include "camera/media/Formats.h"

namespace sim {

/// Builds and feeds the pipelines of one media server. Each client has its own, which starts at the clip's first
/// frame. Shared with the pipelines, since they end on GStreamer's threads.
class Pipelines : public std::enable_shared_from_this<Pipelines> {
public:
    Ref<GstRTSPMediaFactory> MakeFactory(const std::string& path, const StreamContent& content);
    /// Where the factory of this pipeline is mounted.
    static std::string PathOf(GstRTSPMedia* media);

    void PushMetadata(std::string_view document, std::string_view pathPattern);
    std::vector<HeardPacket> BackchannelPackets() const;
    /// Waits, for some seconds at most, until every pipeline has ended.
    void AwaitEnd();

private:
    struct Running {
        std::string path;
        Ref<GstElement> metadataSource;
    };

    void Configure(GstRTSPMedia* media, const std::string& path, const StreamContent& content);
    void RecordBackchannel(GstElement* sink);
    void Track(GstRTSPMedia* media, Running running);

    mutable std::mutex mutex_;
    std::condition_variable ended_;
    std::list<Running> running_;
    std::vector<HeardPacket> heard_;
};

}  // namespace sim
