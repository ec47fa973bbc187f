#pragma once

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ipcam/http/DeviceCredentials.h"
#include "ipcam/http/NetworkChannel.h"
#include "ipcam/http/RequestData.h"

namespace ipcam {

/// What an error function may be given besides libcurl results and HTTP statuses.
namespace ChannelError {

inline constexpr int NotSent = 102;  ///< kContinuousExChannel's code for both of the next two.
inline constexpr int Busy = 103;
inline constexpr int ExecutorFull = 104;
inline constexpr int Inactivity = 105;

}  // namespace ChannelError

/// A channel for long-running requests, one at a time, each with callbacks of its own. Any callback may be empty,
/// and any but the setup function may cancel or destroy the channel. The views last for the call only.
class IHttpChannel {
public:
    /// Runs just before the request is submitted.
    using SetupFunction = std::function<void(CURL*)>;
    /// Every header line of every reply, with its line end. Runs inside libcurl.
    using HeaderFunction = std::function<void(std::string_view line)>;
    /// The whole body of an accepted reply. On a continuous channel: each piece of any reply, inside libcurl, and
    /// an empty view when an accepted reply has ended. At the end of a request, true asks for a status delta.
    using DataFunction = std::function<bool(std::string_view bytes)>;
    /// The code is a libcurl result, an HTTP status that is not accepted, or a ChannelError.
    using ErrorFunction = std::function<bool(int code, std::string_view text)>;

    virtual ~IHttpChannel() = default;

    /// FreshConnect only.
    virtual void SetOption(EChannelOption option, EChannelOptionState state) = 0;
    /// Username and Password only.
    virtual void SetOption(EChannelOption option, const std::string& value) = 0;

    /// A total time-out of 0 leaves the handle's own. A busy channel drops the new request and, 10 s later, tells
    /// the error function of the one in flight.
    virtual void SendRequest(const std::string& url, std::chrono::seconds connectTimeout,
                             std::chrono::seconds totalTimeout, SetupFunction setup, HeaderFunction header,
                             DataFunction data, ErrorFunction error) = 0;
    /// No callback follows.
    virtual void Cancel() = 0;
    /// Continues an upload that its read function paused.
    virtual void Resume() = 0;

    /// Whether the last status line of the request in flight is an accepted one.
    virtual bool IsStatusAccepted() const = 0;
    /// These two tell of the first accepted reply that was completed.
    virtual const std::string& GetLocalAddress() const = 0;
    virtual bool IsRedirected() const = 0;
    virtual bool IsConnectError(int curlCode) const = 0;

    virtual std::shared_ptr<IGetData> CreateGetData() = 0;
    virtual std::shared_ptr<IPutData> CreatePutData() = 0;
    virtual std::shared_ptr<IPostData> CreatePostData() = 0;
    virtual std::shared_ptr<IHttpHeaders> CreateHeaders(const std::vector<std::string>& lines) = 0;
};

/// Collects the body and hands it over at the end.
inline constexpr std::string_view kCollectingChannel = "cURL";
/// Hands each piece over at once and never times out as a whole.
inline constexpr std::string_view kContinuousChannel = "CurlContinuous";
/// Hands each piece over at once and reports failures as libcurl gives them.
inline constexpr std::string_view kContinuousExChannel = "CurlContinuousEx";

/// With any method but Basic and Digest, libcurl picks from what the server offers. 200 and 204 are accepted, and
/// on a collecting channel every "AcceptHttpCode=<status>" in `options`. An unknown type throws std::invalid_argument.
std::unique_ptr<IHttpChannel> CreateHttpChannel(std::string_view type, const SDeviceCredentials& credentials,
                                                AuthenticationMethod method, bool verifyCertificate,
                                                std::string_view options = {});

}  // namespace ipcam
