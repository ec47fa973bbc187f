/*
 * Owns the connection of one RTSP session and steers it from connecting to teardown. Connect
 * clears the old session, checks the overall timeout and creates a transport with a Connection on
 * it, which FdSet and Perform then drive. Callbacks may close the session while its connection is
 * running, so connection_ is moved or copied to a local pointer where that matters. Errors, log
 * lines and talk refusals wait in members until the owner takes them, while notFound_ and
 * fallbackArmed_ carry what one attempt has learned over to the next.
 */
#include "rtsp/OstraRtspCommandHandler.h"

#include <fmt/core.h>

#include "ipcam/http/HttpResponse.h"
#include "rtsp/session/Connection.h"
#include "rtsp/session/TransportFactory.h"
#include "rtsp/tunnel/CurlTransport.h"

using KORVELPI::Clock;
using transport::ETransportKind;

namespace {

/// For a camera that has no tunnel at the address given.
void FallBackToPlainRtsp(transport::KmContentStreamUri& uri, SRtspSettings& settings) {
    // The address is the copy made by CreateClient, so uri_ keeps its own kind and port. The
    // settings are the session's own.
    uri.kind = ETransportKind::Rtsp;
    uri.SetPort(transport::kDefaultRtspPort);
    uri.tunnelPort = 0;
    settings.stream.keepAliveInVideoPathOff = false;
}

}  // namespace

OstraRtspCommandHandler::OstraRtspCommandHandler(std::uint32_t deviceIndex, std::uint32_t subAddress,
                                                 std::uint32_t streamKind, ipcam::IErrorStatus* listener)
    : deviceIndex_(deviceIndex), subAddress_(subAddress), streamKind_(streamKind), listener_(listener) {}

OstraRtspCommandHandler::~OstraRtspCommandHandler() {
    Close();
}

void OstraRtspCommandHandler::Connect() {
    // Read before Stop, which clears both. A connection that is lost or torn down does not count
    // as open, so it is replaced at once.
    const bool wasOpen =
        connection_ && state_ != ERtspSessionState::ConnectionLost && state_ != ERtspSessionState::TornDown;
    Stop();
    infoLines_.clear();
    // Closing an open session neither starts nor checks the timeout.
    if (wasOpen || !CheckConnectTimeout()) return;

    started_ = true;
    lastActivity_ = Clock::Steady();
    CreateClient();
}

void OstraRtspCommandHandler::CreateClient() {
    settings_.ReadKeepAliveOptions(uri_);
    ApplyAddressOptions(uri_);
    // notFound_ outlasts Stop, so each attempt until Reset falls back anew on a fresh copy.
    transport::KmContentStreamUri address = uri_;
    if (notFound_ && !address.IsKindPinned()) FallBackToPlainRtsp(address, settings_);

    if (auto transport = CreateTransport(address, settings_)) {
        // Stored before the first request goes out, so that callbacks already find the connection.
        // Without a transport it stays null.
        connection_ = std::make_shared<Connection>(*this, std::move(transport));
        connection_->SendOptions();
    }
    if (listener_ != nullptr) {
        listener_->OnTransportSelected(deviceIndex_, connection_ ? address.kind : ETransportKind::None);
    }
}

/// False when the listener answered the timeout by resetting the session.
bool OstraRtspCommandHandler::CheckConnectTimeout() {
    const KORVELPI::SteadyTime now = Clock::Steady();
    // Not renewed by later attempts, so a row of failed ones counts as one. With a timeout of 30
    // s, 30.9 s is floored to 30 and passes, while 31 s is reported.
    if (!firstAttempt_) firstAttempt_ = now;
    if (listener_ != nullptr &&
        std::chrono::floor<std::chrono::seconds>(now - *firstAttempt_) > settings_.connectTimeout) {
        listener_->OnTransportError(ipcam::IErrorStatus::kConnectTimeout, "Connect Timeout");
    }
    // Set above, so it is empty only if the listener has called Reset; the address is gone then
    // and there is nothing to connect to.
    return firstAttempt_.has_value();
}

void OstraRtspCommandHandler::Close() {
    // Moved out first: a nested Close finds no connection, and the local pointer keeps the object
    // alive until its own Close returns.
    if (const std::shared_ptr<Connection> connection = std::move(connection_)) connection->Close();
    state_ = ERtspSessionState::Reset;
    // A teardown callback that is still waiting is dropped without being called.
    onTornDown_ = nullptr;
}

void OstraRtspCommandHandler::Stop() {
    Close();
    started_ = false;
}

// Unlike Stop, this also ends the count of the connect timeout and lets the session try tunnels
// and the immediate transport retry again. Settings outside `stream`, and an error not yet taken,
// remain.
void OstraRtspCommandHandler::Reset() {
    Stop();
    uri_.Clear();
    settings_.stream = {};
    notFound_ = false;
    fallbackArmed_ = true;
    firstAttempt_.reset();
    infoLines_.clear();
}

void OstraRtspCommandHandler::Teardown(TeardownCallback done) {
    onTornDown_ = std::move(done);
    if (!connection_) {
        // Leaves the callback to the next FdSet, so that `done` does not run inside Teardown.
        state_ = ERtspSessionState::TornDown;
    } else if (!connection_->IsEnding()) {
        connection_->SendTeardown();
    }
}

void OstraRtspCommandHandler::OnStreamTorndown() {
    // Taken out before Close, which would discard it, and called last, so that it may reset or
    // reconnect the session.
    const TeardownCallback done = std::move(onTornDown_);
    Close();
    if (done) done(0, "Stream Torndown");
}

bool OstraRtspCommandHandler::PlayAgain() {
    return connection_ && state_ == ERtspSessionState::Playing && connection_->PlayAgain();
}

void OstraRtspCommandHandler::PushAudio(KORVELPI::ByteSpan audio) {
    if (connection_) connection_->PushAudio(audio);
}

void OstraRtspCommandHandler::FdSet(KORVELPI::DescriptorSet& descriptors) {
    if (state_ == ERtspSessionState::TornDown) OnStreamTorndown();
    // Checked after the teardown callback, which may have closed the session or opened a new one.
    if (connection_) connection_->Client()->FdSet(descriptors);
}

bool OstraRtspCommandHandler::Perform(const KORVELPI::DescriptorSet& descriptors) {
    // The copy keeps the connection alive when a callback stops the session in the middle of this
    // call.
    if (const std::shared_ptr<Connection> connection = connection_) connection->Client()->Perform(descriptors);
    return false;
}

bool OstraRtspCommandHandler::IsIdleFor(std::chrono::seconds time) const {
    return Clock::Steady() - lastActivity_ > time;
}

std::string_view OstraRtspCommandHandler::TransportName() const {
    return connection_ ? connection_->Client()->Transport().GetName() : "";
}

// Known only while the tunnel's transport exists, so it has to be asked before the session is
// stopped.
std::uint16_t OstraRtspCommandHandler::RedirectPort() const {
    if (!connection_) return 0;
    const auto* tunnel = dynamic_cast<const transport::CurlTransport*>(&connection_->Client()->Transport());
    return tunnel != nullptr ? tunnel->RedirectPort() : 0;
}

bool OstraRtspCommandHandler::HasVideoTrack() const {
    return connection_ && connection_->Has(ETrackKind::Video);
}

VideoMediaSessionPacketHandler* OstraRtspCommandHandler::VideoHandler() const {
    return connection_ ? connection_->Readers().Video() : nullptr;
}

AudioMediaSessionPacketHandler* OstraRtspCommandHandler::AudioHandler() const {
    return connection_ ? connection_->Readers().Audio() : nullptr;
}

const SAudioFormat* OstraRtspCommandHandler::AudioFormat() const {
    const AudioMediaSessionPacketHandler* audio = AudioHandler();
    return audio != nullptr ? &audio->Format() : nullptr;
}

void OstraRtspCommandHandler::SetFrameTag(std::uint64_t tag) {
    if (VideoMediaSessionPacketHandler* video = VideoHandler()) video->SetFrameTag(tag);
}

void OstraRtspCommandHandler::FlushVideo() {
    if (const std::shared_ptr<Connection> connection = connection_) connection->Readers().FlushVideo();
}

void OstraRtspCommandHandler::OnError(int code, const std::string& text) {
    // Noted before the listener is told; if the listener answers with Reset, the note must be gone
    // afterwards.
    if (code == ipcam::http::kNotFound) notFound_ = true;
    if (listener_ != nullptr) {
        listener_->OnTransportError(code, text);
    } else if (code != 0) {
        ReportError(code, TransportName(), text);
    }
}

void OstraRtspCommandHandler::ReportError(int code, std::string_view where, std::string_view detail) {
    // After a 461, a warning such as 2003 is dropped; another fatal error would take its place.
    if (IsWarningCode(code) && lastError_ && IsFatalCode(lastError_->code)) return;
    lastError_ = {code,
                  detail.empty() ? fmt::format("{} error code {}", where, code) : fmt::format("{}: {}", where, detail)};
}

std::optional<SRtspLastError> OstraRtspCommandHandler::TakeLastError() {
    return std::exchange(lastError_, std::nullopt);
}

std::vector<std::string> OstraRtspCommandHandler::TakeInfoLines() {
    return std::exchange(infoLines_, {});
}

std::optional<std::string> OstraRtspCommandHandler::TakeTalkRefusal() {
    return std::exchange(talkRefusal_, std::nullopt);
}

// When Rtsp is refused, Udp follows at once and the retry is used up; when Udp is refused too, it
// goes back to Rtsp, but after the usual wait.
bool OstraRtspCommandHandler::SwitchTransportKind() {
    if (uri_.IsHttpTunnel()) return false;
    const ETransportKind refused = uri_.kind;
    uri_.kind = refused == ETransportKind::Rtsp ? ETransportKind::Udp : ETransportKind::Rtsp;
    uri_.kindPinned = false;
    // Tcp and Rtsp both interleave, so the step between them does not use up the one immediate retry.
    return refused == ETransportKind::Tcp ? fallbackArmed_ : std::exchange(fallbackArmed_, false);
}
