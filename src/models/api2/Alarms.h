/// Alarm inputs and outputs. They count from 0 here and from 1 on the camera.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "models/api1/BaseModel.h"

namespace KORVELPI::ordex2 {

/// How many of the keys "<prefix>1<suffix>", "<prefix>2<suffix>" and so on come before the first gap.
int CountIndexedKeys(const ReplyMap& reply, std::string_view prefix, std::string_view suffix);

std::string BuildAlarmOutputRequest(std::uint32_t output, bool on);

/// Nothing when the check reply does not name the input.
std::optional<bool> IsAlarmInputSet(const ReplyMap& reply, std::uint32_t alarmInput);
bool ListsAlarmInputs(std::string_view reply);
/// The states before the last boundary, by the camera's numbers and as far as they come in order. `used` is 0 when
/// nothing follows that boundary.
std::optional<SInputStatus> ParseAlarmStatus(std::string_view text, std::uint32_t inputCount);

}  // namespace KORVELPI::ordex2
