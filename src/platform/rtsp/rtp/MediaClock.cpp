#include "platform/rtsp/rtp/MediaClock.h"

#include <algorithm>

namespace transport {

using namespace KORVELPI;

namespace {

constexpr std::int64_t kMaxSeconds = std::chrono::seconds(std::chrono::years(10)).count();

}  // namespace

std::chrono::microseconds TicksToTime(std::int64_t ticks, std::uint32_t clockRate) {
    const std::chrono::seconds whole(std::clamp(ticks / clockRate, -kMaxSeconds, kMaxSeconds));
    return whole + std::chrono::microseconds(ticks % clockRate * std::micro::den / clockRate);
}

std::int64_t TimeToTicks(std::chrono::nanoseconds time, std::uint32_t clockRate) {
    const std::int64_t seconds = std::clamp(time.count() / std::nano::den, -kMaxSeconds, kMaxSeconds);
    return seconds * clockRate + (time.count() % std::nano::den * clockRate + std::nano::den / 2) / std::nano::den;
}

void MediaClock::Advance(std::uint32_t timestamp, bool restarted, const Moment& arrival) {
    if (timestamp == timestamp_) return;
    if (!timestamp_) {
        anchorTime_ = arrival.wall;
    } else if (restarted) {
        ticks_ += std::max<std::int64_t>(TimeToTicks(arrival.steady - arrival_, clockRate_), 1);
        report_.reset();
    } else {
        ticks_ += static_cast<std::int32_t>(timestamp - *timestamp_);
    }
    timestamp_ = timestamp;
    arrival_ = arrival.steady;

    if (!report_) return;
    anchorTicks_ = ticks_ + static_cast<std::int32_t>(report_->timestamp - timestamp);
    anchorTime_ = report_->time;
    synchronized_ = true;
    report_.reset();
}

WallTime MediaClock::Time(std::uint32_t offset) const {
    return anchorTime_ + TicksToTime(ticks_ + offset - anchorTicks_, clockRate_);
}

std::chrono::microseconds MediaClock::PlayTime(std::uint32_t offset) const {
    return TicksToTime(ticks_ + offset, clockRate_);
}

}  // namespace transport
