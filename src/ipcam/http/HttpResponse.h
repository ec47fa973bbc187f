/// The outcome of one HTTP request.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ipcam {

namespace http {

inline constexpr int kOk = 200;
inline constexpr int kNoContent = 204;
inline constexpr int kMovedPermanently = 301;
inline constexpr int kUnauthorized = 401;
inline constexpr int kNotFound = 404;
/// The cameras' own status after too many failed logins.
inline constexpr int kAccountBlocked = 490;
inline constexpr int kInternalServerError = 500;

constexpr bool IsSuccess(int status) {
    return status >= 200 && status < 300;
}

}  // namespace http

enum class EConnectionStatus {
    Ok = 0,
    FailedToConnect = 1,
    Timeout = 2,
    ReadError = 3,
    WriteError = 4,
    Closed = 5,  ///< The request never ran: its queue was destroyed, or the executor refused it.
    LocalCertificate = 6,
    CipherNotSupported = 7,
    CertificateValidation = 8,
    SshError = 9,
    Unknown = 10,
};

using HttpHeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpResponseData {
    static constexpr int kFailed = 1;

    /// 200 for an HTTP 200 that arrived whole, otherwise kFailed.
    int Result() const {
        return httpStatus == http::kOk && connectionStatus == EConnectionStatus::Ok ? http::kOk : kFailed;
    }
    /// The queue was destroyed. A request that the executor refused is Closed too, but has a host status.
    bool Cancelled() const { return connectionStatus == EConnectionStatus::Closed && hostStatus == 0; }
    /// Null for a 2xx reply that arrived whole.
    const char* FailureText() const;

    int httpStatus = 0;  ///< 0 when no reply arrived.
    int hostStatus = 0;
    EConnectionStatus connectionStatus = EConnectionStatus::Ok;
    std::string effectiveUrl{};
    std::string requestUrl{};
    HttpHeaderList headers{};  ///< Those of a login challenge too, in arrival order.
    /// Exactly the bytes received, lent for the duration of the handler's call.
    std::string_view body{};
    int curlCode = 0;
    std::string errorText{};
};

/// True asks for a status delta.
using HttpResponseHandler = std::function<bool(const HttpResponseData&)>;

EConnectionStatus ConnectionStatusFromCurl(int curlCode);
const char* ConnectionStatusToString(EConnectionStatus status);
const char* HttpStatusToString(int status);

}  // namespace ipcam
