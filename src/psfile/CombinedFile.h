/// Joins finished files into one, from which psfile_open_ex can read a recording in place.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

namespace psfile {

/// Part 0 comes first, then a header that locates the others, then parts 2, 3 (which may be null) and 1.
using ContainerParts = std::array<std::FILE*, 4>;

enum class ContainerResult : int {
    Ok = 0,
    TooLarge = -1,
    FirstPartFailed = -2,
    ThirdPartFailed = -3,
    FourthPartFailed = -4,
    SecondPartFailed = -5,
};

}  // namespace psfile

void psfile_container_set_parts(psfile::ContainerParts& parts, std::FILE* first, std::FILE* second, std::FILE* third,
                                std::FILE* fourth);
void psfile_container_close_parts(psfile::ContainerParts& parts);

/// Appends to `out` and closes it, unless the result is TooLarge. Only a long header holds `value` and `tag`.
[[nodiscard]] psfile::ContainerResult psfile_container_write(const psfile::ContainerParts& parts, std::FILE* out,
                                                             bool longHeader, std::uint64_t value, std::uint8_t tag);
