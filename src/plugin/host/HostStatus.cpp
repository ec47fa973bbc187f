#include "plugin/host/HostStatus.h"

#include <curl/curl.h>

namespace HostStatus {
namespace {

constexpr int kFirstPassedOn = 103;
constexpr int kFirstHttpStatus = 200;
constexpr int kLastHttpStatus = 600;

constexpr int kSecureConnectFailed = 158;
constexpr int kNoCommonCipher = 159;
constexpr int kCertificateRefused = 160;
constexpr int kSecureShellFailed = 179;

}  // namespace

int FromHttpStatus(long httpStatus) {
    return httpStatus >= kFirstHttpStatus && httpStatus <= kLastHttpStatus ? static_cast<int>(httpStatus) : -1;
}

int FromTransportResult(int code) {
    if (code >= kFirstPassedOn && code <= kLastHttpStatus) return code;
    switch (code) {
    case CURLE_OK:
        return Ok;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
        return kSecureConnectFailed;
    case CURLE_SSL_CIPHER:
        return kNoCommonCipher;
    case CURLE_PEER_FAILED_VERIFICATION:
        return kCertificateRefused;
    case CURLE_SSH:
        return kSecureShellFailed;
    default:
        return GenericError;
    }
}

}  // namespace HostStatus
