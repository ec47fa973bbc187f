#include "models/PtzState.h"

#include "plugin/host/Xml.h"

namespace KORVELPI {

namespace {

std::chrono::seconds ReadTourWait(const TiXmlElement& presets, const char* name) {
    const auto seconds = xml::UnsignedAttribute(presets, name);
    return seconds ? std::chrono::seconds(*seconds) : CPtzState::kDefaultTourWait;
}

}  // namespace

std::optional<std::string_view> CPtzState::GetPresetName(int preset) const {
    const auto found = presetNames.find(preset);
    if (found == presetNames.end()) return std::nullopt;
    return found->second;
}

void CPtzState::SetPresetName(int preset, std::string name) {
    presetNames[preset] = std::move(name);
}

bool CPtzState::Load(const TiXmlElement* presets, std::set<int>& maxPresetsSeen) {
    if (presets) ReadXml(*presets, maxPresetsSeen);
    return presets != nullptr;
}

void CPtzState::ReadXml(const TiXmlElement& presets, std::set<int>& maxPresetsSeen) {
    ReadPresets(presets);
    ReadTourSettings(presets);
    if (const auto maxPresets = xml::IntAttribute(presets, "MaxPresets")) maxPresetsSeen.insert(*maxPresets);
}

void CPtzState::ReadPresets(const TiXmlElement& presets) {
    presetNames.clear();
    tourPositions = {};
    tourIndex = 0;
    tourLastMove.reset();

    for (const TiXmlElement* preset : xml::Children(presets, "Preset")) {
        const auto name = xml::Attribute(*preset, "Name");
        const auto number = xml::IntAttribute(*preset, "Number");
        if (!name || !number) continue;
        SetPresetName(*number, std::string(*name));
        for (const TiXmlElement* tour : xml::Children(*preset, "Tour")) {
            const int position = xml::IntAttribute(*tour, "Position").value_or(0);
            if (position >= 1 && position <= kTourLength) tourPositions[position - 1] = *number;
        }
    }
}

void CPtzState::ReadTourSettings(const TiXmlElement& presets) {
    const auto enabled = xml::IntAttribute(presets, "TourEnabled");
    if (!enabled) return;
    tourEnabled = *enabled != 0;
    tourDwell = ReadTourWait(presets, "TourDwell");
    tourIdle = ReadTourWait(presets, "TourIdle");
}

void CPtzState::WriteXml(TiXmlElement& presets) const {
    for (const auto& [number, name] : presetNames) {
        TiXmlElement& preset = xml::AddNumbered(presets, "Preset", number);
        preset.SetAttribute("Name", name.c_str());
        for (int index = 0; index < kTourLength; ++index) {
            if (tourPositions[index] == number) xml::SetNumber(xml::AddChild(preset, "Tour"), "Position", index + 1);
        }
    }
    xml::SetNumber(presets, "TourEnabled", tourEnabled);
    xml::SetNumber(presets, "TourDwell", tourDwell.count());
    xml::SetNumber(presets, "TourIdle", tourIdle.count());
    xml::SetNumber(presets, "TourMax", kTourLength);
    xml::SetNumber(presets, "MaxPresets", capabilities ? capabilities->maxPresets : 0);
}

}  // namespace KORVELPI
