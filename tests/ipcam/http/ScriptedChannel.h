/*
 * Stands in for the network: URLs are only recorded, and the test answers the latest one by
 * calling the handler that the code under test has set.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ipcam/http/HttpResponse.h"
#include "ipcam/http/NetworkChannel.h"

namespace test {

/// A channel whose replies the test gives by hand.
class ScriptedChannel final : public ipcam::INetworkChannel {
public:
    bool Answer(ipcam::HttpResponseData response) {
        // At least one URL must have been sent before an answer is given.
        response.requestUrl = sent.back();
        if (response.effectiveUrl.empty()) response.effectiveUrl = sent.back();
        // The handler is called through a copy, since it may cancel or set another handler while
        // it runs and so destroy the stored one.
        return ipcam::HttpResponseHandler(handler_)(response);
    }

    ipcam::EOptionResult SetOption(ipcam::EChannelOption option, const std::any& value) override {
        if (option == ipcam::EChannelOption::ResponseHandler) {
            handler_ = std::any_cast<ipcam::HttpResponseHandler>(value);
        }
        return ipcam::EOptionResult::Applied;
    }
    void Send(const std::string& url) override { sent.push_back(url); }
    void Cancel() override {
        ++cancels;
        // Answering after this throws until a new handler is set.
        handler_ = nullptr;
    }
    std::any GetHandle() override { return {}; }
    bool OnComplete(const std::any&) override { return false; }
    void Reset() override {}
    std::string GetLocalAddress() const override { return {}; }

    std::vector<std::string> sent;
    int cancels = 0;

private:
    ipcam::HttpResponseHandler handler_;
};

}  // namespace test
