#include "models/api1/Series.h"

#include "common/Scaling.h"
#include "device/records/DeviceCapabilities.h"
#include "models/Rectangles.h"
#include "models/api1/Ordex1Cgi.h"
#include "models/api1/PtzSpeeds.h"

using namespace KORVELPI;
using namespace KORVELPI::ordex1;

namespace {

/// The flip view is a second-generation request, and so is its reply.
constexpr char kFlipViewSeparator = '=';

std::string FirstChannelFlipView() {
    return FlipQuery("view").Add("Channel", 0).Text();
}

std::string GetRelativeMoveRequest(const SPtzSpeeds& speeds) {
    return CgiQuery("cgi-bin/ptzmove.cgi").Add("pan", speeds.pan).Add("tilt", speeds.tilt).Add("z", speeds.zoom).Text();
}

std::string GetMoveHaltRequest() {
    return GetRelativeMoveRequest({});
}

}  // namespace

std::string CNuSeries::GetImageSetRequest(std::uint32_t /*input*/, int brightness, int saturation,
                                          int /*contrast*/) const {
    std::string levels;
    if (brightness >= 0) levels += CgiParameter("brightness", ScaleByRatio(brightness, GetBrightnessMax(), 100));
    if (saturation >= 0) levels += CgiParameter("saturation", ScaleByRatio(saturation, GetSaturationMax(), 100));
    return ApplyRequest(kSystemCgi, "camera", levels);
}

SPtzMove CXiSeries::GetPtzMoveRequest(CPtzState& state) const {
    const SPtzSpeeds speeds = TakeRequestedSpeeds(state);
    if (!speeds.Moving()) return {.requests = {GetMoveHaltRequest()}};
    return {.requests = {GetRelativeMoveRequest(speeds)}, .moving = true};
}

void CPhiSeries::RequestFlip(std::uint32_t /*input*/) {
    RequestForDevice(FirstChannelFlipView(), &IKorvelDevice::ParseRotate, kFlipViewSeparator);
}

void CPhiSeries::MirrorRect(SRect& rect, FlipMode flip) const {
    if (owner_.GetInputRotation(0) == 0 || (flip != kFlipHorizontal && flip != kFlipVertical)) return;
    rect = MirroredY(MirroredX(rect, Geometry().largest.y2), Geometry().largest.x2);
}

std::string CPhiSeries::GetBitrateParam(const VideoProfile& profile) const {
    // These cameras take MPEG-4's switch for H.264 too.
    return GetTargetBitrateParam(profile, "m4_bit_control");
}

CLumacorLiteModel::CLumacorLiteModel(SDeviceCapabilities& capabilities, IKorvelDevice& owner)
    : CSeries(capabilities, owner) {
    capabilities_.rateControlKind = ERateControlKind::Bitrate;
}

void CLumacorLiteModel::RequestFlip(std::uint32_t /*input*/) {
    RequestForDevice(FirstChannelFlipView(), &IKorvelDevice::ParseRotate, kFlipViewSeparator);
}

void CLumacorLiteModel::RequestRotation(std::string_view selection) {
    RequestForDevice(FlipQuery("view").Append(selection).Text(), &IKorvelDevice::ParseRotate, kFlipViewSeparator);
}

void CLumacorLiteModel::ScaleRectForRotation(SRect& rect, int rotation) const {
    CBaseModel::ScaleRectForRotation(rect, rotation);
    if (rotation == 90 || rotation == 270) CBaseModel::RotateSensorRect(rect, -rotation);
}

void CLumacorLiteModel::UnscaleRectForRotation(SRect& rect, int rotation) const {
    if (rotation == 90 || rotation == 270) CBaseModel::RotateSensorRect(rect, rotation);
    CBaseModel::UnscaleRectForRotation(rect, rotation);
}
