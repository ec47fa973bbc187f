#pragma once

#include <vector>

#include "psfile/FrameHeader.h"

namespace psfile {

inline constexpr std::uint32_t kNoFrame = 0xFFFFFFFF;

/// One frame of the file.
struct _PSFILE_INDEX_ENTRY {
    std::uint8_t stream = 0;
    std::uint8_t kindByte = 0;
    std::uint8_t channelByte = 0;
    std::uint16_t framesSinceSync = 0;
    std::uint32_t length = 0;
    FrameTime time;
    std::uint32_t position = 0;  ///< From the first frame, in units of kFrameAlignment.
    /// The frame numbers of its neighbours in its stream.
    std::uint32_t previous = kNoFrame;
    std::uint32_t next = kNoFrame;

    /// A slot that was never written is all zero.
    bool IsValid() const { return stream < kStreamCount && (previous != 0 || next != 0); }
    FrameKind Kind() const { return static_cast<FrameKind>(kindByte & 3); }
    std::uint8_t Flags() const { return kindByte & kFrameFlagsMask; }
    std::uint8_t Channel() const { return channelByte & kChannelMask; }
    std::uint8_t StreamTag() const { return channelByte >> 4 & 3; }
};

/// What is known of one stream, or of the whole file.
struct _PSFILE_STREAM_ENTRY {
    std::uint32_t count = 0;
    std::uint32_t firstFrame = 0;
    std::uint32_t latestFrame = 0;
    FrameTime first;
    FrameTime latest;
    std::uint8_t channel = 0;
    std::uint8_t flags = 0;
    std::uint8_t streamTag = 0;
};

/// A stretch of continuous recording of one stream.
struct _PSFILE_RANGE {
    std::uint8_t stream = 0;
    std::uint8_t flags = 0;
    FrameTime first;
    FrameTime last;
};

/// The index of a recording, whole in memory: 32 bytes a frame, a few megabytes an hour.
struct Index {
    /// A writer's latest time is that of its last frame; a rebuilt index takes the greatest.
    enum class Latest { LastWritten, Greatest };

    /// The entry that the frame would get next.
    _PSFILE_INDEX_ENTRY EntryFor(const FrameHeader& header, std::uint32_t length, std::uint32_t position) const;
    /// Takes a valid entry.
    void Append(const _PSFILE_INDEX_ENTRY& entry, Latest latest);
    void FinishRanges();
    /// Fills framesOf by following the links of entries that were read, as far as they are sound.
    void FollowLinks();

    /// Null for a stream index that does not exist.
    const _PSFILE_STREAM_ENTRY* Summary(std::uint16_t stream) const;
    /// Null when there is no such frame or its entry is damaged.
    const _PSFILE_INDEX_ENTRY* Find(std::uint16_t stream, std::uint64_t frame) const;

    _PSFILE_STREAM_ENTRY file;
    std::array<_PSFILE_STREAM_ENTRY, kStreamCount> streams;
    std::vector<_PSFILE_INDEX_ENTRY> entries;
    std::array<std::vector<std::uint32_t>, kStreamCount> framesOf;
    /// In the order they ended. One that was read damaged has a stream of kStreamCount or more.
    std::vector<_PSFILE_RANGE> ranges;
    std::array<std::optional<_PSFILE_RANGE>, kStreamCount> openRanges;
};

}  // namespace psfile
