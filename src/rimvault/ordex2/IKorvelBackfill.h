/// A device, as its storage protocol sees it. Every call is made on the Read thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rimvault/Interfaces.h"

namespace ipcam {

class IDownloadChannel;

class IHttpCommandQueue {
public:
    /// The body has no terminating zero and is valid only during the call. True asks for a status delta.
    using BodyHandler = std::function<bool(std::string_view body)>;
    /// Runs in place of the handler after a transport error or a status outside 2xx, once the device has logged it.
    /// The status is 0 when no reply came. Does not run for a request that was cancelled.
    using FailureHandler = std::function<void(int httpStatus)>;

    virtual ~IHttpCommandQueue() = default;

    /// A GET relative to the camera's root. `onFailure` may be empty.
    virtual void QueueCommand(std::string url, BodyHandler handler, FailureHandler onFailure) = 0;
};

}  // namespace ipcam

namespace KORVELPI::ordex2 {

class IKorvelBackfill : public ipcam::IHttpCommandQueue, public ipcam::IRimVaultDevice {
public:
    virtual std::uint16_t GetRtspPort() const = 0;
    virtual std::uint32_t GetBank() const = 0;
    /// The input that shows that channel of the camera; nothing for a channel of another bank, or without an input.
    virtual std::optional<std::uint32_t> GetInputOfChannel(std::uint32_t channel) const = 0;
    /// The device has several inputs, and its camera is recent enough to replay a chosen channel.
    virtual bool IsCgiVersionAtLeast() const = 0;

    virtual std::uint64_t EstimateRecordingBytes(std::uint32_t input, std::chrono::seconds duration) const = 0;
    /// A channel into a new recording file of the input. The device runs it until it is released or replaced.
    virtual std::shared_ptr<ipcam::IDownloadChannel> CreateDownloadChannel(std::uint32_t input) = 0;
    virtual void ReleaseDownloadChannel() = 0;
};

}  // namespace KORVELPI::ordex2
