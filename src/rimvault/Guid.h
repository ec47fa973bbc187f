/// The identifiers of backfill operations.
#pragma once

#include <boost/uuid/uuid.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace ipcam {

using Guid = boost::uuids::uuid;

/// Version 4. Throws std::exception when the system has no random bytes to give.
Guid MakeRandomGuid();
/// 8-4-4-4-12, in lower case.
std::string FormatGuid(const Guid& guid);
std::optional<Guid> ParseGuid(std::string_view text);

}  // namespace ipcam
