#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtsp/StreamUri.h"

namespace ipcam {

/// Hears what happens to a session's transport. It may stop or reset the session in these calls, but not destroy it.
class IErrorStatus {
public:
    /// The session has tried to play for longer than its connect timeout. Its transports' time-outs have codes of their
    /// own.
    static constexpr int kConnectTimeout = 28;
    /// Comes with this text when it is the back-channel that the camera refuses.
    static constexpr int kServiceUnavailable = 503;
    static constexpr std::string_view kBackchannelAudio = "Backchannel Audio";

    virtual ~IErrorStatus() = default;

    virtual void OnTransportError(int code, const std::string& text) = 0;
    /// At each attempt to connect; the kind is None when the address names no usable transport.
    virtual void OnTransportSelected(std::uint32_t deviceIndex, transport::ETransportKind kind) = 0;
};

}  // namespace ipcam
