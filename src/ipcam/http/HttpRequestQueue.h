#pragma once

#include <any>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ipcam/http/HttpResponse.h"
#include "ipcam/http/NetworkChannel.h"

namespace KORVELPI {

struct SHttpRequest {
    std::string url;  ///< Relative to the queue's base URL.
    /// They stay on the channel for the requests that follow.
    std::vector<std::pair<ipcam::EChannelOption, std::any>> options{};
};

/// Sends a device's requests in order, one at a time, over a channel that must outlive the queue.
///
/// Every completion is called exactly once, never from inside Push, and is destroyed before the next request is
/// sent or the idle function runs. One that throws does not stop the queue.
class HttpRequestQueue {
public:
    HttpRequestQueue(std::string baseUrl, ipcam::INetworkChannel& channel);
    /// Completes what is left with EConnectionStatus::Closed. Requests pushed meanwhile are dropped.
    ~HttpRequestQueue();
    HttpRequestQueue(const HttpRequestQueue&) = delete;
    HttpRequestQueue& operator=(const HttpRequestQueue&) = delete;

    void Push(std::string_view name, SHttpRequest request, ipcam::HttpResponseHandler completion);
    bool IsBusy() const { return !entries_.empty(); }
    /// Runs whenever a reply leaves the queue empty.
    void SetIdleFunction(std::function<void()> idle) { idle_ = std::move(idle); }

private:
    struct Entry {
        std::string name;
        SHttpRequest request;
        ipcam::HttpResponseHandler completion;
    };

    void SendFront();
    bool OnResponse(const ipcam::HttpResponseData& response);
    void Advance();

    std::string baseUrl_;
    ipcam::INetworkChannel& channel_;
    std::function<void()> idle_;
    std::deque<Entry> entries_;  ///< The first is in flight.
    /// Null from the start of destruction, which a completion may bring about.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>();
};

}  // namespace KORVELPI
