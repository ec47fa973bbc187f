/// What both channel families do with libcurl.
#pragma once

#include <curl/curl.h>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ipcam/http/RequestExecutor.h"

namespace ipcam {

/// A collected reply that grows beyond this fails with a write error. Capability documents are the largest.
inline constexpr std::size_t kMaxReplyBody = std::size_t{8} << 20;
/// Likewise for all header lines of one transfer.
inline constexpr std::size_t kMaxReplyHeaders = std::size_t{64} << 10;

/// Owns the header lines of a request.
class CurlHeaderList {
public:
    /// A failure leaves the list as it was.
    void Append(const std::string& line);
    void Assign(std::span<const std::string> lines);
    curl_slist* Get() const { return list_.get(); }

private:
    struct Free {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };
    std::unique_ptr<curl_slist, Free> list_;
};

/// A request body in memory. It must stay where it is while the request runs.
class UploadText {
public:
    void Assign(std::string text) { text_ = std::move(text); }
    /// Makes the handle's request a PUT of the text.
    void ApplyAsPut(CURL* easy);
    /// Only the reader, set to the start of the text.
    void InstallReader(CURL* easy);

private:
    static std::size_t Read(char* buffer, std::size_t size, std::size_t count, void* self) noexcept;
    static int Seek(void* self, curl_off_t offset, int origin) noexcept;

    std::string text_;
    std::size_t position_ = 0;
};

/// A channel's easy handle: HTTP/1.1 over http or https only, no redirects, no signals.
class CurlEasy {
public:
    explicit CurlEasy(bool verifyCertificate);
    ~CurlEasy();
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;

    CURL* Get() const { return handle_.get(); }
    const EasyHandle& Shared() const { return handle_; }

    template <typename T>
    CURLcode Set(CURLoption option, T value) {
        return curl_easy_setopt(Get(), option, value);
    }

    /// Sends the reply's header lines and body to two members of the receiver. To be repeated for every request,
    /// since the executor replaces the callbacks of a cancelled transfer.
    template <auto OnHeaderLine, auto OnBody, typename Receiver>
    void DeliverTo(Receiver* receiver) {
        Set(CURLOPT_HEADERFUNCTION, &Receive<Receiver, OnHeaderLine>);
        Set(CURLOPT_HEADERDATA, receiver);
        Set(CURLOPT_WRITEFUNCTION, &Receive<Receiver, OnBody>);
        Set(CURLOPT_WRITEDATA, receiver);
    }

    /// A new handle with nothing but the defaults.
    void Reset();
    /// To follow the cancelling of a transfer. Inside a libcurl callback the old transfer is still using the
    /// handle, so the next request gets a copy.
    void LeaveCancelledTransfer();
    /// To precede every request. libcurl reuses a Digest nonce, and takes the challenge of a camera that has
    /// restarted for a refused login; so after a pause long enough for that, the request gets a copy without it.
    void BeginRequest();

    /// Empty when libcurl has none.
    std::string Info(CURLINFO what) const;
    std::string ErrorText() const { return error_.data(); }

private:
    /// False from the member, or an exception, ends the transfer with a write error.
    template <typename Receiver, bool (Receiver::*Member)(std::string_view)>
    static std::size_t Receive(char* data, std::size_t size, std::size_t count, void* receiver) noexcept {
        try {
            if ((static_cast<Receiver*>(receiver)->*Member)({data, size * count})) return size * count;
        } catch (...) {
            LogCurrentException();
        }
        return CURL_WRITEFUNC_ERROR;
    }

    static void LogCurrentException() noexcept;
    void Replace(EasyHandle handle);
    /// The copy has the options but nothing that transfers left behind.
    void ReplaceByCopy();

    bool verifyCertificate_;
    std::array<char, CURL_ERROR_SIZE> error_{};
    EasyHandle handle_;
    std::optional<KORVELPI::SteadyTime> lastRequest_;
};

/// Whether a header line begins a reply.
bool IsStatusLine(std::string_view line);

/// False, with nothing added, when the body would exceed kMaxReplyBody.
bool AppendToReply(std::string& body, std::string_view bytes);

}  // namespace ipcam
