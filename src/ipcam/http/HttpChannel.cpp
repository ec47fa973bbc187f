#include "ipcam/http/HttpChannel.h"

#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include "common/Text.h"
#include "ipcam/http/CurlEasy.h"

namespace ipcam {
namespace {

using namespace std::chrono_literals;

/// Keeps an owner that answers a failure with a new request from spinning.
constexpr auto kNotSentDelay = 10s;

std::set<int> ReadAcceptedStatuses(std::string_view options) {
    constexpr std::string_view kKey = "AcceptHttpCode=";
    constexpr int kLowest = 100;
    constexpr int kHighest = 599;

    std::set<int> statuses = {http::kOk, http::kNoContent};
    for (std::size_t at = options.find(kKey); at != std::string_view::npos; at = options.find(kKey)) {
        options.remove_prefix(at + kKey.size());
        const int status = KORVELPI::ParseLeadingInt(options).value_or(0);
        if (status >= kLowest && status <= kHighest) statuses.insert(status);
    }
    return statuses;
}

unsigned long OfferedLogins(AuthenticationMethod method) {
    if (method == AuthenticationMethod::Basic) return CURLAUTH_BASIC;
    return method == AuthenticationMethod::Digest ? CURLAUTH_DIGEST : CURLAUTH_ANY;
}

/// No member is touched after a callback, which may have destroyed the channel.
class CCurlHttpChannel : public IHttpChannel {
public:
    CCurlHttpChannel(const SDeviceCredentials& credentials, AuthenticationMethod method, bool verifyCertificate,
                     std::string_view options = {})
        : easy_(verifyCertificate), accepted_(ReadAcceptedStatuses(options)) {
        easy_.Set(CURLOPT_USERNAME, credentials.username.c_str());
        easy_.Set(CURLOPT_PASSWORD, credentials.password.c_str());
        easy_.Set(CURLOPT_HTTPAUTH, OfferedLogins(method));
    }

    void SetOption(EChannelOption option, EChannelOptionState state) override {
        if (option != EChannelOption::FreshConnect) return;
        easy_.Set(CURLOPT_FRESH_CONNECT, long{state == EChannelOptionState::On});
    }

    void SetOption(EChannelOption option, const std::string& value) override {
        if (option == EChannelOption::Username) easy_.Set(CURLOPT_USERNAME, value.c_str());
        if (option == EChannelOption::Password) easy_.Set(CURLOPT_PASSWORD, value.c_str());
    }

    void SendRequest(const std::string& url, std::chrono::seconds connectTimeout, std::chrono::seconds totalTimeout,
                     SetupFunction setup, HeaderFunction header, DataFunction data, ErrorFunction error) override {
        if (request_) return ReportBusyLater();

        easy_.BeginRequest();
        easy_.DeliverTo<&CCurlHttpChannel::OnHeaderLine, &CCurlHttpChannel::OnBody>(this);
        if (setup) setup(easy_.Get());
        easy_.Set(CURLOPT_CONNECTTIMEOUT, long{connectTimeout.count()});
        if (const auto limit = TotalTimeout(totalTimeout)) easy_.Set(CURLOPT_TIMEOUT, long{limit->count()});
        easy_.Set(CURLOPT_URL, url.c_str());

        request_ = std::make_shared<Request>(Request{url, std::move(header), std::move(data), std::move(error)});
        transfer_ =
            GetCurlRequestExecutor().Execute(easy_.Shared(), [this](CURLcode code) { return OnRequestComplete(code); });
        if (transfer_.Active()) return;
        notSent_ = GetDelayedExecutor().ScheduleAfter(
            kNotSentDelay, [this] { ReportNotSent(TakeRequest(), ChannelError::ExecutorFull); });
    }

    void Cancel() override {
        const bool running = transfer_.Active();
        const auto cancelled = TakeRequest();
        if (running) easy_.LeaveCancelledTransfer();
    }

    void Resume() override {
        if (transfer_.Active()) curl_easy_pause(easy_.Get(), CURLPAUSE_CONT);
    }

    bool IsStatusAccepted() const override { return request_ && accepted_.contains(request_->status); }
    const std::string& GetLocalAddress() const override { return localAddress_; }
    bool IsRedirected() const override { return redirected_.value_or(false); }
    bool IsConnectError(int code) const override {
        return code == CURLE_COULDNT_CONNECT || code == CURLE_OPERATION_TIMEDOUT || code == CURLE_SSL_CONNECT_ERROR;
    }

    std::shared_ptr<IGetData> CreateGetData() override { return MakeCurlGetData(); }
    std::shared_ptr<IPutData> CreatePutData() override { return MakeCurlPutData(); }
    std::shared_ptr<IPostData> CreatePostData() override { return MakeCurlPostData(); }
    std::shared_ptr<IHttpHeaders> CreateHeaders(const std::vector<std::string>& lines) override {
        return MakeCurlHeaders(easy_, lines);
    }

protected:
    /// Shared with the callback that is running, so that it outlasts a Cancel from inside.
    struct Request {
        std::string url;
        HeaderFunction header;
        DataFunction data;
        ErrorFunction error;
        int status = 0;
        std::size_t headerBytes = 0;
        std::string body{};
    };

    /// Nothing leaves the handle's own.
    virtual std::optional<std::chrono::seconds> TotalTimeout(std::chrono::seconds requested) const {
        return requested != 0s ? std::optional(requested) : std::nullopt;
    }

    virtual bool Receive(Request& request, std::string_view bytes) { return AppendToReply(request.body, bytes); }

    virtual bool ReportFailure(const Request& request, int code, std::string_view curlText) {
        const bool changed = request.error(code, request.body.empty() ? curlText : request.body);
        return changed || code == CURLE_RECV_ERROR;
    }

    static bool Forward(Request& request, std::string_view bytes) {
        if (request.data && !bytes.empty()) request.data(bytes);
        return true;
    }

private:
    /// Leaves the channel idle.
    std::shared_ptr<Request> TakeRequest() {
        transfer_.Cancel();
        notSent_.Cancel();
        return std::exchange(request_, nullptr);
    }

    void ReportBusyLater() {
        if (notSent_.Pending()) return;
        notSent_ = GetDelayedExecutor().ScheduleAfter(kNotSentDelay, [this] {
            ReportNotSent(transfer_.Active() ? request_ : TakeRequest(), ChannelError::Busy);
        });
    }

    void ReportNotSent(std::shared_ptr<Request> request, int code) {
        if (request->error) ReportFailure(*request, code, {});
    }

    bool OnHeaderLine(std::string_view line) {
        const auto request = request_;
        request->headerBytes += line.size();
        if (request->headerBytes > kMaxReplyHeaders) return false;
        if (IsStatusLine(line)) {
            request->status =
                KORVELPI::ParseLeadingInt(line.substr(std::string_view("HTTP/1.1 ").size(), 3)).value_or(0);
        }
        if (request->header) request->header(line);
        return true;
    }

    bool OnBody(std::string_view bytes) {
        const auto request = request_;
        return Receive(*request, bytes);
    }

    bool OnRequestComplete(CURLcode code) {
        const bool succeeded = code == CURLE_OK && IsStatusAccepted();
        const auto request = TakeRequest();
        if (!succeeded) {
            const int reported = code == CURLE_OK ? request->status : static_cast<int>(code);
            return request->error && ReportFailure(*request, reported, easy_.ErrorText());
        }
        if (!redirected_) {
            localAddress_ = easy_.Info(CURLINFO_LOCAL_IP);
            redirected_ = easy_.Info(CURLINFO_EFFECTIVE_URL) != request->url;
        }
        return request->data && request->data(request->body);
    }

    CurlEasy easy_;
    std::set<int> accepted_;
    std::string localAddress_;
    std::optional<bool> redirected_;
    std::shared_ptr<Request> request_;  ///< Null while idle.
    TaskHandle notSent_;
    TransferHandle transfer_;
};

class CCurlContinuousChannel final : public CCurlHttpChannel {
public:
    using CCurlHttpChannel::CCurlHttpChannel;

private:
    std::optional<std::chrono::seconds> TotalTimeout(std::chrono::seconds) const override { return 0s; }
    bool Receive(Request& request, std::string_view bytes) override { return Forward(request, bytes); }
};

class CCurlContinuousChannelEx final : public CCurlHttpChannel {
public:
    using CCurlHttpChannel::CCurlHttpChannel;

private:
    bool Receive(Request& request, std::string_view bytes) override { return Forward(request, bytes); }

    bool ReportFailure(const Request& request, int code, std::string_view curlText) override {
        const bool notSent = code == ChannelError::Busy || code == ChannelError::ExecutorFull;
        return request.error(notSent ? ChannelError::NotSent : code, curlText);
    }
};

}  // namespace

std::unique_ptr<IHttpChannel> CreateHttpChannel(std::string_view type, const SDeviceCredentials& credentials,
                                                AuthenticationMethod method, bool verifyCertificate,
                                                std::string_view options) {
    if (type == kCollectingChannel) {
        return std::make_unique<CCurlHttpChannel>(credentials, method, verifyCertificate, options);
    }
    if (type == kContinuousChannel) {
        return std::make_unique<CCurlContinuousChannel>(credentials, method, verifyCertificate);
    }
    if (type == kContinuousExChannel) {
        return std::make_unique<CCurlContinuousChannelEx>(credentials, method, verifyCertificate);
    }
    throw std::invalid_argument(std::string(type) + " is an unknown channel type.");
}

}  // namespace ipcam
