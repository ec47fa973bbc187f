/// What stands between the parts of every event stream, whatever the reply's headers say.
#pragma once

#include <string_view>

namespace KORVELPI {

inline constexpr std::string_view kBoundaryWord = "KorvelPalmoro";
inline constexpr std::string_view kBoundaryLine = "--KorvelPalmoro\r\n";

}  // namespace KORVELPI
