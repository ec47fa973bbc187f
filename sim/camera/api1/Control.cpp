/*
 * Records movement, preset and relay commands as settings, and publishes the state of motion and
 * alarm inputs. No movement is simulated: a command only leaves its values behind for others to
 * read. Input reports go to the settings and to a stream, so that the "check" view and the
 * "monitor" stream tell the same, while motion goes to its stream alone.
 */
#include <fmt/core.h>

#include "camera/api1/Api1.h"

namespace sim::api1 {
namespace {

char Level(bool high) {
    return high ? 'H' : 'L';
}

void ControlPtz(Device& device, const HttpRequest& request) {
    const Parameters known = {{"pan", Within(kPanTiltSpeeds)},
                              {"tilt", Within(kPanTiltSpeeds)},
                              {"duration", OneOf({"0"})},
                              {"move", OneOf({"stop"})},
                              {"zoom", OneOf({"in", "out", "stop"})},
                              {"speed", Within({1, kZoomSpeeds.max})},
                              {"savepresetno", Within(kPresets)},
                              {"movepresetno", Within(kPresets)},
                              {"deletepresetno", Within(kPresets)}};
    for (const auto& [name, value] : ReadParameters(request, known)) {
        if (name == "move") {
            // The stop halts every axis, the zoom too.
            Store(device.settings["ptz"], {{"pan", "0"}, {"tilt", "0"}, {"zoom", "stop"}});
        } else if (name == "savepresetno" || name == "deletepresetno") {
            // The preset's number is the key, so saving and deleting act on the same entry.
            device.settings["preset"].Set(value, name == "savepresetno" ? "saved" : "");
        } else {
            device.settings["ptz"].Set(name, value);
        }
    }
}

/// The action is the command: "2:H" closes relay 2.
void SwitchOutput(Device& device, const HttpRequest& request) {
    const std::string action = request.Parameter("action");
    // For "2:H" this is "2". Without a colon, find returns npos and the whole action is taken,
    // which then matches neither form below.
    const std::string number = action.substr(0, action.find(':'));
    // Called for its check alone; the relay must be one that the camera has.
    ReadNumber(number, {1, device.options.alarmOutputs});
    // Compares the whole action, so nothing may follow the letter, and the last character below
    // can only be H or L.
    OneOf({number + ":H", number + ":L"})(action);
    device.settings["output"].Set(number, {action.back()});
}

}  // namespace

void ReportMotion(Device& device, bool active) {
    device.motionStream.SetState(fmt::format("motion:{}\r\n", Level(active)));
}

void ReportInput(Device& device, int number, bool active) {
    device.settings["input"].Set(fmt::format("IO0{}", number), {Level(active)});
    // Sends the lines of every input, not just the changed one, so the setting has to be written
    // first.
    device.inputStream.SetState(FormatLines(device.settings["input"].All(), ':'));
}

void AddPtz(Device& device) {
    if (!device.options.ptz) return;
    device.router.OnCommand(Cgi("ptz"), std::bind_front(ControlPtz, std::ref(device)));
    // Writes pan and tilt to the same entries as the other script, so the latest command counts.
    device.router.OnCommand(Cgi("ptzmove"), [&device](const HttpRequest& request) {
        const Check speed = Within(kPanTiltSpeeds);
        Store(device.settings["ptz"],
              ReadParameters(request, {{"pan", speed}, {"tilt", speed}, {"z", Within(kZoomSpeeds)}}));
    });
}

void AddControl(Device& device) {
    // Gives the streams a state before a client can open them, and lists each input as low in the
    // "check" view from the start.
    ReportMotion(device, false);
    for (int number = 1; number <= device.options.alarmInputs; ++number) ReportInput(device, number, false);
    Router& router = device.router;
    router.OnView(Cgi("control", "input", "check"), View(device, "input"));
    router.On(Cgi("control", "input", "monitor"), [&device](const HttpRequest&) { return device.inputStream.Open(); });
    router.On(Cgi("control", "motion", "monitor"),
              [&device](const HttpRequest&) { return device.motionStream.Open(); });
    router.OnCommand(Cgi("control", "output"), std::bind_front(SwitchOutput, std::ref(device)));
}

}  // namespace sim::api1
