#pragma once

namespace test {

/// For a test that needs a machine whose libavfilter does not load: runs the test again in a process where that is
/// so, and fails when it fails there. True in that process, where the test goes on; false here, where it returns.
[[nodiscard]] bool RunsWithoutFfmpeg();

}  // namespace test
