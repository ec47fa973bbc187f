#include "support/WithoutFfmpeg.h"

#include <gmock/gmock.h>
#include <libavfilter/version_major.h>

#include <cstdlib>

#include "support/Ffmpeg.h"
#include "support/TempDir.h"

namespace test {

bool RunsWithoutFfmpeg() {
    constexpr const char* kMarker = "KORVELPI_TEST_WITHOUT_FFMPEG";
    if (std::getenv(kMarker)) {
        // The dynamic loader has read it; the ffmpeg that this process starts is to work.
        ::unsetenv("LD_LIBRARY_PATH");
        return true;
    }

    const TempDir libraries;
    WriteFile("libavfilter.so." + std::to_string(LIBAVFILTER_VERSION_MAJOR), "no library");
    const testing::TestInfo& info = *testing::UnitTest::GetInstance()->current_test_info();
    // Only the standard error of a program that fails is shown, so the report goes there too.
    const std::string report =
        RunProgram({"env", std::string(kMarker) + "=1", "LD_LIBRARY_PATH=" + libraries.Path().string(), "sh", "-c",
                    R"("$@" > report; status=$?; cat report; cat report >&2; exit $status)", "sh",
                    std::filesystem::read_symlink("/proc/self/exe"),
                    std::string("--gtest_filter=") + info.test_suite_name() + "." + info.name()});
    EXPECT_THAT(report, testing::HasSubstr("1 test from"));
    return false;
}

}  // namespace test
