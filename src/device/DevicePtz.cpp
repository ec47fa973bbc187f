#include "device/DevicePtz.h"

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "common/Text.h"
#include "context/PrimaryContext.h"
#include "device/Device.h"
#include "models/PtzState.h"
#include "plugin/host/Xml.h"

namespace KORVELPI {
namespace {

struct Axis {
    const char* name;
    std::uint32_t flag;
};

constexpr std::array<Axis, 5> kAxes{{{"Pan", CPtzCapabilities::kPan},
                                     {"Tilt", CPtzCapabilities::kTilt},
                                     {"Zoom", CPtzCapabilities::kZoom},
                                     {"Focus", CPtzCapabilities::kFocus},
                                     {"Iris", CPtzCapabilities::kIris}}};

constexpr std::uint32_t InputBit(std::uint32_t input) {
    return 1u << input;
}

/// Only an input that takes part in PTZ keeps presets.
CPtzState* PresetsOf(const CDevice& device, const CPtzCapabilities& ptz, std::uint32_t number) {
    const CInput* input = (ptz.inputMask & InputBit(number)) ? device.FindInput(number) : nullptr;
    return input ? &input->GetPrimaryContext().PtzState() : nullptr;
}

bool ApplyPresetsXml(CDevice& device, CPtzCapabilities& ptz, const TiXmlElement& element, bool full) {
    HeldPresets& held = device.HeldPtzPresets();
    if (full) held.clear();

    bool changed = false;
    std::set<int> maxPresets;
    for (const TiXmlElement* presets : xml::Children(element, "Presets")) {
        const auto number = xml::UnsignedAttribute(*presets, "Input");
        if (!number || *number >= kChannelsPerBank) continue;
        if (CPtzState* state = PresetsOf(device, ptz, *number)) {
            held.erase(*number);
            changed |= state->Load(presets, maxPresets);
        } else {
            // The camera's reply may yet make the input, or give it PTZ.
            held[*number] = std::make_unique<TiXmlElement>(*presets);
        }
    }
    if (full && maxPresets.size() == 1) ptz.maxPresets = *maxPresets.begin();
    return changed;
}

/// A full element restates the host's part of the record. What only the camera can tell stays, or a running camera
/// would move at the slowest speed until it connects again.
std::shared_ptr<CPtzCapabilities> RestatedByHost(const CPtzCapabilities& previous) {
    return std::make_shared<CPtzCapabilities>(CPtzCapabilities{.maxPresets = previous.maxPresets,
                                                               .panTiltSpeedMax = previous.panTiltSpeedMax,
                                                               .zoomSpeedMax = previous.zoomSpeedMax,
                                                               .areaZoomSupported = previous.areaZoomSupported});
}

/// What a capability reply says of one movement of input 0.
struct SMovement {
    bool refused = false;
    std::optional<int> topSpeed;  ///< Set when the camera offers the movement.
};

SMovement ReadMovement(CDevice& device, const ReplyMap& reply, const std::string& key, const char* complaint) {
    const auto offered = FindValue(reply, key);
    if (!offered) return {};
    if (!Contains(*offered, "true")) return {.refused = true};

    const auto speeds = FindValue(reply, key + ".Speed");
    if (!speeds) return {};
    if (*speeds == "false") {
        device.Log(LogLevel::Warning, complaint);
        return {};
    }
    return {.topSpeed = ParseLeadingInt(Split(*speeds, ",").back()).value_or(0)};
}

}  // namespace

bool ApplyPtzXml(CDevice& device, const TiXmlElement& element, bool full, std::uint32_t stream) {
    auto& ptz = device.GetPtzCapabilities();
    const bool primary = stream == CInput::kPrimaryStream;
    const bool wasEnabled = ptz && ptz->enabled;
    if (!ptz) {
        ptz = std::make_shared<CPtzCapabilities>();
    } else if (full && primary) {
        ptz = RestatedByHost(*ptz);
    }

    for (const Axis& axis : kAxes) {
        const auto value = xml::IntAttribute(element, axis.name);
        if (value == 1) ptz->axisFlags |= axis.flag;
        if (value == 0) ptz->axisFlags &= ~axis.flag;
    }
    const bool enable = xml::IntAttribute(element, "Enabled") != 0;
    bool moves = false;
    for (const auto& [number, input] : device.Inputs()) {
        const bool inBank = std::cmp_less(number, device.GetBankChannelCount());
        if (ptz->axisFlags == 0 || !inBank || !input->GetContext(stream)) continue;
        if (primary) input->GetPrimaryContext().PtzState().capabilities = ptz;
        ptz->inputMask |= InputBit(number);
        moves = true;
    }
    // The switch is the host's alone: from the primary stream it holds before the camera has said which inputs move,
    // and the saved file must keep it. Another stream sets it only where an input moves.
    if (primary || moves) ptz->enabled = enable;
    if (!primary) return false;

    const bool presetsChanged = ApplyPresetsXml(device, *ptz, element, full);
    return presetsChanged || enable != wasEnabled;
}

bool ApplyHeldPresets(CDevice& device) {
    const auto& ptz = device.GetPtzCapabilities();
    if (!ptz) return false;

    bool changed = false;
    std::set<int> maxPresets;  // The camera's own limit holds by now.
    std::erase_if(device.HeldPtzPresets(), [&](const auto& entry) {
        CPtzState* state = PresetsOf(device, *ptz, entry.first);
        if (state) changed |= state->Load(entry.second.get(), maxPresets);
        return state != nullptr;
    });
    return changed;
}

void WritePtzXml(CDevice& device, TiXmlElement& parent) {
    const auto& ptz = device.GetPtzCapabilities();
    if (!ptz) return;

    TiXmlElement& element = xml::AddChild(parent, "PTZ");
    for (const Axis& axis : kAxes) xml::SetNumber(element, axis.name, (ptz->axisFlags & axis.flag) != 0);
    xml::SetNumber(element, "Enabled", ptz->enabled);
    xml::SetNumber(element, "Supported", ptz->inputMask);
    if (ptz->areaZoomSupported) xml::SetNumber(element, "AreaZoomEnabled", 1);

    for (const auto& [number, input] : device.Inputs()) {
        TiXmlElement& presets = xml::AddChild(element, "Presets");
        xml::SetNumber(presets, "Input", number);
        input->GetPrimaryContext().PtzState().WriteXml(presets);
    }
}

void ReadOrdex1Ptz(CDevice& device, const ReplyMap& reply) {
    auto& ptz = device.GetPtzCapabilities();
    if (!ptz) ptz = std::make_shared<CPtzCapabilities>();
    device.GetInputSettings(0).capabilities = ptz;

    const SMovement panTilt =
        ReadMovement(device, reply, "Video.1.PanTilt", "Pan/Tilt Specified but pantilt speed not specified, Disabling");
    const SMovement zoom =
        ReadMovement(device, reply, "Video.1.Zoom", "Zoom Specified but zoom speed not specified, Disabling");
    if (panTilt.topSpeed) {
        ptz->axisFlags = CPtzCapabilities::kPan | CPtzCapabilities::kTilt;
        ptz->panTiltSpeedMax = *panTilt.topSpeed;
    }
    if (zoom.topSpeed) {
        ptz->axisFlags |= CPtzCapabilities::kZoom;
        ptz->zoomSpeedMax = *zoom.topSpeed;
    }
    // A camera that pans but cannot zoom, or the reverse, still moves.
    if (panTilt.topSpeed || zoom.topSpeed) {
        ptz->inputMask |= InputBit(0);
    } else if (panTilt.refused || zoom.refused) {
        ptz->inputMask &= ~InputBit(0);
    }
    if (const auto presets = FindLeadingInt(reply, "Video.1.MaxPreset")) ptz->maxPresets = *presets;
    device.OnPtzCapabilitiesRead();
}

}  // namespace KORVELPI
