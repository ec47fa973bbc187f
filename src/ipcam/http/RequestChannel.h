#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "ipcam/http/CurlEasy.h"
#include "ipcam/http/HttpResponse.h"
#include "ipcam/http/NetworkChannel.h"

namespace ipcam {

/// A device's channel for ordinary requests. Must be owned by a std::shared_ptr. The response handler may send the
/// next request, replace itself or let go of the channel.
class CurlHttpRequestChannel final : public INetworkChannel,
                                     public std::enable_shared_from_this<CurlHttpRequestChannel> {
public:
    CurlHttpRequestChannel(INetworkExecution& execution, bool verifyCertificate);

    /// An EasyHandle.
    std::any GetHandle() override { return easy_.Shared(); }
    /// Takes a CURLcode or RequestRefused.
    bool OnComplete(const std::any& result) override;
    EOptionResult SetOption(EChannelOption option, const std::any& value) override;
    void Send(const std::string& url) override;
    void Cancel() override;
    void Reset() override;
    std::string GetLocalAddress() const override { return localAddress_; }

private:
    struct FreeForm {
        void operator()(curl_mime* form) const { curl_mime_free(form); }
    };

    /// What belongs to the request in flight.
    struct Exchange {
        std::string url;
        HttpHeaderList headers;
        std::size_t headerBytes = 0;
        std::string body;
    };

    enum class BodyTarget { Reply, File, Handler };

    bool SetMethodOption(EChannelOption option, const std::any& value);
    bool SetOtherOption(EChannelOption option, const std::any& value);
    void UseGet();
    void UseBody(const char* customMethod, std::string_view body);
    void UseForm(const HttpMultiPart& parts);
    void AbortTransfer();
    bool OnHeaderLine(std::string_view line);
    bool OnBody(std::string_view bytes);

    INetworkExecution& execution_;
    HttpResponseHandler responseHandler_;
    BodyTarget bodyTarget_ = BodyTarget::Reply;
    std::FILE* file_ = nullptr;
    CustomWriteHandler writeHandler_;
    UploadText upload_;
    CurlHeaderList requestHeaders_;
    std::unique_ptr<curl_mime, FreeForm> form_;
    Exchange exchange_;
    bool inFlight_ = false;
    std::string localAddress_;  ///< libcurl forgets it when the next request starts.
    CurlEasy easy_;             ///< Last, so that it goes before what it points to.
};

}  // namespace ipcam
