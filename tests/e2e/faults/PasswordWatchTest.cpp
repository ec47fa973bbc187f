#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "e2e/recorder/Recorder.h"

namespace {

TEST(PasswordWatch, FailsATestThatLeavesOneInTheLogOrInAFile) {
    // The driver logs a device's address, and saves it in the clear.
    const auto useAsAddress = [] {
        test::Recorder recorder;
        recorder.Configure(R"(<Device Number="1" Enabled="1" ipAddress="127.0.0.77" Port="1" password="127.0.0.77"/>)");
        EXPECT_TRUE(test::WaitUntil([&] { return recorder.CountLogs("127.0.0.77 - Initial discovery failed") > 0; }));
    };
    EXPECT_NONFATAL_FAILURE(useAsAddress(), "Initial discovery failed");
    EXPECT_NONFATAL_FAILURE(useAsAddress(), "KorvelPI.xml");
}

}  // namespace
