/// A device on the network: discovery, the model's start, its requests, and the ways down again.
#include <algorithm>
#include <chrono>
#include <utility>

#include "common/Text.h"
#include "device/Device.h"
#include "device/DeviceRequests.h"
#include "device/EventLink.h"
#include "ipcam/http/HttpSession.h"
#include "models/factory/ModelFactory.h"
#include "plugin/host/HostEvents.h"

using namespace KORVELPI;

namespace {

constexpr std::chrono::seconds kRestartDelay{30};
constexpr std::chrono::seconds kFirstRepeatDelay{10};
constexpr std::chrono::seconds kLongestRepeatDelay{600};
constexpr SVersion kFallbackCgiVersion{2, 5, 1};
constexpr std::string_view kRequestName = "MakeRequest";

bool OnlyReads(std::string_view request) {
    return Contains(request, "action=view") || Contains(request, "action=check");
}

/// Of a failed request: no reply, half of one, or a server's error. Any other status is the camera's last word.
bool MayPass(int httpStatus) {
    return httpStatus < ipcam::http::kMovedPermanently || httpStatus >= ipcam::http::kInternalServerError;
}

}  // namespace

void CDevice::StartDiscovery() {
    // Without a host the path would be taken for one, and be offered the login.
    if (endpoint_.host.empty()) return;

    statusObserver_->SetName(endpoint_.host);
    if (!session_) session_ = std::make_unique<CHttpSession>(endpoint_, credentials_);
    session_->StartDiscovery(
        [this](const ConnectInfo& connection, const DeviceInfo& device) { OnDiscoveryComplete(connection, device); },
        endpoint_);
}

void CDevice::OnDiscoveryComplete(const ConnectInfo& connection, const DeviceInfo& device) {
    if (connection.httpStatus != ipcam::http::kOk || connection.generation == EApiGeneration::None) {
        OnDiscoveryFailed(connection);
        return;
    }

    if (device.model.empty()) {
        modelName_.clear();
        LogError("Unable to create a connection because the device info query didn't return a model");
        return;
    }
    statusObserver_->OnConnected(connection.scheme, connection.url);
    // Trying either scheme would cost an HTTPS device its encryption and its certificate check.
    if (connection.urlCheck == EUrlCheck::Redirected && endpoint_.HttpConfig() == ipcam::EHttpConfig::Http) {
        endpoint_.SetHttpConfig(ipcam::EHttpConfig::Either);
    }
    if (!device.cgiVersion.empty()) ReadCgiVersion(device.cgiVersion);
    firmware_ = device.firmwareVersion;
    capabilities_.videoStandard = device.videoStandard == "PAL" ? EVideoStandard::Pal : EVideoStandard::Ntsc;
    connection_ = ipcam::SDeviceEndpoint(endpoint_.host, connection.scheme, endpoint_.HttpConfig(), endpoint_.port);

    SetModelName(device.model, connection.generation);
    Connect();
}

void CDevice::OnDiscoveryFailed(const ConnectInfo& connection) {
    // Repeating a wrong login would get the account locked.
    const bool refused = connection.httpStatus == ipcam::http::kUnauthorized;
    const int error =
        static_cast<std::uint16_t>(connection.hostStatus != 0 ? connection.hostStatus : connection.httpStatus);

    ipPlugin::Log(LogLevel::Error, "%s - Initial discovery failed with error %d. %s", Name(), error,
                  refused ? "The connection will NOT be retried." : "Retrying...");
    statusObserver_->OnNetworkError(connection.scheme, connection.url, false, error, {});
    if (!refused) session_->ScheduleRetry([this] { StartDiscovery(); });
}

void CDevice::ReadCgiVersion(const std::string& text) {
    ipPlugin::Log(LogLevel::Information, "%s - CGI version number string is %s.", Name(), text.c_str());
    SVersion& version = capabilities_.cgiVersion;
    try {
        ParseVersionString(version, text);
    } catch (const boost::bad_lexical_cast&) {
        // The numbers before the bad one still tell what the camera speaks.
    }
    if (version.major != 0) return;

    ipPlugin::Log(LogLevel::Error,
                  "%s - Model returned an invalid CGI version number string. Setting CGI version to 2.5.1", Name());
    version = kFallbackCgiVersion;
}

void CDevice::SetModelName(const std::string& name, EApiGeneration generation) {
    modelName_ = name;
    // Another camera may have taken the address since the last connection.
    if (!model_ || model_->GetModelName() != name || modelGeneration_ != generation) CreateModel(generation);
    model_->SetDeviceName(endpoint_.host);
}

void CDevice::CreateModel(EApiGeneration generation) {
    connectSteps_.clear();
    model_ = ::CreateModel(modelName_, generation == EApiGeneration::Ordex1, capabilities_, *this);
    modelGeneration_ = generation;
    model_->SetModelName(modelName_);
    for (const auto& [number, input] : inputs_) input->SetInputNames(modelName_, channelCount_ > 0, audioInputCount_);
}

void CDevice::Connect() {
    session_->ResetQueue(connection_.ToUrl());
    // The model's requests set off one another, so it has learnt everything when the queue first runs dry.
    session_->SetIdleFunction([this] { OnConnectedState(); });
    model_->RequestCapabilities([this] { OnModelStarted(); });
}

void CDevice::OnModelStarted() {
    model_->RequestNetworkInfo({});
}

void CDevice::OnConnectedState() {
    session_->SetIdleFunction({});

    // The host may still show a loss from before the connection.
    for (const auto& [number, input] : inputs_) {
        if (!capabilities_.videoLossSupported[number]) continue;
        ipPlugin::SendVideoLossEvent(number_, number, false, ipcam::STimestamp::ThisSecond());
    }
    events_ = std::make_unique<EventLink>(*this, *model_, connection_);
    // The last replies (the MAC address, alarms, image settings) ask for no delta of their own.
    SetStatusChanged();
}

IEventSink* CDevice::GetEventSink() {
    return events_ ? &events_->Sink() : nullptr;
}

void CDevice::SetConnectStep(EConnectStep step, std::function<void()> continuation) {
    connectSteps_[step] = std::move(continuation);
}

void CDevice::RunConnectStep(EConnectStep step) {
    // A copy, since it may replace itself.
    if (const auto continuation = connectSteps_[step]) continuation();
}

void CDevice::Disconnect() {
    for (const auto& [number, input] : inputs_) {
        input->StopContexts();
        input->SetCredentials(credentials_);
    }
    // The queued requests complete in here and find no session to add to.
    session_.reset();
    events_.reset();
    timeSync_.Cancel();
    restart_.Cancel();
    repeats_.clear();
}

void CDevice::Shutdown() {
    Disconnect();
    rtspPort_ = kDefaultRtspPort;
    flipMode_ = kFlipNone;
    channelCount_ = 0;
    videoInputCount_ = 0;
    for (const auto& [number, input] : inputs_) input->ClearAlarmPresets();
    backfill_.Interrupt();
}

void CDevice::Restart() {
    Shutdown();
    StartDiscovery();
    SetStatusChanged();
}

void CDevice::PostRestart() {
    if (!enabled_) return;
    restart_ = ipcam::GetDelayedExecutor().Post([this] {
        Restart();
        return false;
    });
}

void CDevice::ScheduleRestart() {
    if (!enabled_ || restart_.Pending()) return;
    restart_ = ipcam::GetDelayedExecutor().ScheduleAfter(kRestartDelay, [this] { Restart(); });
}

bool CDevice::IsRequestQueueBusy() const {
    return session_ && session_->IsBusy();
}

void CDevice::Enqueue(std::string_view name, std::string request, ResponseHandler completion) {
    if (session_ && !request.empty()) session_->Add(name, {std::move(request)}, std::move(completion));
}

void CDevice::MakeRequest(std::string request, ResponseHandler handler) {
    Enqueue(kRequestName, std::move(request), std::move(handler));
}

void CDevice::MakeRequest(std::string request, BodyHandler handler, FailureHandler onFailure) {
    // A connection asks only once for the RTSP port, the alarms or the storage, and may then last for months.
    if (!onFailure && (IsFirstConnect() || catchingUp_) && OnlyReads(request)) {
        return AskUntilAnswered(request, handler, kFirstRepeatDelay);
    }
    Enqueue(kRequestName, std::move(request), CheckResponse(std::move(handler), std::move(onFailure)));
}

void CDevice::AskUntilAnswered(const std::string& request, const BodyHandler& handler, std::chrono::seconds delay) {
    auto onBody = [this, handler](std::string_view body) { return handler && CatchUp(handler, body); };
    auto onFailure = [this, request, handler, delay](int httpStatus) {
        if (!MayPass(httpStatus)) return;
        std::erase_if(repeats_, [](const ipcam::TaskHandle& repeat) { return !repeat.Pending(); });
        repeats_.push_back(ipcam::GetDelayedExecutor().ScheduleAfter(delay, [this, request, handler, delay] {
            AskUntilAnswered(request, handler, std::min(2 * delay, kLongestRepeatDelay));
        }));
    };
    Enqueue(kRequestName, request, CheckResponse(std::move(onBody), std::move(onFailure)));
}

bool CDevice::CatchUp(const BodyHandler& handler, std::string_view body) {
    if (IsFirstConnect()) return handler(body);

    catchingUp_ = true;
    const std::unique_ptr<bool, void (*)(bool*)> reset(&catchingUp_, [](bool* flag) { *flag = false; });
    handler(body);
    // The engine may only now have learnt that the camera records, and the host has had its status without this.
    backfill_.RepeatConnected();
    return true;
}

void CDevice::MakeRequest(std::string request, MapHandler handler, char format, FailureHandler onFailure) {
    BodyHandler parse = [this, format, onReply = std::move(handler)](std::string_view body) {
        return ParseResponse(body, format, onReply, endpoint_.host);
    };
    MakeRequest(std::move(request), std::move(parse), std::move(onFailure));
}

void CDevice::MakeAlarmRequest(std::string request) {
    Enqueue("MakeAlarmRequest", std::move(request), CheckResponse({}, {}));
}

void CDevice::MakeProfileRequest(std::string request, char separator, bool notify, ProfileParser parser) {
    auto apply = [this, separator, notify, parse = std::move(parser)](std::string_view body) {
        ParseProfileResponse(body, separator, parse);
        return notify;
    };
    // No stream opens without the connection's first list, and nothing else would ask for it again.
    auto onFailure = [this](int httpStatus) {
        if (IsFirstConnect() && httpStatus != ipcam::http::kUnauthorized) ScheduleRestart();
    };
    Enqueue(kRequestName, std::move(request), CheckResponse(std::move(apply), onFailure, "profile response"));
}
