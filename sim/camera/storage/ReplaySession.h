#pragma once

#include <gst/rtsp/rtsp.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "camera/http/Authenticator.h"
#include "camera/media/ClientWatch.h"
#include "camera/net/Socket.h"
#include "camera/storage/ReplayPackets.h"

namespace sim {

/// One client's download from the storage: ONVIF replay over the RTSP connection, without rate control. It is not
/// left to gst-rtsp-server, whose queues would hide from a test what has been sent when a replay is interrupted.
class ReplaySession {
public:
    /// The socket stays the caller's.
    ReplaySession(const Socket& socket, const Login& login, Storage& storage, int channel, ClientWatch& watch);
    ~ReplaySession();
    ReplaySession(const ReplaySession&) = delete;
    ReplaySession& operator=(const ReplaySession&) = delete;

    /// Returns when the connection has ended.
    void Run();

private:
    using State = Storage::Replay::State;

    bool AnswerRequest();
    HttpReply Answer(const RtspRequest& request);
    HttpReply Describe(const RtspRequest& request) const;
    HttpReply Setup(const RtspRequest& request);
    HttpReply Play(const RtspRequest& request);
    bool SendMore();
    /// At the end of a recording that the range runs past.
    void StopAtEnd();
    void CloseOurHalf();
    void EndReplay();
    bool Is(State state) const;
    bool Send(std::string_view bytes);

    const Socket& socket_;
    const Authenticator authenticator_;
    Storage& storage_;
    const int channel_;
    ClientWatch& watch_;
    GstRTSPConnection* connection_ = nullptr;

    std::optional<std::uint8_t> interleavedChannel_;  ///< From SETUP to TEARDOWN.
    std::optional<size_t> replay_;
    std::optional<ReplayPacketizer> packetizer_;
    std::deque<Storage::Picture> pictures_;
};

}  // namespace sim
