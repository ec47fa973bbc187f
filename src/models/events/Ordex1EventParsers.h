/// The readers of the first generation's two event streams. Each takes the bytes as the network delivers them and
/// reports a state as soon as its line is complete.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "models/IEventSink.h"

namespace KORVELPI::ordex1 {

/// Cuts a stream into lines, without their line ends. A line that is too long is dropped whole.
class CLineSplitter {
public:
    static constexpr std::size_t kMaxLine = 4096;

    void Feed(std::string_view bytes, const std::function<void(std::string_view line)>& onLine);

private:
    std::string line_;
    bool tooLong_ = false;
};

/// Reports "motion:<level>"; false when the line has no such field.
bool ParseMotionLine(std::string_view line, IEventSink& sink);
/// Reports "IO<number>:<level>".
void ParseInputLine(std::string_view line, IEventSink& sink);

class CMotionParser {
public:
    /// The length of a whole part that ended in these bytes without a motion state, if one did.
    std::optional<std::size_t> Feed(std::string_view bytes, IEventSink& sink);

private:
    void OnLine(std::string_view line, IEventSink& sink);

    CLineSplitter lines_;
    bool inPart_ = false;
    bool stateSeen_ = false;
    std::size_t partLength_ = 0;
    std::optional<std::size_t> badPartLength_;
};

class CInputParser {
public:
    void Feed(std::string_view bytes, IEventSink& sink);

private:
    /// Tells the input lines from the rest: they follow the blank line that ends a part's headers, up to the first
    /// line of another kind.
    void SplitEventLine(std::string_view line, IEventSink& sink);

    CLineSplitter lines_;
    bool inInputLines_ = false;
};

}  // namespace KORVELPI::ordex1
