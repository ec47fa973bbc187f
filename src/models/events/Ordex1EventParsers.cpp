#include "models/events/Ordex1EventParsers.h"

#include <utility>

#include "common/Text.h"
#include "models/events/Boundary.h"

namespace KORVELPI::ordex1 {

namespace {

constexpr std::string_view kMotionField = "motion:";
constexpr std::string_view kInputPrefix = "IO";

bool IsActiveLevel(std::string_view level) {
    return !level.starts_with('L');
}

}  // namespace

void CLineSplitter::Feed(std::string_view bytes, const std::function<void(std::string_view)>& onLine) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        tooLong_ = tooLong_ || line_.size() + piece.size() > kMaxLine;
        if (!tooLong_) line_ += piece;
        if (end == std::string_view::npos) return;

        if (line_.ends_with('\r')) line_.pop_back();
        if (!tooLong_) onLine(line_);
        line_.clear();
        tooLong_ = false;
        bytes.remove_prefix(end + 1);
    }
}

bool ParseMotionLine(std::string_view line, IEventSink& sink) {
    const std::size_t field = line.find(kMotionField);
    if (field == std::string_view::npos) return false;
    sink.OnAnalyticEvent(0, kMotionEventName, IsActiveLevel(line.substr(field + kMotionField.size())));
    return true;
}

void ParseInputLine(std::string_view line, IEventSink& sink) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon < kInputPrefix.size()) return;
    const int number = ParseLeadingInt(line.substr(kInputPrefix.size())).value_or(0);
    if (number > 0) sink.OnInputState(static_cast<std::uint32_t>(number), IsActiveLevel(line.substr(colon + 1)));
}

std::optional<std::size_t> CMotionParser::Feed(std::string_view bytes, IEventSink& sink) {
    lines_.Feed(bytes, [&](std::string_view line) { OnLine(line, sink); });
    return std::exchange(badPartLength_, std::nullopt);
}

void CMotionParser::OnLine(std::string_view line, IEventSink& sink) {
    if (ParseMotionLine(line, sink)) stateSeen_ = true;
    if (!Contains(line, kBoundaryWord)) {
        partLength_ += line.size();
        return;
    }
    // Neither what precedes the first boundary nor the gap between two adjacent ones is a part.
    if (inPart_ && partLength_ > 0 && !stateSeen_) badPartLength_ = partLength_;
    inPart_ = true;
    stateSeen_ = false;
    partLength_ = 0;
}

void CInputParser::Feed(std::string_view bytes, IEventSink& sink) {
    lines_.Feed(bytes, [&](std::string_view line) { SplitEventLine(line, sink); });
}

void CInputParser::SplitEventLine(std::string_view line, IEventSink& sink) {
    if (inInputLines_ && line.starts_with('I')) {
        ParseInputLine(line, sink);
    } else {
        inInputLines_ = line.empty();
    }
}

}  // namespace KORVELPI::ordex1
