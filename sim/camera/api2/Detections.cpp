/*
 * Serves the analytics in two ways. Simple detections are settings for each channel that can be
 * viewed and set, while sounds, queues and the application's rules are fixed JSON that can only be
 * viewed. The list of submenu names feeds the capabilities document, so its conditions must match
 * those under which the handlers are added.
 */
#include "camera/api2/JsonView.h"

namespace sim::api2 {
namespace {

/// A view that gives every channel the same configuration.
void AddUniformView(Device& device, Router::Route route, std::string array, const char* channelKey, const char* json) {
    // Captures the two pointers and not the text, so both must point to strings that last as long
    // as the handler; the callers pass literals.
    AddJsonView(device, std::move(route), std::move(array), [channelKey, json](int channel) {
        Json element = {{channelKey, channel}};
        // Adds the configuration's keys to the channel's number, so channel 2 gets "Channel": 2
        // beside "Enable" and the rest. The JSON must be an object, and a key equal to the
        // channel's would replace the number.
        element.update(Json::parse(json));
        return element;
    });
}

}  // namespace

std::vector<std::string> DetectionSubmenus(const AnalyticsOptions& analytics) {
    // A copy, so that the names added below do not end up in the options.
    std::vector<std::string> submenus = analytics.detections;
    if (analytics.sounds) submenus.emplace_back("audioanalysis");
    if (analytics.objects) submenus.emplace_back("objectdetection");
    if (analytics.queues) submenus.emplace_back("queuemanagementsetup");
    return submenus;
}

void AddDetections(Device& device) {
    const AnalyticsOptions& analytics = device.options.analytics;
    const Parameter enable = {"Enable", TrueOrFalse(), "True"};
    // Each plain detection has just the switch, which starts as "True" on every channel.
    for (const std::string& submenu : analytics.detections) AddChannelMenu(device, "eventsources", submenu, {enable});
    if (analytics.objects) {
        AddChannelMenu(device, "eventsources", "objectdetection",
                       {enable, {"ObjectTypes", AnyText(), "Person,Vehicle"}});
    }
    if (analytics.sounds) {
        AddUniformView(device, Cgi("eventsources", "audioanalysis", "view"), "AudioAnalysis", "Channel",
                       R"({"Enable": true, "NoiseReduction": false, "ThresholdLevel": 50, "HandoverIndex": 0,
                           "SoundType": ["Scream", "Gunshot"]})");
    }
    if (analytics.queues) {
        // The queues sit inside each channel's element, so every channel shows the same two, the
        // second switched off.
        AddUniformView(device, Cgi("eventsources", "queuemanagementsetup", "view"), "QueueManagementSetup", "Channel",
                       R"({"Enable": true, "Queues": [
                           {"Queue": 1, "Enable": true, "QueueLevels": [{"Level": "High"}, {"Level": "Medium"}]},
                           {"Queue": 2, "Enable": false, "QueueLevels": [{"Level": "High"}]}]})");
    }
}

void AddApplication(Device& device) {
    if (!device.options.analytics.application) return;
    AddView(device, "opensdk", "apps", {{"InstalledApps", "1"}, {"Veltrix.Status", "Running"}});
    const std::string folder = "/opensdk/Veltrix/configuration/";
    // The application's paths spell the key "channel" in lower case, unlike the submenus above,
    // which is why the key is an argument.
    AddUniformView(device, {folder + "objectdetection"}, "objectDetection", "channel",
                   R"({"enable": true, "objectTypes": ["Person", "Vehicle.Car"]})");
    AddUniformView(device, {folder + "ivaarea"}, "ivaArea", "channel",
                   R"({"definedArea": [{"index": 1, "name": "Door", "detectionModes": ["Entering", "Exiting"]}]})");
    AddUniformView(device, {folder + "linecrossing"}, "lineCrossing", "channel",
                   R"({"line": [{"index": 1, "name": "Gate", "mode": "BothDirections"}]})");
}

}  // namespace sim::api2
