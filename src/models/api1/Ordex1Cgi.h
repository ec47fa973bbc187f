/// What the requests and replies of the first generation have in common.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/CgiQuery.h"
#include "common/ReplyParsers.h"
#include "models/ModelValues.h"
#include "models/api1/ModelTraits.h"

namespace KORVELPI::ordex1 {

inline constexpr std::string_view kAboutCgi = "cgi-bin/about.cgi";
inline constexpr std::string_view kBasicCgi = "cgi-bin/basic.cgi";
inline constexpr std::string_view kControlCgi = "cgi-bin/control.cgi";
inline constexpr std::string_view kEventCgi = "cgi-bin/event.cgi";
inline constexpr std::string_view kSystemCgi = "cgi-bin/system.cgi";

/// "<path>?msubmenu=<submenu><parameters>&action=apply": the form whose action comes last.
std::string ApplyRequest(std::string_view path, std::string_view submenu, std::string_view parameters);
/// The request for the flip and rotation settings, which even these cameras keep in the second generation's place.
CgiQuery FlipQuery(std::string_view action);

/// The number that a text begins with; 0 when it begins with none.
int ReadNumber(std::string_view text);
std::optional<int> FindNumber(const ReplyMap& reply, std::string_view name);
/// False when the reply lacks the name.
bool ValueContains(const ReplyMap& reply, std::string_view name, std::string_view part);

/// The coordinates, joined by ",". Four corners go from the top left one downwards.
std::string FormatArea(const SRect& area, EAreaForm form);
/// "left,top,right,bottom". Of a shorter list the last number is the bottom.
SRect ParseArea(std::string_view text);
/// The bounding box of "x,y,x,y,..."; nothing without a whole point.
std::optional<SRect> LayoutMotionAreas(std::string_view points);

}  // namespace KORVELPI::ordex1
