/*
 * Builds an XML document that tells clients which scripts, parameters and limits the device has.
 * Small functions each return a finished piece of text, and larger ones nest these pieces as
 * content. The text is put together anew for each request from the device's options. Many limits
 * are the same constants that the commands use, so a changed range shows up here too.
 */
#include <fmt/core.h>

#include "camera/api2/Api2.h"

namespace sim::api2 {
namespace {

// The closing tag follows the content directly, so content that is not empty should end with its
// own line break. Both go in unescaped, which lets pieces nest but requires names that are valid
// in XML.
std::string Named(std::string_view tag, std::string_view name, const std::string& content = {}) {
    return fmt::format("<{0} name=\"{1}\">\n{2}</{0}>\n", tag, name, content);
}

std::string Typed(std::string_view name, const std::string& type) {
    return Named("parameter", name, "<dataType>" + type + "</dataType>\n");
}

std::string Integer(std::string_view name, Range range) {
    return Typed(name, fmt::format(R"(<int min="{}" max="{}"/>)", range.min, range.max));
}

// The values appear in the order given, all on one line; an empty list leaves an empty
// enumeration.
std::string Choice(std::string_view name, const std::vector<std::string>& values) {
    std::string entries;
    for (const std::string& value : values) entries += fmt::format(R"(<entry value="{}"/>)", value);
    return Typed(name, "<enum>" + entries + "</enum>");
}

std::string Coordinates(std::string_view name, int corners) {
    // The first corner is fixed and the loop adds the rest: 2 gives "x1,y1,x2,y2", and 4 continues
    // up to "x4,y4".
    std::string format = "x1,y1";
    for (int corner = 2; corner <= corners; ++corner) format += fmt::format(",x{0},y{0}", corner);
    return Typed(name, fmt::format(R"(<string format="{}"/>)", format));
}

std::string ObjectSize(std::string_view name, PictureSize sensor) {
    // The raw string needs the delimiter x because its text contains a closing parenthesis
    // followed by a quote, which would end a plain one. A sensor of 1920x1080 yields widths from
    // 24 to 1920 and heights from 24 to 1080.
    return Typed(name, fmt::format(R"x(<string format="w,h" formatInfo="w(min={0},max={1}),h(min={0},max={2})"/>)x",
                                   kSmallestObject, sensor.width, sensor.height));
}

// With the defaults, a submenu merely announces that it can be viewed and lists no parameters.
std::string Submenu(std::string_view name, std::string_view action = "view", const std::string& parameters = {}) {
    return Named("submenu", name, Named("action", action, parameters));
}

std::string MediaCgi(const Device& device) {
    std::vector<std::string> sizes;
    for (const PictureSize size : device.options.resolutions) sizes.push_back(FormatSize(size));
    // One action element stands for both adding and updating, as the parameters are the same.
    return Submenu("videoprofile", "add/update",
                   Integer("Profile", {1, 10}) + Choice("EncodingType", {"MJPEG", "H264", "H265"}) +
                       Choice("Resolution", sizes) + Integer("FrameRate", Encoder::kFrameRates) +
                       Integer("CompressionLevel", {1, 20}) + Integer("Bitrate", Encoder::kConstantBitrates));
}

std::string ImageCgi(const CameraOptions& options) {
    return Submenu("imageenhancements") + Submenu("ssdr", "set", Integer("Level", kDynamicRangeLevels)) +
           Submenu("flip", "set",
                   Typed("HorizontalFlipEnable", "<bool/>") + Typed("VerticalFlipEnable", "<bool/>") +
                       Choice("Rotate", {"0", "90", "180", "270"})) +
           Submenu("focus", "control", Choice("Mode", {"Reset", "SimpleFocus"})) +
           Submenu("privacy", "add", Coordinates("MaskCoordinate", options.corners));
}

std::string EventSourcesCgi(const CameraOptions& options) {
    // The first resolution serves as the sensor's size and thus as the upper limit for objects.
    const PictureSize sensor = options.resolutions.front();
    std::string submenus = Submenu("alarminput");
    // The "#" in a name is printed as it stands, so one entry covers the regions of every number.
    submenus += Submenu("videoanalysis", "set",
                        ObjectSize("MinimumObjectSize", sensor) + ObjectSize("MaximumObjectSize", sensor) +
                            Coordinates("ROI.#.Coordinate", options.corners));
    if (HasJsonAnalysis(options)) {
        submenus += Submenu("videoanalysis2", "set",
                            Integer("ROI.#.SensitivityLevel", kPercent) + Integer("ROI.#.ThresholdLevel", kPercent));
    }
    // Takes the names from the function that sits beside the handlers' registration, so that the
    // list here need not repeat the conditions.
    for (const std::string& name : DetectionSubmenus(options.analytics)) submenus += Submenu(name);
    return submenus;
}

std::string Cgis(const Device& device) {
    std::string cgis = Named("cgi", "media", MediaCgi(device)) + Named("cgi", "image", ImageCgi(device.options)) +
                       Named("cgi", "eventsources", EventSourcesCgi(device.options));
    // A camera that cannot move leaves the whole script out instead of listing empty ranges.
    if (!device.options.ptz) return cgis;
    const std::string speeds =
        Integer("Pan", kPanTiltSpeeds) + Integer("Tilt", kPanTiltSpeeds) + Integer("Zoom", kZoomSpeeds);
    return cgis + Named("cgi", "ptzcontrol", Submenu("continuous", "control", speeds));
}

// A template, so that numbers and text can be passed without converting them first.
template <typename Value>
std::string Attribute(std::string_view name, const Value& value) {
    return fmt::format("<attribute name=\"{}\" value=\"{}\"/>\n", name, value);
}

std::string Flag(std::string_view name, bool value = true) {
    return Attribute(name, Truth(value));
}

std::string Group(std::string_view name, const std::string& support, const std::string& limits) {
    // Writes both categories even if one has no content, as for "Media", which has limits only.
    return Named("group", name, Named("category", "Support", support) + Named("category", "Limit", limits));
}

std::string EachChannel(const CameraOptions& options, const std::string& attributes) {
    std::string channels;
    // Repeats the same attributes for each channel, numbered from 0 as in the requests.
    for (int channel = 0; channel < options.channels; ++channel) {
        channels += fmt::format("<channel number=\"{}\">\n{}</channel>\n", channel, attributes);
    }
    return channels;
}

std::string EventSourceGroup(const CameraOptions& options) {
    std::string analysis = Flag("VA.MotionDetection");
    if (options.analytics.areasAndLines) analysis += Flag("VA.Enter") + Flag("VA.Exit") + Flag("VA.Passing");
    // The analysis flags appear twice, once for the device as a whole and once in each channel,
    // where further flags join them.
    std::string ofChannel = analysis + Flag("AdjustMDIVRuleOnFlipMirror");
    for (const char* name : {"CallRequest", "ProximitySensor", "TamperingSwitch"}) {
        // These three depend on the call button alone; without one they are still listed, as
        // "False".
        ofChannel += Flag(name, options.callButton);
    }
    // More than one channel is taken to mean an encoder. It reports lost video, and its window
    // limit is given for each channel instead of once.
    const bool encoder = options.channels > 1;
    if (encoder) ofChannel += Flag("VideoLoss");
    // Counts only the windows that detect, not the equal number that exclude.
    const std::string windows = Attribute("MaxROI", kMotionWindows);
    return Group("Eventsource", analysis + EachChannel(options, ofChannel),
                 encoder ? EachChannel(options, windows) : windows);
}

std::string Groups(const CameraOptions& options) {
    std::string groups =
        Group("System", Flag("OpenSDK", options.analytics.application), Attribute("MaxChannel", options.channels));
    groups += Group("Media", "",
                    EachChannel(options, Attribute("MaxAudioInput", options.audio ? 1 : 0) +
                                             Attribute("MaxAudioOutput", options.audioOut ? 1 : 0) +
                                             Attribute("MaxResolution", FormatSize(options.resolutions.front()))));
    if (options.ptz) {
        groups += Group("PTZSupport", EachChannel(options, Flag("Continuous.Pan") + Flag("AreaZoom")),
                        EachChannel(options, Attribute("MaxPreset", kPresets.max)));
    }
    return groups + EventSourceGroup(options);
}

}  // namespace

void AddAttributes(Device& device) {
    // Captures the device by reference and formats inside the handler, so the document follows the
    // options at the time of the request.
    const auto document = [&device](const HttpRequest&) {
        return fmt::format(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<capabilities>\n<cgis>\n{}</cgis>\n<attributes>\n{}</attributes>\n</capabilities>\n",
            Cgis(device), Groups(device.options));
    };
    device.router.OnView(Cgi("attributes", "", ""), document, "application/xml");
}

}  // namespace sim::api2
