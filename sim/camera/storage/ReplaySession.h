#pragma once

#include <gst/rtsp/rtsp.h>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera/http/Authenticator.h"
#include "camera/media/ClientWatch.h"
#include "camera/net/Socket.h"
#include "camera/storage/ReplayPackets.h"

namespace sim {

/// One client's download from the storage: ONVIF replay over the RTSP connection, without rate control unless the
/// camera sends in real time. It is not left to gst-rtsp-server, whose queues would hide from a test what has been
/// sent when a replay is interrupted.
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
    using Interruption = Storage::Interruption;

    /// What one PLAY asked for, and how far the camera has come with it.
    struct Playback {
        size_t number = 0;  ///< In the storage.
        Storage::Time to;
        std::uint8_t interleavedChannel = 0;
        bool onlyRecording = false;  ///< Ends with the recording that holds the second that it was asked from.
        ReplayPacketizer packetizer;
        std::deque<Storage::Picture> pictures;  ///< After `picture`.
        Storage::Picture picture;               ///< The one being sent, or the last one sent.
        std::deque<std::string> packets;        ///< Of `picture`, not sent yet.
        /// At `picture`: one that is still to come, or one that has stopped the replay there.
        std::optional<Interruption> interruption;
        size_t untilCut = 0;            ///< The packets of `picture` that are sent before a cut, a hold or a stall.
        size_t begun = 0;               ///< Pictures.
        std::vector<std::string> copy;  ///< Of a picture that is repeated.
        std::chrono::steady_clock::time_point nextCopy;
        bool paced = false;  ///< Sent in real time.
        /// Of a paced replay, from its pictures' times to the storage's clock, fixed by its first picture.
        std::optional<Storage::Time::duration> clockOffset;
    };

    bool AnswerRequest();
    HttpReply Answer(const RtspRequest& request);
    HttpReply Describe(const RtspRequest& request) const;
    HttpReply Setup(const RtspRequest& request);
    HttpReply Play(const RtspRequest& request);
    /// The first two pictures and half the packets of the third, sent before the PLAY is answered.
    void SendAhead();
    bool SendMore();
    /// Of the next picture of a paced replay, between pictures; none when nothing waits for the clock.
    std::optional<Storage::Time> DueAt(const Playback& replay) const;
    bool IsDue(const Playback& replay) const;
    /// The rest of the picture, or at most so many of its packets, and what then happens there.
    bool SendPicture(Playback& replay, size_t most);
    void BeginPicture(Playback& replay);
    void Interrupt(Playback& replay);
    void EndPicture(Playback& replay);
    /// Marks it sent; a camera that closes at the end of a replay closes first.
    void Finish(const Playback& replay);
    bool SendCopy();
    /// At the end of a recording that the range runs past.
    void StopAtEnd(Playback& replay);
    /// As at a recording's end, where a camera that plays on falls silent.
    void Stop(Playback& replay);
    void CloseOurHalf();
    /// For a PLAY that waits for them: those held go on where they stopped, those stalled or repeating are given up.
    void ResumeReplays();
    void EndReplays();
    /// Makes way for the next one.
    void DropEndedReplay();
    bool Is(State state) const;
    /// The time to wait for a request, in poll's terms.
    int Wait() const;
    bool Forgotten() const;
    bool Send(std::string_view bytes);

    const Socket& socket_;
    const Authenticator authenticator_;
    Storage& storage_;
    const int channel_;
    ClientWatch& watch_;
    GstRTSPConnection* connection_ = nullptr;

    std::optional<std::uint8_t> interleavedChannel_;  ///< From SETUP to TEARDOWN.
    std::string session_;
    size_t sessions_ = 0;
    std::optional<size_t> sessionReplay_;  ///< The last one asked for in the session.
    bool closed_ = false;                  ///< Our half of the connection.
    std::deque<Playback> replays_;         ///< The first is being sent; the others wait for it.
};

}  // namespace sim
