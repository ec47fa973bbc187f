#include "device/records/CapabilityDocument.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/Text.h"
#include "plugin/host/Xml.h"

namespace KORVELPI::ordex2 {
namespace {

/// Every step of a walk takes and gives null for a missing element, so a gap ends only its own branch.
using Element = const TiXmlElement*;

constexpr int kMaxFrameRate = 1000;
constexpr int kMaxMotionWindows = 256;
constexpr int kDefaultMotionWindows = 4;

/// An entry that each channel has in a "Support" category, and the key "<prefix>.<channel>.<suffix>" that it gives.
struct ChannelFlag {
    std::string_view name;
    std::string_view prefix;
    std::string_view suffix;
};

constexpr std::array<ChannelFlag, 18> kChannelEventFlags{{
    {"ObjectDetection", "Cgi.Analytics", "ObjectDetection"},
    {"FaceDetection", "Cgi.Analytics", "FaceDetection"},
    {"VideoLoss", "Cgi.Media", "VideoLoss"},
    {"TamperingDetection", "Cgi.Analytics", "Tampering"},
    {"DefocusDetection", "Cgi.Analytics", "Defocus"},
    {"FogDetection", "Cgi.Analytics", "Fog"},
    {"VA.MotionDetection", "Cgi.Analytics", "Motion"},
    {"VA.Passing", "Cgi.Analytics", "VA.Passing"},
    {"VA.Enter", "Cgi.Analytics", "VA.Enter"},
    {"VA.Exit", "Cgi.Analytics", "VA.Exit"},
    {"VA.Appear", "Cgi.Analytics", "VA.Appear"},
    {"VA.Disappear", "Cgi.Analytics", "VA.Disappear"},
    {"VA.Loitering", "Cgi.Analytics", "VA.Loitering"},
    {"VA.Intrusion", "Cgi.Analytics", "VA.Intrusion"},
    {"AdjustMDIVRuleOnFlipMirror", "Cgi.Motion", "ClientAdjustsCoordinates"},
    {"CallRequest", "Cgi.Event", "CallRequest"},
    {"ProximitySensor", "Cgi.Event", "ProximitySensor"},
    {"TamperingSwitch", "Cgi.Event", "TamperingSwitch"},
}};

/// The entries of the whole device, with their keys.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kDeviceEventFlags{{
    {"TamperingDetection", "Cgi.Analytics.Tampering"},
    {"DefocusDetection", "Cgi.Analytics.Defocus"},
    {"FogDetection", "Cgi.Analytics.Fog"},
    {"AudioDetection", "Cgi.Analytics.AudioDetection"},
    {"VA.MotionDetection", "Cgi.Analytics.VA.Motion"},
    {"VA.Passing", "Cgi.Analytics.VA.Passing"},
    {"VA.Enter", "Cgi.Analytics.VA.Enter"},
    {"VA.Exit", "Cgi.Analytics.VA.Exit"},
    {"VA.Appear", "Cgi.Analytics.VA.Appear"},
    {"VA.Disappear", "Cgi.Analytics.VA.Disappear"},
    {"VA.Loitering", "Cgi.Analytics.VA.Loitering"},
    {"VA.Intrusion", "Cgi.Analytics.VA.Intrusion"},
    {"AudioAnalysis", "Cgi.Analytics.AudioAnalysis"},
}};

Element FirstChild(Element parent) {
    return parent ? parent->FirstChildElement() : nullptr;
}

Element Descend(Element element, std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) element = FindNamedChild(element, name);
    return element;
}

std::optional<std::string_view> AttributeOf(Element element, const char* name) {
    return element ? xml::Attribute(*element, name) : std::nullopt;
}

/// The element, two levels below a parameter, that describes the values it takes.
Element ValueKind(Element action, std::string_view parameter) {
    return FirstChild(FirstChild(FindNamedChild(action, parameter)));
}

std::vector<Element> EnumEntries(Element action, std::string_view parameter) {
    const Element kind = ValueKind(action, parameter);
    return kind ? xml::Children(*kind) : std::vector<Element>();
}

std::vector<std::string_view> EnumValues(Element action, std::string_view parameter) {
    std::vector<std::string_view> values;
    for (const Element entry : EnumEntries(action, parameter)) {
        if (const TiXmlAttribute* first = entry->FirstAttribute()) values.emplace_back(first->Value());
    }
    return values;
}

std::optional<IntPair> ReadMinMax(Element action, std::string_view parameter) {
    const Element kind = ValueKind(action, parameter);
    if (!kind) return std::nullopt;
    const auto minimum = xml::IntAttribute(*kind, "min");
    const auto maximum = xml::IntAttribute(*kind, "max");
    if (!minimum || !maximum) return std::nullopt;
    return IntPair{*minimum, *maximum};
}

/// An entry of a category, or of the category's first channel.
Element FindEntry(Element group, std::string_view category, bool nested, std::string_view name) {
    const Element entries = FindNamedChild(group, category);
    return FindNamedChild(nested ? FirstChild(entries) : entries, name);
}

bool ReadSupportFlag(Element group, bool nested, std::string_view name) {
    return AttributeOf(FindEntry(group, "Support", nested, name), "value") == "True";
}

std::string_view ReadMaxAudioOutput(Element group, bool nested) {
    return AttributeOf(FindEntry(group, "Limit", nested, "MaxAudioOutput"), "value").value_or("");
}

void Set(ReplyMap& map, const std::string& key, std::string value) {
    const auto first = map.lower_bound(key);
    if (first != map.end() && first->first == key) {
        first->second = std::move(value);
    } else {
        map.emplace(key, std::move(value));
    }
}

void CollectEnumValues(Element action, std::string_view parameter, std::string_view key, ReplyMap& map) {
    for (const std::string_view value : EnumValues(action, parameter)) map.emplace(key, value);
}

/// Adds "<stem>Min" and "<stem>Max".
void ReadMinMaxKeys(Element action, std::string_view parameter, const std::string& stem, ReplyMap& map) {
    if (const auto range = ReadMinMax(action, parameter)) {
        map.emplace(stem + "Min", std::to_string(range->first));
        map.emplace(stem + "Max", std::to_string(range->second));
    }
}

void ReadProfileRange(Element action, ReplyMap& map) {
    if (const auto range = ReadMinMax(action, "Profile"))
        Set(map, "Cgi.Codec.ProfileRange", FormatIntPair(*range, "-"));
}

void ReadFramerateSteps(Element action, ReplyMap& map) {
    const auto range = ReadMinMax(action, "FrameRate");
    if (!range) return;
    const int highest = std::clamp(range->second, 0, kMaxFrameRate);
    std::string steps;
    for (int rate = std::max(range->first, 0); rate < highest; ++rate) steps += std::to_string(rate) + ",";
    Set(map, "Cgi.Video.Stream.FramerateSteps", steps + std::to_string(highest));
}

void CountCoordinatePoints(Element action, std::string_view parameter, std::string_view key, ReplyMap& map) {
    if (const auto format = AttributeOf(ValueKind(action, parameter), "format")) {
        map.emplace(key, std::to_string((std::ranges::count(*format, ',') + 1) / 2));
    }
}

/// From "width(min=24,max=1921),height(min=24,max=1081)", whose maxima are exclusive.
void ReadObjectSizeFormat(Element action, std::string_view parameter, ReplyMap& map) {
    const std::string_view format = AttributeOf(ValueKind(action, parameter), "formatInfo").value_or("");
    std::size_t end = 0;
    const auto nextValue = [&](char terminator) {
        const std::size_t equals = format.find('=', end);
        const std::size_t begin = equals == std::string_view::npos ? 0 : equals + 1;
        end = format.find(terminator, begin);
        return format.substr(begin, end - begin);
    };
    const std::string_view minWidth = nextValue(',');
    const auto widthLimit = ParseInt(nextValue(')'));
    const std::string_view minHeight = nextValue(',');
    const auto heightLimit = ParseInt(nextValue(')'));
    if (!widthLimit || !heightLimit) return;

    const std::string base = fmt::format("Cgi.Motion.{}", parameter);
    map.emplace(base + ".MinWidth", minWidth);
    map.emplace(base + ".MaxWidth", std::to_string(std::int64_t{*widthLimit} - 1));
    map.emplace(base + ".MinHeight", minHeight);
    map.emplace(base + ".MaxHeight", std::to_string(std::int64_t{*heightLimit} - 1));
}

/// Whether any channel had the entry.
bool ReadChannelEntries(Element category, const ChannelFlag& entry, ReplyMap& map) {
    if (!category) return false;
    bool added = false;
    for (const Element channel : xml::Children(*category, "channel")) {
        const auto value = AttributeOf(FindTaggedChild(channel, "attribute", entry.name), "value");
        if (!value) continue;
        const int number = xml::IntAttribute(*channel, "number").value_or(0);
        map.emplace(fmt::format("{}.{}.{}", entry.prefix, number, entry.suffix), *value);
        added = true;
    }
    return added;
}

void ReadChannelSupport(Element group, const ChannelFlag& flag, ReplyMap& map) {
    ReadChannelEntries(FindNamedChild(group, "Support"), flag, map);
}

bool ReadChannelLimit(Element group, std::string_view name, std::string_view prefix, ReplyMap& map) {
    return ReadChannelEntries(FindNamedChild(group, "Limit"), {name, prefix, name}, map);
}

void ReadMaxWindows(Element eventSource, bool nested, ReplyMap& map) {
    const Element entry = FindEntry(eventSource, "Limit", nested, "MaxROI");
    const int count = entry ? xml::IntAttribute(*entry, "value").value_or(0) : kDefaultMotionWindows;
    map.emplace("Cgi.Motion.MaxWindows", std::to_string(std::clamp(count, 0, kMaxMotionWindows)));
}

void ReadCodecCgis(Element cgis, ReplyMap& map) {
    const Element profile = Descend(cgis, {"media", "videoprofile", "add/update"});
    CollectEnumValues(profile, "EncodingType", "Cgi.Codec.Encoders", map);
    CollectEnumValues(profile, "Resolution", "Cgi.Codec.Resolution", map);
    ReadMinMaxKeys(profile, "CompressionLevel", "Cgi.Codec.CompressionLevel.", map);
    ReadMinMaxKeys(profile, "Bitrate", "Cgi.Codec.Bitrate.", map);
    for (const Element action : {profile, Descend(cgis, {"video", "stream", "view"})}) {
        ReadProfileRange(action, map);
        ReadFramerateSteps(action, map);
    }
}

void ReadDynamicRange(Element ssdr, ReplyMap& map) {
    map.emplace("Cgi.Video.WDR.Support", ssdr ? "True" : "False");
    const Element level = ValueKind(FindNamedChild(ssdr, "set"), "Level");
    const TiXmlAttribute* bound = level ? level->FirstAttribute() : nullptr;
    for (int i = 0; i < 2 && bound; ++i, bound = bound->Next()) {
        map.emplace(fmt::format("Cgi.Video.WDR.{}", bound->Name()), bound->Value());
    }
}

void ReadImageCgi(Element image, ReplyMap& map) {
    if (!image) return;
    ReadDynamicRange(FindNamedChild(image, "ssdr"), map);

    const Element flip = Descend(image, {"flip", "set"});
    if (FindNamedChild(flip, "HorizontalFlipEnable")) map.emplace("Cgi.Video.MirrorSteps", "0, 1, 2, 3");
    const std::string rotations = fmt::format("{}", fmt::join(EnumValues(flip, "Rotate"), ","));
    if (!rotations.empty()) map.emplace("Cgi.Video.RotationSteps", rotations);

    for (const Element mode : EnumEntries(Descend(image, {"focus", "control"}), "Mode")) {
        const std::string_view name = FirstWord(AttributeOf(mode, "value").value_or(""));
        if (!name.empty() && name != "Reset") map.emplace("Cgi.Video.Focus", name);
    }
    CountCoordinatePoints(Descend(image, {"privacy", "add"}), "MaskCoordinate", "Cgi.Privacy.CoordinateNumPoints", map);
}

void ReadEventSourcesCgi(Element eventSources, ReplyMap& map) {
    const Element older = Descend(eventSources, {"videoanalysis", "set"});
    ReadObjectSizeFormat(older, "MinimumObjectSize", map);
    ReadObjectSizeFormat(older, "MaximumObjectSize", map);
    CountCoordinatePoints(older, "ROI.#.Coordinate", "Cgi.Motion.CoordinateNumPoints", map);

    const Element newer = Descend(eventSources, {"videoanalysis2", "set"});
    ReadMinMaxKeys(newer, "ROI.#.SensitivityLevel", "Cgi.Motion.Sensitivity", map);
    ReadMinMaxKeys(newer, "ROI.#.ThresholdLevel", "Cgi.Motion.Threshold", map);
}

void ReadPtzGroup(Element group, Element cgis, ReplyMap& map) {
    ReadChannelSupport(group, {"Continuous.Pan", "Cgi.PTZ", "Continuous"}, map);
    if (!ReadChannelLimit(group, "MaxPreset", "Cgi.PTZ", map)) return;

    map.emplace("Cgi.PTZ.TourMax", "64");
    if (ReadSupportFlag(group, true, "AreaZoom")) map.emplace("Cgi.PTZ.AreaZoom", "True");
    const Element move = Descend(cgis, {"ptzcontrol", "continuous", "control"});
    ReadMinMaxKeys(move, "Pan", "Cgi.PTZ.PanSpeed.", map);
    ReadMinMaxKeys(move, "Zoom", "Cgi.PTZ.ZoomSpeed.", map);
}

void ReadMediaGroup(Element group, ReplyMap& map) {
    ReadChannelLimit(group, "MaxAudioInput", "Cgi.Audio", map);
    ReadChannelLimit(group, "MaxResolution", "Cgi.Video", map);

    std::string_view outputs = ReadMaxAudioOutput(group, true);
    if (outputs.empty()) outputs = ReadMaxAudioOutput(group, false);
    if (outputs.empty()) {
        ReadChannelLimit(group, "MaxAudioOutput", "Cgi.Audio", map);
    } else {
        map.emplace("Cgi.Audio.MaxAudioOutput", outputs);
    }
}

void ReadEventSourceGroup(Element group, bool multiChannel, ReplyMap& map) {
    if (!group) return;
    for (const ChannelFlag& flag : kChannelEventFlags) ReadChannelSupport(group, flag, map);
    ReadMaxWindows(group, multiChannel, map);
    for (const auto& [flag, key] : kDeviceEventFlags) {
        if (ReadSupportFlag(group, false, flag)) map.emplace(key, "True");
    }
}

}  // namespace

void ParseAttributesCgi(const TiXmlElement* root, ReplyMap& capabilities) {
    if (!root) return;
    const Element cgis = root->FirstChildElement("cgis");
    ReadCodecCgis(cgis, capabilities);
    ReadImageCgi(FindNamedChild(cgis, "image"), capabilities);
    ReadEventSourcesCgi(FindNamedChild(cgis, "eventsources"), capabilities);

    const int channelCount = ReadChannelCount(root);
    if (const Element system = FindAttributeGroup(root, "System")) {
        capabilities.emplace("Cgi.MaxChannel", std::to_string(channelCount));
        if (ReadSupportFlag(system, false, "OpenSDK")) capabilities.emplace("Cgi.OpenSDK", "True");
    }
    ReadPtzGroup(FindAttributeGroup(root, "PTZSupport"), cgis, capabilities);
    ReadMediaGroup(FindAttributeGroup(root, "Media"), capabilities);
    ReadEventSourceGroup(FindAttributeGroup(root, "Eventsource"), channelCount > 1, capabilities);
}

const TiXmlElement* FindNamedSibling(const TiXmlElement* element, std::string_view name) {
    while (element && xml::Attribute(*element, "name") != name) element = element->NextSiblingElement();
    return element;
}

const TiXmlElement* FindNamedChild(const TiXmlElement* parent, std::string_view name) {
    return FindNamedSibling(FirstChild(parent), name);
}

const TiXmlElement* FindTaggedChild(const TiXmlElement* parent, const char* tag, std::string_view name) {
    if (!parent) return nullptr;
    for (const Element child : xml::Children(*parent, tag)) {
        if (xml::Attribute(*child, "name") == name) return child;
    }
    return nullptr;
}

const TiXmlElement* FindAttributeGroup(const TiXmlElement* root, std::string_view name) {
    return root ? FindNamedChild(root->FirstChildElement("attributes"), name) : nullptr;
}

int ReadLimitValue(const TiXmlElement* group, bool nested, std::string_view name) {
    const Element entry = FindEntry(group, "Limit", nested, name);
    return entry ? xml::IntAttribute(*entry, "value").value_or(0) : 1;
}

int ReadChannelCount(const TiXmlElement* root) {
    return std::clamp(ReadLimitValue(FindAttributeGroup(root, "System"), false, "MaxChannel"), 0, kMaxDeviceChannels);
}

}  // namespace KORVELPI::ordex2
