/*
 * Keeps one stream of a camera input in line with its chosen profile. SetProfile records what to
 * expect, RequestStreamUri asks the model for a path, and OpenStream turns the answer into an
 * address and marks the connection as pending. FillFdSets and Perform are the recurring passes:
 * the first repeats overdue requests and closes a disabled stream, the second carries out the
 * audio shutdown that a transport callback has flagged. Host audio leaves on this stream, or
 * through a separate AutonomousAudio session if the camera has call requests.
 */
#include "context/Context.h"

#include <tinyxml.h>

#include "context/AutonomousAudio.h"
#include "device/records/DeviceCapabilities.h"
#include "ipcam/http/DeviceEndpoint.h"
#include "models/IEventSink.h"
#include "models/api1/BaseModel.h"
#include "plugin/host/HostEvents.h"
#include "plugin/host/Log.h"
#include "plugin/host/PluginSettings.h"

using ipPlugin::Log;
using KORVELPI::Clock;
using KORVELPI::RepeatedRequest;
using KORVELPI::SteadyTime;
using KORVELPI::VideoProfile;
using SS::ERateControl;
using transport::ETransportKind;

namespace {

constexpr std::chrono::seconds kStreamConnectTimeout{120};
constexpr std::chrono::seconds kMotionLogInterval{600};
// The shortest time between two requests to stop the ringing.
constexpr std::chrono::milliseconds kCallStopInterval{3001};
constexpr int kExpectedFrameRate = 30;
/// What a stream's schedule says until the host sends its own.
constexpr int kDefaultRecordMode = 1;
/// The code of the transport's remarks, which are no errors.
constexpr int kTransportNotice = 1;

/// The camera reports only the rate control that it uses, so the host's setting of the other one is ours to keep.
void KeepUnusedOption(KORVELPI::CKorvelStreamSettings& next, const KORVELPI::CKorvelStreamSettings& previous) {
    const ERateControl selected = next.GetSelected();
    if (selected == ERateControl::CQ) {
        // The previous CBR values are kept, but the option stays enabled only if the new report
        // offers it too. If CBR was enabled before and the camera no longer offers it, it ends up
        // disabled with its old values.
        const bool offered = next.Option(ERateControl::CBR).enabled;
        next.Option(ERateControl::CBR) = previous.Option(ERateControl::CBR);
        next.Option(ERateControl::CBR).enabled &= offered;
    } else if (selected == ERateControl::CBR) {
        next.Option(ERateControl::CQ) = previous.Option(ERateControl::CQ);
    }
    next.SetSelected(selected);
}

}  // namespace

CContext::CContext(IKorvelDevice& device, IContextInput& input, std::uint32_t streamNumber)
    : OstraRTSPInput(this, device.GetNumber(), input.GetNumber(), streamNumber, false), device_(device), input_(input) {
    // Only the first stream of the first input starts enabled; the others wait for SetEnabled or
    // MarkEnabled.
    enabled_ = InputNumber() == 0 && streamNumber == 0;
    // While the name is empty, SetProfile does not log the profile.
    name_.clear();
    Settings().audioWanted = false;
    Settings().backchannelWanted = false;
    Settings().connectTimeout = kStreamConnectTimeout;
    if (TiXmlElement* entry = elements_.videoSchedule->FirstChildElement("Entry")) {
        entry->SetAttribute("Record", kDefaultRecordMode);
    }
}

CContext::~CContext() {
    Close(true);
}

void CContext::FillFdSets(KORVELPI::DescriptorSet& descriptors, SteadyTime now) {
    // Served before the check below, so that a talk session can still wind down when this stream
    // is disabled.
    if (audioOut_) audioOut_->FdSet(descriptors);
    RepeatOverdueRequests(now);
    if (!enabled_ || device_.IsDisabled()) {
        // HasClient is tested as well, to catch a stream that is still connecting.
        if (IsConnected() || HasClient()) Close(true);
        return;
    }

    OstraRTSPInput::FillFdSets(descriptors, std::chrono::seconds(ipPlugin::Settings().SecondsPerConnect));
    if (now > nextMotionLog_) {
        // Counted from now, so a long gap between passes leads to one log line and not to a burst
        // of them.
        nextMotionLog_ = now + kMotionLogInterval;
        Log(LogLevel::Information, "%s: Current motion state is %s, the number of transitions was %u", name_.c_str(),
            motionFlag_ ? "on" : "off", motionTransitions_);
    }
}

void CContext::RepeatOverdueRequests(SteadyTime now) {
    for (RepeatedRequest* request : {&profileRequest_, &addressRequest_}) {
        // A busy queue may still hold the last try, and a device that reconnects reads every profile anyway.
        if (request->IsOverdue(now) && device_.GetEventSink() && !device_.IsRequestQueueBusy()) request->Repeat();
    }
}

bool CContext::Perform(const KORVELPI::DescriptorSet& descriptors) {
    bool changed = OstraRTSPInput::Perform(descriptors);
    // A change reported by the base counts only if it departs from the profile. With width and
    // height as in the profile, the codec alone decides; with another size the report stands.
    if (changed && expected_.width == currentProfile_.width && expected_.height == currentProfile_.height) {
        changed = expected_.codec != currentProfile_.codec;
    }
    // OnTransportError sets the flag, and the exchange clears it so that this runs once.
    // Close(false) keeps the stream address, so the stream can be connected again without asking
    // the model for it.
    if (std::exchange(disableCameraAudioOut_, false)) {
        if (CBaseModel* model = Model()) model->SetAudioOutput(false, InputNumber());
        Close(false);
        changed = true;
    }
    if (audioOut_) audioOut_->Perform(descriptors);
    return changed;
}

void CContext::SetEnabled(bool enabled) {
    // Done even when the state does not change.
    disconnectTime_.reset();
    if (std::exchange(enabled_, enabled) == enabled) return;
    if (!enabled) {
        // An address that is still being asked for must not open a stream now. The stream itself
        // is closed by the next FillFdSets.
        addressRequest_.Cancel();
        return;
    }
    // Motion changes are recorded but not sent while the context is disabled, so the host gets the
    // current state now.
    SendMotionState();
    ipPlugin::SendVideoLossEvent(DeviceIndex(), InputNumber(), videoLoss_, ipcam::STimestamp::ThisSecond());
    RequestStreamUri();
}

// Unlike SetEnabled, this sends no events and does not ask for an address.
void CContext::MarkEnabled() {
    enabled_ = true;
    disconnectTime_.reset();
}

bool CContext::SetAddress(const std::string& address) {
    // OpenStream also stores the host here, so being told the address already in use does not
    // interrupt the stream.
    if (address == address_) return false;
    address_ = address;
    Close(true);
    return true;
}

void CContext::Close(bool reset) {
    // Without the reset the address survives, and OpenStream will not replace an address that has
    // a host.
    if (reset) ResetStreamAddress();
    Disconnect(reset);
}

void CContext::Reopen() {
    Close(true);
    // Asks only if the context is enabled and a profile is chosen; otherwise the stream just stays
    // closed.
    RequestStreamUri();
}

void CContext::SetProfile(const VideoProfile& profile, bool reconnect) {
    // A stream that is still connecting would go on to play the old profile.
    if (reconnect && (IsConnected() || HasClient())) Close(true);
    profileRequest_.StopRepeating();

    VideoProfile next = profile;
    // Has to run before currentProfile_ is replaced, since the settings to keep are read from it.
    KeepUnusedOption(next.settings, currentProfile_.settings);
    currentProfile_ = std::move(next);

    // The frame rate is a fixed 30 whatever the profile says, and an unrecognized codec is
    // expected as unknown.
    expected_ = {.width = currentProfile_.width,
                 .height = currentProfile_.height,
                 .frameRate = kExpectedFrameRate,
                 .codec = KORVELPI::IsKnownCodec(currentProfile_.codec) ? currentProfile_.codec : ipcam::kCodecUnknown};
    if (currentProfile_.IsChosen() && !name_.empty()) {
        Log(LogLevel::Information, "%s: Setting profile to %d", name_.c_str(), currentProfile_.profileNumber);
    }
}

void CContext::RequestProfile(int profileNumber) {
    // The function runs again for every repeat, so it looks the model up each time instead of
    // holding on to a pointer.
    profileRequest_.Start([this, profileNumber](const RepeatedRequest::Ticket& ticket) {
        CBaseModel* model = Model();
        if (!model) return;
        model->RequestProfile(InputNumber(), profileNumber, [this, ticket](const VideoProfile& profile) {
            // An answer to a request that has since been replaced or cancelled is turned down with
            // false and leaves the profile alone.
            return !ticket.expired() && OnProfileReceived(profile);
        });
    });
}

void CContext::RefreshProfiles() {
    // The answer comes through the input, as SetProfile.
    profileRequest_.Start([this](const RepeatedRequest::Ticket&) {
        if (CBaseModel* model = Model()) model->RefreshProfiles(InputNumber());
    });
}

bool CContext::OnProfileReceived(const VideoProfile& profile) {
    profileRequest_.Cancel();
    // No reconnect is needed here, because RequestStreamUri resets the address itself.
    SetProfile(profile, false);
    RequestStreamUri();
    return true;
}

void CContext::RequestStreamUri() {
    if (!Model() || !enabled_ || !currentProfile_.IsChosen()) return;
    // A reconnect still waiting from before would use the address that is about to be dropped.
    CancelReconnect();
    // OpenStream returns early while a host is set, so the answer would be ignored without this
    // reset.
    ResetStreamAddress();
    addressRequest_.Start([this](const RepeatedRequest::Ticket& ticket) {
        CBaseModel* model = Model();
        if (!model) return;
        model->RequestStreamUri(InputNumber(), currentProfile_.profileNumber, [this, ticket](const std::string& path) {
            // Tested before any member is touched, so a late answer neither cancels a newer
            // request nor opens a stream with an old path.
            if (ticket.expired()) return;
            addressRequest_.Cancel();
            OpenStream(path);
        });
    });
}

void CContext::OpenStream(const std::string& path) {
    address_ = device_.GetEndpoint().host;
    // The stream already has an address, which a second answer must not overwrite.
    if (!Uri().host.empty()) return;

    BuildStreamAddress(path);
    ipPlugin::SendTransportStatus(DeviceIndex(), static_cast<int>(Uri().kind));
    // Only stream 0 may carry audio. It asks for the back-channel only if the camera has no call
    // request, as talk otherwise has a session of its own.
    if (GetStreamNumber() != 0) {
        Settings().audioWanted = false;
    } else if (Settings().backchannelWanted && !device_.GetCapabilities().hasCallRequest) {
        Uri().SetOption("bc_audio", "supported");
    }
    // Reads the options from the address, so it must follow everything that sets them.
    Settings().ReadStreamOptions(Uri());

    recordFlag_ = false;
    // Nothing is connected here; the connection is only marked as due.
    reconnectPending_ = true;
    Log(LogLevel::Information, "%s: Opening RTSP stream - %s.", name_.c_str(), Uri().BuildLogUrl().c_str());
}

void CContext::BuildStreamAddress(const std::string& path) {
    const ipcam::SDeviceEndpoint& endpoint = device_.GetEndpoint();
    transport::ContentStreamFragmentUri& uri = Uri();
    // Options and tunnel settings of the previous address must not leak into the new one.
    uri.Clear();
    uri.SetPort(device_.GetRtspPort());
    uri.scheme = "rtsp";
    uri.kind = device_.IsHttps() ? ETransportKind::HttpsTunnel : ETransportKind::Tcp;
    uri.host = address_;
    uri.userName = userName_;
    uri.password = password_;
    uri.path = path;
    // Applied on top of the values set above; the tunnel test that follows looks at the result.
    uri.ParseFragmentOptions(endpoint.OptionsToString());

    if (uri.IsHttpTunnel()) {
        Settings().http10 = true;
        SetReceiverReportOverride();
        // A device that may be reached either way is on the standard ports, whatever port is configured.
        uri.kindPinned = endpoint.HttpConfig() != ipcam::EHttpConfig::Either;
        uri.tunnelPort = uri.GetPortOrDefault(uri.kindPinned ? endpoint.port : 0);
    }
    // Stands outside the tunnel branch, so the setting follows the device's HTTPS mode and not the
    // transport. Only HttpsVerified turns the certificate check on.
    if (device_.IsHttps()) {
        Settings().stream.verifyCertificate = endpoint.HttpConfig() == ipcam::EHttpConfig::HttpsVerified;
    }
}

void CContext::SendMotionState() const {
    ipPlugin::SendContextMotionEvent(DeviceIndex(), InputNumber(), GetStreamNumber(), motionFlag_,
                                     ipcam::STimestamp::ThisSecond());
}

void CContext::SetMotionState(bool motion) {
    // Counts every call, even one that repeats the current state; the periodic log line shows the
    // total.
    ++motionTransitions_;
    motionFlag_ = motion;
    // While disabled the state is only remembered, and SetEnabled sends it later.
    if (enabled_) SendMotionState();
}

void CContext::SetVideoLoss(bool loss) {
    // The order matters: a disabled context returns before the exchange, so unlike motion the loss
    // is not even recorded. A repeated state sends nothing.
    if (!enabled_ || std::exchange(videoLoss_, loss) == loss) return;
    ipPlugin::SendVideoLossEvent(DeviceIndex(), InputNumber(), loss, ipcam::STimestamp::ThisSecond());
}

void CContext::OnTransportError(int code, const std::string& text) {
    if (code == kConnectTimeout) {
        // A connect timeout restarts the whole device, not just this stream, and it is posted
        // instead of run inside the callback.
        device_.PostRestart();
    } else if (code == kServiceUnavailable && text == kBackchannelAudio) {
        Log(LogLevel::Warning, "%s: (%d) %s Unavailable, Disabling.", name_.c_str(), code, text.c_str());
        // Only flagged, because closing here would disconnect the session that is reporting the
        // error. Perform does the work after its transport step.
        disableCameraAudioOut_ = true;
    } else if (code == kServiceUnavailable) {
        Log(LogLevel::Information, "%s: (%d) Resource Unavailable : %s.", name_.c_str(), code, text.c_str());
    } else if (code == kTransportNotice) {
        Log(LogLevel::Information, "%s: (%d) Transport : %s.", name_.c_str(), code, text.c_str());
    } else {
        Log(LogLevel::Error, "%s: Transport error %d - %s.", name_.c_str(), code, text.c_str());
    }
}

void CContext::OnTransportSelected(std::uint32_t deviceIndex, ETransportKind kind) {
    // The copy lives to the end of the if statement, which keeps c_str() valid for the log call.
    if (const std::string transport(TransportName()); !transport.empty()) {
        Log(LogLevel::Information, "%s: Using Transport: %s.", name_.c_str(), transport.c_str());
    } else {
        Log(LogLevel::Information, "%s: Invalid Transport ", name_.c_str());
    }
    ipPlugin::SendTransportStatus(deviceIndex, static_cast<int>(kind));
}

korvelpi::AutonomousAudio& CContext::GetOrCreateAudioOut() {
    if (!audioOut_) {
        audioOut_ = std::make_unique<korvelpi::AutonomousAudio>(device_, InputNumber(), this);
        // Once this session exists, SetAudioOutEnabled changes its setting alone, so it starts
        // from the stream's current one.
        audioOut_->Settings().backchannelWanted = Settings().backchannelWanted;
    }
    return *audioOut_;
}

void CContext::SetAudioOutEnabled(bool enabled) {
    // With a separate talk session the video stream keeps running. Without one the back-channel is
    // part of the stream's own address, so the stream has to be reopened for the change to take
    // effect.
    if (audioOut_) {
        audioOut_->Settings().backchannelWanted = enabled;
        return;
    }
    Settings().backchannelWanted = enabled;
    Reopen();
}

void CContext::EndAudioOut() {
    // Ends the call at once, without a teardown request, and also lifts a refusal, so the next
    // audio may ask the camera again.
    if (audioOut_) audioOut_->EndCall();
}

void CContext::SendAudioOut(KORVELPI::ByteSpan audio) {
    if (!device_.GetCapabilities().hasCallRequest) {
        PushAudio(audio);
        return;
    }
    // Runs for every block of audio; the checks inside keep that from becoming a request each
    // time.
    StopCall();
    GetOrCreateAudioOut().SendAudio(audio, *this);
}

/// Talking answers the call, so the camera is told to stop ringing.
void CContext::StopCall() {
    const KORVELPI::IEventSink* sink = device_.GetEventSink();
    CBaseModel* model = Model();
    // A call button whose state is unknown counts as not pressed.
    if (!sink || !sink->GetInputState(KORVELPI::kCallButtonInput).value_or(false)) return;
    if (!model || model->GetCallState() == ECallState::Stopped) return;

    const SteadyTime now = Clock::Steady();
    // Audio may go on while the button input is still active. With a stop sent at 0 ms, blocks at
    // 500 and 3000 ms send nothing and one at 3001 ms sends the next; the first stop is never
    // delayed.
    if (lastCallStop_ && now - *lastCallStop_ < kCallStopInterval) return;
    lastCallStop_ = now;
    model->StopCallRequest();
}
