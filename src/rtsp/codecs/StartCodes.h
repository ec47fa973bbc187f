/// The start codes that divide H.264 and H.265 byte streams (Annex B) and MPEG-4 Visual.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/ByteReader.h"

inline constexpr std::array<std::uint8_t, 4> kLongStartCode = {0, 0, 0, 1};
inline constexpr std::size_t kStartCodePrefixSize = 3;

/// The offset of the first 00 00 01 that begins at or after `from`.
std::optional<std::size_t> FindStartCodePrefix(KORVELPI::ByteSpan data, std::size_t from = 0);

/// Walks the NAL units of a byte stream, behind start codes of three or four bytes.
class NalUnitScanner {
public:
    explicit NalUnitScanner(KORVELPI::ByteSpan stream) : stream_(stream), next_(FindStartCodePrefix(stream)) {}

    /// Without its start code and trailing zero bytes, and never empty.
    std::optional<KORVELPI::ByteSpan> Next();

private:
    KORVELPI::ByteSpan stream_;
    std::optional<std::size_t> next_;
};
