/*
 * Shifts the recording to start at 0 and shortens pauses.
 */
#include "psfile/convert/output/Timeline.h"

#include <algorithm>

namespace psconvert {

Timeline::Timeline(std::vector<Span> frames) {
    if (frames.empty()) return;
    std::ranges::sort(frames, {}, &Span::start);
    std::int64_t end = frames.front().start;
    std::int64_t shift = end;
    shifts_[end] = shift;
    for (const Span& frame : frames) {
        // Frames at 5000 to 5020 and 9000 to 9020 leave a pause of 3980. The shift grows from 5000
        // to 7980, so 9000 lands at 1020.
        if (frame.start - end > kLongestPause) {
            shift += frame.start - end - kLongestPause;
            shifts_[frame.start] = shift;
        }
        end = std::max(end, frame.end);
    }
}

std::int64_t Timeline::Place(std::int64_t time) const {
    const auto next = shifts_.upper_bound(time);
    return next == shifts_.begin() ? 0 : time - std::prev(next)->second;
}

}  // namespace psconvert
