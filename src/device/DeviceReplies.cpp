/// What a device makes of its camera's replies: the profile list, the network view, and the Ordex 1 views.
#include <utility>

#include "common/Text.h"
#include "context/profiles/ProfileParsers.h"
#include "device/Device.h"
#include "device/DevicePtz.h"
#include "models/api1/BaseModel.h"

using namespace KORVELPI;

namespace {

constexpr int kNoLevel = -1;
constexpr std::size_t kMaskCoordinates = 4;

bool IsTrue(const ReplyMap& reply, std::string_view key) {
    return FindValue(reply, key) == "true";
}

SBacklightState ReadBacklight(const ReplyMap& reply, EBacklightMode mode) {
    if (const auto blc = FindValue(reply, "blc"); blc && mode == EBacklightMode::Blc) return {true, mode, *blc == "4"};
    if (const auto wdr = FindValue(reply, "wdr"); wdr && mode == EBacklightMode::Wdr) return {true, mode, *wdr == "1"};
    if (const auto ssdr = FindValue(reply, "ssdr"); ssdr && IsSsdr(mode)) {
        return {*ssdr == "1", mode, FindLeadingInt(reply, "ssdr_level").value_or(kNoLevel)};
    }
    return {false, mode, kNoLevel};
}

}  // namespace

void CDevice::ParseProfileResponse(std::string_view body, char separator, const ProfileParser& parser) {
    const std::vector<VideoProfile> profiles = ParseVideoProfileList(IsMultiChannel(), body, separator, parser);
    // A camera that lists codecs has profiles, so this reply was garbled, and nothing else would ask again.
    if (profiles.empty() && IsFirstConnect() && !streamCapabilities_.viewModes.empty()) ScheduleRestart();
    for (const auto& [number, input] : inputs_) {
        input->SetProfiles(profiles, capabilities_.encoding);
        if (!IsFirstConnect()) model_->RequestMotionSettings(number);
    }
}

bool CDevice::GetNetworkInfo(const ReplyMap& reply) {
    if (const auto mac = FindValue(reply, "MAC")) serial_ = *mac;

    const auto port = FindLeadingInt(reply, "rtsp_port");
    if (port && *port > 0 && std::in_range<std::uint16_t>(*port) && *port != rtspPort_) {
        rtspPort_ = static_cast<std::uint16_t>(*port);
        // The profiles may have come first, and the streams' addresses then hold the wrong port.
        for (const auto& [number, input] : inputs_) input->RequestStreamUris();
    }
    RunConnectStep(EConnectStep::NetworkInfo);
    return false;
}

bool CDevice::UpdateAlarmInputStates(const ReplyMap& reply) {
    if (!model_) return false;
    for (std::uint32_t input = 0; input < capabilities_.alarmInputCount; ++input) {
        if (const auto state = model_->ParseAlarmInputState(reply, input)) alarms_.SetInputState(input, *state);
    }
    return false;
}

bool CDevice::ParseCapabilities(const ReplyMap& reply) {
    if (!model_) return false;

    // A count that is no whole number counts as absent: the connection would stop here, without profiles or alarms.
    SelectBank(FindInt(reply, "Video.Number").value_or(1));
    if (const auto count = FindLeadingInt(reply, "AudioInput.Number"); count >= 0) audioInputCount_ = *count;
    if (FindValue(reply, "Video.Compression") == "false") capabilities_.rateControlKind = ERateControlKind::Bitrate;
    ReadOrdex1Ptz(*this, reply);
    ReadAlarmCapabilities(reply);

    if (IsFirstConnect()) {
        if (const auto count = FindLeadingInt(reply, "Video.NumProfile"); count >= 0) {
            capabilities_.maxProfileCount = *count;
        }
        model_->RequestProfiles();
    }
    capabilities_.SetFlipModes(!IsTrue(reply, "Video.1.Flip.IndividuallyConfigurable"), IsTrue(reply, "Video.1.Flip"),
                               IsTrue(reply, "Video.1.Mirror"));
    if (IsTrue(reply, "Video.1.AutoFocus")) capabilities_.focusSupported = true;

    RunConnectStep(EConnectStep::Capabilities);
    return false;
}

void CDevice::ReadAlarmCapabilities(const ReplyMap& reply) {
    if (const auto count = FindLeadingInt(reply, "IO.Input.Number")) {
        WriteInputsXml(*count);
        model_->AddMotionCells(static_cast<int>(capabilities_.alarmInputCount));
        if (capabilities_.alarmInputCount != 0) {
            MakeRequest(
                model_->GetInputCheckUrl(), [this](const ReplyMap& states) { return UpdateAlarmInputStates(states); },
                model_->GetReplySeparator());
        }
    }
    if (const auto count = FindLeadingInt(reply, "IO.Output.Number")) WriteOutputsXml(*count);
}

bool CDevice::ParseImageSettings(const ReplyMap& reply) {
    if (!model_) return false;

    // The host's changes count only once the camera confirms them, so this is when the host is to hear of them.
    bool changed = ReadImageLevels(reply);
    changed |= ReadFlipMode(reply);
    if (const EBacklightMode mode = model_->GetBacklightMode(); mode >= EBacklightMode::Blc) {
        for (const auto& [number, input] : inputs_) changed |= input->SetBacklightMode(ReadBacklight(reply, mode));
    }
    RunConnectStep(EConnectStep::ImageSettings);
    return changed;
}

bool CDevice::ReadImageLevels(const ReplyMap& reply) {
    const auto read = [&](std::string_view key, EImageLevel level) {
        const auto value = FindLeadingInt(reply, key);
        return value && SetImageLevel(level, *value);
    };
    bool changed = read("brightness", EImageLevel::Brightness);
    changed |= read("saturation", EImageLevel::Saturation);
    changed |= read("gamma", EImageLevel::Gamma);
    return changed;
}

bool CDevice::SetImageLevel(EImageLevel level, int value) {
    if (!model_) return false;
    const auto apply = [&](bool (CInput::*set)(int), int maximum) {
        bool changed = false;
        for (const auto& [number, input] : inputs_) changed |= ((*input).*set)(ImageLevelToPercent(value, maximum));
        return changed;
    };
    switch (level) {
    case EImageLevel::Brightness:
        return apply(&CInput::SetBrightness, model_->GetBrightnessMax());
    case EImageLevel::Saturation:
        return apply(&CInput::SetSaturation, model_->GetSaturationMax());
    case EImageLevel::Contrast:
        return apply(&CInput::SetContrast, model_->GetContrastMax());
    case EImageLevel::Gamma:  // On a camera without contrast, the host's control drives this.
        return apply(&CInput::SetContrast, model_->GetGammaMax());
    }
    return false;
}

bool CDevice::ReadFlipMode(const ReplyMap& reply) {
    FlipMode mode = kFlipNone;
    if (FindValue(reply, "vflip") == "1") mode |= kFlipVertical;
    if (FindValue(reply, "hflip") == "1") mode |= kFlipHorizontal;
    if (mode != kFlipNone && capabilities_.flipMirrorCombined) mode = kFlipBoth;

    // The motion windows turn with the picture.
    if (std::exchange(flipMode_, mode) != mode || IsFirstConnect()) model_->RequestMotionSettings(0);

    bool changed = false;
    for (const auto& [number, input] : inputs_) changed |= input->SetMirrorMode(mode);
    return changed;
}

bool CDevice::ParsePrivacyMasks(const ReplyMap& reply) {
    if (!model_) return false;

    const SPrivacyView view = model_->ParsePrivacyView(reply);
    const auto coordinates = view.area.empty() ? std::vector<std::string_view>() : Split(view.area, ",");
    bool changed = false;
    for (const auto& [number, input] : inputs_) {
        MakeAlarmRequest(view.request);
        if (coordinates.empty() || coordinates.size() == kMaskCoordinates) {
            changed |= input->SetMaskRectFromList(coordinates);
        } else {
            ipPlugin::Log(LogLevel::Error, "%s - Device returned incorrect privacy mask coordinates", Name());
        }
    }
    return changed;
}

bool CDevice::ParseRotate(const ReplyMap& reply) {
    if (const auto text = FindValue(reply, "Channel.0.Rotate")) {
        const int rotation = ToInt(*text);
        capabilities_.rotationSupported = true;
        for (const auto& [number, input] : inputs_) input->SetRotation(rotation);
    }
    return false;
}
