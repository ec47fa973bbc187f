#pragma once

#include <array>
#include <memory>
#include <optional>

#include "platform/rtsp/RtspClient.h"
#include "rtsp/OstraRtspCommandHandler.h"
#include "rtsp/session/BackchannelAudioSource.h"
#include "rtsp/session/FrameReaders.h"
#include "rtsp/session/TrackSelector.h"

/// One attempt of a session, from OPTIONS to its end, with everything that must not outlast it.
///
/// Any call into the session may close the connection. It stays in memory until the running call has returned, but
/// has no client any more and leaves the session alone.
class OstraRtspCommandHandler::Connection {
public:
    Connection(OstraRtspCommandHandler& session, std::unique_ptr<transport::ITransport> transport);

    void SendOptions();
    /// False when it cannot be sent.
    bool PlayAgain();
    void SendTeardown();
    void PushAudio(KORVELPI::ByteSpan audio);
    void Close();

    /// Null once closed.
    transport::TransportRTSPClient* Client() const { return client_.get(); }
    FrameReaders& Readers() { return readers_; }
    bool Has(ETrackKind kind) const { return tracks_[static_cast<std::size_t>(kind)] != nullptr; }
    /// From Teardown on.
    bool IsEnding() const;

private:
    void OnConnectionStatus(transport::EConnectionStatus status);
    void OnTunnelError(int code, const std::string& text);
    void OnLost();

    /// Whether the reply is a success and the session wants to go on.
    bool Accept(std::string_view request, int code, const std::string& text);
    void AfterOptions(int code, const std::string& text);
    void SendDescribe();
    void AfterDescribe(int code, const std::string& text);
    void AfterSetup(ETrackKind kind, int code, const std::string& text);
    void AfterPlay(int code, const std::string& text);
    void AfterTeardown(int code, const std::string& text);
    void AfterAudioOutPlaying();

    void HandleRtspSetupState();
    bool Initiate(ETrackKind kind, transport::MediaSubsession& track);
    void StartTrack(ETrackKind kind, transport::MediaSubsession& track);
    void SendPlay();
    transport::PlayParameters PlayRange(bool immediate) const;
    void NoteTalkRefusal();
    /// When half the session's timeout has passed since the last.
    void SendKeepAlive();

    OstraRtspCommandHandler& session_;
    TrackSelector selector_;
    FrameReaders readers_;
    std::optional<transport::BackchannelAudioSource> backchannel_;
    KORVELPI::SteadyTime lastKeepAlive_;

    transport::TransportRTSPClient::Handle client_;
    /// The client's, like the tracks.
    transport::TransportMediaSession* media_ = nullptr;
    std::array<transport::MediaSubsession*, kTrackKinds> tracks_{};
    std::size_t nextTrack_ = 0;
};
