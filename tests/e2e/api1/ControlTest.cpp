#include <fmt/core.h>

#include "e2e/api1/FirstGeneration.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

/// The host's codes.
enum Opcode {
    kZoomIn = 17,
    kZoomOut = 18,
    kZoomStop = 31,
    kPanStop = 32,
    kPanLeft = 33,
    kTiltUp = 53,
    kTiltStop = 54,
    kSavePreset = 58,
    kDeletePreset = 59,
    kGotoPreset = 60,
};

TEST(FirstGenerationControl, MovesAndPresetsReachTheCamera) {
    Recorder recorder;
    FirstGeneration device(recorder, {.model = "KV05-0001", .ptz = true});
    ASSERT_TRUE(device.Connect());
    EXPECT_EQ(Values(recorder.Device(1).Find("PTZ"), {"Pan", "Tilt", "Zoom", "Supported"}), "1,1,1,1");
    device.Configure(R"(<PTZ Enabled="1"/>)");

    const struct {
        std::vector<std::pair<Opcode, int>> commands;  ///< In one document.
        std::vector<std::string> queries;
    } steps[] = {
        {{{kPanLeft, 63}, {kTiltUp, 0}}, {"pan=-8&tilt=1&duration=0"}},
        {{{kPanLeft, 63}}, {}},
        {{{kTiltStop, 0}, {kZoomOut, 3}}, {"pan=-8&tilt=0&duration=0", "zoom=out&speed=3"}},
        // A quarter of this camera's three speeds is less than one.
        {{{kZoomIn, 0}}, {"zoom=in&speed=1"}},
        {{{kPanStop, 0}, {kZoomStop, 0}}, {"move=stop", "zoom=stop"}},
        {{{kSavePreset, 7}, {kGotoPreset, 7}, {kDeletePreset, 7}},
         {"savepresetno=7", "movepresetno=7", "deletepresetno=7"}},
    };
    for (const auto& step : steps) {
        std::string inputs;
        for (const auto& [opcode, parameter] : step.commands) {
            inputs += fmt::format(R"(<Input Number="0" Opcode="{}" Parm="{}"/>)", static_cast<int>(opcode), parameter);
        }
        std::vector<std::string> expected;
        for (const std::string& query : step.queries) expected.push_back("/cgi-bin/ptz.cgi?" + query);
        EXPECT_EQ(device.Command("<Video>" + inputs + "</Video>", expected.size()), expected) << inputs;
    }
}

TEST(FirstGenerationControl, AnOutputIsHeldUntilTheHostsTime) {
    const std::string output = "/cgi-bin/control.cgi?msubmenu=output&action=";
    Recorder recorder;
    FirstGeneration device(recorder, {.model = "KV05-0001", .alarmOutputs = 2});
    ASSERT_TRUE(device.Connect());
    EXPECT_THAT(device.camera.Http().Targets(output), ElementsAre(output + "1:L", output + "2:L"));
    recorder.Clear();

    const auto command = [&](int alarm, std::int64_t time) {
        return device.Command(
            fmt::format(R"(<Trigger><Output Number="1" Action="9" Alarm="{}" Time="{}" Milliseconds="0"/></Trigger>)",
                        alarm, time),
            0);
    };
    EXPECT_THAT(command(1, 0), ElementsAre(output + "2:H"));
    EXPECT_THAT(command(0, std::chrono::system_clock::to_time_t(recorder.Now() + 40s)), testing::IsEmpty());
    recorder.Advance(41s);
    EXPECT_TRUE(WaitUntil([&] { return device.camera.Setting("output", "2") == "L"; }));

    std::string states;
    for (const sim::Element& event : recorder.Events("Devices/Device/Trigger/Output[Number=1]"))
        states += event["Alarm"];
    EXPECT_EQ(states, "10");
}

}  // namespace
}  // namespace test
