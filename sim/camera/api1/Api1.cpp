/*
 * Registers the older interface's handlers on a device and holds the helpers that its installers
 * share. A menu ties one group of settings to a view that prints it and a command that writes to
 * it, so both work on the same object.
 */
#include "camera/api1/Api1.h"

#include "camera/api2/Api2.h"

namespace sim::api1 {

void Install(Device& device) {
    for (const auto add : {AddCapabilities, AddSystem, AddVideo, AddMotionWindows, AddPrivacy, AddPtz, AddControl}) {
        add(device);
    }
    if (!device.options.transitional) return;
    api2::AddFlip(device);
    api2::AddEventStatus(device);
}

Router::Route Cgi(const std::string& name, std::string submenu, std::string action) {
    return {"/cgi-bin/" + name + ".cgi", std::move(submenu), std::move(action)};
}

Router::View View(Device& device, const std::string& submenu) {
    // Holds a reference into the device's settings, so each request prints the current values, and
    // the device must outlive the router's handlers.
    return [&settings = device.settings[submenu]](const HttpRequest&) { return FormatLines(settings.All(), ':'); };
}

void AddMenu(Device& device, const std::string& cgi, const std::string& submenu, const Parameters& parameters) {
    Settings& settings = device.settings[submenu];
    StoreInitial(settings, parameters);
    device.router.OnView(Cgi(cgi, submenu, "view"), View(device, submenu));
    device.router.OnCommand(Cgi(cgi, submenu, "apply"), [&settings, parameters](const HttpRequest& request) {
        Store(settings, ReadParameters(request, parameters));
    });
}

}  // namespace sim::api1
