/*
 * Parses text with strptime and converts it with timegm, which takes the fields as UTC whatever
 * the local zone.
 */
#include "camera/storage/UtcText.h"

#include <ctime>

namespace sim {

std::optional<std::chrono::sys_seconds> ReadUtc(const std::string& text, const char* form) {
    std::tm fields{};
    const char* end = strptime(text.c_str(), form, &fields);
    if (!end || *end != '\0') return std::nullopt;
    return std::chrono::sys_seconds(std::chrono::seconds(timegm(&fields)));
}

}  // namespace sim
