#include "models/PtzState.h"

#include <gtest/gtest.h>

#include "plugin/host/Xml.h"

namespace KORVELPI {
namespace {

std::set<int> Load(CPtzState& state, std::string_view text) {
    TiXmlDocument document;
    EXPECT_TRUE(xml::Parse(document, text));
    std::set<int> maxPresets;
    EXPECT_TRUE(state.Load(document.RootElement(), maxPresets));
    return maxPresets;
}

std::string Write(const CPtzState& state) {
    TiXmlElement presets("Presets");
    state.WriteXml(presets);
    return xml::PrintCompact(presets);
}

constexpr std::string_view kPresets = R"(<Presets TourEnabled="1" TourDwell="5" MaxPresets="32">
    <Preset Number="7" Name="Gate"><Tour Position="64"/><Tour Position="2"/><Tour Position="0"/><Tour Position="65"/></Preset>
    <Preset Number="3" Name="Yard"/><Preset Number="4"/><Preset Name="Nowhere"/></Presets>)";

TEST(PtzState, WritesBackTheSoundPartsOfWhatTheHostSent) {
    CPtzState state;
    EXPECT_EQ(Load(state, kPresets), std::set{32});
    state.capabilities = std::make_shared<CPtzCapabilities>(CPtzCapabilities{.maxPresets = 255});

    EXPECT_EQ(Write(state), R"(<Presets TourEnabled="1" TourDwell="5" TourIdle="10" TourMax="64" MaxPresets="255">)"
                            R"(<Preset Number="3" Name="Yard" /><Preset Number="7" Name="Gate">)"
                            R"(<Tour Position="2" /><Tour Position="64" /></Preset></Presets>)");
}

TEST(PtzState, WithoutTourEnabledKeepsTheTourSettingsButNotItsPositions) {
    CPtzState state;
    Load(state, kPresets);
    Load(state, R"(<Presets TourDwell="99"><Preset Number="7" Name="Door"/></Presets>)");

    EXPECT_EQ(state.GetPresetName(3), std::nullopt);
    EXPECT_EQ(Write(state), R"(<Presets TourEnabled="1" TourDwell="5" TourIdle="10" TourMax="64" MaxPresets="0">)"
                            R"(<Preset Number="7" Name="Door" /></Presets>)");
}

}  // namespace
}  // namespace KORVELPI
