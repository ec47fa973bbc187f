/// The ffmpeg command line as an independent judge of what we deliver and write.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test {

/// Runs a program from the PATH, without a shell, and returns its standard output. Throws when it fails.
std::string RunProgram(const std::vector<std::string>& command, std::string_view input = {});
/// `arguments` are separated by blanks; "-" names the input and the output.
std::string RunFfmpeg(std::string_view arguments, std::string_view input = {});

/// One hash for each decoded picture of the first video stream. Throws at the first decoding error.
std::vector<std::string> FrameHashes(const std::filesystem::path& file);
/// The same for an elementary stream; `format` is "h264", "hevc", "mjpeg" or "m4v".
std::vector<std::string> FrameHashes(std::string_view format, std::string_view stream);

}  // namespace test
