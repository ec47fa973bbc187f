/// The picture settings and motion windows of an input, to and from the host.
#include <fmt/format.h>

#include "common/Text.h"
#include "context/PrimaryContext.h"
#include "device/records/DeviceCapabilities.h"
#include "models/api1/BaseModel.h"
#include "plugin/host/Xml.h"

namespace xml = KORVELPI::xml;

namespace {

constexpr int kFullTurn = 360;

/// The top of the level that the host is offered; nothing for the modes that only switch.
std::optional<int> MaxBacklightLevel(EBacklightMode mode, const CBaseModel* model) {
    if (mode == EBacklightMode::Ssdr3) return 3;
    if (mode == EBacklightMode::Ssdr15) return 15;
    if (mode == EBacklightMode::Ssdr16) return 16;
    if (mode == EBacklightMode::SsdrRanged && model) return model->GetSsdrLevelRange().second;
    return std::nullopt;
}

bool IsSwitch(EBacklightMode mode) {
    return mode == EBacklightMode::Blc || mode == EBacklightMode::Wdr;
}

bool IsOffered(const SBacklightState& backlight) {
    return backlight.mode >= EBacklightMode::Blc;
}

void WriteBacklightXml(TiXmlElement& input, const SBacklightState& backlight, const CBaseModel* model) {
    TiXmlElement& wdr = xml::AddChild(input, "WDR");
    if (IsSwitch(backlight.mode)) xml::SetNumber(wdr, "Auto", static_cast<int>(backlight.mode));
    if (const auto top = MaxBacklightLevel(backlight.mode, model)) {
        xml::SetNumber(wdr, "Min", 0);
        xml::SetNumber(wdr, "Max", *top);
    }
    // The host's 0 means off, and that series has a level 0 of its own.
    const std::int64_t offset = backlight.mode == EBacklightMode::Ssdr16 ? 1 : 0;
    xml::SetNumber(wdr, "Value", backlight.enabled ? backlight.level + offset : 0);
}

void WriteSteppedXml(TiXmlElement& input, const char* name, const std::string& steps, int value) {
    TiXmlElement& element = xml::AddChild(input, name);
    element.SetAttribute("Steps", steps.c_str());
    xml::SetNumber(element, "Value", value);
}

void WriteMotionOptionXml(TiXmlElement& options, const char* name) {
    TiXmlElement& option = xml::AddChild(options, "Option");
    option.SetAttribute("Name", name);
    option.SetAttribute("Min", "1");
    option.SetAttribute("Max", "100");
    option.SetAttribute("CanDisable", "0");
}

void WriteMotionCapabilitiesXml(TiXmlElement& channel, const CBaseModel& model) {
    const std::int64_t count = model.GetMotionWindowCount();
    const bool includeOnly = model.LacksMotionWindows();
    xml::SetNumber(channel, "MotionIncludeOnly", includeOnly);
    xml::SetNumber(channel, "MotionWindows", includeOnly ? count : 2 * count);
    if (includeOnly) return;

    TiXmlElement& options = xml::AddChild(channel, "MotionOptions");
    xml::SetNumber(options, "IncludeWindows", count);
    xml::SetNumber(options, "ExcludeWindows", count);
    if (model.HasMotionPercentageOption()) WriteMotionOptionXml(options, "Percentage");
    WriteMotionOptionXml(options, "Sensitivity");
}

void WriteMotionWindowXml(TiXmlElement& channel, const SMotionWindow& window) {
    TiXmlElement& motion = xml::AddChild(channel, "Motion");
    xml::SetNumber(motion, "Left", window.Rect.x1);
    xml::SetNumber(motion, "Top", window.Rect.y1);
    xml::SetNumber(motion, "Right", window.Rect.x2);
    xml::SetNumber(motion, "Bottom", window.Rect.y2);
    xml::SetNumber(motion, "Exclude", window.Outside);
    xml::SetNumber(motion, "Sensitivity", window.Sensitivity);
    xml::SetNumber(motion, "Percentage", window.Threshold);
}

bool ReadInt(const TiXmlElement& element, const char* name, int& value) {
    const auto number = xml::IntAttribute(element, name);
    if (number) value = *number;
    return number.has_value();
}

/// The windows before the first incomplete one.
MotionWindows ParseMotionWindowsXml(const TiXmlElement& channel) {
    MotionWindows windows;
    for (const TiXmlElement* motion : xml::Children(channel, "Motion")) {
        SMotionWindow window;
        window.Roi = static_cast<int>(windows.size()) + 1;
        window.Outside = xml::Attribute(*motion, "Exclude").value_or("").starts_with('1');
        const bool hasArea = ReadInt(*motion, "Left", window.Rect.x1) && ReadInt(*motion, "Top", window.Rect.y1) &&
                             ReadInt(*motion, "Right", window.Rect.x2) && ReadInt(*motion, "Bottom", window.Rect.y2);
        const bool hasLevels = window.Outside || (ReadInt(*motion, "Sensitivity", window.Sensitivity) &&
                                                  ReadInt(*motion, "Percentage", window.Threshold));
        if (!hasArea || !hasLevels) break;
        windows.push_back(window);
    }
    return windows;
}

}  // namespace

void CPrimaryContext::WriteInputXml(TiXmlElement& video) {
    if (!IsInUse()) return;
    CContext::WriteInputXml(video);
    TiXmlElement& input = *video.LastChild()->ToElement();

    xml::SetNumber(input, "Brightness", ImageLevels().brightness);
    xml::SetNumber(input, "Contrast", ImageLevels().contrast);
    xml::SetNumber(input, "Saturation", ImageLevels().saturation);

    const KORVELPI::SDeviceCapabilities& capabilities = Device().GetCapabilities();
    const CBaseModel* model = Model();
    if (model && capabilities.privacyMaskSupported) WriteMaskXml(input, *model);
    if (model && model->SupportsFocus()) xml::AddChild(input, "Focus");
    if (model && model->SupportsRotation()) {
        WriteSteppedXml(input, "Rotation", KORVELPI::FormatRotationList(capabilities), Input().GetRotation());
    }
    if (IsOffered(backlight_)) WriteBacklightXml(input, backlight_, model);
    if (!capabilities.flipModes.empty()) {
        WriteSteppedXml(input, "Mirror", fmt::to_string(fmt::join(capabilities.flipModes, ", ")), mirrorMode_);
    }
}

void CPrimaryContext::WriteMaskXml(TiXmlElement& input, const CBaseModel& model) const {
    SRect rect = maskRect_;
    // Turned with the picture, "no mask" would become a pixel in another corner, which the host would send back.
    if (HasMask()) {
        model.MirrorRect(rect, mirrorMode_);
        model.UnscaleRectForRotation(rect, Input().GetRotation());
    }

    TiXmlElement& mask = xml::AddChild(input, "Mask");
    xml::SetNumber(mask, "Left", rect.x1);
    xml::SetNumber(mask, "Top", rect.y1);
    xml::SetNumber(mask, "Width", std::int64_t{rect.x2} - rect.x1 + 1);
    xml::SetNumber(mask, "Height", std::int64_t{rect.y2} - rect.y1 + 1);
}

void CPrimaryContext::WriteVideoXml(TiXmlElement& channel) {
    CContext::WriteVideoXml(channel);
    const CBaseModel* model = Model();
    if (!model || !model->HasMotionDetection(InputNumber())) return;

    WriteMotionCapabilitiesXml(channel, *model);
    for (const SMotionWindow& window : motionWindows_) WriteMotionWindowXml(channel, window);
}

bool CPrimaryContext::ApplyStreamSettingsXml(const TiXmlElement& channel, bool initial) {
    const bool result = CContext::ApplyStreamSettingsXml(channel, initial);
    if (!channel.FirstChildElement("Motion") || Expected().width == 0 || Expected().height == 0) return result;

    MotionWindows windows = ParseMotionWindowsXml(channel);
    CBaseModel* model = Model();
    if (initial || !model) {
        motionWindows_ = std::move(windows);
        return result;
    }
    if (windows != motionWindows_) {
        Device().MakeAlarmRequest(model->GetMotionClearUrl(InputNumber()));
        if (!windows.empty()) {
            Device().MakeAlarmRequest(model->GetMotionSetRequest(InputNumber(), motionWindows_, windows));
        }
    }
    model->RequestMotionSettings(InputNumber());
    return result;
}

bool CPrimaryContext::ApplyVideoInputXml(const TiXmlElement& input, bool initial) {
    const bool changed = CContext::ApplyVideoInputXml(input, initial);
    CBaseModel* model = Model();
    if (model && !initial && Device().GetCapabilities().privacyMaskSupported) ApplyMaskXml(input, *model);
    const bool levels = ApplyImageLevelsXml(input, initial);
    if (!model) return changed;

    const auto apply = [&](const char* name, auto applier) {
        const TiXmlElement* child = input.FirstChildElement(name);
        return child && (this->*applier)(*child, *model, initial);
    };
    const bool mirrored = apply("Mirror", &CPrimaryContext::ApplyMirrorXml);
    const bool turned = apply("Rotation", &CPrimaryContext::ApplyRotationXml);
    const bool backlight = apply("WDR", &CPrimaryContext::ApplyBacklightXml);

    // Only after the last change: a reading covers them all, and an earlier one would bring old values back.
    if (mirrored || turned) {
        RequestOrientedSettings(*model);
    } else if (levels || backlight) {
        model->RequestImageSettings({}, InputNumber());
    }
    if (turned) Reopen();
    return changed || mirrored || turned || backlight;
}

void CPrimaryContext::ApplyMaskXml(const TiXmlElement& input, CBaseModel& model) {
    const TiXmlElement* mask = input.FirstChildElement("Mask");
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    if (!mask || !ReadInt(*mask, "Left", left) || !ReadInt(*mask, "Top", top) || !ReadInt(*mask, "Width", width) ||
        !ReadInt(*mask, "Height", height)) {
        return;
    }
    // This is how "no mask" is written, come back.
    if (left == 0 && top == 0 && width == 1 && height == 1) return;

    Device().MakeAlarmRequest(model.GetPrivacyRemoveUrl(InputNumber()));
    Device().MakeAlarmRequest(model.GetPrivacyAddRequest(InputNumber(), left, top, width, height, mirrorMode_));
    model.RequestPrivacyMasks(InputNumber());
}

bool CPrimaryContext::ApplyImageLevelsXml(const TiXmlElement& input, bool initial) {
    SImageLevels wanted = ImageLevels();
    bool given = false;
    const auto read = [&](const char* name, int& level) {
        const auto value = xml::IntAttribute(input, name);
        given |= value.has_value();
        if (value && (initial || *value >= 0)) level = *value;
    };
    read("Brightness", wanted.brightness);
    read("Contrast", wanted.contrast);
    read("Saturation", wanted.saturation);

    if (initial) ImageLevels() = wanted;
    const CBaseModel* model = Model();
    if (initial || !model || !given) return false;
    Device().MakeAlarmRequest(
        model->GetImageSetRequest(InputNumber(), wanted.brightness, wanted.saturation, wanted.contrast));
    return true;
}

bool CPrimaryContext::ApplyMirrorXml(const TiXmlElement& mirror, CBaseModel& model, bool initial) {
    const auto mode = static_cast<FlipMode>(xml::IntAttribute(mirror, "Value").value_or(0));
    if (initial) {
        mirrorMode_ = mode;
        return false;
    }
    if (Device().GetCapabilities().flipModes.empty() || !SetMirrorMode(mode)) return false;

    Device().MakeAlarmRequest(model.GetFlipSetRequest(InputNumber(), mode));
    return true;
}

bool CPrimaryContext::ApplyRotationXml(const TiXmlElement& rotation, CBaseModel& model, bool initial) {
    const int previous = Input().GetRotation();
    const int degrees = xml::IntAttribute(rotation, "Value").value_or(previous);
    Input().SetRotation(degrees);
    if (initial) {
        if (const auto steps = xml::Attribute(rotation, "Steps")) Device().GetCapabilities().SetRotationSteps(*steps);
        return false;
    }
    if (degrees == previous) return false;

    Device().MakeAlarmRequest(model.GetRotateSetRequest(InputNumber(), degrees));

    const int turn = degrees % kFullTurn - previous % kFullTurn;
    model.RotateAreas(motionWindows_, turn, mirrorMode_);
    if (HasMask()) {
        model.MirrorRect(maskRect_, mirrorMode_);
        model.RotateSensorRect(maskRect_, turn);
        model.MirrorRect(maskRect_, mirrorMode_);
    }
    return true;
}

void CPrimaryContext::RequestOrientedSettings(CBaseModel& model) {
    model.RequestImageSettings({}, InputNumber());
    model.RequestFlip(InputNumber());
    model.RequestMotionSettings(InputNumber());
    model.RequestPrivacyMasks(InputNumber());
}

bool CPrimaryContext::ApplyBacklightXml(const TiXmlElement& wdr, CBaseModel& model, bool initial) {
    SBacklightState wanted{.mode = model.GetBacklightMode(), .level = xml::IntAttribute(wdr, "Value").value_or(-1)};
    if (IsSwitch(wanted.mode) && xml::IntAttribute(wdr, "Auto").value_or(-1) >= 0) {
        wanted.enabled = true;
        wanted.level = 1;
    } else {
        wanted.enabled = IsSsdr(wanted.mode) && wanted.level > 0;
    }

    if (initial) {
        backlight_ = wanted;
        return false;
    }
    if (!IsOffered(backlight_) || wanted == backlight_) return false;
    Device().MakeAlarmRequest(model.GetBacklightRequest(InputNumber(), backlight_, wanted));
    return true;
}
