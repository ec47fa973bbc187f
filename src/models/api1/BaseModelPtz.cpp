// Continuous moves and presets.
#include <cstdlib>

#include "common/CgiQuery.h"
#include "models/api1/BaseModel.h"
#include "models/api1/PtzSpeeds.h"

using namespace KORVELPI;

namespace {

CgiQuery PtzQuery() {
    return CgiQuery("cgi-bin/ptz.cgi");
}

}  // namespace

SPtzMove CBaseModel::GetPtzMoveRequest(CPtzState& state) const {
    const bool panTiltChanged = state.PanTiltPending();
    const bool zoomChanged = state.ZoomPending();
    const SPtzSpeeds speeds = TakeRequestedSpeeds(state);
    const std::uint32_t input = state.inputNumber;

    SPtzMove move;
    move.moving = speeds.Moving();
    // Pan and tilt go first, since their stop may halt every axis: a zoom that the host still holds goes again.
    const bool panTiltStop = panTiltChanged && speeds.pan == 0 && speeds.tilt == 0;
    if (panTiltChanged) {
        move.requests.push_back(panTiltStop ? GetPtzStopRequest(input)
                                            : GetPanTiltRequest(input, speeds.pan, speeds.tilt));
    }
    if (zoomChanged || (panTiltStop && speeds.zoom != 0)) {
        move.requests.push_back(speeds.zoom == 0 ? GetZoomStopRequest(input) : GetZoomRequest(input, speeds.zoom));
    }
    return move;
}

std::string CBaseModel::GetPanTiltRequest(std::uint32_t /*input*/, int pan, int tilt) const {
    return PtzQuery().Add("pan", pan).Add("tilt", tilt).Add("duration", 0).Text();
}

std::string CBaseModel::GetPtzStopRequest(std::uint32_t /*input*/) const {
    return PtzQuery().Add("move", "stop").Text();
}

std::string CBaseModel::GetZoomRequest(std::uint32_t /*input*/, int speed) const {
    return PtzQuery().Add("zoom", speed > 0 ? "in" : "out").Add("speed", std::abs(speed)).Text();
}

std::string CBaseModel::GetZoomStopRequest(std::uint32_t /*input*/) const {
    return PtzQuery().Add("zoom", "stop").Text();
}

std::string CBaseModel::GetSavePresetRequest(std::uint32_t /*input*/, int preset) const {
    return PtzQuery().Add("savepresetno", preset).Text();
}

std::string CBaseModel::GetMovePresetRequest(std::uint32_t /*input*/, int preset) const {
    return PtzQuery().Add("movepresetno", preset).Text();
}

std::string CBaseModel::GetDeletePresetRequest(std::uint32_t /*input*/, int preset) const {
    return PtzQuery().Add("deletepresetno", preset).Text();
}
