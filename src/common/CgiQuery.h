#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace KORVELPI {

/// Escapes everything but RFC 3986's unreserved characters and ",", which cameras expect bare in lists.
std::string PercentEncode(std::string_view value);

/// Builds every CGI request, relative to the camera's base URL. Keys are ours; values may come from outside and
/// are always encoded.
class CgiQuery {
public:
    /// `start` is taken as it is: a path, with or without the first parameters.
    explicit CgiQuery(std::string_view start) : text_(start) {}
    /// "<path>?msubmenu=<submenu>&action=<action>"
    CgiQuery(std::string_view path, std::string_view submenu, std::string_view action);

    CgiQuery& Add(std::string_view key, std::string_view value);
    CgiQuery& Add(std::string_view key, std::int64_t value);
    /// Takes parameters that CgiParameter has written.
    CgiQuery& Append(std::string_view parameters) {
        text_ += parameters;
        return *this;
    }

    std::string Text() const { return text_; }

private:
    std::string text_;
};

/// "&<key>=<value>", for the parts of a request that are put together elsewhere.
inline std::string CgiParameter(std::string_view key, std::string_view value) {
    return std::string("&").append(key).append("=").append(PercentEncode(value));
}

inline std::string CgiParameter(std::string_view key, std::int64_t value) {
    return CgiParameter(key, std::to_string(value));
}

}  // namespace KORVELPI
