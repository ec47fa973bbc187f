#include "ipcam/http/HttpResponse.h"

#include <curl/curl.h>

namespace ipcam {

const char* HttpResponseData::FailureText() const {
    if (!http::IsSuccess(httpStatus)) return HttpStatusToString(httpStatus);
    return connectionStatus == EConnectionStatus::Ok ? nullptr : ConnectionStatusToString(connectionStatus);
}

EConnectionStatus ConnectionStatusFromCurl(int curlCode) {
    switch (curlCode) {
    case CURLE_OK:
        return EConnectionStatus::Ok;
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
        return EConnectionStatus::FailedToConnect;
    case CURLE_OPERATION_TIMEDOUT:
        return EConnectionStatus::Timeout;
    case CURLE_READ_ERROR:
    case CURLE_RECV_ERROR:
        return EConnectionStatus::ReadError;
    case CURLE_WRITE_ERROR:
        return EConnectionStatus::WriteError;
    case CURLE_SSL_CERTPROBLEM:
        return EConnectionStatus::LocalCertificate;
    case CURLE_SSL_CIPHER:
        return EConnectionStatus::CipherNotSupported;
    case CURLE_PEER_FAILED_VERIFICATION:
        return EConnectionStatus::CertificateValidation;
    case CURLE_SSH:
        return EConnectionStatus::SshError;
    default:
        return EConnectionStatus::Unknown;
    }
}

const char* ConnectionStatusToString(EConnectionStatus status) {
    switch (status) {
    case EConnectionStatus::Ok:
        return "Connection OK";
    case EConnectionStatus::FailedToConnect:
        return "Failed to Connect";
    case EConnectionStatus::Timeout:
        return "Connection Timeout";
    case EConnectionStatus::ReadError:
        return "Read Error on Connection";
    case EConnectionStatus::WriteError:
        return "Write Error on Connection";
    case EConnectionStatus::Closed:
        return "Connection Closed";
    case EConnectionStatus::LocalCertificate:
        return "Local Certificate Problem";
    case EConnectionStatus::CipherNotSupported:
        return "SSL cipher not supported";
    case EConnectionStatus::CertificateValidation:
        return "Certificate Validation Failed";
    case EConnectionStatus::SshError:
        return "Generic SSH error";
    default:
        return "Unknown Connection status code";
    }
}

const char* HttpStatusToString(int status) {
    switch (status) {
    case 200:
        return "HTTP OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 500:
        return "Internal Server Error";
    default:
        return "Unknown HTTP status code";
    }
}

}  // namespace ipcam
