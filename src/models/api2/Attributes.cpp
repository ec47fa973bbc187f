/*
 * Spreads one parsed capability map over the device, its capability record, the model and the
 * attributes handed in. ApplyAttributes sets the order: it selects the bank before the audio, PTZ
 * and event steps, which go through the bank's inputs, turn each into a camera channel with
 * ChannelOf and look up keys such as "Cgi.PTZ.0.MaxPreset". The Read helpers fall back on the
 * field's present value, so defaults survive an absent key. The audio outputs are settled later,
 * by the reply to a request made here.
 */
#include "models/api2/Attributes.h"

#include <fmt/format.h>

#include <limits>

#include "common/Text.h"
#include "models/PtzState.h"
#include "models/api1/BaseModel.h"
#include "models/api2/AudioOutput.h"
#include "models/api2/Ordex2Cgi.h"
#include "plugin/host/Log.h"

namespace KORVELPI::ordex2 {
namespace {

constexpr int kDefaultPanTiltSpeedMax = 6;
constexpr int kDefaultZoomSpeedMax = 4;
constexpr int kDefaultProfileCount = 10;
constexpr SResolution kDefaultMaxResolution{1920, 1080};

/// A value that is no whole number counts as absent, so that one odd limit costs only itself.
int IntOr(const ReplyMap& map, std::string_view key, int fallback) {
    return FindInt(map, key).value_or(fallback);
}

/// These two leave the field alone when the key is absent.
void Read(const ReplyMap& map, std::string_view key, int& field) {
    field = IntOr(map, key, field);
}

// A key that is present with a value other than kTrue sets the field to false; an absent key
// leaves it alone.
void Read(const ReplyMap& map, std::string_view key, bool& field) {
    if (const auto value = FindValue(map, key)) field = *value == kTrue;
}

std::string ChannelKey(std::string_view group, int channel, std::string_view name) {
    return fmt::format("Cgi.{}.{}.{}", group, channel, name);
}

// Counts the bank's channels that report an audio input, not the inputs themselves: values of "2",
// "0" and "1" on three channels give 2.
void ApplyAudio(const ReplyMap& map, IKorvelDevice& device) {
    std::uint32_t inputs = 0;
    for (int input = 0; input < device.GetBankChannelCount(); ++input) {
        const auto count = FindValue(map, ChannelKey("Audio", ChannelOf(device, input), "MaxAudioInput"));
        if (count && *count != "0") ++inputs;
    }
    device.SetAudioInputCount(inputs);
    // The count stays 0 until the reply to RequestAudioOutputs arrives and sets the real one, so
    // the reset has to come before the request.
    device.SetAudioOutputCount(0);
    if (FindLeadingInt(map, "Cgi.Audio.MaxAudioOutput") > 0) RequestAudioOutputs(device);
}

// Collects the bank's PTZ abilities into one record, with a bit in inputMask for each usable
// input. If inputs 0 and 2 qualify, the mask is 1 | 4 = 5. maxPresets is shared, so the last
// channel with a readable count decides it.
CPtzCapabilities ReadPtz(const ReplyMap& map, const IKorvelDevice& device) {
    CPtzCapabilities ptz;
    ptz.axisFlags = CPtzCapabilities::kPan | CPtzCapabilities::kTilt | CPtzCapabilities::kZoom;
    ptz.areaZoomSupported = map.contains("Cgi.PTZ.AreaZoom");
    for (int input = 0; input < device.GetBankChannelCount(); ++input) {
        const int channel = ChannelOf(device, input);
        const auto presets = FindValue(map, ChannelKey("PTZ", channel, "MaxPreset"));
        // An absent "Continuous" compares unequal to kTrue, so the channel is skipped just as if
        // it had said no.
        if (!presets || FindValue(map, ChannelKey("PTZ", channel, "Continuous")) != kTrue) continue;
        // A count that is no number leaves the presets unknown, but not the channel without its moves.
        if (const auto count = ParseInt(*presets)) ptz.maxPresets = *count;
        // The bit is the input's place in the bank, not the camera's channel number. A channel
        // with "0" presets gets no bit, even if it can move.
        if (*presets != "0") ptz.inputMask |= 1U << input;
    }
    if (ptz.inputMask != 0) {
        ptz.panTiltSpeedMax = IntOr(map, "Cgi.PTZ.PanSpeed.Max", kDefaultPanTiltSpeedMax);
        ptz.zoomSpeedMax = IntOr(map, "Cgi.PTZ.ZoomSpeed.Max", kDefaultZoomSpeedMax);
    }
    return ptz;
}

// Builds a fresh record and then swaps the pointer, so a holder of the old one keeps its values
// unchanged. The device and the bank's inputs share the new record, and a later change through one
// of them shows in the others.
void ApplyPtz(const ReplyMap& map, IKorvelDevice& device) {
    const auto ptz = std::make_shared<CPtzCapabilities>(ReadPtz(map, device));
    std::shared_ptr<CPtzCapabilities>& current = device.GetPtzCapabilities();
    ptz->enabled = current && current->enabled;  // The host's choice, not the camera's.
    // `current` refers to the device's own pointer, so `enabled` must be copied over before this
    // assignment.
    current = ptz;
    for (int input = 0; input < device.GetBankChannelCount(); ++input) {
        device.GetInputSettings(input).capabilities = ptz;
    }
    device.OnPtzCapabilitiesRead();
}

// Takes the upper end of the range as the count: "1-10" gives 10.
std::uint32_t ReadProfileCount(const ReplyMap& map) {
    const auto text = FindValue(map, "Cgi.Codec.ProfileRange");
    if (!text) return kDefaultProfileCount;
    const int last = SplitIntPair(*text, "-").second;
    // The result is unsigned, so a negative number would turn into a huge count if it were not
    // caught here.
    return last < 0 ? kDefaultProfileCount : last;
}

void ApplyOrientation(const ReplyMap& map, SDeviceCapabilities& capabilities) {
    // The presence of the key decides, whatever its value. With it the camera flips each axis on
    // its own; without it the two flips count as combined.
    const bool separate = map.contains("Cgi.Video.MirrorSteps");
    capabilities.SetFlipModes(!separate, separate, separate);

    const auto steps = FindValue(map, "Cgi.Video.RotationSteps");
    capabilities.rotationSupported = steps.has_value();
    if (steps) capabilities.SetRotationSteps(*steps);
}

SResolution ParseMaxResolution(std::string_view text, const std::string& deviceName) {
    // Both extents are stored in 16 bits. Without the upper limit 65536 would be cut to 0, and the
    // lower limit keeps out zero and negative sizes.
    const auto fits = [](int extent) { return extent >= 1 && extent <= std::numeric_limits<std::uint16_t>::max(); };
    const auto [width, height] = SplitIntPair(text, "xX");
    if (fits(width) && fits(height)) return {static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)};

    ipPlugin::Log(LogLevel::Error,
                  "%s - MaxResolution parsing failed, max set to non-zero 1920x1080 resolution. Motion window "
                  "calculation may be inaccurate. (%s)",
                  deviceName.c_str(), std::string(text).c_str());
    return kDefaultMaxResolution;
}

// Covers all the device's channels, not just those of the selected bank. A channel without the key
// gets no entry, while an unreadable value is logged and gets the default size.
MaxResolutions ReadMaxResolutions(const ReplyMap& map, int channelCount, const std::string& deviceName) {
    MaxResolutions sizes;
    for (int channel = 0; channel < channelCount; ++channel) {
        if (const auto text = FindValue(map, ChannelKey("Video", channel, "MaxResolution"))) {
            sizes[channel] = ParseMaxResolution(*text, deviceName);
        }
    }
    return sizes;
}

void ApplyMotionLimits(const ReplyMap& map, SDeviceCapabilities& capabilities) {
    Read(map, "Cgi.Motion.MinimumObjectSize.MinWidth", capabilities.motionObjectMinWidth);
    Read(map, "Cgi.Motion.MinimumObjectSize.MinHeight", capabilities.motionObjectMinHeight);
    Read(map, "Cgi.Motion.MinimumObjectSize.MaxWidth", capabilities.motionObjectMaxWidth);
    Read(map, "Cgi.Motion.MinimumObjectSize.MaxHeight", capabilities.motionObjectMaxHeight);
    // Both sizes go into one request, and the default largest object must not be smaller than the smallest.
    if (auto& [width, height] = capabilities.motionMaxObjectSize; capabilities.motionObjectMaxWidth >= width) {
        // `width` and `height` are references into the capability record, so these reads change it
        // directly. When the camera's limit for the smallest object lies below the default width,
        // the pair is left as it was.
        Read(map, "Cgi.Motion.MaximumObjectSize.MaxWidth", width);
        Read(map, "Cgi.Motion.MaximumObjectSize.MaxHeight", height);
    }
    Read(map, "Cgi.Motion.SensitivityMin", capabilities.motionSensitivityMin);
    Read(map, "Cgi.Motion.SensitivityMax", capabilities.motionSensitivityMax);
    // One end of the range is not enough: threshold support is switched on when the camera gives
    // both.
    if (map.contains("Cgi.Motion.ThresholdMin") && map.contains("Cgi.Motion.ThresholdMax")) {
        capabilities.motionThresholdSupported = true;
        Read(map, "Cgi.Motion.ThresholdMin", capabilities.motionThresholdMin);
        Read(map, "Cgi.Motion.ThresholdMax", capabilities.motionThresholdMax);
    }
    Read(map, "Cgi.Motion.CoordinateNumPoints", capabilities.motionCoordinatePoints);
    Read(map, "Cgi.Privacy.CoordinateNumPoints", capabilities.privacyCoordinatePoints);
}

void ApplyImageControls(const ReplyMap& map, SDeviceCapabilities& capabilities, SModelAttributes& attributes) {
    const auto focusMode = FindValue(map, "Cgi.Video.Focus");
    capabilities.focusSupported = focusMode.has_value();
    if (focusMode) attributes.focusMode = *focusMode;

    // An absent key keeps the backlight mode that the attributes came with, whereas a present
    // value other than kTrue turns it to None.
    if (const auto wdr = FindValue(map, "Cgi.Video.WDR.Support")) {
        attributes.backlightMode = *wdr == kTrue ? EBacklightMode::SsdrRanged : EBacklightMode::None;
    }
    Read(map, "Cgi.Video.WDR.min", attributes.ssdrLevelRange.first);
    Read(map, "Cgi.Video.WDR.max", attributes.ssdrLevelRange.second);
}

void ApplyEventSources(const ReplyMap& map, IKorvelDevice& device) {
    SDeviceCapabilities& capabilities = device.GetCapabilities();
    Read(map, "Cgi.Event.0.CallRequest", capabilities.hasCallRequest);
    Read(map, "Cgi.Event.0.ProximitySensor", capabilities.hasProximitySensor);
    Read(map, "Cgi.Event.0.TamperingSwitch", capabilities.hasTamperingSwitch);

    for (int input = 0; input < device.GetBankChannelCount(); ++input) {
        const int channel = ChannelOf(device, input);
        // The arrays are indexed by the bank's input, the keys by the camera's channel. at()
        // throws std::out_of_range if a bank has more inputs than the array has places.
        capabilities.videoLossSupported.at(input) = map.contains(ChannelKey("Media", channel, "VideoLoss"));
        Read(map, ChannelKey("Motion", channel, "ClientAdjustsCoordinates"),
             capabilities.clientAdjustsCoordinates.at(input));
    }
}

}  // namespace

// Control runs from the general values to the bank and then to single features. The audio, PTZ and
// event steps ask the device for its bank's channels, so moving them above SelectBank would make
// them read the channels of whatever bank was set before.
void ApplyAttributes(const ReplyMap& map, IKorvelDevice& device, CBaseModel& model, SModelAttributes& attributes) {
    SDeviceCapabilities& capabilities = device.GetCapabilities();
    // The encoder key can occur several times in the map, so its values are joined into one list
    // before parsing.
    ParseEncodingList(capabilities.encoding, JoinMapValues(map, "Cgi.Codec.Encoders"));
    // Without a readable channel count the camera is taken to have one channel.
    device.SelectBank(IntOr(map, "Cgi.MaxChannel", 1));
    Read(map, "Cgi.OpenSDK", capabilities.openSdkSupported);
    ApplyAudio(map, device);
    if (const auto windows = FindValue(map, "Cgi.Motion.MaxWindows")) {
        // Text without a leading number gives 0, which the motion window requests replace by their
        // own default of 8.
        model.SetMotionWindowCount(ParseLeadingInt(*windows).value_or(0));
    }
    ApplyPtz(map, device);
    capabilities.maxProfileCount = ReadProfileCount(map);
    ApplyOrientation(map, capabilities);
    attributes.maxResolutions = ReadMaxResolutions(map, device.GetChannelCount(), model.GetDeviceName());
    ApplyMotionLimits(map, capabilities);
    ApplyImageControls(map, capabilities, attributes);
    ApplyEventSources(map, device);
}

// Two entries "H264" and "H265" under the key give "H264,H265"; a missing key gives an empty
// string.
std::string JoinMapValues(const ReplyMap& map, std::string_view key) {
    std::vector<std::string_view> values;
    for (auto [entry, end] = map.equal_range(key); entry != end; ++entry) values.push_back(entry->second);
    return fmt::format("{}", fmt::join(values, ","));
}

}  // namespace KORVELPI::ordex2
