#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

class EventStream;

using Fields = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;
    std::string target;  ///< Path and query as they were sent.
    std::string version;
    std::string path;
    Fields query;                                ///< Decoded, in order.
    std::map<std::string, std::string> headers;  ///< By lower-case name.
    std::string body;
    bool secure = false;

    bool Has(std::string_view parameter) const;
    /// Empty when absent.
    std::string Parameter(std::string_view name) const;
    std::string Header(const std::string& lowerCaseName) const;
};

struct HttpReply {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain";
    Fields headers;
    /// When set, the reply does not end: what is pushed to this stream follows `body`.
    EventStream* stream = nullptr;

    static HttpReply NotFound() { return {.status = 404, .body = "Not Found\r\n"}; }
    static HttpReply Redirect(std::string location, int status = 302);
};

}  // namespace sim
