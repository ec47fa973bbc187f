#pragma once

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "camera/Journal.h"
#include "camera/http/HttpMessages.h"

namespace sim {

/// Thrown by a handler, before it changes anything. The camera answers "NG" and the reason, with status 200.
struct Refusal : std::runtime_error {
    using runtime_error::runtime_error;
};

/// Finds a request's handler by its path and its "msubmenu" and "action" parameters.
class Router {
public:
    using View = std::function<std::string(const HttpRequest&)>;
    using Command = std::function<void(const HttpRequest&)>;
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    struct Route {
        std::string path;
        std::string submenu;
        std::string action;  ///< Empty for any that has no route of its own.

        bool operator<(const Route& other) const {
            return std::tie(path, submenu, action) < std::tie(other.path, other.submenu, other.action);
        }
    };

    void On(Route route, Handler handler);
    void OnView(Route route, View view, std::string contentType = "text/plain");
    /// A command that returns is answered "OK".
    void OnCommand(Route route, Command command);

    HttpReply Answer(const HttpRequest& request);
    std::vector<std::string> Refusals() const { return refusals_.Entries(); }

private:
    std::map<Route, Handler> handlers_;
    Journal<std::string> refusals_;
};

}  // namespace sim
