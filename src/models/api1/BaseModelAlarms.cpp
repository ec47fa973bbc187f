// Alarm inputs and outputs.
#include <fmt/core.h>

#include <algorithm>

#include "common/Text.h"
#include "models/api1/BaseModel.h"
#include "models/api1/Ordex1Cgi.h"
#include "models/events/Boundary.h"

using namespace KORVELPI;
using namespace KORVELPI::ordex1;

namespace {

constexpr std::string_view kInputKey = "IO0";
/// The key, a digit, a separator and the level.
constexpr std::size_t kInputLineLength = kInputKey.size() + 3;

}  // namespace

std::string CBaseModel::GetInputCheckUrl() const {
    return CgiQuery(kControlCgi, "input", "check").Text();
}

std::optional<bool> CBaseModel::ParseAlarmInputState(const ReplyMap& reply, std::uint32_t alarmInput) const {
    const std::uint32_t number = traits_.zeroBasedAlarmInputs ? alarmInput : alarmInput + 1;
    const auto level = FindValue(reply, fmt::format("{}{}", kInputKey, number));
    if (!level) return std::nullopt;
    return Contains(*level, "H");
}

bool CBaseModel::IsAlarmInputActive(std::string_view reply) const {
    return Contains(reply, kInputKey);
}

std::optional<SInputStatus> CBaseModel::ParseStatus(std::string_view text) const {
    const std::size_t first = text.find(kInputKey);
    const std::size_t boundary = text.find(kBoundaryWord, first);
    if (boundary == std::string_view::npos || boundary + kBoundaryWord.size() == text.size()) return std::nullopt;

    const std::string_view part = text.substr(0, boundary + kBoundaryWord.size() + kBoundaryTail);
    SInputStatus status;
    status.used = part.size();
    for (std::size_t at = first; at != std::string_view::npos; at = part.find(kInputKey, at + 1)) {
        const std::string_view line = part.substr(at, kInputLineLength);
        if (line.size() < kInputLineLength) break;
        status.states.emplace(ReadNumber(line.substr(kInputKey.size(), 1)), line.back() == 'H');
    }
    return status;
}

std::string CBaseModel::GetAlarmOutputRequest(std::uint32_t output, bool on) const {
    // The level follows outside the builder, which would encode its ":".
    return CgiQuery(kControlCgi).Add("msubmenu", "output").Add("action", output + 1).Text() + (on ? ":H" : ":L");
}

void CBaseModel::AddMotionCells(int count) {
    motionCells_.resize(static_cast<std::size_t>(std::max(count, 0)));
}

bool CBaseModel::TestMotionCell(std::size_t index) const {
    return index < motionCells_.size() && motionCells_[index];
}

void CBaseModel::SetMotionCell(std::size_t index, bool value) {
    if (index < motionCells_.size()) motionCells_[index] = value;
}
