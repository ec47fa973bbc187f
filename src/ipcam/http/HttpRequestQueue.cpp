#include "ipcam/http/HttpRequestQueue.h"

#include <exception>

#include "plugin/host/Log.h"

namespace KORVELPI {

HttpRequestQueue::HttpRequestQueue(std::string baseUrl, ipcam::INetworkChannel& channel)
    : baseUrl_(std::move(baseUrl)), channel_(channel) {}

HttpRequestQueue::~HttpRequestQueue() {
    alive_.reset();
    if (!entries_.empty()) channel_.Cancel();

    ipcam::HttpResponseData closed;
    closed.connectionStatus = ipcam::EConnectionStatus::Closed;
    for (; !entries_.empty(); entries_.pop_front()) {
        const Entry& entry = entries_.front();
        closed.effectiveUrl = baseUrl_ + entry.request.url;
        try {
            if (entry.completion) entry.completion(closed);
        } catch (const std::exception& error) {
            ipPlugin::Log(LogLevel::Error, "Error '%s' cancelling %s to %s.", error.what(), entry.name.c_str(),
                          baseUrl_.c_str());
        }
    }
}

void HttpRequestQueue::Push(std::string_view name, SHttpRequest request, ipcam::HttpResponseHandler completion) {
    if (!alive_) return;
    entries_.push_back({std::string(name), std::move(request), std::move(completion)});
    if (entries_.size() == 1) SendFront();
}

void HttpRequestQueue::SendFront() {
    // Set for every request: discovery uses the same channel, and a Cancel drops the handler.
    channel_.SetOption(ipcam::EChannelOption::ResponseHandler,
                       ipcam::HttpResponseHandler([this](const auto& response) { return OnResponse(response); }));
    const SHttpRequest& request = entries_.front().request;
    for (const auto& [option, value] : request.options) channel_.SetOption(option, value);
    channel_.Send(baseUrl_ + request.url);
}

bool HttpRequestQueue::OnResponse(const ipcam::HttpResponseData& response) {
    if (entries_.empty()) return false;

    const std::weak_ptr<bool> alive = alive_;
    bool changed = false;
    std::exception_ptr failure;
    try {
        // The entry stays in front while its completion runs and is destroyed, so that Push only appends.
        changed = std::exchange(entries_.front().completion, nullptr)(response);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.expired()) Advance();
    if (failure) std::rethrow_exception(failure);
    return changed;
}

void HttpRequestQueue::Advance() {
    entries_.pop_front();
    if (!entries_.empty()) return SendFront();
    if (const auto idle = idle_) idle();  // A copy, since it may replace itself.
}

}  // namespace KORVELPI
