/// A recording written while an earlier one holds its name goes beside it, and takes the name only once it holds
/// every frame of that one again: a retry on a disk that is still full must not cost what an attempt before it got.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace psfile {

std::string SidePathOf(const std::string& path);

/// Whether writing over the recording there would lose frames.
bool HoldsFrames(const std::string& path);

/// The recording beside `path` takes its name when it holds all that the one there holds, and is removed otherwise;
/// so does what a kill left of either, and nothing is done when nothing is beside it. False when a renaming failed;
/// each of its steps leaves one whole recording under the name.
bool SettleSide(const std::string& path);

/// The recordings in the directory with a side file of their data or of their index beside them, sorted.
std::vector<std::string> RecordingsWithSides(const std::filesystem::path& directory);

/// The data file and its index, whichever exist.
void RemoveRecording(const std::string& path);

}  // namespace psfile
