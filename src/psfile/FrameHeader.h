#pragma once

#include <vector>

#include "psfile/FrameTime.h"

namespace psfile {

inline constexpr std::size_t kFrameHeaderSize = 32;
/// Frame lengths and offsets are multiples of this.
inline constexpr std::uint32_t kFrameAlignment = 32;
inline constexpr std::uint8_t kFrameFlagsMask = 0xE0;
/// What the first frame of a file gives as the length of the one before it.
inline constexpr std::uint32_t kNoPreviousFrame = 0xFFFFFFFF;

constexpr bool IsFrameLength(std::uint64_t length) {
    return length >= kFrameHeaderSize && length <= kMaxFrameLength && length % kFrameAlignment == 0;
}

/// The PES header in front of every frame of the data file.
class FrameHeader {
public:
    /// From the first 32 of the bytes; all zero when there are fewer.
    explicit FrameHeader(KORVELPI::ByteSpan frame);
    /// Nothing when the packet's time, items or length cannot be stored.
    static std::optional<FrameHeader> For(const _PSFILE_PACKET& packet, std::uint8_t streamId, std::uint8_t streamTag);

    KORVELPI::ByteSpan Bytes() const { return bytes_; }

    bool HasStartCode() const;
    std::uint8_t Stream() const;
    std::uint32_t Length() const;
    std::uint32_t Padding() const;
    std::uint32_t PayloadOffset() const;
    /// The flags and the frame kind.
    std::uint8_t KindByte() const;
    /// The stream tag and the channel.
    std::uint8_t ChannelByte() const;
    FrameTime Time() const;
    /// Time(), or the time of one of the two older forms of the header, one of which counts from the file's own time.
    std::optional<FrameTime> ScannedTime(std::int64_t fileSeconds) const;
    std::uint16_t PresentationOffset() const;

    void SetPreviousLength(std::uint32_t length);
    /// Moves the frame to another stream and adds to its flags.
    void Relabel(std::uint8_t streamId, std::uint8_t flags, std::uint8_t streamTag, std::uint8_t channel);

    /// The extension that follows the header, four bytes for each item.
    static std::vector<std::uint8_t> EncodeItems(KORVELPI::ByteSpan items);
    /// Returns the part of `items` that it filled from the whole frame.
    std::span<std::uint8_t> DecodeItems(KORVELPI::ByteSpan frame, std::span<std::uint8_t> items) const;

private:
    FrameHeader() = default;
    void PutLength(std::size_t at, std::uint32_t length);
    void PutStamp(std::size_t at, std::uint64_t milliseconds);
    std::uint32_t StampMilliseconds(std::size_t at) const;

    std::array<std::uint8_t, kFrameHeaderSize> bytes_{};
};

}  // namespace psfile
