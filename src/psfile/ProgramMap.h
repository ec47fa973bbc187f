/// The start of a data file: the pack header, then the program stream map that describes the file and its streams.
#pragma once

#include <optional>
#include <vector>

#include "psfile/Records.h"

namespace psfile {

inline constexpr std::size_t kPackHeaderSize = 16;
inline constexpr std::size_t kMaxPreambleSize = kPackHeaderSize + 1962;

/// What a data file says of itself. Maps of older writers are shorter and lack some of it.
struct ProgramMap {
    std::optional<_PSFILE_INFO> info;
    /// All 32, without what the index holds of them; none when the file has no map.
    std::vector<_PSFILE_STREAM_DESC> streams;
    /// Where the frames start; 0 in a file without a pack header.
    std::size_t size = 0;
};

std::vector<std::uint8_t> EncodePreamble(const _PSFILE_INFO& info, std::span<const _PSFILE_STREAM_DESC> streams);
/// Nothing when the bytes are cut short or a length in them is wrong.
std::optional<ProgramMap> DecodePreamble(KORVELPI::ByteSpan bytes);

}  // namespace psfile
