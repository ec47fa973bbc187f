/// Every place where the driver reads bytes from outside. The fuzzer and the replay test share the table.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

namespace fuzz {

struct Target {
    /// True when the input was good enough to yield something, as every seed must.
    bool Run(std::string_view input) const;

    std::string_view name;  ///< Also of its folders under seeds/ and regressions/.
    bool (*read)(std::string_view input);
};

std::span<const Target> Targets();

/// Reads all of the bytes, so that the sanitizer sees a view that is wrong.
void Touch(std::span<const unsigned char> bytes);

// Driver.cpp
/// The whole driver, through its main loop: the scenes before, the input's steps, then the scene after.
bool PlayDriver(std::initializer_list<const char*> before, std::string_view input, const char* after);
bool PlayRtspSession(std::string_view input);

// Parsers.cpp
bool ReadReply(std::string_view input);
bool ReadCapabilityDocument(std::string_view input);
bool ReadEventStreams(std::string_view input);
bool ReadOnvifMetadata(std::string_view input);

// Media.cpp
bool ReadSdp(std::string_view input);
bool ReadRtp(std::string_view input);
bool ReadRecording(std::string_view input);

}  // namespace fuzz
