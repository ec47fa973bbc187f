/*
 * Registers the views of what the camera is, its clock and network settings, and its alarm inputs
 * and outputs. Most answers are built once from the options when the camera is set up; the date
 * and the output states can be changed by requests, which store checked values in the settings.
 */
#include "camera/api2/Api2.h"

namespace sim::api2 {
namespace {

void AddDate(Device& device) {
    // One table serves twice: its initial values fill the settings now, and its checks guard each
    // later set. The handler keeps a copy, since this list ends with the function.
    const Parameters parameters = {{"SyncType", OneOf({"NTP", "Manual"}), "Manual"},
                                   {"TimeZoneIndex", Within({0, 99}), "12"},
                                   {"NTPURLList", AnyText(), "time.invalid"}};
    StoreInitial(device.settings["date"], parameters);
    AddView(device, "system", "date");
    device.router.OnCommand(Cgi("system", "date", "set"), [&device, parameters](const HttpRequest& request) {
        Store(device.settings["date"], ReadParameters(request, parameters));
    });
}

}  // namespace

void AddSystem(Device& device) {
    const CameraOptions& options = device.options;
    AddView(device, "system", "deviceinfo",
            {{"Model", options.model},
             {"SerialNumber", options.serialNumber},
             {"FirmwareVersion", options.firmwareVersion},
             {"CGIVersion", options.cgiVersion}});
    AddDate(device);
    AddView(device, "network", "interface", {{"MACAddress", options.macAddress}, {"IPv4Address", options.address}});
    AddView(device, "network", "rtsp", {{"Port", std::to_string(device.media.Port())}});
}

void AddAlarms(Device& device) {
    Fields inputs;
    // Inputs are numbered from 1, and a camera with none gets an empty view.
    for (int number = 1; number <= device.options.alarmInputs; ++number) {
        inputs.emplace_back("AlarmInput." + std::to_string(number) + ".Enable", "True");
    }
    AddView(device, "eventsources", "alarminput", inputs);

    Fields outputs;
    Parameters states;
    for (int number = 1; number <= device.options.alarmOutputs; ++number) {
        const std::string output = "AlarmOutput." + std::to_string(number);
        outputs.emplace_back(output + ".Type", "NormallyOpen");
        // Each output allows one parameter of its own. With two outputs "AlarmOutput.2.State" is
        // accepted and "AlarmOutput.3.State" is refused as unknown; with none, every state is.
        states.push_back({output + ".State", OneOf({"On", "Off"})});
    }
    AddView(device, "io", "alarmoutput", outputs);
    device.router.OnCommand(Cgi("io", "alarmoutput", "control"), [&device, states](const HttpRequest& request) {
        Store(device.settings["alarmoutput"], ReadParameters(request, states));
    });
}

}  // namespace sim::api2
