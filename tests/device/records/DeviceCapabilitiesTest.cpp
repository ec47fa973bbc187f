/*
 * Checks how SDeviceCapabilities turns reported abilities into flip modes, which accumulate, and
 * rotation steps, which are replaced.
 */
#include "device/records/DeviceCapabilities.h"

#include <gtest/gtest.h>

#include "common/Text.h"

namespace KORVELPI {
namespace {

// With `combined` set, flip and mirror together give just modes 0 and 3; without it they give 0 to
// 3.
TEST(DeviceCapabilities, FlipModesFollowTheAbilitiesAndOnlyGrow) {
    const struct {
        bool combined, flip, mirror;
        std::set<std::uint16_t> modes;
    } cases[] = {
        {true, false, false, {}},   {false, true, false, {0, 2}},      {true, false, true, {0, 1}},
        {true, true, true, {0, 3}}, {false, true, true, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        SDeviceCapabilities capabilities;
        capabilities.SetFlipModes(c.combined, c.flip, c.mirror);
        EXPECT_EQ(capabilities.flipMirrorCombined, c.combined);
        // On a fresh object this call gives no modes, so whatever remains was kept from the first
        // call.
        capabilities.SetFlipModes(true, false, false);
        EXPECT_EQ(capabilities.flipModes, c.modes);
    }
}

TEST(DeviceCapabilities, RotationStepsAreReplacedAndAStepThatIsNoWholeNumberIsLeftOut) {
    SDeviceCapabilities capabilities;
    capabilities.SetRotationSteps("0,270,90");
    EXPECT_EQ(FormatRotationList(capabilities), "0,270,90");
    // Spaces around a number are accepted, but "90.0", the empty step and "x" are dropped.
    capabilities.SetRotationSteps("180, 90.0,,x, 270 ");
    EXPECT_EQ(FormatRotationList(capabilities), "180,270");
}

}  // namespace
}  // namespace KORVELPI
