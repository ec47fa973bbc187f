#include <fmt/format.h>

#include "device/DeviceFixture.h"
#include "device/DevicePtz.h"
#include "models/PtzState.h"

namespace {

class DevicePtz : public test::DeviceFixture {
protected:
    /// Input 0 exists and the host has given it pan.
    void GiveInputZeroPan() {
        Configure({}, R"(<Video Inputs="1"><Input Number="0"/></Video><PTZ Pan="1" Enabled="1"/>)");
    }
    /// Lines of an Ordex 1 capability reply.
    void ReadCapabilities(std::initializer_list<std::string_view> lines) {
        KORVELPI::ReadOrdex1Ptz(*device_,
                                KORVELPI::ParseKeyValueLines(fmt::format("{}\r\n", fmt::join(lines, "\r\n")), ':'));
    }
    /// Pan, tilt and zoom, then the supported inputs, as the status shows them.
    std::string Axes() {
        const sim::Element ptz = Status().Find("PTZ");
        return fmt::format("{},{},{},{}", ptz["Pan"], ptz["Tilt"], ptz["Zoom"], ptz["Supported"]);
    }
    /// Whether a pan command comes through to the input's state.
    bool TakesPan() {
        Command(R"(<Video><Input Number="0" Opcode="34" Parm="3"/></Video>)");
        return std::exchange(device_->GetInputSettings(0).requestedPan, 0) != 0;
    }
};

TEST_F(DevicePtz, InputZeroMovesWhenTheCameraOffersEitherMovement) {
    const struct {
        std::initializer_list<std::string_view> reply;
        const char* axes;
    } cases[] = {
        {{"Video.1.PanTilt:true", "Video.1.PanTilt.Speed:1,5,10", "Video.1.Zoom:false"}, "1,1,0,1"},
        {{"Video.1.PanTilt:false", "Video.1.Zoom:true", "Video.1.Zoom.Speed:1,2,3"}, "1,0,1,1"},
        {{"Video.1.PanTilt:true", "Video.1.PanTilt.Speed:1,5,10", "Video.1.Zoom:true", "Video.1.Zoom.Speed:false"},
         "1,1,0,1"},
        {{"Video.1.PanTilt:true", "Video.1.PanTilt.Speed:false", "Video.1.Zoom:true", "Video.1.Zoom.Speed:1,2,3"},
         "1,0,1,1"},
        {{"Video.1.PanTilt:false", "Video.1.Zoom:false"}, "1,0,0,0"},
        {{"Video.1.PanTilt:true", "Video.1.PanTilt.Speed:false", "Video.1.Zoom:false"}, "1,0,0,0"},
        {{"Video.1.PanTilt:false"}, "1,0,0,0"},
        // Without its speeds a movement is neither offered nor refused.
        {{"Video.1.PanTilt:true", "Video.1.Zoom:true"}, "1,0,0,1"},
    };
    for (const auto& [reply, axes] : cases) {
        device_ = std::make_unique<CDevice>(kNumber, nullptr);
        GiveInputZeroPan();
        ReadCapabilities(reply);
        EXPECT_EQ(Axes(), axes) << fmt::format("{}", fmt::join(reply, " "));
    }
}

TEST_F(DevicePtz, WhatTheHostSaidBeforeTheInputsExistedHoldsOnceTheCameraGivesThemPtz) {
    // As the first element of a new device, and as a later one.
    for (const bool full : {true, false}) {
        device_ = std::make_unique<CDevice>(kNumber, nullptr);
        Configure({}, R"(<PTZ Enabled="1"><Presets Input="0" TourEnabled="1" TourDwell="30">
                           <Preset Number="3" Name="Gate"><Tour Position="1"/></Preset></Presets></PTZ>)",
                  full);
        ReadCapabilities({"Video.1.PanTilt:true", "Video.1.PanTilt.Speed:1,2,6"});

        const sim::Element ptz = Status().Find("PTZ[Enabled=1][Supported=1]");
        EXPECT_TRUE(
            ptz.Find("Presets[Input=0][TourEnabled=1][TourDwell=30]/Preset[Number=3][Name=Gate]/Tour[Position=1]"))
            << full;
        EXPECT_TRUE(TakesPan()) << full;
    }
}

TEST_F(DevicePtz, TheHostsSwitchIsAChangeSoThatTheSavedFileKeepsIt) {
    GiveInputZeroPan();
    const std::pair<const char*, bool> steps[] = {
        {R"(<PTZ Enabled="0"/>)", true},
        {R"(<PTZ Enabled="0"/>)", false},
        {R"(<PTZ Enabled="1"/>)", true},
        // The axes are the camera's to tell again.
        {R"(<PTZ Tilt="1"/>)", false},
    };
    for (const auto& [element, changed] : steps) EXPECT_EQ(Configure({}, element), changed) << element;
}

}  // namespace
