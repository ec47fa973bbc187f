/// A recording written while an earlier one holds its name goes beside it, and takes the name only once it holds
/// every frame of that one again: a retry on a disk that is still full must not cost what an attempt before it got.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/Clock.h"

namespace psfile {

std::string SidePathOf(const std::string& path);

/// Whether a recording about to be written under `path` goes beside it, since writing over the one there would lose
/// frames. What a killed attempt left beside it is settled first, so that it is never emptied; nothing when that fails.
std::optional<bool> WritesBeside(const std::string& path);

/// The recording beside `path` takes its name when it holds all that the one there holds, and is removed otherwise;
/// so does what a kill left of either, and nothing is done when nothing is beside it. False when a renaming failed;
/// each of its steps leaves one whole recording under the name.
bool SettleSide(const std::string& path);

/// The recordings in the directory with a side file of their data or of their index beside them, sorted.
std::vector<std::string> RecordingsWithSides(const std::filesystem::path& directory);

/// Settles what is beside every recording of the device that starts from `from` to `to` under the base directory, and
/// tells of each that could not be settled, with its errno.
void SettleDeviceSides(const std::filesystem::path& base, std::uint32_t pluginId, std::uint32_t device,
                       KORVELPI::WallTime from, KORVELPI::WallTime to,
                       const std::function<void(const std::string& recording, int error)>& onFailure);

/// The data file and its index, whichever exist.
void RemoveRecording(const std::string& path);

}  // namespace psfile
