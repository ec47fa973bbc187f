#include "device/DeviceRequests.h"

#include <exception>
#include <utility>

#include "device/records/CapabilityDocument.h"
#include "device/records/ReplyFormats.h"
#include "plugin/host/Log.h"
#include "plugin/host/Xml.h"

namespace KORVELPI {
namespace {

bool ParseCapabilityDocument(std::string_view body, ReplyMap& reply) {
    TiXmlDocument document;
    if (!xml::Parse(document, body)) return false;
    ordex2::ParseAttributesCgi(document.FirstChildElement(), reply);
    return true;
}

}  // namespace

ipcam::HttpResponseHandler CheckResponse(IKorvelDevice::BodyHandler handler, IKorvelDevice::FailureHandler onFailure,
                                         const char* what) {
    return
        [onBody = std::move(handler), onError = std::move(onFailure), what](const ipcam::HttpResponseData& response) {
            const char* url = response.effectiveUrl.c_str();
            try {
                const char* failure = response.FailureText();
                if (!failure) return onBody && onBody(response.body);

                ipPlugin::Log(LogLevel::Warning, "Network error '%s' attempting to call '%s'.", failure, url);
                if (onError && !response.Cancelled()) onError(response.httpStatus);
            } catch (const std::exception& error) {
                ipPlugin::Log(LogLevel::Warning, "Error '%s' in %s to '%s'.", error.what(), what, url);
            }
            return false;
        };
}

bool ParseResponse(std::string_view body, char format, const IKorvelDevice::MapHandler& handler,
                   const std::string& deviceName) {
    ReplyMap reply;
    switch (format) {
    case ':':
    case '=':
        ParseKeyValueResponse(body, format, reply);
        break;
    case 'J':
        if (!ParseAudioAnalysisJson(body, reply)) {
            ipPlugin::Log(LogLevel::Information, "%s - Error trying to parse JSON response", deviceName.c_str());
        }
        break;
    case 'X':
        if (!ParseCapabilityDocument(body, reply)) return false;
        break;
    default:
        return false;
    }
    return handler && handler(reply);
}

}  // namespace KORVELPI
