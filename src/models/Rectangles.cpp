#include "models/Rectangles.h"

#include <tuple>

#include "common/Scaling.h"

namespace KORVELPI {

SRect ScaleRect(const SRect& rect, IntPair xRatio, IntPair yRatio) {
    const auto scale = [](int value, IntPair ratio) { return ScaleByRatio(value, ratio.first, ratio.second); };
    return {scale(rect.x1, xRatio), scale(rect.y1, yRatio), scale(rect.x2, xRatio), scale(rect.y2, yRatio)};
}

SRect MirroredX(const SRect& rect, int extent) {
    return {Saturate(std::int64_t{extent} - rect.x2), rect.y1, Saturate(std::int64_t{extent} - rect.x1), rect.y2};
}

SRect MirroredY(const SRect& rect, int extent) {
    return Transposed(MirroredX(Transposed(rect), extent));
}

SRect LeftCornerFirst(const SRect& rect) {
    if (std::tie(rect.x2, rect.y2) < std::tie(rect.x1, rect.y1)) return {rect.x2, rect.y2, rect.x1, rect.y1};
    return rect;
}

}  // namespace KORVELPI
