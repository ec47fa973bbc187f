/*
 * Takes one RTSP connection from OPTIONS through DESCRIBE, SETUP for each chosen track and PLAY to
 * TEARDOWN, with the callback of one request sending the next. Progress is written to the state_
 * of session_, which also holds the settings and takes the errors. Accept checks most replies and
 * decides whether the sequence may go on. Calls into the session can close this connection, so
 * client_ is tested again after several of them. Once playing, arriving frames or pushed audio
 * prompt the keep-alives.
 */
#include "rtsp/session/Connection.h"

#include <fmt/core.h>
#include <fmt/ranges.h>

#include <functional>

#include "rtsp/session/TransportFactory.h"

using ipcam::IErrorStatus;
using KORVELPI::Clock;
using transport::EConnectionStatus;
using transport::MediaSubsession;

namespace {

// Indexed by the value of ETrackKind, so the order has to follow that type.
constexpr std::array<std::string_view, kTrackKinds> kTrackTitles = {"Video", "Audio", "MetaData", "BackChannel Audio"};

}  // namespace

OstraRtspCommandHandler::Connection::Connection(OstraRtspCommandHandler& session,
                                                std::unique_ptr<transport::ITransport> transport)
    : session_(session), readers_(session), lastKeepAlive_(Clock::Steady()) {
    // The address is read here because the transport is moved away in the next statement.
    const transport::Options options = MakeTransportOptions(transport->GetStreamUri(), session.settings_);
    client_ = transport::TransportRTSPClient::Create(
        std::move(transport), options,
        {.onError = std::bind_front(&Connection::OnTunnelError, this),
         .onStatus = [this](EConnectionStatus status, transport::EConnectionErrorCode) {
             OnConnectionStatus(status);
         }});
}

void OstraRtspCommandHandler::Connection::Close() {
    readers_.Close();
    client_.reset();
}

bool OstraRtspCommandHandler::Connection::IsEnding() const {
    return session_.state_ == ERtspSessionState::TeardownSent || session_.state_ == ERtspSessionState::TornDown;
}

void OstraRtspCommandHandler::Connection::OnConnectionStatus(EConnectionStatus status) {
    // Any change of status counts as activity, a loss included.
    session_.lastActivity_ = Clock::Steady();
    if (status == EConnectionStatus::Lost) {
        OnLost();
    } else if (status == EConnectionStatus::Ready && !IsEnding()) {
        // Set before the call, as a state that OnConnected moves on to would otherwise be
        // overwritten.
        session_.state_ = ERtspSessionState::Connected;
        session_.OnConnected();
    }
}

/// A tunnel survives none of its errors.
void OstraRtspCommandHandler::Connection::OnTunnelError(int code, const std::string& text) {
    session_.OnError(code, text);
    // client_ is null until Create has returned and again after Close, and in both cases there is
    // no connection to give up.
    if (client_) OnLost();
}

void OstraRtspCommandHandler::Connection::OnLost() {
    // During a teardown the loss is the expected end, so it is not passed on as a lost connection.
    if (IsEnding()) {
        session_.state_ = ERtspSessionState::TornDown;
        return;
    }
    session_.state_ = ERtspSessionState::ConnectionLost;
    session_.OnConnectionLost();
    // OnConnectionLost may have closed this connection already, and then there is nothing left to
    // stop.
    if (client_) session_.Stop();
}

bool OstraRtspCommandHandler::Connection::Accept(std::string_view request, int code, const std::string& text) {
    session_.lastActivity_ = Clock::Steady();
    // A failed request ends the sequence: the error is reported and the caller sends nothing more.
    if (code != 0) {
        session_.ReportError(code, request, text);
        return false;
    }
    session_.OnResponse();
    // Tested after OnResponse, which may have closed the connection or begun its teardown. A reply
    // that comes late then prompts no further request.
    return client_ && !IsEnding();
}

void OstraRtspCommandHandler::Connection::SendOptions() {
    // The state is set ahead of the request, so that a reply handled within the call would not
    // have its own state overwritten.
    session_.state_ = ERtspSessionState::OptionsSent;
    client_->SendOptionsCommand(std::bind_front(&Connection::AfterOptions, this));
}

void OstraRtspCommandHandler::Connection::AfterOptions(int code, const std::string& text) {
    if (Accept("RTSP OPTIONS", code, text)) SendDescribe();
}

void OstraRtspCommandHandler::Connection::SendDescribe() {
    session_.state_ = ERtspSessionState::DescribeSent;
    client_->SendDescribeCommand(std::bind_front(&Connection::AfterDescribe, this));
}

void OstraRtspCommandHandler::Connection::AfterDescribe(int code, const std::string& text) {
    if (!Accept("RTSP DESCRIBE", code, text)) return;
    // On success the text is the session description itself.
    media_ = client_->CreateMediaSession(text);
    if (media_ != nullptr) return HandleRtspSetupState();
    session_.ReportError(SRtspLastError::kUnusableSession, "RTSP DESCRIBE", "No usable media in the description");
    session_.Close();
}

/// Sends SETUP for the next track to be taken, or PLAY when none is left.
void OstraRtspCommandHandler::Connection::HandleRtspSetupState() {
    // nextTrack_ keeps its place between calls, so AfterSetup resumes behind the last track and
    // one SETUP is under way at a time. With three tracks of which the second is not wanted, the
    // first call sets up track 0, the next skips 1 and sets up 2, and the third sends PLAY.
    while (nextTrack_ < media_->Subsessions().size()) {
        MediaSubsession& track = media_->Subsessions()[nextTrack_++];
        const bool accepted = session_.AcceptSubsession(track.Description().codecName);
        // AcceptSubsession may have closed the connection, and the track must not be used after
        // that.
        if (!client_) return;
        if (!accepted) continue;

        const std::optional<ETrackKind> kind =
            selector_.Select(track.Description(), session_.settings_, session_.infoLines_);
        // Initiate runs just for a track that the selector has chosen. One that fails there is
        // passed over, and the loop tries the next.
        if (!kind || !Initiate(*kind, track)) continue;
        session_.state_ = ERtspSessionState::SetupSent;
        client_->SendSetupCommand(track, std::bind_front(&Connection::AfterSetup, this, *kind),
                                  session_.settings_.rateControl);
        return;
    }
    SendPlay();
}

bool OstraRtspCommandHandler::Connection::Initiate(ETrackKind kind, MediaSubsession& track) {
    const auto index = static_cast<std::size_t>(kind);
    // The selector has taken a back-channel only with a format that talk can be sent in.
    const std::optional<transport::STalkFormat> talk =
        kind == ETrackKind::Backchannel ? transport::TalkFormatOf(track.Description(), session_.settings_.backchannel)
                                        : std::nullopt;
    // Before the RTP sender is made, which takes the format's payload type.
    if (talk) track.UseFormat(talk->format);
    if (!track.Initiate()) {
        // The next attempt does without them.
        if (kind == ETrackKind::Audio) session_.settings_.stream.audioOff = true;
        if (kind == ETrackKind::Metadata) session_.settings_.stream.metadataOff = true;
        session_.ReportError(SRtspLastError::kUnusableSession, "RTSP AFTER SETUP",
                             fmt::format("Failed to initialize {} Subsession", kTrackTitles[index]));
        return false;
    }
    // SendPlay starts the tracks entered here, and Has is asked about them by kind. A kind whose
    // entry stays null is not played.
    tracks_[index] = &track;
    readers_.AddTrack(kind, track.Description());
    // StartTrack dereferences backchannel_ for a back-channel, so it has to exist before PLAY.
    if (talk) backchannel_.emplace(session_.settings_.backchannel, talk->codec);
    return true;
}

void OstraRtspCommandHandler::Connection::AfterSetup(ETrackKind kind, int code, const std::string& text) {
    // Handled apart from Accept: the session gets the error through OnError, with a fixed text in
    // place of the camera's for a back-channel, and neither the next SETUP nor PLAY is sent from
    // here.
    if (code == IErrorStatus::kServiceUnavailable) {
        session_.lastActivity_ = Clock::Steady();
        session_.OnError(code, kind == ETrackKind::Backchannel ? std::string(IErrorStatus::kBackchannelAudio) : text);
    } else if (Accept("RTSP SETUP", code, text)) {
        HandleRtspSetupState();
    }
}

void OstraRtspCommandHandler::Connection::StartTrack(ETrackKind kind, MediaSubsession& track) {
    if (kind == ETrackKind::Backchannel) {
        // This track is sent and not read, so the reader and keep-alive setup below does not apply
        // to it.
        track.StartPlaying(*backchannel_, std::bind_front(&Connection::AfterAudioOutPlaying, this));
        return;
    }

    const SRtspStreamOptions& options = session_.settings_.stream;
    track.SetReceiverReports(!options.noReceiverReports);
    if (kind == ETrackKind::Video && options.headerExtensionsWanted) {
        track.SetExtensionHandler([this](const transport::HeaderExtension& extension) {
            session_.OnRtpHeaderExtension(extension.data, extension.profile);
        });
    }
    // Audio frames prompt keep-alives without condition, video frames unless the option turns that
    // off, and metadata frames not at all.
    const bool keepsAlive =
        kind == ETrackKind::Audio || (kind == ETrackKind::Video && !options.keepAliveInVideoPathOff);
    track.StartReading([this, kind, keepsAlive](const transport::ReceivedFrame& frame) {
        // Called for each such frame; SendKeepAlive itself decides whether one is due.
        if (keepsAlive) SendKeepAlive();
        readers_.Read(kind, frame);
    });
}

void OstraRtspCommandHandler::Connection::SendPlay() {
    // By now each track has been taken or passed over, so it is settled whether there is a
    // back-channel.
    NoteTalkRefusal();
    // Without its back-channel a talk session has nothing to play, and the camera would refuse a PLAY that names no
    // session. It ends as a teardown does, since the camera is at no fault.
    if (TrackSelector::TakesOnlyBackchannel(session_.settings_) && !Has(ETrackKind::Backchannel)) {
        session_.state_ = ERtspSessionState::TornDown;
        return;
    }
    // The readers are attached before PLAY goes out, so that early frames find them in place.
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        if (tracks_[i] != nullptr) StartTrack(static_cast<ETrackKind>(i), *tracks_[i]);
    }
    // Frames count from here, since some cameras send them ahead of their reply.
    session_.state_ = ERtspSessionState::Playing;
    client_->SendPlayCommand(PlayRange(false), std::bind_front(&Connection::AfterPlay, this));
}

bool OstraRtspCommandHandler::Connection::PlayAgain() {
    // Repeats the request alone: the tracks are already started, and the state is left as it is.
    return client_->SendPlayCommand(PlayRange(true), std::bind_front(&Connection::AfterPlay, this));
}

transport::PlayParameters OstraRtspCommandHandler::Connection::PlayRange(bool immediate) const {
    const SRtspSettings& settings = session_.settings_;
    return {settings.playStart, settings.playEnd, settings.scale, settings.speed, settings.rateControl, immediate};
}

/// Once, for as long as the camera offers only back-channels that talk cannot be sent in.
void OstraRtspCommandHandler::Connection::NoteTalkRefusal() {
    const std::vector<std::string>& unusable = selector_.UnusableBackchannels();
    if (Has(ETrackKind::Backchannel)) {
        // A usable back-channel rearms the notice, so a later refusal is told again.
        session_.talkRefused_ = false;
    } else if (!unusable.empty() && !std::exchange(session_.talkRefused_, true)) {
        session_.talkRefusal_ = fmt::format(
            "Talk is not offered: the camera's back-channel takes {}, and talk goes out only as PCMU, PCMA or L16, "
            "in one channel at {} samples a second",
            fmt::join(unusable, ", "), transport::TalkSampleRate(session_.settings_.backchannel));
    }
}

void OstraRtspCommandHandler::Connection::AfterPlay(int code, const std::string& text) {
    // A positive code is first offered to the session. If OnPlayRefused takes it over, the refusal
    // counts as activity and is not reported as an error.
    if (code > 0 && session_.OnPlayRefused(code)) {
        session_.lastActivity_ = Clock::Steady();
        return;
    }
    if (!Accept("RTSP PLAY", code, text)) return;
    session_.fallbackArmed_ = false;
    session_.firstAttempt_.reset();
}

void OstraRtspCommandHandler::Connection::SendTeardown() {
    const bool sent = client_->SendTeardownCommand(std::bind_front(&Connection::AfterTeardown, this));
    // If the request could not be sent, no reply will come to end the session, so it is torn down
    // at once.
    session_.state_ = sent ? ERtspSessionState::TeardownSent : ERtspSessionState::TornDown;
}

void OstraRtspCommandHandler::Connection::AfterTeardown(int code, const std::string& text) {
    // Whatever the reply, the session is over. Accept would not do here, as a failed teardown must
    // still end in this state.
    session_.state_ = ERtspSessionState::TornDown;
    if (code != 0) session_.ReportError(code, "RTSP TEARDOWN", text);
}

void OstraRtspCommandHandler::Connection::PushAudio(KORVELPI::ByteSpan audio) {
    // Without a back-channel the audio is dropped.
    if (!backchannel_) return;
    backchannel_->PushAudio(audio);
    // A session that only talks has no frames to prompt its keep-alives.
    if (!Has(ETrackKind::Video) && !Has(ETrackKind::Audio)) SendKeepAlive();
}

void OstraRtspCommandHandler::Connection::AfterAudioOutPlaying() {
    session_.OnError(0, "Audio out ended");
}

void OstraRtspCommandHandler::Connection::SendKeepAlive() {
    const std::chrono::milliseconds timeout = client_->SessionTimeout();
    const KORVELPI::SteadyTime now = Clock::Steady();
    // A timeout of 0 turns keep-alives off. Otherwise one goes out when more than half the timeout
    // has passed since the last: with 60 seconds, at the first prompt after 30.
    if (timeout.count() == 0 || now - lastKeepAlive_ <= timeout / 2) return;
    lastKeepAlive_ = now;

    EKeepAliveMethod method = session_.settings_.keepAlive;
    // The configured method counts only if the transport honours it and it names a definite
    // request. In the other cases GET_PARAMETER is used if the camera lists it, and SET_PARAMETER
    // if not.
    if (!client_->Transport().HonoursKeepAliveMethod() || method == EKeepAliveMethod::Auto ||
        method == EKeepAliveMethod::Unrecognised) {
        method = client_->GetParameterListed() ? EKeepAliveMethod::GetParameter : EKeepAliveMethod::SetParameter;
    }
    if (method == EKeepAliveMethod::GetParameter) client_->SendGetParameterCommand();
    if (method == EKeepAliveMethod::SetParameter) client_->SendSetParameterCommand();
    // Sent without a callback, unlike in SendOptions, so the reply does not run AfterOptions and
    // start another DESCRIBE.
    if (method == EKeepAliveMethod::Options) client_->SendOptionsCommand();
}
