/*
 * Writes the pictures of one download into a recording made of a data file and an index. Open
 * works out the name, creates the pair under a side name and renames it at once, unless an earlier
 * recording has to stay in place. Write numbers the pictures and appends them. Close settles a
 * pair that is still beside the earlier one, relying on the path and the flag that Open stored.
 */
#include "rimvault/download/PsFileStore.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "common/Files.h"
#include "plugin/host/Log.h"
#include "psfile/Recording.h"
#include "psfile/RecordingNames.h"
#include "psfile/SideFile.h"

namespace ipcam {
namespace {

using namespace KORVELPI;

using StreamTable = std::array<_PSFILE_STREAM_DESC, psfile::kStreamCount>;

StreamTable MakeStreamTable(std::span<const SMediaStreamInfo> streams) {
    StreamTable table;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        // at() throws std::out_of_range when there are more streams than table entries, so the
        // plain index further down stays in range.
        table.at(i) = {.type = streams[i].type,
                       .id = psfile::kFirstVideoStreamId,
                       .channel = static_cast<std::uint8_t>(streams[i].index),
                       .name = streams[i].name};
        table[i].SetPictureSize(streams[i].width, streams[i].height);
    }
    return table;
}

/// The files get their names only once they have their heads, so that a kill leaves no recording that cannot be
/// opened. The index goes first: being empty, it also fits the data of an earlier attempt that holds no frame. Beside
/// an earlier recording that holds frames they keep the side name until they are closed.
bool CreateReadable(_PSFILE& file, const std::string& path, const StreamTable& streams, bool beside) {
    const std::string side = psfile::SidePathOf(path);
    // With `beside` set, the chain ends at the creation and neither rename runs; otherwise a
    // failed index rename keeps the data file from taking its name.
    if (psfile_create(file, side, {}, streams) == psfile::Result::Ok &&
        (beside || (std::rename(psfile::IndexPathOf(side).c_str(), psfile::IndexPathOf(path).c_str()) == 0 &&
                    std::rename(side.c_str(), path.c_str()) == 0))) {
        return true;
    }
    psfile_close(file);
    psfile::RemoveRecording(side);
    return false;
}

}  // namespace

CPsFileStore::CPsFileStore(std::string directory, std::uint32_t pluginId, std::uint32_t deviceNumber,
                           std::optional<std::uint32_t> streamNumber)
    : directory_(std::move(directory)), pluginId_(pluginId), deviceNumber_(deviceNumber), streamNumber_(streamNumber) {}

bool CPsFileStore::Open(WallTime start, std::span<const SMediaStreamInfo> streams) {
    // Tests whether a number was given, not its value: stream 0 still gets a channel name.
    const SRecordingName name =
        streamNumber_ ? MakeChannelRecordingFileName(start, directory_, pluginId_, deviceNumber_, *streamNumber_)
                      : MakeDeviceRecordingFileName(start, directory_, pluginId_, deviceNumber_);
    CreateDirectories(name.directory);
    ipPlugin::Log(LogLevel::Information, "RimVault - open PS file %s", name.Path().c_str());
    path_ = name.Path().string();
    // No value is an error, unlike false, which lets the new file take the name at once.
    const std::optional<bool> beside = psfile::WritesBeside(path_);
    if (!beside) {
        ipPlugin::Log(LogLevel::Error, "RimVault - error '%s' settling the file beside %s", ErrorText(errno).c_str(),
                      path_.c_str());
        return false;
    }
    beside_ = *beside;
    if (!CreateReadable(file_, path_, MakeStreamTable(streams), beside_)) return false;

    // Whatever the host's umask.
    psfile_chmod_data(file_, psfile::kFileMode);
    psfile_chmod_index(file_, psfile::kFileMode);
    return true;
}

bool CPsFileStore::Close() {
    // The result is kept rather than returned early, so that settling runs even when closing
    // failed; either failure gives false.
    const bool closed = psfile_close(file_) == psfile::Result::Ok;
    return (!beside_ || psfile::SettleSide(path_)) && closed;
}

void CPsFileStore::Write(ByteSpan picture, WallTime time, psfile::FrameKind kind) {
    // Numbers start at 0 and move on even when the write below fails. Without a stream number the
    // channel is 0.
    _PSFILE_PACKET packet{.kind = kind,
                          .frameNumber = frameCount_++,
                          .channel = static_cast<std::uint8_t>(GetStreamNumber()),
                          .payload = picture};
    psfile_packet_set_time(packet, time);
    if (psfile_write_packet(file_, packet) != psfile::Result::Ok) throw std::runtime_error("ps file write error");
}

}  // namespace ipcam
