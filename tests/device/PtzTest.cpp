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

}  // namespace
