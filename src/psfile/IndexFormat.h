/// The bytes of the index file: header, stream table, frame entries, range records. All little-endian.
#pragma once

#include "psfile/Index.h"

namespace psfile {

inline constexpr std::size_t kIndexHeaderSize = 64;
/// Of a stream entry and of a frame entry.
inline constexpr std::size_t kEntrySize = 32;

constexpr std::uint64_t FrameEntryOffset(std::uint64_t frame) {
    return kIndexHeaderSize + (kStreamCount + frame) * kEntrySize;
}

/// The header and the stream table.
std::vector<std::uint8_t> EncodeIndexHead(const Index& index);
std::vector<std::uint8_t> EncodeEntry(const _PSFILE_INDEX_ENTRY& entry);
std::vector<std::uint8_t> EncodeRanges(std::span<const _PSFILE_RANGE> ranges);

/// Fills an empty index. One that was never finished is rebuilt from its frame entries.
Result DecodeIndex(KORVELPI::ByteSpan bytes, Index& index);

}  // namespace psfile
