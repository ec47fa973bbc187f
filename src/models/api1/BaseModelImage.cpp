// Image levels, flip, rotation, focus and backlight.
#include <algorithm>

#include "common/Scaling.h"
#include "device/records/DeviceCapabilities.h"
#include "models/api1/BaseModel.h"
#include "models/api1/Ordex1Cgi.h"

using namespace KORVELPI;
using namespace KORVELPI::ordex1;

namespace {

constexpr int kBlcOn = 3;

int PercentToImageLevel(int percent, int maximum) {
    return std::min(std::max(ScaleByRatio(percent, maximum, 100), 1), maximum);
}

CgiQuery CameraQuery() {
    return {kSystemCgi, "camera", "apply"};
}

std::string SsdrLevelRequest(int level) {
    return CameraQuery().Add("ssdr", 1).Add("ssdr_level", level).Text();
}

std::string BacklightSwitchRequest(EBacklightMode mode, bool on) {
    if (mode == EBacklightMode::Blc) return CameraQuery().Add("blc", on ? kBlcOn : 0).Text();
    if (mode == EBacklightMode::Wdr) return CameraQuery().Add("wdr", on).Text();
    if (IsSsdr(mode)) return CameraQuery().Add("ssdr", on).Text();
    return {};
}

bool IsOn(const SBacklightState& state) {
    return state.enabled && state.mode != EBacklightMode::None;
}

}  // namespace

void CBaseModel::RequestImageSettings(Continuation done, std::uint32_t /*input*/) {
    owner_.SetConnectStep(EConnectStep::ImageSettings, std::move(done));
    RequestForDevice(CgiQuery(kSystemCgi, "camera", "view").Text(), &IKorvelDevice::ParseImageSettings,
                     GetReplySeparator());
}

void CBaseModel::QueryImageSettings(Continuation done, const Channels& /*channels*/) {
    RequestImageSettings(std::move(done), 0);
}

std::string CBaseModel::GetImageSetRequest(std::uint32_t /*input*/, int brightness, int saturation,
                                           int contrast) const {
    std::string levels;
    if (brightness >= 0) levels += CgiParameter("brightness", ScaleBrightness(brightness));
    if (saturation >= 0) levels += CgiParameter("saturation", ScaleSaturation(saturation));
    if (contrast >= 0) levels += CgiParameter("gamma", ScaleGamma(contrast));
    return ApplyRequest(kSystemCgi, "camera", levels);
}

std::string CBaseModel::GetFlipSetRequest(std::uint32_t /*input*/, FlipMode mode) const {
    return CameraQuery().Add("vflip", (mode & kFlipVertical) != 0).Add("hflip", (mode & kFlipHorizontal) != 0).Text();
}

std::string CBaseModel::GetRotateSetRequest(std::uint32_t /*input*/, int rotation) const {
    return FlipQuery("set").Add("Rotate", rotation).Text();
}

std::string CBaseModel::GetAutoFocusRequest(std::uint32_t /*input*/) const {
    return CgiQuery(kBasicCgi, "focus", "apply").Add("autofocus", 1).Text();
}

std::string CBaseModel::GetBacklightRequest(std::uint32_t /*input*/, SBacklightState& current,
                                            const SBacklightState& wanted) const {
    const bool on = IsOn(wanted);
    if (IsOn(current) == on) {
        if (!on || current.level == wanted.level) return {};
        current = wanted;
        return SsdrLevelRequest(wanted.level);
    }

    current.enabled = on;
    if (!on || !IsSsdr(wanted.mode)) return BacklightSwitchRequest(wanted.mode, on);
    current.level = wanted.level;
    return SsdrLevelRequest(wanted.level);
}

bool CBaseModel::SupportsFocus() const {
    return capabilities_.focusSupported;
}

bool CBaseModel::SupportsRotation() const {
    return capabilities_.rotationSupported;
}

std::string CBaseModel::GetRotationSteps() const {
    return FormatRotationList(capabilities_);
}

void CBaseModel::SetRotationSteps(std::string_view list) {
    capabilities_.SetRotationSteps(list);
}

int CBaseModel::ScaleBrightness(int percent) const {
    return PercentToImageLevel(percent, traits_.brightnessMax);
}

int CBaseModel::ScaleGamma(int percent) const {
    return PercentToImageLevel(percent, traits_.gammaMax);
}

int CBaseModel::ScaleContrast(int percent) const {
    return PercentToImageLevel(percent, traits_.contrastMax);
}

int CBaseModel::ScaleSaturation(int percent) const {
    return PercentToImageLevel(percent, traits_.saturationMax);
}
