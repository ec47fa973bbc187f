#include "context/profiles/StreamSettings.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "common/Text.h"
#include "plugin/host/Xml.h"

namespace SS {
namespace {

namespace xml = KORVELPI::xml;

constexpr std::array kOptionNames = {"CQ", "CBR", "MINMAX", "CVBR"};
constexpr std::string_view kStepSeparators = ",|:\"";

template <typename Node>
bool WriteChildXml(const std::optional<Node>& slot, TiXmlElement& parent) {
    return slot && slot->ToXml(parent);
}

/// A node that was there before stays whatever the element holds, because the device's settings rely on theirs.
template <typename Node>
bool ReadChildXml(std::optional<Node>& slot, const TiXmlElement& parent, const char* name) {
    const TiXmlElement* child = parent.FirstChildElement(name);
    if (!child) return false;
    if (slot) return slot->FromXml(*child);

    Node node{.name = name};
    if (!node.FromXml(*child)) return false;
    slot = std::move(node);
    return true;
}

/// Takes a freshly appended element out again when nothing was written into it.
bool KeepIfFilled(TiXmlElement& parent, TiXmlElement& element) {
    if (!element.NoChildren()) return true;
    parent.RemoveChild(&element);
    return false;
}

bool IsMarked(const TiXmlElement& element, const char* name) {
    return xml::Attribute(element, name).value_or("").starts_with('1');
}

}  // namespace

std::uint32_t RangeVariable::Clamp(std::int64_t wanted) const {
    const std::int64_t low = min.value_or(0);
    const std::int64_t high = max.value_or(std::numeric_limits<std::uint32_t>::max());
    return static_cast<std::uint32_t>(std::max(low, std::min(wanted, high)));
}

bool RangeVariable::ToXml(TiXmlElement& parent) const {
    TiXmlElement& element = xml::AddChild(parent, name.c_str());
    xml::SetNumber(element, "Value", value);
    if (min) xml::SetNumber(element, "Min", *min);
    if (max) xml::SetNumber(element, "Max", *max);
    return true;
}

bool RangeVariable::FromXml(const TiXmlElement& element) {
    value = xml::UnsignedAttribute(element, "Value").value_or(value);
    if (const auto bound = xml::UnsignedAttribute(element, "Min")) min = bound;
    if (const auto bound = xml::UnsignedAttribute(element, "Max")) max = bound;
    return true;
}

bool StepVariable::ToXml(TiXmlElement& parent) const {
    TiXmlElement& element = xml::AddChild(parent, name.c_str());
    element.SetAttribute("Value", value.c_str());
    if (steps) element.SetAttribute("Steps", fmt::to_string(fmt::join(*steps, ",")).c_str());
    return true;
}

bool StepVariable::FromXml(const TiXmlElement& element) {
    const auto text = xml::Attribute(element, "Steps");
    if (!text) return steps.has_value();

    if (const auto given = xml::Attribute(element, "Value")) value = *given;
    const auto pieces = KORVELPI::Tokenize(*text, kStepSeparators);
    steps.emplace(pieces.begin(), pieces.end());
    return true;
}

bool BitrateXmlClass::ToXml(TiXmlElement& parent) const {
    if (!enabled) return false;

    TiXmlElement& element = xml::AddChild(parent, name.c_str());
    if (isDefault) element.SetAttribute("Default", "1");
    if (selected) element.SetAttribute("Selected", "1");
    WriteChildXml(qualitySteps, element);
    WriteChildXml(quality, element);
    WriteChildXml(minimumBitrate, element);
    WriteChildXml(maximumBitrate, element);
    WriteChildXml(targetBitrate, element);
    return KeepIfFilled(parent, element);
}

bool BitrateXmlClass::FromXml(const TiXmlElement& element) {
    isDefault = IsMarked(element, "Default");
    selected = IsMarked(element, "Selected");

    bool read = ReadChildXml(quality, element, "Quality");
    read |= ReadChildXml(qualitySteps, element, "Quality");
    read |= ReadChildXml(minimumBitrate, element, "MinimumBitrate");
    read |= ReadChildXml(maximumBitrate, element, "MaximumBitrate");
    read |= ReadChildXml(targetBitrate, element, "TargetBitrate");
    return read;
}

void RateControlXMLClass::SetSelected(ERateControl slot) {
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i]) options[i]->selected = static_cast<ERateControl>(i) == slot;
    }
}

ERateControl RateControlXMLClass::GetSelected() const {
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i] && options[i]->selected) return static_cast<ERateControl>(i);
    }
    return ERateControl::None;
}

bool RateControlXMLClass::ToXml(TiXmlElement& parent) const {
    TiXmlElement& element = xml::AddChild(parent, name.c_str());
    for (const auto& option : options) WriteChildXml(option, element);
    return KeepIfFilled(parent, element);
}

bool RateControlXMLClass::FromXml(const TiXmlElement& element) {
    bool read = false;
    for (std::size_t i = 0; i < options.size(); ++i) read |= ReadChildXml(options[i], element, kOptionNames[i]);
    return read;
}

void StreamSettings::SetSelected(ERateControl slot) {
    if (rateControl) rateControl->SetSelected(slot);
}

ERateControl StreamSettings::GetSelected() const {
    return rateControl ? rateControl->GetSelected() : ERateControl::None;
}

void StreamSettings::SetQuality(std::uint32_t value) {
    if (!rateControl) return;
    auto& option = rateControl->Option(ERateControl::CQ);
    if (option && option->quality) option->quality->value = value;
}

int StreamSettings::GetQuality(bool onlyWhenSelected) const {
    if (!rateControl || (onlyWhenSelected && GetSelected() != ERateControl::CQ)) return -1;
    const auto& option = rateControl->Option(ERateControl::CQ);
    return option && option->quality ? static_cast<int>(option->quality->value) : -1;
}

bool StreamSettings::ToXml(TiXmlElement& parent) const {
    TiXmlElement& element = xml::AddChild(parent, name.c_str());
    WriteChildXml(rateControl, element);
    return KeepIfFilled(parent, element);
}

bool StreamSettings::FromXml(const TiXmlElement& element) {
    return ReadChildXml(rateControl, element, "RateControl");
}

std::int64_t EstimateBitrate(std::uint32_t width, std::uint32_t height, std::uint32_t frameRate, std::uint32_t quality,
                             float factor) {
    constexpr float kLimit = 9e18F;  // The conversion of anything that does not fit is undefined.
    const float estimate = static_cast<float>(width) * static_cast<float>(height) * static_cast<float>(frameRate) *
                           static_cast<float>(quality & 0xFF) * factor / 1000.0F;
    return static_cast<std::int64_t>(std::clamp(estimate, -kLimit, kLimit));
}

}  // namespace SS
