/*
 * Builds the camera's alarm output request and reads its alarm replies. Checks on a single input
 * look one key up in a ReplyMap, while ParseAlarmStatus walks raw text that is divided by
 * boundaries and reports through `used` how many bytes it covered when more text follows.
 */
#include "models/api2/Alarms.h"

#include <fmt/core.h>

#include "common/Text.h"
#include "models/api2/Ordex2Cgi.h"
#include "models/events/Boundary.h"

namespace KORVELPI::ordex2 {
namespace {

constexpr std::size_t kNowhere = std::string_view::npos;

std::string InputKey(std::uint32_t alarmInput) {
    return fmt::format("AlarmInput.{}", alarmInput + 1);
}

}  // namespace

int CountIndexedKeys(const ReplyMap& reply, std::string_view prefix, std::string_view suffix) {
    // With the numbers 1, 2 and 4 present the result is 2, because the loop stops at the missing
    // 3.
    int count = 0;
    while (reply.contains(fmt::format("{}{}{}", prefix, count + 1, suffix))) ++count;
    return count;
}

std::string BuildAlarmOutputRequest(std::uint32_t output, bool on) {
    return CgiQuery(kIoCgi, "alarmoutput", "control")
        .Add(fmt::format("AlarmOutput.{}.State", output + 1), on ? "On" : "Off")
        .Text();
}

std::optional<bool> IsAlarmInputSet(const ReplyMap& reply, std::uint32_t alarmInput) {
    const auto state = FindValue(reply, InputKey(alarmInput));
    if (!state) return std::nullopt;
    return *state == kTrue;
}

bool ListsAlarmInputs(std::string_view reply) {
    return Contains(reply, InputKey(0) + kReplySeparator);
}

std::optional<SInputStatus> ParseAlarmStatus(std::string_view text, std::uint32_t inputCount) {
    std::size_t at = text.find(InputKey(0));
    const std::size_t boundary = text.rfind(kBoundaryWord);
    // When the first key is missing, `at` is npos and a found boundary is less than that, so this
    // test also rejects text without inputs.
    if (boundary == kNowhere || boundary < at) return std::nullopt;

    const std::string_view part = text.substr(0, boundary + kBoundaryWord.size() + kBoundaryTail);
    SInputStatus status;
    status.used = part.size() == text.size() ? 0 : part.size();
    for (std::uint32_t input = 0; input < inputCount; ++input) {
        // The separator keeps "AlarmInput.1" from matching the start of "AlarmInput.10".
        const std::string key = InputKey(input) + kReplySeparator;
        // The search goes on from the previous value, so a missing input ends the loop and the
        // later ones get no state.
        at = part.find(key, at);
        if (at == kNowhere) break;
        at += key.size();
        status.states.emplace(input + 1, part.substr(at).starts_with('T'));
    }
    return status;
}

}  // namespace KORVELPI::ordex2
