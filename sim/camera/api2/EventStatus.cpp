/*
 * Keeps the current event states of a camera as settings and offers them both as a single answer
 * and as a lasting stream. Changes here go through ReportEvents, which stores them and then gives
 * the stream the whole list, so that a check and a monitor tell the same story.
 */
#include "camera/api2/Api2.h"

namespace sim::api2 {
namespace {

std::string AllStates(Device& device) {
    return FormatLines(device.settings["eventstatus"].All(), '=');
}

Fields IdleStates(const Device& device) {
    Fields states;
    for (int number = 1; number <= device.options.alarmInputs; ++number) {
        states.emplace_back("AlarmInput." + std::to_string(number), "False");
    }
    for (const int channel : ChannelsOf(device, {}))
        states.emplace_back(ChannelKey(channel, "MotionDetection"), "False");
    if (!device.options.callButton) return states;
    for (const char* name : {"CallRequest", "ProximitySensor", "TamperingSwitch"}) {
        states.emplace_back(ChannelKey(0, name), "False");
    }
    return states;
}

}  // namespace

void ReportEvents(Device& device, const Fields& states) {
    // Storing comes first, because AllStates reads the settings back. The states passed in may be
    // just the changed ones.
    Store(device.settings["eventstatus"], states);
    device.statusStream.SetState(AllStates(device));
}

void AddEventStatus(Device& device) {
    // A first-generation camera reports its motion and inputs on streams of their own.
    if (device.options.generation == Generation::Second) ReportEvents(device, IdleStates(device));
    device.router.OnView(Cgi("eventstatus", "eventstatus", "check"),
                         [&device](const HttpRequest&) { return AllStates(device); });
    device.router.On(Cgi("eventstatus", "eventstatus", "monitor"),
                     [&device](const HttpRequest&) { return device.statusStream.Open(); });
    if (!device.options.callButton) return;
    device.router.OnCommand(Cgi("network", "sipcall", "control"), [&device](const HttpRequest& request) {
        ReadParameters(request, {{"StopCallRequest", OneOf({"True"})}});
        // Only this one key is written; the sensor, switch, motion and input states keep their
        // values and are sent again with it.
        ReportEvents(device, {{ChannelKey(0, "CallRequest"), "False"}});
    });
}

}  // namespace sim::api2
