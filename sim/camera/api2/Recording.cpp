/*
 * Answers which recordings a camera has between two times. Times are read and written as UTC text
 * in the same format, so a client can send back a time that it was given. Whether there is storage
 * can be asked of any camera; the timeline exists only where there is some.
 */
#include <fmt/chrono.h>

#include <algorithm>

#include "camera/api2/Api2.h"
#include "camera/storage/UtcText.h"

namespace sim::api2 {
namespace {

std::string FormatTime(Storage::Time time) {
    return fmt::format("{:%Y-%m-%d %H:%M:%S}", fmt::gmtime(time));
}

Storage::Time ReadTime(const std::string& text) {
    const auto time = ReadUtc(text, "%Y-%m-%d %H:%M:%S");
    if (!time) throw Refusal(fmt::format("'{}' is not a time", text));
    return *time;
}

std::string Timeline(const Device& device, const HttpRequest& request) {
    // Called for its checks alone; the dates are parsed below, where text that is not a time is
    // refused.
    ReadParameters(request, {{"Type", OneOf({"All"})}, {"FromDate", AnyText()}, {"ToDate", AnyText()}});
    const Storage::Time from = ReadTime(request.Parameter("FromDate"));
    const Storage::Time to = ReadTime(request.Parameter("ToDate"));

    std::vector<int> channels = ChannelsOf(device, request);
    // Only the order of the channels turns round; the recordings within a channel keep the order
    // of the storage.
    if (device.storage.GetHabits().listsLastChannelFirst) std::ranges::reverse(channels);
    std::string lines;
    for (const int channel : channels) {
        // Results are counted anew for each channel, so every channel with recordings starts at
        // "Result.1.".
        int number = 0;
        for (const Storage::Listed& listed : device.storage.List(channel, from, to)) {
            Fields fields = {{"StartTime", FormatTime(listed.start)}};
            // A recording without an end gets no EndTime line at all.
            if (listed.end) fields.emplace_back("EndTime", FormatTime(*listed.end));
            fields.emplace_back("Type", listed.type);
            lines += FormatLines(fields, '=', ChannelKey(channel, fmt::format("Result.{}.", ++number)));
        }
    }
    return lines;
}

}  // namespace

void AddRecording(Device& device) {
    AddView(device, "recording", "storage", {{"Enable", Truth(device.options.storage)}});
    if (!device.options.storage) return;
    device.router.OnView(Cgi("recording", "timeline", "view"),
                         [&device](const HttpRequest& request) { return Timeline(device, request); });
}

}  // namespace sim::api2
