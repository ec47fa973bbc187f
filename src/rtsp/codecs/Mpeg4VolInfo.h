#pragma once

#include <cstdint>

#include "common/ByteReader.h"

/// From the header of an MPEG-4 video object layer (ISO/IEC 14496-2, 6.2.3). What was not reached stays 0.
struct Mpeg4VolInfo {
    /// `header` begins after the start code.
    static Mpeg4VolInfo Parse(KORVELPI::ByteSpan header);

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t vop_time_increment_resolution = 0;
    std::uint32_t fixed_vop_time_increment = 0;
};
