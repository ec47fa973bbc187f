/*
 * Looks up query parameters and headers by name and builds redirects; an absent name reads as an
 * empty string, so only Has tells an absent parameter from an empty one.
 */
#include "camera/http/HttpMessages.h"

#include <algorithm>

namespace sim {

bool HttpRequest::Has(std::string_view parameter) const {
    return std::ranges::find(query, parameter, &Fields::value_type::first) != query.end();
}

std::string HttpRequest::Parameter(std::string_view name) const {
    // The first of several equal names wins: "a=1&a=2" gives "1".
    const auto found = std::ranges::find(query, name, &Fields::value_type::first);
    return found == query.end() ? "" : found->second;
}

std::string HttpRequest::Header(const std::string& lowerCaseName) const {
    const auto found = headers.find(lowerCaseName);
    return found == headers.end() ? "" : found->second;
}

HttpReply HttpReply::Redirect(std::string location, int status) {
    return {.status = status, .headers = {{"Location", std::move(location)}}};
}

}  // namespace sim
