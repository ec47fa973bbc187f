#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace psconvert {

/// Where the moments of a recording lie in its export, which starts at 0 and in which no pause of all streams lasts
/// longer than a second. Everything is in milliseconds.
class Timeline {
public:
    static constexpr std::int64_t kLongestPause = 1000;

    struct Span {
        std::int64_t start = 0;
        std::int64_t end = 0;
    };

    Timeline() = default;
    /// From the frames of all streams, in any order: in a file, one stream may run seconds behind another.
    explicit Timeline(std::vector<Span> frames);

    std::int64_t Place(std::int64_t time) const;

private:
    /// What is taken off the times from each moment on.
    std::map<std::int64_t, std::int64_t> shifts_;
};

}  // namespace psconvert
