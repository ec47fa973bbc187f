#include "psfile/RecordingNames.h"

#include <fmt/core.h>

#include "psfile/PsFile.h"

namespace KORVELPI {
namespace {

constexpr std::uint32_t kWholeDevice = 0x80;

SRecordingName NameAt(std::time_t second, const std::filesystem::path& base, std::uint32_t address,
                      std::string_view suffix) {
    std::tm local{};
    localtime_r(&second, &local);
    return {base / fmt::format("{}/{:02}/{:02}/{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                               local.tm_hour),
            fmt::format("{:02}{:02}-{:08X}{}.ps", local.tm_min, local.tm_sec, address, suffix)};
}

bool HoldsAnotherRecording(const std::filesystem::path& path, std::int64_t startSecond) {
    _PSFILE file;
    _PSFILE_PACKET first;
    _PSFILE_PACKET last;
    return psfile_open(file, path) == psfile::Result::Ok &&
           psfile_get_time_range(file, psfile::kWholeFile, first, last) == psfile::Result::Ok &&
           psfile_packet_utc_seconds(first) != startSecond;
}

}  // namespace

SRecordingName MakeRecordingFileName(WallTime start, const std::filesystem::path& base, std::uint32_t address,
                                     std::string_view suffix) {
    // Unlike localtime, localtime_r does not notice that the machine's zone has changed.
    tzset();
    const std::int64_t startSecond = UnixSeconds(start);
    for (std::int64_t second = startSecond;; ++second) {
        SRecordingName name = NameAt(second, base, address, suffix);
        if (!HoldsAnotherRecording(name.Path(), startSecond)) return name;
    }
}

SRecordingName MakeDeviceRecordingFileName(WallTime start, const std::filesystem::path& base, std::uint32_t pluginId,
                                           std::uint32_t device) {
    return MakeChannelRecordingFileName(start, base, pluginId, device, kWholeDevice);
}

SRecordingName MakeChannelRecordingFileName(WallTime start, const std::filesystem::path& base, std::uint32_t pluginId,
                                            std::uint32_t device, std::uint32_t channel) {
    return MakeRecordingFileName(start, base, (pluginId & 0x0FFF0000) | (device & 0xFF) << 8 | (channel & 0xFF), "e");
}

}  // namespace KORVELPI
