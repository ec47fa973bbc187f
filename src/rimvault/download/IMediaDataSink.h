#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/Clock.h"
#include "psfile/Records.h"

namespace ipcam {

struct SMediaStreamInfo {
    std::uint32_t index = 0;
    std::string name;
    psfile::StreamType type = psfile::StreamType::H264;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

/// Where a download puts its pictures. Open, Write and Close may wait for the disk, and are called on one thread.
class IMediaDataSink {
public:
    virtual ~IMediaDataSink() = default;

    /// `start` is the time of the first picture.
    [[nodiscard]] virtual bool Open(KORVELPI::WallTime start, std::span<const SMediaStreamInfo> streams) = 0;
    /// Throws std::runtime_error.
    virtual void Write(KORVELPI::ByteSpan picture, KORVELPI::WallTime time, psfile::FrameKind kind) = 0;
    /// False when something that was written has not reached the disk.
    [[nodiscard]] virtual bool Close() = 0;

    virtual std::uint32_t GetDeviceNumber() const = 0;
    virtual std::uint32_t GetStreamNumber() const = 0;
    virtual std::uint32_t GetStreamKind() const = 0;
};

}  // namespace ipcam
