/// The two HTTP requests of a tunnel. Their callbacks may run inside libcurl, and must not destroy the channel.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "ipcam/http/HttpChannel.h"

namespace ipcam {

struct ResponseStatus {
    enum class Protocol { Http, Rtsp };
    enum class Version { V1_0, V1_1 };

    bool operator==(const ResponseStatus&) const = default;

    Protocol protocol = Protocol::Http;
    Version version = Version::V1_0;
    std::uint16_t code = 0;  ///< 0 when the line does not parse.
    std::string reason;
};

/// Reads the first line, which must have two blanks and end in CR LF.
ResponseStatus ParseResponseStatus(std::string_view bytes);

/// Hears that a request is over. The code is 0 when the camera ended it in good order.
using TunnelEndFunction = std::function<void(int code, std::string_view text)>;

/// The long-lived GET, whose reply carries everything from the camera.
class CRtspOverHttpGetChannel {
public:
    /// By lower-case name; repeated names in the order received.
    using Headers = std::multimap<std::string, std::string>;

    struct Callbacks {
        IHttpChannel::SetupFunction setup;
        /// At the end of each header block; libcurl may follow a 401 with a second attempt.
        std::function<void(const ResponseStatus&, const Headers&)> response;
        std::function<void(std::string_view bytes)> data;
        TunnelEndFunction end;
    };

    CRtspOverHttpGetChannel(std::string url, std::unique_ptr<IHttpChannel> channel, Callbacks callbacks);
    CRtspOverHttpGetChannel(const CRtspOverHttpGetChannel&) = delete;
    CRtspOverHttpGetChannel& operator=(const CRtspOverHttpGetChannel&) = delete;

    /// Replaces a request that is still running.
    void Start();

private:
    void OnHeaderLine(std::string_view line);
    bool OnBodyData(std::string_view bytes);
    bool OnComplete(int code, std::string_view text);

    std::string url_;
    Callbacks callbacks_;
    ResponseStatus status_;
    Headers headers_;
    CURL* easy_ = nullptr;
    std::unique_ptr<IHttpChannel> channel_;
};

/// The long-lived POST, whose body is the texts sent, as they come. The first one starts it, and the next
/// one starts another when the camera has ended it in good order, as it may once the announced length has come.
class CRtspOverHttpPostChannel {
public:
    struct Callbacks {
        std::function<void(CURL*, IPostData&)> setup;
        IHttpChannel::HeaderFunction response;
        TunnelEndFunction error;
    };

    CRtspOverHttpPostChannel(std::string url, std::unique_ptr<IHttpChannel> channel, Callbacks callbacks);
    CRtspOverHttpPostChannel(const CRtspOverHttpPostChannel&) = delete;
    CRtspOverHttpPostChannel& operator=(const CRtspOverHttpPostChannel&) = delete;

    /// False once a request has failed.
    bool Send(std::string text);
    /// How many bytes libcurl has yet to take.
    std::size_t Backlog() const { return backlog_; }

private:
    enum class State { Idle, Running, Failed };

    static std::size_t ReadBody(char* buffer, std::size_t size, std::size_t count, void* self) noexcept;
    void Start();
    void PrepareRequest(CURL* easy);
    bool OnComplete(int code, std::string_view text);

    std::string url_;
    Callbacks callbacks_;
    std::deque<std::string> queue_;
    std::size_t offset_ = 0;  ///< Into the oldest text.
    std::size_t backlog_ = 0;
    State state_ = State::Idle;
    std::shared_ptr<IPostData> body_;
    std::unique_ptr<IHttpChannel> channel_;
};

}  // namespace ipcam
