#include "rtsp/tunnel/TunnelChannels.h"

#include "common/Text.h"

namespace ipcam {

using namespace KORVELPI;

namespace {

constexpr std::chrono::seconds kConnectTimeout{9};
constexpr std::chrono::seconds kNoTimeout{0};
constexpr auto kNowhere = std::string_view::npos;

}  // namespace

ResponseStatus ParseResponseStatus(std::string_view bytes) {
    const std::size_t end = bytes.find("\r\n");
    if (end == kNowhere) return {};
    const auto [token, rest] = SplitAt(bytes.substr(0, end), ' ');
    if (!Contains(rest, " ")) return {};
    const auto [name, version] = SplitAt(token, '/');
    const auto [code, reason] = SplitAt(rest, ' ');

    ResponseStatus status{.code = static_cast<std::uint16_t>(ParseLeadingInt64(code).value_or(0)),
                          .reason = std::string(reason)};
    if (token.starts_with("RTSP/")) status.protocol = ResponseStatus::Protocol::Rtsp;
    if (version == "1.1") status.version = ResponseStatus::Version::V1_1;
    return status;
}

CRtspOverHttpGetChannel::CRtspOverHttpGetChannel(std::string url, std::unique_ptr<IHttpChannel> channel,
                                                 Callbacks callbacks)
    : url_(std::move(url)), callbacks_(std::move(callbacks)), channel_(std::move(channel)) {}

void CRtspOverHttpGetChannel::Start() {
    channel_->Cancel();
    channel_->SendRequest(
        url_, kConnectTimeout, kNoTimeout,
        [this](CURL* easy) {
            easy_ = easy;
            callbacks_.setup(easy);
        },
        [this](std::string_view line) { OnHeaderLine(line); },
        [this](std::string_view bytes) { return OnBodyData(bytes); },
        [this](int code, std::string_view text) { return OnComplete(code, text); });
}

/// An empty piece is the end of the reply.
bool CRtspOverHttpGetChannel::OnBodyData(std::string_view bytes) {
    if (bytes.empty()) return OnComplete(0, {});
    callbacks_.data(bytes);
    return false;
}

bool CRtspOverHttpGetChannel::OnComplete(int code, std::string_view text) {
    callbacks_.end(code, text);
    return false;
}

void CRtspOverHttpGetChannel::OnHeaderLine(std::string_view line) {
    if (line.starts_with("HTTP/") || line.starts_with("RTSP/")) {
        headers_.clear();
        status_ = ParseResponseStatus(line);
        // The tunnel's reply never ends by length. A challenge must, or libcurl waits for its end for ever.
        curl_easy_setopt(easy_, CURLOPT_IGNORE_CONTENT_LENGTH, long{status_.code == http::kOk});
    } else if (line == "\r\n" || line == "\n") {
        callbacks_.response(status_, headers_);
    } else if (Contains(line, ":")) {
        const auto [name, value] = SplitAt(line, ':');
        headers_.emplace(ToLower(name), Trim(value));
    }
}

CRtspOverHttpPostChannel::CRtspOverHttpPostChannel(std::string url, std::unique_ptr<IHttpChannel> channel,
                                                   Callbacks callbacks)
    : url_(std::move(url)), callbacks_(std::move(callbacks)), channel_(std::move(channel)) {}

bool CRtspOverHttpPostChannel::Send(std::string text) {
    if (state_ == State::Failed) return false;
    if (text.empty()) return true;  // To libcurl an empty read is the end of the body.
    backlog_ += text.size();
    queue_.push_back(std::move(text));
    state_ == State::Running ? channel_->Resume() : Start();
    return true;
}

void CRtspOverHttpPostChannel::Start() {
    state_ = State::Running;
    body_ = channel_->CreatePostData();
    body_->SetReadFunction(&ReadBody, this);
    body_->SetSeekFunction([](void*, curl_off_t, int) { return CURL_SEEKFUNC_OK; }, nullptr);
    channel_->SendRequest(
        url_, kConnectTimeout, kNoTimeout, [this](CURL* easy) { PrepareRequest(easy); }, callbacks_.response,
        [this](std::string_view bytes) { return bytes.empty() && OnComplete(0, {}); },
        [this](int code, std::string_view text) { return OnComplete(code, text); });
}

void CRtspOverHttpPostChannel::PrepareRequest(CURL* easy) {
    callbacks_.setup(easy, *body_);
    ApplyPostData(easy, *body_);
}

std::size_t CRtspOverHttpPostChannel::ReadBody(char* buffer, std::size_t size, std::size_t count, void* self) noexcept {
    auto& post = *static_cast<CRtspOverHttpPostChannel*>(self);
    if (post.queue_.empty()) return CURL_READFUNC_PAUSE;

    // As much as fits: libcurl reads once a pass, and a tunnel that is closing has few of those left.
    std::size_t filled = 0;
    while (!post.queue_.empty() && filled < size * count) {
        const std::size_t copied = post.queue_.front().copy(buffer + filled, size * count - filled, post.offset_);
        filled += copied;
        post.offset_ += copied;
        if (post.offset_ < post.queue_.front().size()) break;
        post.queue_.pop_front();
        post.offset_ = 0;
    }
    post.backlog_ -= filled;
    return filled;
}

bool CRtspOverHttpPostChannel::OnComplete(int code, std::string_view text) {
    state_ = code == 0 ? State::Idle : State::Failed;
    queue_.clear();
    offset_ = 0;
    backlog_ = 0;
    if (code != 0) callbacks_.error(code, text);
    return false;
}

}  // namespace ipcam
