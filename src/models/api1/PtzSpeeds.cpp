#include "models/api1/PtzSpeeds.h"

#include <algorithm>
#include <cstdlib>

#include "common/Scaling.h"

namespace KORVELPI {

namespace {

constexpr int kPanTiltSteps = 64;
constexpr int kZoomSteps = 4;

int Magnitude(int value, int steps) {
    return std::abs(std::clamp(value, -steps, steps));
}

/// A slow speed must not round down to a stop.
int Directed(int value, int speed) {
    if (value == 0) return 0;
    return value > 0 ? std::max(speed, 1) : -std::max(speed, 1);
}

}  // namespace

int ScalePtzSpeed(int value, int maximum) {
    const int range = std::max(maximum, 1) - 1;
    return Directed(value, ScaleByRatio(Magnitude(value, kPanTiltSteps) - 1, range, kPanTiltSteps - 1) + 1);
}

int ScaleZoomSpeed(int value, int maximum) {
    return Directed(value, ScaleByRatio(Magnitude(value, kZoomSteps), maximum, kZoomSteps));
}

SPtzSpeeds TakeRequestedSpeeds(CPtzState& state) {
    state.currentPan = state.requestedPan;
    state.currentTilt = state.requestedTilt;
    state.currentZoom = state.requestedZoom;

    const CPtzCapabilities limits = state.capabilities ? *state.capabilities : CPtzCapabilities{};
    return {ScalePtzSpeed(state.currentPan, limits.panTiltSpeedMax),
            ScalePtzSpeed(state.currentTilt, limits.panTiltSpeedMax),
            ScaleZoomSpeed(state.currentZoom, limits.zoomSpeedMax)};
}

}  // namespace KORVELPI
