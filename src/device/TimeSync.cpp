#include "device/TimeSync.h"

#include <utility>

#include "ipcam/http/HttpSession.h"
#include "models/api1/BaseModel.h"
#include "platform/rtsp/Resolver.h"
#include "plugin/host/PluginSettings.h"

namespace KORVELPI {

TimeSync::TimeSync(IKorvelDevice& device) : device_(device) {}

TimeSync::~TimeSync() = default;

void TimeSync::Start() {
    if (!CanSend()) return;
    const CBaseModel& model = *device_.GetModel();
    device_.MakeRequest(
        model.GetDateViewUrl(), [this](const ReplyMap& view) { return OnDateView(view); }, model.GetReplySeparator());
}

bool TimeSync::OnDateView(const ReplyMap& view) {
    STimeSync sync = device_.GetModel()->BuildTimeSyncRequest(view, device_.HasTimezoneOption());
    device_.MakeAlarmRequest(std::move(sync.request));
    if (sync.ntpServer) {
        cameraServer_ = std::move(*sync.ntpServer);
        UpdateNtpServer();
    }
    return false;
}

void TimeSync::UpdateNtpServer() {
    Cancel();
    if (!CanSend()) return;

    lookupName_ = ipPlugin::Settings().IPCameraNTPAddress;
    if (lookupName_.empty()) {
        // The host itself is the server, under the address by which it reaches this camera.
        SendNtpServer(device_.GetSession()->GetLocalAddress());
        return;
    }
    lookup_ = std::make_unique<transport::Resolver>(lookupName_, AF_INET);
    FinishLookup();
}

void TimeSync::FinishLookup() {
    if (!lookup_->Done()) return;
    const auto lookup = std::move(lookup_);
    // A name that we cannot resolve may still be known to the camera's own name server.
    SendNtpServer(lookup->Addresses().empty() ? lookupName_ : lookup->Addresses().front().HostText());
}

void TimeSync::Cancel() {
    lookup_.reset();
}

bool TimeSync::CanSend() const {
    CHttpSession* session = device_.GetSession();
    return session && session->Queue() && device_.GetModel();
}

void TimeSync::SendNtpServer(const std::string& address) {
    if (address.empty() || address == cameraServer_ || !CanSend()) return;
    cameraServer_ = address;
    device_.MakeAlarmRequest(device_.GetModel()->GetNtpSetUrl(address));
}

}  // namespace KORVELPI
