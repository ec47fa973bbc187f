#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ipcam/http/DeviceEndpoint.h"

namespace ipcam {

/// Hears what happens to a device's connection or event stream. `request` is a URL or a path.
class IChannelObserver {
public:
    virtual ~IChannelObserver() = default;

    /// The code is a libcurl result, an HTTP status, a host status or a ChannelError.
    virtual void OnNetworkError(EScheme scheme, std::string_view request, bool reopen, int code,
                                std::string_view text) = 0;
    virtual void OnHeaders(const std::vector<std::string>& lines, std::string_view request) = 0;
    /// A stream calls this before every delivery.
    virtual void OnConnected(EScheme scheme, std::string_view request) = 0;
    virtual void OnDisconnected() = 0;
    virtual void Log(std::string_view text) = 0;
    /// The name begins the log lines. Setting it also forgets what has been reported.
    virtual void SetName(const std::string& name) = 0;
};

/// Reports the outcome of discovery to the host, as the device's status and scheme.
inline constexpr std::string_view kConnectionStatusObserver = "ConnectionStatus";
/// Reports to the host whether the device's event stream is connected.
inline constexpr std::string_view kConnectedStateObserver = "ConnectedState";

/// An unknown type throws std::invalid_argument.
std::unique_ptr<IChannelObserver> CreateChannelObserver(std::string_view type, std::uint32_t device);

}  // namespace ipcam
