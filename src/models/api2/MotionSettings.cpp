/*
 * Keeps the inputs' motion windows in step with the camera and builds the requests that set or
 * clear them. Windows arrive by discovery or by Request, whose reply is parsed as JSON or text
 * depending on the camera's version. Both routes meet in ApplyDetection, which records the
 * detection type, scales the regions to the client's grid and stores them in the input.
 * GetSetRequest uses the recorded type again and passes the device's limits to a request builder
 * through IKorvelDeviceConfig.
 */
#include "models/api2/MotionSettings.h"

#include <algorithm>
#include <utility>

#include "analytics/VideoAnalysisRequests.h"
#include "analytics/discovery/VideoAnalysisParsers.h"
#include "common/Scaling.h"
#include "models/Rectangles.h"
#include "models/api1/BaseModel.h"
#include "models/api2/Ordex2Cgi.h"
#include "models/api2/ViewModes.h"
#include "plugin/host/Log.h"

namespace KORVELPI::ordex2 {
namespace {

using ipcam::kGridSize;

constexpr SVersion kVideoAnalysis2Version{2, 5, 2};
constexpr int kDefaultWindowCount = 8;

IntPair ObjectWidthRange(const SDeviceCapabilities& capabilities) {
    return {capabilities.motionObjectMinWidth, capabilities.motionObjectMaxWidth};
}

IntPair SensitivityRange(const SDeviceCapabilities& capabilities) {
    return {capabilities.motionSensitivityMin, capabilities.motionSensitivityMax};
}

// Gives width and height as they appear after rotation: an area of 640 by 480 becomes 480 by 640
// when the rotation swaps the axes.
IntPair AreaSize(const SViewModeCodecs& view, int rotation) {
    if (RotationSwapsAxes(rotation)) return {view.areaHeight, view.areaWidth};
    return {view.areaWidth, view.areaHeight};
}

/// The device and one of its channels, as the request builders see them for the length of a call.
class IKorvelDeviceConfig final : public IDeviceConfig {
public:
    // The object keeps references to the device and the current windows and a view of the
    // detection type, so all three must outlive it. It is meant to live on the stack of the call
    // that builds a request.
    IKorvelDeviceConfig(IKorvelDevice& device, const MotionWindows& current, std::string_view detectionType,
                        IntPair pictureSize, int windowCount)
        : device_(device),
          capabilities_(device.GetCapabilities()),
          current_(current),
          detectionType_(detectionType),
          pictureSize_(pictureSize),
          windowCount_(windowCount) {}

    std::span<const SVaRegion> GetCurrentWindows() const override { return current_; }
    std::string_view GetDetectionType() const override { return detectionType_; }
    // A count of 0 or less means that the camera named no usable limit, and 8 is used.
    int GetMaxMotionWindows() const override { return windowCount_ > 0 ? windowCount_ : kDefaultWindowCount; }
    IntPair GetObjectWidthRange() const override { return ObjectWidthRange(capabilities_); }
    IntPair GetMaximumObjectSize() const override { return capabilities_.motionMaxObjectSize; }
    bool SupportsThresholdLevel() const override { return capabilities_.motionThresholdSupported; }
    IntPair GetSensitivityRange() const override { return SensitivityRange(capabilities_); }
    int GetCoordinatePointCount() const override { return capabilities_.motionCoordinatePoints; }
    bool GetClientAdjustsCoordinates(std::uint32_t input) const override {
        return capabilities_.clientAdjustsCoordinates.at(input);
    }
    IntPair GetPictureSize() const override { return pictureSize_; }
    int GetInputRotation(std::uint32_t input) const override { return device_.GetInputRotation(input); }
    int GetInputMirrorMode(std::uint32_t input) const override {
        // The `false` asks for an existing input only; when there is none, no flip is assumed.
        const IKorvelInput* found = device_.GetOrCreateInput(input, false);
        return found ? found->GetMirrorMode() : kFlipNone;
    }
    bool IsMultiChannel() const override { return device_.IsMultiChannel(); }

private:
    IKorvelDevice& device_;
    const SDeviceCapabilities& capabilities_;
    const MotionWindows& current_;
    std::string_view detectionType_;
    IntPair pictureSize_;
    int windowCount_;
};

}  // namespace

// Starts over from a new discovery result. The types, the option flag and the windows are cleared
// before the new detections go in, since ApplyDetection only adds to them: a channel missing from
// the new list would otherwise keep its old windows.
void CMotionSettings::SetDiscovered(std::vector<EnabledEventsByChannel> channels) {
    discovered_ = std::move(channels);
    detectionTypes_.clear();
    percentageOption_ = false;
    for (std::uint32_t number = 0; number < kChannelsPerBank; ++number) {
        if (IKorvelInput* input = device_.GetOrCreateInput(number, false)) input->SetMotionWindows({});
    }
    for (const EnabledEventsByChannel& channel : discovered_) {
        if (channel.Detection) ApplyDetection(channel.Key, *channel.Detection);
    }
}

bool CMotionSettings::HasWindowOptions() const {
    return VersionAtLeast(device_.GetCapabilities().cgiVersion, kVideoAnalysis2Version);
}

// Returns a pointer into discovered_, which holds until the next SetDiscovered. A channel outside
// the bank has no input number and so does not match.
const SChannelDetection* CMotionSettings::FindDiscovered(std::uint32_t input) const {
    const auto found = std::ranges::find_if(discovered_, [&](const EnabledEventsByChannel& channel) {
        return channel.Detection && InputNumberOf(device_, static_cast<int>(channel.Key)) == input;
    });
    return found != discovered_.end() ? &*found->Detection : nullptr;
}

// Answers from the discovery result. A later reply that changes detectionTypes_ does not change
// this answer until SetDiscovered runs again.
bool CMotionSettings::HasMotionDetection(std::uint32_t input) const {
    const SChannelDetection* detection = FindDiscovered(input);
    return detection && IsMotionDetectionType(detection->DetectionType);
}

void CMotionSettings::Request(std::uint32_t input) {
    // An input without discovered detection is not asked about; its windows are emptied instead,
    // so that no old ones stay in view.
    if (!FindDiscovered(input)) {
        if (IKorvelInput* found = device_.GetOrCreateInput(input, false)) found->SetMotionWindows({});
        return;
    }
    // The callback uses `this`, so these settings must outlive the pending request.
    device_.MakeRequest(ViewRequest(kEventSourcesCgi, Submenu(), ChannelSelection(device_, input)),
                        [this](std::string_view body) {
                            return HasWindowOptions() ? OnVideoAnalysis2Response(body) : OnVideoAnalysisResponse(body);
                        });
}

bool CMotionSettings::OnVideoAnalysis2Response(std::string_view body) {
    for (const SVideoAnalysisChannel& channel : ParseVideoAnalysis2Json(body)) {
        ApplyDetection(channel.Channel, {channel.DetectionType, channel.Regions, {}});
    }
    return true;
}

bool CMotionSettings::OnVideoAnalysisResponse(std::string_view body) {
    for (const SVideoAnalysisTextChannel& channel : ParseVideoAnalysis1Text(body)) {
        SChannelDetection detection{channel.DetectionType, {}, {}, true};
        // For other detection types the regions stay empty, and ApplyDetection then records the
        // type without touching the windows.
        if (IsMotionDetectionType(channel.DetectionType)) {
            detection.Regions = RegionsOfTextChannel(channel, ObjectWidthRange(device_.GetCapabilities()));
        }
        ApplyDetection(channel.Channel, detection);
    }
    return true;
}

// `key` is the camera's channel, and one outside the bank is ignored. The type is stored under the
// input's number even when it is not motion, because GetSetRequest looks it up there.
void CMotionSettings::ApplyDetection(std::uint32_t key, const SChannelDetection& detection) {
    IKorvelInput* input = FindChannelInput(device_, static_cast<int>(key));
    if (!input) return;
    detectionTypes_[input->GetNumber()] = detection.DetectionType;
    if (IsMotionDetectionType(detection.DetectionType)) ApplyMotionWindows(*input, detection);
}

void CMotionSettings::ApplyMotionWindows(IKorvelInput& input, const SChannelDetection& detection) {
    const SViewModeCodecs* view =
        FindChannelViewMode(device_.GetStreamCapabilities(), ChannelOf(device_, input.GetNumber()));
    // Without a view mode there is no area size to scale by, so the input keeps the windows it
    // had.
    if (!view) return;

    const SWindowTransform transform = GetWindowTransform(input);
    // The regions are copied because scaling changes them, and the detection may belong to
    // discovered_, which keeps the camera's own coordinates.
    MotionWindows windows = detection.Regions;
    for (SMotionWindow& window : windows) {
        window.Rect = ScaleMotionWindow(*view, window.Rect, transform);
        // One window with a threshold is enough to set the flag, which then stays set until the
        // next SetDiscovered.
        if (window.Threshold != kLevelNotGiven) percentageOption_ = true;
        // A sensitivity that was not given is a marker and not a level, so it must not be scaled.
        if (!detection.SensitivityIsPercent && window.Sensitivity != kLevelNotGiven) {
            window.Sensitivity = ScaleToPercent(SensitivityRange(device_.GetCapabilities()), window.Sensitivity);
        }
    }
    input.SetMotionWindows(windows);
}

// The flip is passed on only when the client has to adjust the coordinates itself; the rotation is
// passed on in both cases, since it decides which way round the area is.
SWindowTransform CMotionSettings::GetWindowTransform(const IKorvelInput& input) const {
    const bool adjust = device_.GetCapabilities().clientAdjustsCoordinates.at(input.GetNumber());
    return {adjust ? input.GetMirrorMode() : kFlipNone, input.GetRotation()};
}

std::string CMotionSettings::GetClearRequest(std::uint32_t input) const {
    CgiQuery query(kEventSourcesCgi, Submenu(), "remove");
    if (HasWindowOptions()) return query.Add("Channel", ChannelOf(device_, input)).Add("ROIIndex", "All").Text();
    return query.Add("ROIIndex", "All").Append(ChannelSelection(device_, input)).Text();
}

std::string CMotionSettings::GetSetRequest(std::uint32_t input, const MotionWindows& current,
                                           const MotionWindows& wanted) const {
    const int channel = ChannelOf(device_, input);
    const SViewModeCodecs* view = FindChannelViewMode(device_.GetStreamCapabilities(), channel);
    // An empty string tells the caller that the channel has no view mode and no request could be
    // built.
    if (!view) return {};

    const auto type = detectionTypes_.find(input);
    // An input whose type was not recorded is treated as plain motion detection.
    const IKorvelDeviceConfig config(device_, current, type != detectionTypes_.end() ? type->second : kMotionDetection,
                                     {view->pictureWidth, view->pictureHeight}, model_.GetMotionWindowCount());
    const auto build = HasWindowOptions() ? BuildVideoAnalysis2Request : BuildVideoAnalysisRequest;
    return build(config, static_cast<std::uint32_t>(channel), wanted);
}

// Goes from the camera's area to the grid: in an area 1920 wide, x = 960 lands at half of
// kGridSize. The flip works in grid units and so comes after the scaling. It can exchange the
// corners, which is why they are put in order last.
SRect CMotionSettings::ScaleMotionWindow(const SViewModeCodecs& view, SRect rect, SWindowTransform transform) const {
    const auto [width, height] = AreaSize(view, transform.rotation);
    // An area without size cannot be divided by; the rectangle then goes on unscaled, but is still
    // flipped and ordered.
    if (width >= 1 && height >= 1) {
        rect = ScaleRect(rect, {kGridSize, width}, {kGridSize, height});
    } else {
        ipPlugin::Log(LogLevel::Error, "%s - Error scaling Motion window to client coordinates. Not scaled.",
                      model_.GetDeviceName().c_str());
    }
    model_.FlipGridRect(rect, transform.flip);
    return LeftCornerFirst(rect);
}

// Undoes ScaleMotionWindow, so the steps run the other way: the flip comes first, while the
// rectangle is still in grid units, and the scaling second.
SRect CMotionSettings::UnscaleMotionWindow(const SViewModeCodecs& view, SRect rect, SWindowTransform transform) const {
    const auto nearest = [](int edge, std::int64_t extent) {
        // Adding half of kGridSize before the division rounds to the nearest unit. With an extent
        // of 640 the edge kGridSize gives 640 and the edge 0 gives 0, and edges outside the grid
        // are pulled in first. The 64-bit extent makes the product 64-bit as well, so it does not
        // overflow an int.
        return static_cast<int>((std::clamp(edge, 0, kGridSize) * extent + kGridSize / 2) / kGridSize);
    };
    model_.FlipGridRect(rect, transform.flip);
    const auto [width, height] = AreaSize(view, transform.rotation);
    return ClampToLimits(
        {nearest(rect.x1, width), nearest(rect.y1, height), nearest(rect.x2, width), nearest(rect.y2, height)}, view,
        RotationSwapsAxes(transform.rotation));
}

}  // namespace KORVELPI::ordex2
