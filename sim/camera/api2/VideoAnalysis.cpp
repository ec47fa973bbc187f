/*
 * Registers the motion and video analysis settings, as a text menu and, for newer interface
 * versions, also as a JSON view with its own set command. Both forms work on the same settings
 * under kMenu, so a region set through one is seen and removed through the other. The forms share
 * the detection type and the region coordinates and differ in how they express sensitivity.
 */
#include <fmt/core.h>

#include <limits>
#include <sstream>

#include "camera/api2/JsonView.h"

namespace sim::api2 {
namespace {

constexpr char kMenu[] = "videoanalysis";
// The first half of the region numbers are the windows to watch, the second half the areas to
// leave out; DescribeRegion derives the mode from the number in this way.
constexpr int kRegions = 2 * kMotionWindows;
// Used to turn stored text back into numbers where no limit is needed.
constexpr Range kAnyNumber{std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};

// RegionName(3, "Coordinate") gives "ROI.3.Coordinate". Without a name it gives "ROI.3.", the
// start of all keys of that region; the last dot keeps region 1 apart from region 10.
std::string RegionName(int number, std::string_view name = {}) {
    return fmt::format("ROI.{}.{}", number, name);
}

Parameters CommonParameters(const CameraOptions& options) {
    Parameters parameters = {{"DetectionType",
                              OneOf({"MotionDetection", "IntelligentVideo", "MDAndIV", "MD,IV", "Off"}),
                              options.analytics.areasAndLines ? "MDAndIV" : "MotionDetection"}};
    for (int number = 1; number <= kRegions; ++number) {
        // Coordinates have no initial value, so a region does not exist until a client sets it.
        parameters.push_back({RegionName(number, "Coordinate"), Points(options.corners, options.resolutions[0].width)});
    }
    return parameters;
}

Parameters TextParameters(const CameraOptions& options) {
    const PictureSize sensor = options.resolutions.front();
    Parameters parameters = CommonParameters(options);
    parameters.insert(
        parameters.end(),
        {{"ROIMode", OneOf({"Inside", "Outside"}), "Inside"},
         {"Sensitivity", OneOf({"VeryLow", "Low", "Medium", "High", "VeryHigh"}), "Medium"},
         {"MinimumObjectSize", Points(1, sensor.width), fmt::format("{0},{0}", kSmallestObject)},
         {"MaximumObjectSize", Points(1, sensor.width), fmt::format("{},{}", sensor.width, sensor.height)}});
    return parameters;
}

Parameters JsonParameters(const CameraOptions& options) {
    Parameters parameters = CommonParameters(options);
    for (int number = 1; number <= kMotionWindows; ++number) {
        parameters.push_back({RegionName(number, "SensitivityLevel"), Within(kPercent)});
        parameters.push_back({RegionName(number, "ThresholdLevel"), Within(kPercent)});
    }
    return parameters;
}

// Builds one region from its settings. A level that was never set is left out of the answer
// instead of being shown as zero.
Json DescribeRegion(const Settings& settings, const std::string& region, int number) {
    Json json = {{"ROI", number}, {"Mode", number > kMotionWindows ? "Outside" : "Inside"}};
    for (const char* level : {"SensitivityLevel", "ThresholdLevel"}) {
        const std::string value = settings.Get(region + level);
        if (!value.empty()) json[level] = ReadNumber(value, kAnyNumber);
    }
    const std::vector<int> values = ReadNumbers(settings.Get(region + "Coordinate"), kAnyNumber);
    // Takes the flat list in pairs, so "10,20,30,40" becomes the points (10, 20) and (30, 40).
    // Testing at + 1 keeps the read of y inside the list.
    for (size_t at = 0; at + 1 < values.size(); at += 2) {
        json["Coordinates"].push_back({{"x", values[at]}, {"y", values[at + 1]}});
    }
    return json;
}

Json DescribeChannel(Device& device, int channel) {
    const Settings& settings = device.settings[kMenu];
    Json json = {{"Channel", channel},
                 {"DetectionType", settings.Get(ChannelKey(channel, "DetectionType"))},
                 {"ROIs", Json::array()}};
    for (int number = 1; number <= kRegions; ++number) {
        const std::string region = ChannelKey(channel, RegionName(number));
        if (!settings.Get(region + "Coordinate").empty())
            json["ROIs"].push_back(DescribeRegion(settings, region, number));
    }
    if (device.options.analytics.areasAndLines) {
        json["DefinedAreas"] =
            Json::parse(R"([{"DefinedArea": 1, "Type": "Inside", "Mode": ["Entering", "Exiting"]}])");
        json["Lines"] = Json::parse(R"([{"Line": 1, "Mode": "BothDirections"}])");
    }
    return json;
}

void RemoveRegions(Device& device, const HttpRequest& request) {
    const std::string index = request.Parameter("ROIIndex");
    // "All" becomes "ROI.", which every region key starts with. ROIMode has no dot after "ROI", so
    // it is not among them.
    const std::string regions = index == "All" ? "ROI." : RegionName(ReadNumber(index, {1, kRegions}));
    device.settings[kMenu].RemoveAll(ChannelKey(ChannelOf(device, request), regions));
}

}  // namespace

bool HasJsonAnalysis(const CameraOptions& options) {
    std::array<int, 3> version{};
    char point = 0;
    // Reads "2.5.2" as three numbers. Parts that are absent stay 0, so "2.5" counts as 2.5.0 and
    // is too old.
    std::istringstream(options.cgiVersion) >> version[0] >> point >> version[1] >> point >> version[2];
    // Arrays compare number by number from the left, so 2.10.0 is newer than 2.5.2, which a
    // comparison of text would get wrong.
    return version >= std::array{2, 5, 2};
}

void AddVideoAnalysis(Device& device) {
    const auto remove = std::bind_front(RemoveRegions, std::ref(device));
    AddChannelMenu(device, "eventsources", kMenu, TextParameters(device.options));
    device.router.OnCommand(Cgi("eventsources", kMenu, "remove"), remove);
    if (!HasJsonAnalysis(device.options)) return;

    AddJsonView(device, Cgi("eventsources", "videoanalysis2", "view"), "VideoAnalysis",
                std::bind_front(DescribeChannel, std::ref(device)));
    device.router.OnCommand(Cgi("eventsources", "videoanalysis2", "remove"), remove);
    device.router.OnCommand(Cgi("eventsources", "videoanalysis2", "set"), [&device](const HttpRequest& request) {
        // Stored under kMenu and not under the name in the request, so that both views read the
        // same regions.
        Store(device.settings[kMenu], ReadParameters(request, JsonParameters(device.options)),
              ChannelKey(ChannelOf(device, request)));
    });
}

}  // namespace sim::api2
