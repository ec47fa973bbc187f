#include "common/CgiQuery.h"

#include <fmt/core.h>

#include "common/Text.h"

namespace KORVELPI {

std::string PercentEncode(std::string_view value) {
    std::string text;
    for (const char c : value) {
        const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (alphanumeric || Contains("-._~,", {&c, 1})) {
            text += c;
        } else {
            text += fmt::format("%{:02X}", static_cast<unsigned char>(c));
        }
    }
    return text;
}

CgiQuery::CgiQuery(std::string_view path, std::string_view submenu, std::string_view action) : text_(path) {
    Add("msubmenu", submenu).Add("action", action);
}

CgiQuery& CgiQuery::Add(std::string_view key, std::string_view value) {
    // An empty start builds a fragment that continues another query.
    text_ += text_.empty() || text_.find_first_of("?&") != std::string::npos ? '&' : '?';
    text_.append(key).append("=").append(PercentEncode(value));
    return *this;
}

CgiQuery& CgiQuery::Add(std::string_view key, std::int64_t value) {
    return Add(key, std::to_string(value));
}

}  // namespace KORVELPI
