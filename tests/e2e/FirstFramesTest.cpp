/*
 * Checks that a camera with default options delivers ten pictures from its address and login
 * alone, with no refused request and nothing logged at levels 50 and 75.
 */
#include <gmock/gmock.h>

#include "e2e/Cameras.h"
#include "plugin/host/HostAddress.h"

namespace {

TEST(FirstFrames, ASecondGenerationCameraNeedsOnlyItsAddressAndLogin) {
    sim::Camera camera;
    camera.MakeClips();
    test::Recorder recorder;
    recorder.Configure(test::DeviceElement(1, camera));

    // The address comes from the plugin's own HostAddress here, not from the test helper
    // VideoAddress.
    const std::uint32_t address = HostAddress::Make(1, 0).word;
    EXPECT_TRUE(test::WaitUntil([&] { return recorder.CountFrames(EHostRecordKind::Video, address) >= 10; }))
        << testing::PrintToString(recorder.Logs());
    EXPECT_THAT(camera.Refusals(), testing::IsEmpty());
    EXPECT_EQ(recorder.CountLogs("", 50) + recorder.CountLogs("", 75), 0) << testing::PrintToString(recorder.Logs());
}

}  // namespace
