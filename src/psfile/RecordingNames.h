/// Where the host looks for a recording: <base>/YYYY/MM/DD/hh/mmss-<address><suffix>.ps, in local time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/Clock.h"

namespace KORVELPI {

struct SRecordingName {
    std::filesystem::path directory;  ///< May not exist yet.
    std::string name;

    std::filesystem::path Path() const { return directory / name; }
};

/// `start` is the time of the first frame. An hour of local time repeats every autumn, so a name whose file starts
/// at another UTC second is passed over for the next second's; a retry gets the name of its own file again.
SRecordingName MakeRecordingFileName(WallTime start, const std::filesystem::path& base, std::uint32_t address,
                                     std::string_view suffix);
SRecordingName MakeDeviceRecordingFileName(WallTime start, const std::filesystem::path& base, std::uint32_t pluginId,
                                           std::uint32_t device);
SRecordingName MakeChannelRecordingFileName(WallTime start, const std::filesystem::path& base, std::uint32_t pluginId,
                                            std::uint32_t device, std::uint32_t channel);

/// The hour folders, in order, of the recordings that start from `from` to `to`; they may not exist.
std::vector<std::filesystem::path> RecordingDirectories(const std::filesystem::path& base, WallTime from, WallTime to);

/// Whether a file of such a folder is named for the device, as a whole or for one of its channels.
bool IsDeviceRecordingName(std::string_view fileName, std::uint32_t pluginId, std::uint32_t device);

}  // namespace KORVELPI
