/// The connection under an RTSP client: a stream of bytes each way, whatever carries it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/ByteReader.h"
#include "common/DescriptorSet.h"
#include "platform/rtsp/StreamUri.h"

namespace transport {

struct SocketAddress;

/// How much may wait unsent. Media gives way first, so that a request still finds room behind it.
inline constexpr std::size_t kMediaBacklogLimit = 64 << 10;
inline constexpr std::size_t kRequestBacklogLimit = 256 << 10;

enum class EConnectionStatus {
    Idle,
    Connecting,
    Challenged,  ///< The tunnel's first attempt was asked for credentials and is being repeated with them.
    Ready,       ///< Connected, or the tunnel stands: the requests held back until now go out.
    Refused,     ///< The tunnel's credentials were refused.
    Lost,        ///< A connection that was ready has ended. Requests still unanswered stay so.
};

enum class EConnectionErrorCode { None, Closed, Unauthorized };

/// The choices that hold for one connection.
struct Options {
    std::string userAgent = "e (LIVE555 Streaming Media v2016.11.28)";
    bool backchannelAudio = false;    ///< Ask for the ONVIF back-channel.
    bool secure = false;              ///< Tunnel: over HTTPS.
    bool http10 = false;              ///< Tunnel: a plain GET speaks HTTP/1.0.
    bool postReceiverReports = true;  ///< Tunnel: post interleaved frames even without a back-channel.
};

/// Called from inside ITransport::Perform only. It may reset the transport there, but not destroy it.
class ITransportListener {
public:
    virtual void OnBytes(KORVELPI::ByteSpan bytes) = 0;
    virtual void OnStatus(EConnectionStatus status, EConnectionErrorCode error) = 0;
    /// A fault of the tunnel: an HTTP status, or a code of the tunnel's own for a failed transfer.
    virtual void OnError(int code, const std::string& text) = 0;
    /// No socket could be connected; the code is a negated errno.
    virtual void OnConnectFailed(int code, const std::string& text) = 0;

protected:
    ~ITransportListener() = default;
};

class ITransport {
public:
    virtual ~ITransport() = default;

    virtual std::string_view GetName() const = 0;
    virtual const KmContentStreamUri& GetStreamUri() const = 0;
    virtual EConnectionStatus GetConnectionState() const = 0;
    /// Whether media is interleaved on this connection.
    virtual bool UsesTcp() const = 0;
    /// Whether a keep-alive method that the user configured applies.
    virtual bool HonoursKeepAliveMethod() const = 0;
    /// The camera's address; null unless the transport has a connected socket of its own.
    virtual const SocketAddress* GetPeerAddress() const = 0;

    virtual void Connect(ITransportListener& listener) = 0;
    /// Closes without a report, after trying to get out what was sent.
    virtual void ResetTransport() = 0;
    /// False when the bytes were refused: there is no connection, or too much is waiting.
    virtual bool SendRequest(std::string_view text) = 0;
    virtual bool SendInterleaved(std::uint8_t channel, KORVELPI::ByteSpan packet) = 0;

    virtual void FdSet(KORVELPI::DescriptorSet& descriptors) const = 0;
    virtual void Perform(const KORVELPI::DescriptorSet& descriptors) = 0;
};

}  // namespace transport
