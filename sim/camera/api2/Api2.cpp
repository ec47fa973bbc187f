/*
 * Installs the newer interface and provides the helpers that its installers build on. A submenu
 * keeps the settings of all channels in one group, told apart by the key made from the channel's
 * number. Views may cover several channels, whereas a command changes one.
 */
#include "camera/api2/Api2.h"

#include <numeric>

namespace sim::api2 {

void Install(Device& device) {
    for (const auto add : {AddAttributes, AddSystem, AddMedia, AddImage, AddFlip, AddPrivacy, AddPtz, AddAlarms,
                           AddEventStatus, AddVideoAnalysis, AddDetections, AddApplication, AddRecording}) {
        add(device);
    }
}

std::string Truth(bool value) {
    return value ? "True" : "False";
}

Check TrueOrFalse() {
    return OneOf({"True", "False"});
}

Router::Route Cgi(const std::string& name, std::string submenu, std::string action) {
    return {"/qvx-cgi/" + name + ".cgi", std::move(submenu), std::move(action)};
}

int ChannelOf(const Device& device, const HttpRequest& request) {
    // Channels count from 0, so a device with four takes 0 to 3.
    return request.Has("Channel") ? ReadNumber(request.Parameter("Channel"), {0, device.options.channels - 1}) : 0;
}

std::vector<int> ChannelsOf(const Device& device, const HttpRequest& request) {
    if (request.Has("Channel")) return ReadNumbers(request.Parameter("Channel"), {0, device.options.channels - 1});
    std::vector<int> all(device.options.channels);
    std::iota(all.begin(), all.end(), 0);
    return all;
}

void AddView(Device& device, const std::string& cgi, const std::string& submenu, const Fields& initial) {
    Settings& settings = device.settings[submenu];
    Store(settings, initial);
    device.router.OnView(Cgi(cgi, submenu, "view"),
                         [&settings](const HttpRequest&) { return FormatLines(settings.All(), '='); });
}

Router::View ChannelView(Device& device, const std::string& submenu) {
    // Copies the submenu's name, since the handler runs long after the caller's string may be
    // gone; the device is held by reference and must live on.
    return [&device, submenu](const HttpRequest& request) {
        std::string lines;
        for (const int channel : ChannelsOf(device, request)) {
            lines += FormatLines(device.settings[submenu].All(ChannelKey(channel)), '=');
        }
        return lines;
    };
}

void AddChannelMenu(Device& device, const std::string& cgi, const std::string& submenu, const Parameters& parameters) {
    Settings& settings = device.settings[submenu];
    // An empty request names no channel, so this yields them all and each one starts with the
    // initial values.
    for (const int channel : ChannelsOf(device, {})) StoreInitial(settings, parameters, ChannelKey(channel));
    device.router.OnView(Cgi(cgi, submenu, "view"), ChannelView(device, submenu));
    device.router.OnCommand(Cgi(cgi, submenu, "set"), [&device, &settings, parameters](const HttpRequest& request) {
        // Both the values and the channel are read before Store begins, so a refusal of either
        // changes nothing.
        Store(settings, ReadParameters(request, parameters), ChannelKey(ChannelOf(device, request)));
    });
}

}  // namespace sim::api2
