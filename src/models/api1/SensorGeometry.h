#pragma once

#include "common/ReplyParsers.h"
#include "models/ModelValues.h"
#include "models/api1/ModelTraits.h"

namespace KORVELPI {
struct SDeviceCapabilities;
struct SStreamCapabilities;
}  // namespace KORVELPI

/// The pixels in which a camera takes motion areas and masks. No extent in it is ever below 1.
struct SSensorGeometry {
    int SpanX() const { return sensor.x2 - sensor.x1 + 1; }
    int SpanY() const { return sensor.y2 - sensor.y1 + 1; }

    /// What the host's grid is scaled to.
    int width = 1280;
    int height = 1024;
    /// The lowest and the highest value that each edge of an area may take.
    SRect smallest{0, 32, 1, 33};
    SRect largest{1278, 1023, 1279, 1024};
    SRect sensor{0, 32, 1279, 1024};
    /// The smallest and the largest moving object.
    KORVELPI::IntPair objectWidth{24, 1278};
    KORVELPI::IntPair objectHeight{24, 1023};
};

SSensorGeometry MakeSensorGeometry(ESensorKind kind, const KORVELPI::SDeviceCapabilities& capabilities,
                                   const KORVELPI::SStreamCapabilities& streams);

// Coordinates come from the host and from cameras, so these hold their results to the range of int.

/// value * numerator / denominator, truncated.
int ScaleCoordinate(int value, int numerator, int denominator);
/// Each ratio is a numerator and a denominator.
SRect ScaleRect(const SRect& rect, KORVELPI::IntPair xRatio, KORVELPI::IntPair yRatio);
/// Measured from the other side, which lies at `extent`.
SRect MirroredX(const SRect& rect, int extent);
SRect MirroredY(const SRect& rect, int extent);

/// With its axes exchanged. A quarter turn is this and one mirroring.
inline SRect Transposed(const SRect& rect) {
    return {rect.y1, rect.x1, rect.y2, rect.x2};
}
