/*
 * Registers the picture requests of a camera: enhancements, dynamic range, focus, flip and privacy
 * masks. Plain menus are given as tables of parameters with a check and an initial value, while
 * masks have handlers of their own because they are added and removed by index. The masks and the
 * Enable switch of a channel share the "privacy" settings, told apart by their keys.
 */
#include <fmt/core.h>

#include "camera/api2/Api2.h"

namespace sim::api2 {
namespace {

constexpr Range kMaskIndexes{1, 8};

// Builds the common start of a mask's keys, so index 3 gives a key that ends in "Mask.3." and the
// fields "Name" and "Coordinate" follow it. Adding, viewing and removing all rely on this one
// form.
std::string MaskKey(int channel, int index) {
    return ChannelKey(channel, fmt::format("Mask.{}.", index));
}

std::string MaskKeyOf(const Device& device, const HttpRequest& request) {
    return MaskKey(ChannelOf(device, request), ReadNumber(request.Parameter("MaskIndex"), kMaskIndexes));
}

std::string ViewMasks(Device& device, const HttpRequest& request) {
    const Settings& settings = device.settings["privacy"];
    std::string lines;
    for (const int channel : ChannelsOf(device, request)) {
        Fields fields = {{"Enable", settings.Get(ChannelKey(channel, "Enable"))}};
        for (int index = kMaskIndexes.min; index <= kMaskIndexes.max; ++index) {
            const std::string mask = MaskKey(channel, index);
            // Unused indexes are left out, so the listed indexes may have gaps, such as 1 and 4.
            if (settings.All(mask).empty()) continue;
            // The same three names repeat for each mask, so their order matters: the index tells
            // which mask the name and coordinates after it belong to.
            fields.insert(fields.end(), {{"MaskIndex", std::to_string(index)},
                                         {"MaskName", settings.Get(mask + "Name")},
                                         {"MaskCoordinate", settings.Get(mask + "Coordinate")}});
        }
        lines += FormatLines(fields, '=', ChannelKey(channel));
    }
    return lines;
}

void AddMask(Device& device, const HttpRequest& request) {
    // The result is not needed here; the call refuses unknown names and bad values before anything
    // is stored.
    ReadParameters(request, {{"MaskIndex", AnyText()},
                             {"MaskName", AnyText()},
                             {"MaskColor", OneOf({"Black", "Gray", "White"})},
                             {"MaskCoordinate", Points(device.options.corners, device.options.resolutions[0].width)}});
    Settings& settings = device.settings["privacy"];
    const std::string mask = MaskKeyOf(device, request);
    // An index in use is refused, not overwritten. A client changes a mask by removing it and
    // adding it again.
    if (!settings.All(mask).empty()) throw Refusal("the mask exists");
    Store(settings, {{"Name", request.Parameter("MaskName")}, {"Coordinate", request.Parameter("MaskCoordinate")}},
          mask);
}

}  // namespace

void AddImage(Device& device) {
    AddChannelMenu(device, "image", "imageenhancements",
                   {{"Brightness", Within(kPercent), "50"},
                    {"Contrast", Within(kPercent), "50"},
                    {"Saturation", Within(kPercent), "50"},
                    {"Gamma", Within({1, 16}), "6"}});
    AddChannelMenu(device, "image", "ssdr",
                   {{"Enable", TrueOrFalse(), "False"}, {"Level", Within(kDynamicRangeLevels), "8"}});
    device.router.OnCommand(Cgi("image", "focus", "control"), [&device](const HttpRequest& request) {
        Store(device.settings["focus"], ReadParameters(request, {{"Mode", OneOf({"Reset", "SimpleFocus"})}}),
              ChannelKey(ChannelOf(device, request)));
    });
}

void AddFlip(Device& device) {
    AddChannelMenu(device, "image", "flip",
                   {{"HorizontalFlipEnable", TrueOrFalse(), "False"},
                    {"VerticalFlipEnable", TrueOrFalse(), "False"},
                    {"Rotate", OneOf({"0", "90", "180", "270"}), "0"}});
}

void AddPrivacy(Device& device) {
    AddChannelMenu(device, "image", "privacy", {{"Enable", TrueOrFalse(), "False"}});
    device.router.OnView(Cgi("image", "privacy", "view"), std::bind_front(ViewMasks, std::ref(device)));
    device.router.OnCommand(Cgi("image", "privacy", "add"), std::bind_front(AddMask, std::ref(device)));
    device.router.OnCommand(Cgi("image", "privacy", "remove"), [&device](const HttpRequest& request) {
        device.settings["privacy"].RemoveAll(MaskKeyOf(device, request));
    });
}

}  // namespace sim::api2
