#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "psfile/PsFile.h"

class IPSConvertStreamInfo {
public:
    virtual ~IPSConvertStreamInfo() = default;

    /// Nothing when the recording has no stream table. A stream that is not in use has the type Unused.
    virtual std::optional<_PSFILE_STREAM_DESC> GetStreamInfo(std::uint16_t stream) const = 0;
    /// In milliseconds since 1970; 0 for a stream without frames.
    virtual std::int64_t GetStartTime(std::uint16_t stream) const = 0;
    virtual double GetFrameRate(std::uint16_t stream) = 0;
    virtual std::uint32_t GetFrameCount(std::uint16_t stream) const = 0;
};

/// A recording, frame by frame.
class IPSConvertSplitter : public IPSConvertStreamInfo {
public:
    /// The payload comes back inside the packet's frame buffer; without one, only the index is read.
    /// `stream` may be psfile::kWholeFile.
    virtual bool ReadPacket(_PSFILE_PACKET& packet, std::uint32_t frame, std::uint16_t stream) = 0;
};

class PSFileSplitter : public IPSConvertSplitter {
public:
    explicit PSFileSplitter(_PSFILE& borrowed) : file_(borrowed) {}
    explicit PSFileSplitter(std::unique_ptr<_PSFILE> file) : owned_(std::move(file)), file_(*owned_) {}

    std::optional<_PSFILE_STREAM_DESC> GetStreamInfo(std::uint16_t stream) const override;
    std::int64_t GetStartTime(std::uint16_t stream) const override;
    double GetFrameRate(std::uint16_t stream) override;
    std::uint32_t GetFrameCount(std::uint16_t stream) const override;
    bool ReadPacket(_PSFILE_PACKET& packet, std::uint32_t frame, std::uint16_t stream) override;

private:
    std::unique_ptr<_PSFILE> owned_;
    _PSFILE& file_;
};

namespace psconvert {

/// Frames a second, from their times in milliseconds. Pauses and lost frames do not lower it.
double EstimateFrameRate(std::span<const std::int64_t> times);

}  // namespace psconvert
