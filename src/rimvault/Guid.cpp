/*
 * Makes, writes and reads GUIDs through Boost.Uuid, with unreadable text given as nullopt instead
 * of an exception.
 */
#include "rimvault/Guid.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <stdexcept>

namespace ipcam {

Guid MakeRandomGuid() {
    return boost::uuids::random_generator()();
}

std::string FormatGuid(const Guid& guid) {
    return boost::uuids::to_string(guid);
}

std::optional<Guid> ParseGuid(std::string_view text) {
    try {
        return boost::uuids::string_generator()(text.begin(), text.end());
    } catch (const std::runtime_error&) {
        // Boost throws on malformed text, and on empty text too.
        return std::nullopt;
    }
}

}  // namespace ipcam
