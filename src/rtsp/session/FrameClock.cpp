/*
 * Times a frame by the camera's clock, the host's, or the camera's plus an offset. Under
 * LocalUntilRtcp the host's time serves until a synchronized frame on some track switches the
 * source for the whole connection.
 */
#include "rtsp/session/FrameClock.h"

using KORVELPI::UnixSeconds;
using KORVELPI::WallTime;
using std::chrono::floor;
using std::chrono::milliseconds;

WallTime FrameClock::Stamp(ETrackKind track, const transport::ReceivedFrame& frame, WallTime now) {
    std::optional<WallTime>& first = firstTimes_[static_cast<std::size_t>(track)];
    if (!first) first = frame.presentationTime;

    Time time = floor<milliseconds>(frame.presentationTime);
    if (frame.synchronized) {
        // The first sender report of a camera whose clock is behind must not throw the stream back before its start.
        if (UnixSeconds(*first) > UnixSeconds(frame.presentationTime) && frame.normalPlayTime.count() != 0) {
            time = floor<milliseconds>(floor<std::chrono::microseconds>(*first) + frame.normalPlayTime);
        }
        if (source_ == ETimeSource::LocalUntilRtcp) source_ = ETimeSource::Corrected;
    }
    return ToLocalTime(time, floor<milliseconds>(now));
}

FrameClock::Time FrameClock::ToLocalTime(Time camera, Time now) {
    if (source_ == ETimeSource::Camera) return camera;
    if (source_ != ETimeSource::Corrected) return now;

    const bool unset = floor<std::chrono::seconds>(camera) == Time{};
    // A camera 100 s behind, met with offset 0, sets the offset to 100 s and its frame gets `now`.
    // Later frames keep the camera's spacing, free of arrival jitter, until the drift passes the
    // limit again.
    if (unset || std::chrono::abs(now - (camera + offset_)) > kMaxDrift) offset_ = now - camera;
    return camera + offset_;
}
