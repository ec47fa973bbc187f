/// What stands between the parts of every event stream, whatever the reply's headers say.
#pragma once

#include <string_view>

namespace KORVELPI {

inline constexpr std::string_view kBoundaryWord = "KorvelPalmoro";
/// The two line ends after the boundary word.
inline constexpr std::size_t kBoundaryTail = 4;
inline constexpr std::string_view kBoundaryLine = "--KorvelPalmoro\r\n";

}  // namespace KORVELPI
