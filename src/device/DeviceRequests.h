/// The checks between a device's request queue and those who asked: failures become one log line, and a good reply
/// becomes what the caller wanted.
#pragma once

#include <string>
#include <string_view>

#include "ipcam/http/HttpResponse.h"
#include "models/IKorvelDevice.h"

namespace KORVELPI {

/// A completion that hands the body of a good reply to `handler` and logs a std::exception that leaves it, as an
/// error in `what`. Either handler may be empty.
ipcam::HttpResponseHandler CheckResponse(IKorvelDevice::BodyHandler handler, IKorvelDevice::FailureHandler onFailure,
                                         const char* what = "response");

/// Flattens the body and returns the handler's answer to it. False, without a call, for an unknown format and for
/// XML that does not parse.
bool ParseResponse(std::string_view body, char format, const IKorvelDevice::MapHandler& handler,
                   const std::string& deviceName);

}  // namespace KORVELPI
