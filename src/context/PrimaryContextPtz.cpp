/// The host's PTZ commands, its alarm presets and the preset tour.
#include <algorithm>
#include <limits>

#include "context/PrimaryContext.h"
#include "models/api1/BaseModel.h"
#include "plugin/host/Log.h"

using ipPlugin::Log;
using KORVELPI::SteadyTime;

namespace {

/// The host counts its speeds from 0, where the state has the camera at rest.
int SpeedOf(int value) {
    return std::min(value, std::numeric_limits<int>::max() - 1) + 1;
}

bool HasPassed(std::chrono::seconds wait, const std::optional<SteadyTime>& since, SteadyTime now) {
    return !since || std::chrono::floor<std::chrono::seconds>(now - *since) >= wait;
}

}  // namespace

void CPrimaryContext::OnPtzCommand(EPtzOpcode code, int value) {
    switch (code) {
    case EPtzOpcode::ZoomIn:
    case EPtzOpcode::ZoomOut:
        ptzState_.requestedZoom = code == EPtzOpcode::ZoomIn ? SpeedOf(value) : -SpeedOf(value);
        break;
    case EPtzOpcode::PanRight:
    case EPtzOpcode::PanLeft:
        ptzState_.requestedPan = code == EPtzOpcode::PanRight ? SpeedOf(value) : -SpeedOf(value);
        break;
    case EPtzOpcode::TiltUp:
    case EPtzOpcode::TiltDown:
        ptzState_.requestedTilt = code == EPtzOpcode::TiltUp ? SpeedOf(value) : -SpeedOf(value);
        break;
    case EPtzOpcode::ZoomStop:
        ptzState_.requestedZoom = 0;
        break;
    case EPtzOpcode::PanStop:
        ptzState_.requestedPan = 0;
        break;
    case EPtzOpcode::TiltStop:
        ptzState_.requestedTilt = 0;
        break;
    case EPtzOpcode::SavePreset:
        SavePreset(value);
        break;
    case EPtzOpcode::DeletePreset:
        DeletePreset(value);
        break;
    case EPtzOpcode::GotoPreset:
        GotoPreset(value);
        break;
    }
}

void CPrimaryContext::NotePtzCommand(EPtzOpcode code, int value) {
    lastPtzCommand_ = KORVELPI::Clock::Steady();
    lastPreset_ = code == EPtzOpcode::GotoPreset ? value : 0;
}

CBaseModel* CPrimaryContext::ModelForPreset() const {
    CBaseModel* model = Model();
    if (!model) Log(LogLevel::Error, "%s - Model information is not available", Address().c_str());
    return model;
}

void CPrimaryContext::SavePreset(int preset) {
    if (const auto* model = ModelForPreset()) {
        Device().MakeAlarmRequest(model->GetSavePresetRequest(InputNumber(), preset));
    }
}

void CPrimaryContext::DeletePreset(int preset) {
    if (const auto* model = ModelForPreset()) {
        Device().MakeAlarmRequest(model->GetDeletePresetRequest(InputNumber(), preset));
    }
}

void CPrimaryContext::GotoPreset(int preset) {
    if (const auto* model = ModelForPreset()) {
        Device().MakeAlarmRequest(model->GetMovePresetRequest(InputNumber(), preset));
    }
}

void CPrimaryContext::AreaZoom(const SRect& area) {
    if (const CBaseModel* model = Model()) Device().MakeAlarmRequest(model->GetAreaZoomRequest(InputNumber(), area));
}

void CPrimaryContext::AutoFocus() {
    if (const CBaseModel* model = Model()) {
        Device().MakeAlarmRequest(model->GetAutoFocusRequest(InputNumber()));
    } else {
        Log(LogLevel::Error, "%s - Model information is not available for Auto Focus Request", Address().c_str());
    }
}

void CPrimaryContext::SendDuePtzRequest(SteadyTime now) {
    const bool presetsWanted = !moving_ && (!alarmPresets_.empty() || ptzState_.tourEnabled);
    if (!ptzState_.MovePending() && !presetsWanted) return;
    // Waiting for an idle queue folds a joystick's many commands into the latest speeds.
    CBaseModel* model = Model();
    if (!model || Device().IsRequestQueueBusy()) return;

    if (ptzState_.MovePending()) {
        SendPtzMove(*model);
    } else if (!alarmPresets_.empty()) {
        GotoAlarmPreset(*model, now);
    } else {
        StepTour(*model, now);
    }
}

void CPrimaryContext::SendPtzMove(CBaseModel& model) {
    SPtzMove move = model.GetPtzMoveRequest(ptzState_);
    moving_ = move.moving;
    for (std::string& request : move.requests) Device().MakeAlarmRequest(std::move(request));
}

void CPrimaryContext::GotoAlarmPreset(CBaseModel& model, SteadyTime now) {
    const int preset = alarmPresets_.begin()->second.preset;
    const auto resendAfter = std::max(ptzState_.tourIdle, std::chrono::seconds(1));
    if (preset == lastPreset_ && !HasPassed(resendAfter, lastPtzCommand_, now)) return;

    lastPreset_ = preset;
    lastPtzCommand_ = now;
    Log(LogLevel::Notice, "%s alarm preset %d", Address().c_str(), preset);
    Device().MakeAlarmRequest(model.GetMovePresetRequest(InputNumber(), preset));
}

void CPrimaryContext::StepTour(CBaseModel& model, SteadyTime now) {
    KORVELPI::CPtzState& state = ptzState_;
    if (!HasPassed(state.tourDwell, state.tourLastMove, now) || !HasPassed(state.tourIdle, lastPtzCommand_, now))
        return;
    if (!inputConnected_) {
        lastPtzCommand_ = now;
        return;
    }

    state.tourIndex = (state.tourIndex + 1) % KORVELPI::CPtzState::kTourLength;
    const int preset = state.tourPositions[static_cast<std::size_t>(state.tourIndex)];
    if (preset == 0) return;
    lastPreset_ = preset;
    state.tourLastMove = now;
    Log(LogLevel::Notice, "%s tour position %d", Address().c_str(), state.tourIndex);
    Device().MakeAlarmRequest(model.GetMovePresetRequest(InputNumber(), preset));
}

void CPrimaryContext::ExpireAlarmPresets() {
    if (alarmPresets_.empty()) return;
    const std::int64_t now = KORVELPI::UnixSeconds(KORVELPI::Clock::Wall());
    std::erase_if(alarmPresets_, [&](const auto& entry) {
        const SAlarmPreset& alarm = entry.second;
        if (!alarm.expiry || *alarm.expiry > now) return false;
        if (alarm.preset == lastPreset_) lastPreset_ = kNoPreset;
        return true;
    });
}
