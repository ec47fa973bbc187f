/*
 * Handles presets and movement of a camera that can turn. Nothing moves: commands are checked and
 * their values stored per channel, presets under "preset" and movement under "ptz". The list of
 * presets can be viewed on any camera, while the commands are registered only if the camera has
 * the ptz option.
 */
#include <fmt/core.h>

#include <limits>

#include "camera/api2/Api2.h"

namespace sim::api2 {
namespace {

// Gives the key of a preset's name, ending in "Preset.3.Name" for Preset=3. Adding and removing
// use the same key, so adding a number again replaces its name.
std::string PresetKey(const Device& device, const HttpRequest& request) {
    const int preset = ReadNumber(request.Parameter("Preset"), kPresets);
    return ChannelKey(ChannelOf(device, request), fmt::format("Preset.{}.Name", preset));
}

void AddMovement(Device& device, const std::string& submenu, const Parameters& parameters) {
    // The parameters are captured by value, since the caller's list is gone by the time a request
    // comes.
    device.router.OnCommand(Cgi("ptzcontrol", submenu, "control"), [&device, parameters](const HttpRequest& request) {
        Store(device.settings["ptz"], ReadParameters(request, parameters), ChannelKey(ChannelOf(device, request)));
    });
}

void StopMoving(Device& device, const HttpRequest& request) {
    ReadParameters(request, {{"OperationType", OneOf({"All"})}});
    // These are the keys that a continuous movement writes, so stopping sets its speeds back to
    // zero.
    Store(device.settings["ptz"], {{"Pan", "0"}, {"Tilt", "0"}, {"Zoom", "0"}}, ChannelKey(ChannelOf(device, request)));
}

}  // namespace

void AddPtz(Device& device) {
    Router& router = device.router;
    router.OnView(Cgi("ptzconfig", "preset", "view"), ChannelView(device, "preset"));
    if (!device.options.ptz) return;

    router.OnCommand(Cgi("ptzconfig", "preset", "add"), [&device](const HttpRequest& request) {
        // The check is called directly and throws for an empty name, before the preset is touched.
        AnyText()(request.Parameter("Name"));
        device.settings["preset"].Set(PresetKey(device, request), request.Parameter("Name"));
    });
    router.OnCommand(Cgi("ptzconfig", "preset", "remove"), [&device](const HttpRequest& request) {
        device.settings["preset"].RemoveAll(PresetKey(device, request));
    });
    router.OnCommand(Cgi("ptzcontrol", "stop", "control"), std::bind_front(StopMoving, std::ref(device)));

    const Check position = Within({0, std::numeric_limits<int>::max()});
    AddMovement(device, "continuous",
                {{"Pan", Within(kPanTiltSpeeds)}, {"Tilt", Within(kPanTiltSpeeds)}, {"Zoom", Within(kZoomSpeeds)}});
    AddMovement(device, "preset", {{"Preset", Within(kPresets)}});
    AddMovement(device, "areazoom", {{"X1", position}, {"X2", position}, {"Y1", position}, {"Y2", position}});
}

}  // namespace sim::api2
