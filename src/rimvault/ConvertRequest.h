#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/Clock.h"

namespace ipcam {

/// The frames of an event recording carry a flag in the file.
enum class ERecordingType : std::uint32_t { Continuous = 0, Event = 1 };

enum class PsConvertResult { Success = 0, Failure = 1 };

/// A downloaded container file that is to become a recording.
struct SConvertRequest {
    std::uint32_t pluginId = 0;
    std::uint32_t device = 0;
    std::string sourcePath;
    std::string baseDirectory;
    std::uint32_t channel = 0;
    KORVELPI::WallTime startTime;
    ERecordingType recordingType = ERecordingType::Continuous;
    /// May be empty. Called on the worker's thread.
    std::function<void(PsConvertResult)> onComplete;
};

}  // namespace ipcam
