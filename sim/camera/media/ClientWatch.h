#pragma once

#include <gst/rtsp-server/rtsp-server.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "camera/Journal.h"
#include "camera/media/MediaServer.h"

namespace sim {

RtspRequest ReadRtspRequest(GstRTSPMessage& message);

/// Follows the RTSP clients of one server: logs their requests, fails those that a test wants failed, and gives
/// their sessions the timeout. It must outlive the loop that serves them.
class ClientWatch {
public:
    struct PlannedFault {
        std::string method;
        std::string urlPattern;
        int status;
        int times;
    };

    void Watch(GstRTSPClient* client);
    /// The URL of the client's latest request.
    static std::string LatestUrl(GstRTSPClient* client);

    void SetSessionTimeout(std::chrono::seconds timeout) { sessionTimeout_ = timeout; }
    /// Before its first client.
    void SetBackchannelListsFirst(std::optional<AudioCodec> codec) { backchannelListsFirst_ = codec; }
    void Plan(PlannedFault fault);
    void ClearFaults();
    /// The status with which to answer: 200 unless a fault is planned.
    GstRTSPStatusCode TakeFault(const RtspRequest& request);
    Journal<RtspRequest>& Log() { return log_; }

    /// Until ReleasePlays, a PLAY waits on the loop before it is handled, for some seconds at most.
    void HoldPlays();
    void ReleasePlays();
    size_t HeldPlays() const;

private:
    /// Answers 200 once the PLAY may go on.
    GstRTSPStatusCode AwaitRelease();

    Journal<RtspRequest> log_;
    std::atomic<std::chrono::seconds> sessionTimeout_;
    std::optional<AudioCodec> backchannelListsFirst_;
    mutable std::mutex mutex_;
    std::vector<PlannedFault> faults_;
    std::condition_variable released_;
    bool holdingPlays_ = false;
    size_t heldPlays_ = 0;
};

}  // namespace sim
