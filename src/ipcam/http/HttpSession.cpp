#include "ipcam/http/HttpSession.h"

#include <utility>

#include "ipcam/http/IoService.h"
#include "ipcam/http/RequestChannel.h"

namespace KORVELPI {
namespace {

constexpr std::chrono::seconds kConnectTimeout{10};
constexpr std::chrono::seconds kRequestTimeout{30};

}  // namespace

CHttpSession::CHttpSession(std::shared_ptr<ipcam::INetworkChannel> channel,
                           const ipcam::SDeviceCredentials& credentials)
    : channel_(std::move(channel)) {
    if (!channel_) return;
    using ipcam::EChannelOption;
    channel_->SetOption(EChannelOption::Get, {});
    channel_->SetOption(EChannelOption::AuthMethod, ipcam::AuthenticationMethod::Any);
    channel_->SetOption(EChannelOption::Username, credentials.username);
    channel_->SetOption(EChannelOption::Password, credentials.password);
    channel_->SetOption(EChannelOption::ConnectTimeout, kConnectTimeout);
    channel_->SetOption(EChannelOption::Timeout, kRequestTimeout);
}

CHttpSession::CHttpSession(const ipcam::SDeviceEndpoint& configured, const ipcam::SDeviceCredentials& credentials)
    : CHttpSession(std::make_shared<ipcam::CurlHttpRequestChannel>(
                       GetIoService(), configured.HttpConfig() == ipcam::EHttpConfig::HttpsVerified),
                   credentials) {}

CHttpSession::~CHttpSession() {
    // The queue's completions may call back, and must find a whole session without a queue.
    discovery_.reset();
    queue_.reset();
}

void CHttpSession::StartDiscovery(ProtocolDiscovery::Completion completion, const ipcam::SDeviceEndpoint& configured) {
    retry_.Cancel();
    if (!channel_) return;
    // The old discovery cancels its probe as it goes, so the new one starts only then.
    discovery_ = std::make_unique<ProtocolDiscovery>(configured, *channel_, std::move(completion));
    discovery_->Start();
}

void CHttpSession::ScheduleRetry(std::function<void()> retry) {
    retry_.Cancel();
    retry_ = ipcam::GetDelayedExecutor().ScheduleAfter(kRetryDelay, std::move(retry));
}

void CHttpSession::ResetQueue(const std::string& baseUrl) {
    if (channel_) queue_ = std::make_unique<HttpRequestQueue>(baseUrl, *channel_);
}

void CHttpSession::Add(std::string_view name, SHttpRequest request, ipcam::HttpResponseHandler completion) {
    if (queue_) queue_->Push(name, std::move(request), std::move(completion));
}

void CHttpSession::SetIdleFunction(std::function<void()> idle) {
    if (queue_) queue_->SetIdleFunction(std::move(idle));
}

std::string CHttpSession::GetLocalAddress() const {
    return channel_ ? channel_->GetLocalAddress() : std::string();
}

}  // namespace KORVELPI
