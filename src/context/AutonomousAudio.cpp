/*
 * Runs the talk session as a state machine held in call_. SendAudio opens a call and records when
 * audio last came, FdSet starts the teardown once that is too long ago, and Perform drives the
 * session, reports the call as active and handles errors and refusals. Ends noticed in callbacks
 * are posted, because EndCall resets the very session that is calling.
 */
#include "context/AutonomousAudio.h"

#include "ipcam/http/DeviceEndpoint.h"
#include "models/IEventSink.h"
#include "models/api1/BaseModel.h"
#include "plugin/host/Log.h"

namespace korvelpi {
namespace {

using KORVELPI::Clock;

/// Both count from the host's last audio.
constexpr std::chrono::seconds kTeardownAfter{2};
// Leaves the camera about two seconds to answer the teardown.
constexpr std::chrono::seconds kGiveUpAfter{4};
/// The host sends several blocks a second, and each would otherwise try a camera that cannot be reached.
constexpr std::chrono::seconds kReopenDelay{1};

}  // namespace

AutonomousAudio::AutonomousAudio(IKorvelDevice& device, std::uint32_t input, ipcam::IErrorStatus* listener)
    : OstraRtspCommandHandler(device.GetNumber(), input, 0, listener), device_(device) {}

void AutonomousAudio::SendAudio(KORVELPI::ByteSpan audio, const OstraRtspCommandHandler& video) {
    const KORVELPI::SteadyTime now = Clock::Steady();
    if (call_ == CallState::Refused) {
        // The camera would refuse talk again in the same way; a pause as long as a call's end lets it be asked anew.
        if (now - lastAudio_ <= kTeardownAfter) {
            // Each dropped block restarts the pause, so a host that keeps talking does not make
            // the camera refuse again and again.
            lastAudio_ = now;
            return;
        }
        call_ = CallState::Idle;
    }
    if (call_ == CallState::Idle) {
        // The state stays Idle, so a later block tries again.
        if (video.Uri().host.empty() || now < reopenTime_) return;
        SetStreamAddress(video);
        Open();
    }
    // A call that is ending has to end; the audio that follows opens the next.
    if (call_ != CallState::Open) return;
    // Set in the same call that opens the session; otherwise WatchSilence would measure from the
    // previous call and tear the new one down at once.
    lastAudio_ = now;
    PushAudio(audio);
}

void AutonomousAudio::SetStreamAddress(const OstraRtspCommandHandler& video) {
    Uri() = video.Uri();
    // The copy above has overwritten the transport kind, so the remembered fallback is put back
    // for each call. An HTTP tunnel is left as it is.
    if (fallbackKind_ && !Uri().IsHttpTunnel()) {
        Uri().kind = *fallbackKind_;
        Uri().kindPinned = false;
    }
    Settings().http10 = video.Settings().http10;
    Settings().backchannel = video.Settings().backchannel;
    Settings().stream.verifyCertificate = video.Settings().stream.verifyCertificate;
}

void AutonomousAudio::Open() {
    call_ = CallState::Open;
    SRtspSettings& settings = Settings();
    // The session asks for the back-channel alone; video, audio and metadata are off. All of this
    // has to be set before Connect.
    settings.backchannelWanted = true;
    settings.stream.backchannelRequested = true;
    settings.stream.videoOff = true;
    settings.stream.audioOff = true;
    settings.stream.metadataOff = true;
    Uri().SetOption("bc_audio", "supported");
    Connect();
    ipPlugin::Log(LogLevel::Information, "%s: Opening RTSP stream - %s.", device_.GetEndpoint().host.c_str(),
                  Uri().BuildLogUrl().c_str());
}

void AutonomousAudio::FdSet(KORVELPI::DescriptorSet& descriptors) {
    if (call_ == CallState::Idle) return;
    WatchSilence();
    OstraRtspCommandHandler::FdSet(descriptors);
}

void AutonomousAudio::WatchSilence() {
    const auto silence = Clock::Steady() - lastAudio_;
    if (call_ == CallState::Open && silence > kTeardownAfter) {
        // Changed before the request goes out, so that no later pass sends a second teardown and a
        // callback that comes at once finds the right state.
        call_ = CallState::TeardownSent;
        Teardown([this](int, const std::string&) { OnTeardownDone(); });
    }
    // Ends the call even when the camera never answers the teardown.
    if (call_ == CallState::TeardownSent && silence > kGiveUpAfter) OnTeardownDone();
}

bool AutonomousAudio::Perform(const KORVELPI::DescriptorSet& descriptors) {
    if (call_ == CallState::Idle) return false;
    const bool changed = OstraRtspCommandHandler::Perform(descriptors);
    TakeInfoLines();
    if (const auto refusal = TakeTalkRefusal()) {
        ipPlugin::Log(LogLevel::Warning, "%s: %s.", device_.GetEndpoint().host.c_str(), refusal->c_str());
    }

    // A warning is only logged and the call goes on; any other error ends it.
    if (const auto error = TakeLastError(); error && IsWarningCode(error->code)) {
        ipPlugin::Log(LogLevel::Information, "Audio OUT - [%d] %s.", error->code, error->text.c_str());
    } else if (error) {
        ipPlugin::Log(LogLevel::Warning, "Audio Out - [%d] %s.", error->code, error->text.c_str());
        if (error->code == SRtspLastError::kUnsupportedTransport) {
            SwitchTransportKind();
            // Remembered outside the address, which the next call copies afresh from the video
            // stream.
            fallbackKind_ = Uri().kind;
        }
        OnConnectionLost();
    }
    // Only a call that got its back-channel plays; one that got none has ended without PLAY.
    if (call_ == CallState::Open && State() == ERtspSessionState::TornDown) RefuseCall();
    // The flag makes this a single report per call, not one per pass.
    if (call_ == CallState::Open && State() == ERtspSessionState::Playing && !inProgress_) ReportCall(true);
    return changed;
}

void AutonomousAudio::RefuseCall() {
    // EndCall leaves the state at Idle, so Refused can only be set after it.
    EndCall();
    call_ = CallState::Refused;
}

void AutonomousAudio::OnConnectionLost() {
    // A connection lost during the teardown counts as its answer, so no reopen delay is set.
    if (call_ == CallState::TeardownSent) return OnTeardownDone();
    reopenTime_ = Clock::Steady() + kReopenDelay;
    PostEndCall();
}

void AutonomousAudio::OnTeardownDone() {
    if (CBaseModel* model = device_.GetModel()) model->SetCallState(ECallState::AudioEnded);
    PostEndCall();
}

void AutonomousAudio::PostEndCall() {
    // The teardown's answer, its time limit and a lost connection may all lead here; the first one
    // posts the end.
    if (call_ == CallState::Ending) return;
    call_ = CallState::Ending;
    stopTimer_ = ipcam::GetDelayedExecutor().Post([this] {
        EndCall();
        return false;
    });
}

void AutonomousAudio::EndCall() {
    if (call_ == CallState::Idle) return;
    // The call may be ended directly while a posted end is still waiting, and that one must not
    // hit a call opened since.
    stopTimer_.Cancel();
    if (inProgress_) ReportCall(false);
    call_ = CallState::Idle;
    Reset();
}

void AutonomousAudio::ReportCall(bool inProgress) {
    // Kept even when there is no sink, so that EndCall knows whether a call was active.
    inProgress_ = inProgress;
    if (KORVELPI::IEventSink* sink = device_.GetEventSink()) {
        sink->OnInputState(KORVELPI::kCallInProgressInput, inProgress);
    }
}

}  // namespace korvelpi
