/*
 * Keeps a table from path, submenu and action to handlers, and answers a request by looking it up
 * there. A command is wrapped into a view and a view into a plain handler, so the lookup deals
 * with one type.
 */
#include "camera/cgi/Router.h"

#include <fmt/core.h>

namespace sim {

void Router::On(Route route, Handler handler) {
    handlers_[std::move(route)] = std::move(handler);
}

void Router::OnView(Route route, View view, std::string contentType) {
    On(std::move(route), [view, contentType](const HttpRequest& request) {
        return HttpReply{.body = view(request), .contentType = contentType};
    });
}

void Router::OnCommand(Route route, Command command) {
    OnView(std::move(route), [command](const HttpRequest& request) {
        command(request);
        return "OK\r\n";
    });
}

HttpReply Router::Answer(const HttpRequest& request) {
    const std::string submenu = request.Parameter("msubmenu");
    auto found = handlers_.find({request.path, submenu, request.Parameter("action")});
    // An exact action wins. An action without a route of its own, say "foo", falls back to the
    // route whose action is empty.
    if (found == handlers_.end()) found = handlers_.find({request.path, submenu, ""});
    if (found == handlers_.end()) return HttpReply::NotFound();
    try {
        return found->second(request);
    } catch (const Refusal& refusal) {
        refusals_.Add(fmt::format("{}: {}", request.target, refusal.what()));
        return {.body = fmt::format("NG\r\nError Details:\r\n{}\r\n", refusal.what())};
    }
}

}  // namespace sim
