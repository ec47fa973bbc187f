/*
 * Fills in the camera's identity, its network data and its general and picture settings. Identity
 * and network get only a view here, while date, camera and focus are menus that a client can also
 * change.
 */
#include "camera/api1/Api1.h"

namespace sim::api1 {

void AddSystem(Device& device) {
    const CameraOptions& options = device.options;
    Store(device.settings["about"], {{"model", options.model},
                                     {"serial", options.serialNumber},
                                     {"version", options.firmwareVersion},
                                     {"broadcasting", options.videoStandard}});
    device.router.OnView(Cgi("about", "about", "view2"), View(device, "about"));
    // The port is read once, at this point, so the media server must already have its final port
    // when this runs.
    Store(device.settings["ip"], {{"MAC", options.macAddress}, {"rtsp_port", std::to_string(device.media.Port())}});
    device.router.OnView(Cgi("basic", "ip", "view"), View(device, "ip"));

    const Check onOrOff = Within({0, 1});
    // Each entry gives the key, the check for a client's value and the value to start with.
    AddMenu(device, "system", "date",
            {{"sync_type", onOrOff, "1"}, {"timezone", Within({0, 99}), "12"}, {"ntpurl1", AnyText(), "time.invalid"}});
    AddMenu(device, "system", "camera",
            {{"brightness", Within({0, 100}), "25"},
             {"saturation", Within({0, 100}), "50"},
             {"gamma", Within({1, 16}), "8"},
             {"vflip", onOrOff, "0"},
             {"hflip", onOrOff, "0"},
             {"blc", Within({0, 4}), "0"},
             {"wdr", onOrOff, "0"},
             {"ssdr", onOrOff, "0"},
             {"ssdr_level", Within({0, 100}), "8"}});
    AddMenu(device, "basic", "focus", {{"autofocus", onOrOff, "0"}});
}

}  // namespace sim::api1
