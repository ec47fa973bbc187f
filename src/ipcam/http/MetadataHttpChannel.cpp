#include "ipcam/http/MetadataHttpChannel.h"

#include <algorithm>
#include <utility>

#include "ipcam/http/CurlEasy.h"

namespace ipcam {
namespace {

using namespace std::chrono_literals;

constexpr auto kConnectTimeout = 15s;
constexpr auto kFirstReplyTimeout = 60s;
constexpr auto kMinInactivity = 10s;
constexpr auto kReopenAfterError = 15s;
constexpr auto kReopenAfterSilence = 1s;

}  // namespace

/// Any call to the observer or the data function may close the stream, so each entry point holds a reference and
/// checks `closed_` after such a call.
class CMetadataHttpChannel::Stream : public std::enable_shared_from_this<Stream> {
public:
    struct Target {
        EScheme scheme;
        std::string url;
        std::string name;  ///< For the observer.
    };

    Stream(Target target, IHttpChannel::DataFunction data, IHttpChannel::SetupFunction setup, IHttpChannel& channel,
           IDelayedExecution& executor, IChannelObserver& observer, std::chrono::seconds inactivity)
        : target_(std::move(target)),
          data_(std::move(data)),
          setup_(std::move(setup)),
          channel_(channel),
          executor_(executor),
          observer_(observer),
          inactivity_(inactivity > 0s ? std::max(inactivity, kMinInactivity) : 0s) {}

    void OpenAfter(std::chrono::seconds delay, std::string_view caller) {
        open_ = executor_.ScheduleAfter(delay, [this] { Open(); });
        if (!open_.Pending()) observer_.Log(std::string(caller) + " unable to queue a send request");
    }

    void Close() {
        closed_ = true;
        open_.Cancel();
        inactivityCheck_.Cancel();
        channel_.Cancel();
        observer_.OnDisconnected();
    }

private:
    void Open() {
        const auto self = shared_from_this();
        observer_.Log("attempting to open the metadata stream with the inactivity timeout set to " +
                      std::to_string(inactivity_.count()) + " seconds");
        if (closed_) return;

        headerLines_.clear();
        channel_.SendRequest(
            target_.url, kConnectTimeout, 0s, [this](CURL* easy) { Prepare(easy); },
            [this](std::string_view line) { OnHeader(line); }, [this](std::string_view bytes) { return OnData(bytes); },
            [this](int code, std::string_view text) { return OnError(code, text); });
        ExpectActivityWithin(kFirstReplyTimeout);
    }

    void Prepare(CURL* easy) const {
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        if (setup_) setup_(easy);
    }

    void OnHeader(std::string_view line) {
        const auto self = shared_from_this();
        ExpectActivityWithin(inactivity_);
        if (!closed_ && IsStatusLine(line) && channel_.IsStatusAccepted()) {
            observer_.OnConnected(target_.scheme, target_.name);
        }
        if (closed_) return;

        if (line.size() >= 2 && !line.starts_with("\r\n")) {
            headerLines_.emplace_back(line);
        } else {
            observer_.OnHeaders(std::exchange(headerLines_, {}), target_.name);
        }
    }

    bool OnData(std::string_view bytes) {
        // An error page is not events. A stream that has ended is reopened by the inactivity check.
        if (bytes.empty() || !channel_.IsStatusAccepted()) return false;

        const auto self = shared_from_this();
        ExpectActivityWithin(inactivity_);
        if (!closed_) observer_.OnConnected(target_.scheme, target_.name);
        return !closed_ && data_(bytes);
    }

    bool OnError(int code, std::string_view text) {
        const auto self = shared_from_this();
        inactivityCheck_.Cancel();
        // Repeating a refused login would lock the account.
        const bool reopen = code != http::kUnauthorized && code != http::kAccountBlocked;
        if (reopen && !open_.Pending()) OpenAfter(kReopenAfterError, "OnError");
        if (!closed_) observer_.OnNetworkError(target_.scheme, target_.name, reopen, code, text);
        return false;
    }

    /// Runs for every piece of the stream, so it moves the deadline and leaves the timer to catch up when it fires.
    void ExpectActivityWithin(std::chrono::seconds time) {
        if (inactivity_ == 0s) return;
        const auto previous = std::exchange(deadline_, executor_.Now() + time);
        if (!inactivityCheck_.Pending() || deadline_ < previous) ScheduleInactivityCheck();
    }

    void ScheduleInactivityCheck() {
        inactivityCheck_.Cancel();  // Frees its place in a full queue.
        inactivityCheck_ = executor_.ScheduleAt(deadline_, [this] { OnInactivity(); });
        if (!inactivityCheck_.Pending()) observer_.Log("failed to queue inactivity check");
    }

    void OnInactivity() {
        const auto self = shared_from_this();
        if (executor_.Now() < deadline_) return ScheduleInactivityCheck();
        if (open_.Pending()) return observer_.Log("OnInactivity send request already pending");

        channel_.Cancel();
        OpenAfter(kReopenAfterSilence, "OnInactivity");
        if (!closed_) observer_.Log("closing metadata stream due to inactivity");
        if (!closed_) observer_.OnNetworkError(target_.scheme, target_.name, true, ChannelError::Inactivity, {});
    }

    Target target_;
    IHttpChannel::DataFunction data_;
    IHttpChannel::SetupFunction setup_;
    IHttpChannel& channel_;
    IDelayedExecution& executor_;
    IChannelObserver& observer_;
    std::chrono::seconds inactivity_;
    KORVELPI::SteadyTime deadline_;
    std::vector<std::string> headerLines_;
    TaskHandle open_;
    TaskHandle inactivityCheck_;
    bool closed_ = false;
};

CMetadataHttpChannel::CMetadataHttpChannel(const SDeviceEndpoint& connection, const std::string& path,
                                           IHttpChannel::DataFunction data, IHttpChannel::SetupFunction setup,
                                           IHttpChannel& channel, IDelayedExecution& executor,
                                           IChannelObserver& observer, std::chrono::seconds inactivity) {
    const std::string url = MakeBaseUrl(connection.Scheme(), connection.host, connection.port) + path;
    stream_ = std::make_shared<Stream>(Stream::Target{connection.Scheme(), url, path}, std::move(data),
                                       std::move(setup), channel, executor, observer, inactivity);
    stream_->OpenAfter(0s, "build url constructor");
}

CMetadataHttpChannel::CMetadataHttpChannel(const std::string& url, EScheme scheme, IHttpChannel::DataFunction data,
                                           IHttpChannel::SetupFunction setup, IHttpChannel& channel,
                                           IDelayedExecution& executor, IChannelObserver& observer,
                                           std::chrono::seconds inactivity)
    : stream_(std::make_shared<Stream>(Stream::Target{scheme, url, url}, std::move(data), std::move(setup), channel,
                                       executor, observer, inactivity)) {
    stream_->OpenAfter(0s, "url constructor");
}

CMetadataHttpChannel::~CMetadataHttpChannel() {
    stream_->Close();
}

std::string ExtractBoundary(const std::vector<std::string>& headerLines) {
    constexpr std::string_view kKey = "boundary=";
    for (const std::string& line : headerLines) {
        const std::size_t at = line.find(kKey);
        if (at == std::string::npos) continue;
        const std::size_t start = at + kKey.size();
        return "--" + line.substr(start, line.find(';', start) - start);
    }
    return "--boundary";
}

}  // namespace ipcam
