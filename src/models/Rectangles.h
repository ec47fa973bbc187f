/// Arithmetic on rectangles. Coordinates come from the host and from cameras, so every result is held to the range
/// of int.
#pragma once

#include "common/ReplyParsers.h"
#include "models/ModelValues.h"

namespace KORVELPI {

/// Each ratio is a numerator and a denominator. Truncates.
SRect ScaleRect(const SRect& rect, IntPair xRatio, IntPair yRatio);
/// Measured from the other side, which lies at `extent`.
SRect MirroredX(const SRect& rect, int extent);
SRect MirroredY(const SRect& rect, int extent);

/// With its axes exchanged. A quarter turn is this and one mirroring.
inline SRect Transposed(const SRect& rect) {
    return {rect.y1, rect.x1, rect.y2, rect.x2};
}

/// The same two corners, the left one first; of two on a vertical line, the upper one.
SRect LeftCornerFirst(const SRect& rect);

}  // namespace KORVELPI
