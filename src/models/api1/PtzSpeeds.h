/// The host's speed steps on a camera's scales. The sign gives the direction and only 0 means rest.
#pragma once

#include "models/PtzState.h"

namespace KORVELPI {

/// The host's 1 to 64 as 1 to `maximum`.
int ScalePtzSpeed(int value, int maximum);
/// The host's 1 to 4 as quarters of `maximum`.
int ScaleZoomSpeed(int value, int maximum);

struct SPtzSpeeds {
    int pan = 0;
    int tilt = 0;
    int zoom = 0;

    bool Moving() const { return pan != 0 || tilt != 0 || zoom != 0; }
};

/// Makes the requested speeds the current ones and returns them on the camera's scales.
SPtzSpeeds TakeRequestedSpeeds(CPtzState& state);

}  // namespace KORVELPI
