/*
 * Replays stored inputs through every fuzz target as ordinary tests. Seeds must exist and be
 * accepted, while regressions only have to run to their end.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/Targets.h"
#include "support/TempDir.h"

namespace fuzz {
namespace {

namespace fs = std::filesystem;

class FuzzTarget : public testing::TestWithParam<Target> {
protected:
    static std::vector<fs::path> Inputs(const char* kind) {
        std::error_code missing;
        // With an error code, a folder that does not exist yields an empty list instead of an
        // exception, so a target may have no regressions.
        return {fs::directory_iterator(fs::path(FUZZ_FOLDER) / kind / GetParam().name, missing), {}};
    }

    static bool Replay(const fs::path& file) {
        // The sanitizers end the process, so this line is what names the input.
        std::fprintf(stderr, "%s\n", file.c_str());
        const std::string text = test::ReadFile(file);
        // A buffer of exactly the input's size lets a sanitizer notice a read past its end, which
        // a string's terminator could hide.
        const std::vector<char> exact(text.begin(), text.end());
        return GetParam().Run({exact.data(), exact.size()});
    }
};

INSTANTIATE_TEST_SUITE_P(, FuzzTarget, testing::ValuesIn(Targets().begin(), Targets().end()),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_P(FuzzTarget, SeedsAreUnderstoodAndPastFindingsAreHarmless) {
    ASSERT_FALSE(Inputs("seeds").empty());
    for (const fs::path& seed : Inputs("seeds")) EXPECT_TRUE(Replay(seed)) << seed;
    for (const fs::path& finding : Inputs("regressions")) Replay(finding);
}

}  // namespace
}  // namespace fuzz
