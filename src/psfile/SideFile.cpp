#include "psfile/SideFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <set>
#include <string_view>

#include "common/Files.h"
#include "psfile/PsFile.h"
#include "psfile/Recording.h"
#include "psfile/RecordingNames.h"

namespace psfile {
namespace {

constexpr std::string_view kSideSuffix = ".pending";

struct SHeld {
    std::uint64_t frames = 0;
    std::int64_t lastMs = 0;  ///< Since 1970.
};

bool Exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

/// None when the recording cannot be read or holds no frame.
std::optional<SHeld> HeldBy(const std::string& path) {
    _PSFILE file;
    _PSFILE_PACKET first;
    _PSFILE_PACKET last;
    if (psfile_open(file, path) != Result::Ok || psfile_get_time_range(file, kWholeFile, first, last) != Result::Ok) {
        return std::nullopt;
    }
    return SHeld{psfile_get_frame_count(file, kWholeFile), psfile_packet_time(last, 1000)};
}

/// Without its index a data file is read by a scan, so the index goes first.
bool Replace(const std::string& path, const std::string& side) {
    const std::string index = IndexPathOf(path);
    return (std::remove(index.c_str()) == 0 || errno == ENOENT) && std::rename(side.c_str(), path.c_str()) == 0 &&
           std::rename(IndexPathOf(side).c_str(), index.c_str()) == 0 && KORVELPI::SyncDirectoryOf(path);
}

/// No writer leaves a side index without its data but a swap that was cut between its renames, whose data already
/// has the name; that swap is finished. Any other lone side index is removed.
bool SettleLoneIndex(const std::string& path, const std::string& sideIndex) {
    const std::string index = IndexPathOf(path);
    if (Exists(path) && !Exists(index)) {
        return std::rename(sideIndex.c_str(), index.c_str()) == 0 && KORVELPI::SyncDirectoryOf(path);
    }
    return std::remove(sideIndex.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

std::string SidePathOf(const std::string& path) {
    return path + std::string(kSideSuffix);
}

std::optional<bool> WritesBeside(const std::string& path) {
    if (!SettleSide(path)) return std::nullopt;
    return HeldBy(path).has_value();
}

bool SettleSide(const std::string& path) {
    const std::string side = SidePathOf(path);
    if (!Exists(side)) {
        const std::string sideIndex = IndexPathOf(side);
        return !Exists(sideIndex) || SettleLoneIndex(path, sideIndex);
    }
    const std::optional<SHeld> earlier = HeldBy(path);
    const std::optional<SHeld> later = HeldBy(side);
    if (later && (!earlier || (later->frames >= earlier->frames && later->lastMs >= earlier->lastMs))) {
        return Replace(path, side);
    }
    RemoveRecording(side);
    return true;
}

std::vector<std::string> RecordingsWithSides(const std::filesystem::path& directory) {
    const std::string indexSuffix = IndexPathOf(std::string(kSideSuffix));
    std::set<std::string> recordings;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        for (const std::string_view suffix : {kSideSuffix, std::string_view(indexSuffix)}) {
            if (name.size() > suffix.size() && name.ends_with(suffix)) {
                recordings.insert((directory / name.substr(0, name.size() - suffix.size())).string());
            }
        }
    }
    return {recordings.begin(), recordings.end()};
}

void SettleDeviceSides(const std::filesystem::path& base, std::uint32_t pluginId, std::uint32_t device,
                       KORVELPI::WallTime from, KORVELPI::WallTime to,
                       const std::function<void(const std::string& recording, int error)>& onFailure) {
    for (const std::filesystem::path& directory : KORVELPI::RecordingDirectories(base, from, to)) {
        for (const std::string& recording : RecordingsWithSides(directory)) {
            const std::string name = std::filesystem::path(recording).filename().string();
            if (KORVELPI::IsDeviceRecordingName(name, pluginId, device) && !SettleSide(recording)) {
                onFailure(recording, errno);
            }
        }
    }
}

void RemoveRecording(const std::string& path) {
    std::remove(IndexPathOf(path).c_str());
    std::remove(path.c_str());
}

}  // namespace psfile
