#include "psfile/RecordingNames.h"

#include <fmt/core.h>

#include <charconv>

#include "psfile/PsFile.h"

namespace KORVELPI {
namespace {

constexpr std::uint32_t kWholeDevice = 0x80;
/// Behind the address of a device's recordings.
constexpr std::string_view kDeviceSuffix = "e";
constexpr std::string_view kDataExtension = ".ps";
/// Every zone's offset and every change of it is a whole number of quarter hours, so no hour is stepped over.
constexpr std::chrono::minutes kDirectoryStep{15};
/// "mmss-" ahead of the address.
constexpr std::size_t kAddressOffset = 5;
constexpr std::size_t kAddressDigits = 8;
constexpr int kChannelBits = 8;

std::tm LocalTime(std::time_t second) {
    std::tm local{};
    localtime_r(&second, &local);
    return local;
}

std::filesystem::path HourDirectory(const std::tm& local, const std::filesystem::path& base) {
    return base /
           fmt::format("{}/{:02}/{:02}/{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour);
}

SRecordingName NameAt(std::time_t second, const std::filesystem::path& base, std::uint32_t address,
                      std::string_view suffix) {
    const std::tm local = LocalTime(second);
    return {HourDirectory(local, base),
            fmt::format("{:02}{:02}-{:08X}{}{}", local.tm_min, local.tm_sec, address, suffix, kDataExtension)};
}

std::uint32_t AddressOf(std::uint32_t pluginId, std::uint32_t device, std::uint32_t channel) {
    return (pluginId & 0x0FFF0000) | (device & 0xFF) << kChannelBits | (channel & 0xFF);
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
    return MakeRecordingFileName(start, base, AddressOf(pluginId, device, channel), kDeviceSuffix);
}

std::vector<std::filesystem::path> RecordingDirectories(const std::filesystem::path& base, WallTime from, WallTime to) {
    tzset();
    std::vector<std::filesystem::path> directories;
    const auto add = [&](WallTime time) {
        std::filesystem::path directory = HourDirectory(LocalTime(UnixSeconds(time)), base);
        // The repeated autumn hour comes twice in a row.
        if (directories.empty() || directories.back() != directory) directories.push_back(std::move(directory));
    };
    for (WallTime time = from; time < to; time += kDirectoryStep) add(time);
    add(to);
    return directories;
}

bool IsDeviceRecordingName(std::string_view fileName, std::uint32_t pluginId, std::uint32_t device) {
    if (fileName.size() < kAddressOffset + kAddressDigits || fileName[kAddressOffset - 1] != '-') return false;
    const std::string_view digits = fileName.substr(kAddressOffset, kAddressDigits);
    const std::string_view rest = fileName.substr(kAddressOffset + kAddressDigits);
    std::uint32_t address = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), address, 16);
    return error == std::errc() && end == digits.data() + digits.size() && rest.starts_with(kDeviceSuffix) &&
           rest.substr(kDeviceSuffix.size()) == kDataExtension &&
           address >> kChannelBits == AddressOf(pluginId, device, 0) >> kChannelBits;
}

}  // namespace KORVELPI
