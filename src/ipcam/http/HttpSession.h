#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ipcam/http/DelayedExecutor.h"
#include "ipcam/http/DeviceCredentials.h"
#include "ipcam/http/HttpRequestQueue.h"
#include "ipcam/http/ProtocolDiscovery.h"

namespace KORVELPI {

/// A device's channel and what uses it: first discovery, with its retry timer, then the request queue.
/// Any completion may destroy the session.
class CHttpSession {
public:
    static constexpr std::chrono::seconds kRetryDelay{30};

    CHttpSession(std::shared_ptr<ipcam::INetworkChannel> channel, const ipcam::SDeviceCredentials& credentials);
    /// On a new channel of the plug-in's IoService, which verifies certificates when the endpoint asks for it.
    CHttpSession(const ipcam::SDeviceEndpoint& configured, const ipcam::SDeviceCredentials& credentials);
    /// Completes the queued requests with EConnectionStatus::Closed.
    ~CHttpSession();
    CHttpSession(const CHttpSession&) = delete;
    CHttpSession& operator=(const CHttpSession&) = delete;

    /// Replaces a discovery in progress and a pending retry.
    void StartDiscovery(ProtocolDiscovery::Completion completion, const ipcam::SDeviceEndpoint& configured);
    /// Runs `retry` after kRetryDelay, in place of any earlier one.
    void ScheduleRetry(std::function<void()> retry);

    /// Starts a new queue; the requests of the old one complete with EConnectionStatus::Closed.
    void ResetQueue(const std::string& baseUrl);
    /// Null before the first ResetQueue. For those who push their own requests, as analytics discovery does.
    HttpRequestQueue* Queue() { return queue_.get(); }
    /// Without a queue the request is dropped and its completion never called.
    void Add(std::string_view name, SHttpRequest request, ipcam::HttpResponseHandler completion);
    bool IsBusy() const { return queue_ && queue_->IsBusy(); }
    /// Belongs to the present queue. The function may replace itself.
    void SetIdleFunction(std::function<void()> idle);

    std::string GetLocalAddress() const;

private:
    std::shared_ptr<ipcam::INetworkChannel> channel_;
    std::unique_ptr<HttpRequestQueue> queue_;
    std::unique_ptr<ProtocolDiscovery> discovery_;
    ipcam::TaskHandle retry_;
};

}  // namespace KORVELPI
