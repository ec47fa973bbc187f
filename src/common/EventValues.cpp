#include "common/EventValues.h"

#include <fmt/core.h>

namespace ipcam {

STimestamp STimestamp::FromNanoseconds(std::int64_t sinceEpoch) {
    const std::chrono::nanoseconds time(sinceEpoch);
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
    const auto rest = std::chrono::floor<std::chrono::milliseconds>(time) - seconds;
    return {seconds.count(), static_cast<std::uint32_t>(rest.count())};
}

STimestamp STimestamp::From(KORVELPI::WallTime time) {
    return FromNanoseconds(std::chrono::nanoseconds(time.time_since_epoch()).count());
}

STimestamp STimestamp::Now() {
    return From(KORVELPI::Clock::Wall());
}

STimestamp STimestamp::ThisSecond() {
    return {Now().seconds, 0};
}

}  // namespace ipcam

namespace KORVELPI {

std::string PointToWkt(ipcam::SPointBase<int> point) {
    return fmt::format("POINT({} {})", point.x, point.y);
}

std::string RectToPolygonWkt(const ipcam::SGenericRectangle<int>& rectangle) {
    const auto [x1, y1, x2, y2] = rectangle;
    return fmt::format("POLYGON(({} {}, {} {}, {} {}, {} {}, {} {}))", x1, y1, x1, y2, x2, y2, x2, y1, x1, y1);
}

}  // namespace KORVELPI
