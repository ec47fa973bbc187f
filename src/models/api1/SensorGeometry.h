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
