/// The interfaces of a channel that carries one request after another, and of what runs its transfers.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/Clock.h"

namespace ipcam {

/// Each with the exact type that its value must have. An option holds for later requests until it is set again.
enum class EChannelOption : std::uint32_t {
    FreshConnect = 0,         ///< EChannelOptionState
    Username = 1,             ///< std::string
    Password = 2,             ///< std::string
    PutString = 3,            ///< std::string; an empty one makes the request a GET
    AddHeader = 4,            ///< std::string; an empty one removes all
    ConnectTimeout = 5,       ///< std::chrono::seconds
    Timeout = 6,              ///< std::chrono::seconds
    Host = 7,                 ///< std::string; download channel only
    ReplayStart = 9,          ///< KORVELPI::WallTime; download channel only
    ReplayEnd = 10,           ///< KORVELPI::WallTime; download channel only
    ReplayRateControl = 12,   ///< std::string; download channel only
    PostString = 18,          ///< std::string
    Headers = 19,             ///< std::vector<std::string>
    Delete = 21,              ///< anything
    Get = 22,                 ///< anything
    MultiPartPost = 23,       ///< HttpMultiPart
    PatchString = 24,         ///< std::string
    BearerToken = 25,         ///< std::string
    AuthMethod = 27,          ///< AuthenticationMethod
    ResponseHandler = 28,     ///< HttpResponseHandler
    DownloadFile = 29,        ///< std::FILE*
    FollowLocation = 30,      ///< long
    CustomWriteHandler = 31,  ///< CustomWriteHandler
    PostStringView = 32,      ///< std::string_view
    ForbidReuse = 33,         ///< long
    Port = 34,                ///< std::uint16_t; download channel only
    RecordingEnd = 35,        ///< KORVELPI::WallTime; download channel only: the listed end of the range's recording
    /// ipcam::EPieceStart; download channel only: how the range begins. Where it begins as the piece before it ended,
    /// what the camera sends before its start is that piece's.
    ReplayStartKind = 36,
    /// bool; download channel only: the range goes on to the first key picture at or after its end, which begins the
    /// next piece. Without, its end is the last instant that it holds.
    ReplayMeetsNext = 37,
    /// std::chrono::nanoseconds; download channel only: of a range that begins after the last picture of the piece
    /// before it, the usual interval between that piece's pictures.
    ReplayShownInterval = 38,
    /// KORVELPI::WallTime; download channel only: the latest listed start among the range's recordings.
    LatestRecordingStart = 39,
};

enum class EOptionResult { Applied = 0, WrongType = 1, Unsupported = 2 };

enum class EChannelOptionState { On = 0, Off = 1 };

enum class AuthenticationMethod { Basic = 1, Digest = 2, None = 3, Any = 4 };

struct HttpFormField {
    enum class Kind { Name = 1, FileName = 2, ContentType = 3, Contents = 4 };

    Kind kind = Kind::Name;
    std::string value;
};

/// The parts of a form, each described by its fields.
using HttpMultiPart = std::vector<std::vector<HttpFormField>>;

/// Takes the reply body piece by piece.
using CustomWriteHandler = std::function<void(std::string_view)>;

/// What OnComplete is given for a request that could not be started.
struct RequestRefused {};

class INetworkChannel {
public:
    virtual ~INetworkChannel() = default;

    /// What the channel's driver needs to run it.
    virtual std::any GetHandle() = 0;
    /// Called by the driver with its own kind of result. True asks for a status delta.
    virtual bool OnComplete(const std::any& result) = 0;

    virtual EOptionResult SetOption(EChannelOption option, const std::any& value) = 0;
    /// The outcome never arrives from inside this call.
    virtual void Send(const std::string& url) = 0;
    /// Ends the request without an outcome and drops the response handler.
    virtual void Cancel() = 0;
    /// Back to the options that the channel was created with.
    virtual void Reset() = 0;
    /// Our own address in the last transfer that reached its peer; empty when there is none.
    virtual std::string GetLocalAddress() const = 0;
};

class INetworkExecution {
public:
    virtual ~INetworkExecution() = default;

    /// Keeps the channel alive until its OnComplete has run, which it does exactly once unless cancelled.
    virtual void ExecuteRequest(std::shared_ptr<INetworkChannel> channel) = 0;
    virtual void CancelRequest(const INetworkChannel& channel) = 0;
    virtual KORVELPI::WallTime Now() const = 0;
};

}  // namespace ipcam
