/// A strict reader of recording files that shares no code with the driver's, since ffprobe misreads the format.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace test {

using RecordedTime = std::chrono::sys_time<std::chrono::milliseconds>;

struct RecordedStream {
    int type = 0;
    int id = 0;
    std::string name;
    int width = 0;  ///< In pixels, so a multiple of 16.
    int height = 0;
    int audioFrameSize = 0;
    int sampleRate = 0;
    bool stereo = false;
    std::string descriptor;  ///< The 18 bytes that are only carried.
    int channel = 0;         ///< This and the tag come from the index.
    int tag = 0;
};

struct RecordedFrame {
    int stream = 0;
    RecordedTime time;
    std::chrono::milliseconds presentationOffset{};
    int kind = 0;
    int flags = 0;  ///< In bits 5 to 7.
    int channel = 0;
    int tag = 0;
    std::string items;  ///< As stored: four bytes for each.
    std::string payload;
    std::size_t offset = 0;  ///< In the data file.
    std::size_t length = 0;  ///< With header and padding.

    bool operator==(const RecordedFrame&) const = default;
};

struct RecordedRange {
    int stream = 0;
    int flags = 0;
    RecordedTime first;
    RecordedTime last;

    bool operator==(const RecordedRange&) const = default;
};

struct ParsedRecording {
    std::string name;
    std::string information;                ///< The 20 bytes that are only carried.
    std::map<int, RecordedStream> streams;  ///< Those in use, by index.
    std::vector<RecordedFrame> frames;
    std::vector<RecordedRange> ranges;  ///< From the index.
};

/// Reads a data file alone. Throws std::runtime_error, naming the offset, at the first byte that is not as the format
/// has it, and for a torn frame.
ParsedRecording ParseDataFile(const std::filesystem::path& path);

/// The same, and the index beside it must be finished and agree with the data file in every byte.
ParsedRecording ParseRecording(const std::filesystem::path& path);

/// The data files below a directory, sorted; none when it does not exist.
std::vector<std::filesystem::path> FindRecordings(const std::filesystem::path& directory);

}  // namespace test
