#include "models/api1/Ordex1Cgi.h"

#include <algorithm>

#include "analytics/VideoAnalysisRequests.h"
#include "common/Text.h"

namespace KORVELPI::ordex1 {

std::string ApplyRequest(std::string_view path, std::string_view submenu, std::string_view parameters) {
    return CgiQuery(path).Add("msubmenu", submenu).Append(parameters).Add("action", "apply").Text();
}

CgiQuery FlipQuery(std::string_view action) {
    return {"qvx-cgi/image.cgi", "flip", action};
}

int ReadNumber(std::string_view text) {
    return ParseLeadingInt(text).value_or(0);
}

std::optional<int> FindNumber(const ReplyMap& reply, std::string_view name) {
    const auto value = FindValue(reply, name);
    if (!value) return std::nullopt;
    return ReadNumber(*value);
}

bool ValueContains(const ReplyMap& reply, std::string_view name, std::string_view part) {
    const auto value = FindValue(reply, name);
    return value && Contains(*value, part);
}

std::string FormatArea(const SRect& area, EAreaForm form) {
    return ordex2::FormatCoordinateList(area, form == EAreaForm::TwoCorners ? 2 : 4);
}

SRect ParseArea(std::string_view text) {
    const auto numbers = Split(text, ",");
    const std::size_t last = std::min<std::size_t>(numbers.size() - 1, 3);
    const auto leading = [&](std::size_t index, int missing) {
        return index < last ? ReadNumber(numbers[index]) : missing;
    };
    return {leading(0, 0), leading(1, 0), leading(2, 1), ReadNumber(numbers[last])};
}

std::optional<SRect> LayoutMotionAreas(std::string_view points) {
    std::vector<int> xs;
    std::vector<int> ys;
    for (const std::string_view number : Split(points, ",")) {
        (xs.size() == ys.size() ? xs : ys).push_back(ReadNumber(number));
    }
    if (ys.empty()) return std::nullopt;
    return SRect{std::ranges::min(xs), std::ranges::min(ys), std::ranges::max(xs), std::ranges::max(ys)};
}

}  // namespace KORVELPI::ordex1
