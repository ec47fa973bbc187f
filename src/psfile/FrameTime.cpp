#include "psfile/FrameTime.h"

#include "common/EventValues.h"
#include "psfile/PsFile.h"

namespace psfile {
namespace {

constexpr int kFirstYear = 2000;
constexpr int kLastYear = 2127;
constexpr int kCalendarYearBase = 1900;

std::tm CalendarOf(const _PSFILE_PACKET& packet) {
    return {.tm_sec = static_cast<int>(packet.second),
            .tm_min = static_cast<int>(packet.minute),
            .tm_hour = static_cast<int>(packet.hour),
            .tm_mday = packet.day,
            .tm_mon = packet.month - 1,
            .tm_year = packet.year - kCalendarYearBase,
            .tm_wday = -1,
            .tm_yday = -1};
}

}  // namespace

std::optional<FrameTime> FrameTime::Of(const _PSFILE_PACKET& packet) {
    if (packet.year < kFirstYear || packet.year > kLastYear || packet.month < 1 || packet.month > 12 ||
        packet.day < 1 || packet.day > 31 || packet.hour > 23 || packet.minute > 59 || packet.second > 59 ||
        packet.millisecond > 999) {
        return std::nullopt;
    }
    return FrameTime{static_cast<std::uint16_t>((packet.year - kFirstYear) << 9 | packet.month << 5 | packet.day),
                     ((packet.hour * 60 + packet.minute) * 60 + packet.second) * 1000 + packet.millisecond};
}

void FrameTime::CopyTo(_PSFILE_PACKET& packet) const {
    // Other writers let the time of day run past midnight.
    const bool nextDay = dayMs >= kMillisecondsPerDay;
    packet.dateWord = static_cast<std::uint16_t>(dateWord + (nextDay ? 1 : 0));
    packet.dayMs = nextDay ? dayMs - kMillisecondsPerDay : dayMs;

    packet.year = static_cast<std::uint16_t>((packet.dateWord >> 9) + kFirstYear);
    packet.month = packet.dateWord >> 5 & 0x0F;
    packet.day = packet.dateWord & 0x1F;
    packet.hour = packet.dayMs / 3'600'000;
    packet.minute = packet.dayMs / 60'000 % 60;
    packet.second = packet.dayMs / 1000 % 60;
    packet.millisecond = packet.dayMs % 1000;
}

std::tm FrameTime::ToCalendar() const {
    _PSFILE_PACKET packet;
    CopyTo(packet);
    return CalendarOf(packet);
}

}  // namespace psfile

void psfile_packet_set_time(_PSFILE_PACKET& packet, KORVELPI::WallTime time) {
    const auto stamp = ipcam::STimestamp::From(time);
    std::tm utc{};
    gmtime_r(&stamp.seconds, &utc);
    packet.year = static_cast<std::uint16_t>(utc.tm_year + psfile::kCalendarYearBase);
    packet.month = static_cast<std::uint16_t>(utc.tm_mon + 1);
    packet.day = static_cast<std::uint16_t>(utc.tm_mday);
    packet.hour = static_cast<std::uint32_t>(utc.tm_hour);
    packet.minute = static_cast<std::uint32_t>(utc.tm_min);
    packet.second = static_cast<std::uint32_t>(utc.tm_sec);
    packet.millisecond = stamp.milliseconds;
}

std::int64_t psfile_packet_utc_seconds(const _PSFILE_PACKET& packet) {
    std::tm utc = psfile::CalendarOf(packet);
    return timegm(&utc);
}

std::int64_t psfile_packet_time(const _PSFILE_PACKET& packet, std::int64_t unitsPerSecond) {
    return psfile_packet_utc_seconds(packet) * unitsPerSecond + packet.millisecond * (unitsPerSecond / 1000);
}
