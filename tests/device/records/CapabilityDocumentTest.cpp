/*
 * Feeds small attributes documents to ParseAttributesCgi and compares the reply keys that come
 * out. The string helpers build the XML from the inside out: Parameter, Entry and Channel make the
 * leaves, Path wraps them in named elements, and Read puts the result under the `cgis` and
 * `attributes` parts of one root. Most tests compare the complete ReplyMap, so an unexpected extra
 * key fails them as surely as a missing one. The map can hold a key more than once, which the
 * codec and focus lists depend on.
 */
#include "device/records/CapabilityDocument.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "plugin/host/Xml.h"

namespace KORVELPI::ordex2 {
namespace {

/// Elements nested along a path of names, with `content` in the innermost.
std::string Path(std::vector<std::string> names, std::string content) {
    // Wraps from the last name outwards: {"a", "b"} with "x" first gives `b` around "x", then `a`
    // around that. Both parameters are taken by value because the loop uses them up, and an empty
    // list of names returns the content as it is.
    for (; !names.empty(); names.pop_back()) content = fmt::format("<e name='{}'>{}</e>", names.back(), content);
    return content;
}

// Limits go into the attributes of `kind` and lists of values into its children, so a range passes
// only `attributes` and a list passes an empty string there.
std::string Parameter(const std::string& name, const std::string& attributes, const std::string& entries = "") {
    return Path({name}, fmt::format("<dataType><kind {}>{}</kind></dataType>", attributes, entries));
}

// Names and values are inserted without escaping, so a quote or an angle bracket in a test value
// would change the document itself.
std::string Entry(const std::string& name, const std::string& value) {
    return fmt::format("<attribute name='{}' value='{}'/>", name, value);
}

// The number becomes part of the reply key where a capability is kept by channel, as in
// "Cgi.Motion.5.ClientAdjustsCoordinates".
std::string Channel(int number, const std::string& entries) {
    return fmt::format("<channel number='{}'>{}</channel>", number, entries);
}

// Both parts are present even when their text is empty, so Read("") tests a document with nothing
// in it. The parse is checked with EXPECT because an ASSERT can't be used in a function that
// returns a value.
ReplyMap Read(const std::string& cgis, const std::string& groups = "") {
    TiXmlDocument document;
    EXPECT_TRUE(xml::Parse(document, fmt::format("<c><cgis>{}</cgis><attributes>{}</attributes></c>", cgis, groups)));
    ReplyMap map;
    ParseAttributesCgi(document.RootElement(), map);
    return map;
}

// The profile's own range of 1 to 10 gives way to the view's 0 to 5, while the frame rate, which
// the view lacks, still comes from the profile. An entry without a value adds no encoder, and
// CompressionLevel adds no key here.
TEST(CapabilityDocument, TheStreamViewsRangesHoldOverTheProfiles) {
    const std::string profile =
        Path({"media", "videoprofile", "add/update"},
             Parameter("EncodingType", "", "<entry value='MJPEG'/><entry/><entry value='H264'/>") +
                 Parameter("Resolution", "", "<entry size='640x480'/>") + Parameter("CompressionLevel", "min='1'") +
                 Parameter("Bitrate", "min='64' max='8192'") + Parameter("Profile", "min='1' max='10'") +
                 Parameter("FrameRate", "min='1' max='3'"));
    EXPECT_EQ(Read(profile + Path({"video", "stream", "view"}, Parameter("Profile", "min='0' max='5'"))),
              (ReplyMap{{"Cgi.Codec.Encoders", "MJPEG"},
                        {"Cgi.Codec.Encoders", "H264"},
                        {"Cgi.Codec.Resolution", "640x480"},
                        {"Cgi.Codec.Bitrate.Min", "64"},
                        {"Cgi.Codec.Bitrate.Max", "8192"},
                        {"Cgi.Codec.ProfileRange", "0-5"},
                        {"Cgi.Video.Stream.FramerateSteps", "1,2,3"}}));
}

// The numbers come from the device, so a list spelled out from them needs limits. A range up to
// 2147483647 would otherwise become a string of some two billion steps.
TEST(CapabilityDocument, CountsAndRangesAreBounded) {
    const std::pair<const char*, const char*> rates[] = {
        {"min='30' max='25'", "25"}, {"min='999' max='2147483647'", "999,1000"}, {"min='-2147483648' max='1'", "0,1"}};
    // Steps are kept within 0 and 1000: 999 to 2147483647 gives "999,1000", and -2147483648 to 1
    // gives "0,1". Where the minimum is above the maximum, as in 30 to 25, the maximum is the
    // single step.
    for (const auto& [range, steps] : rates) {
        const ReplyMap map = Read(Path({"video", "stream", "view"}, Parameter("FrameRate", range)));
        EXPECT_EQ(FindValue(map, "Cgi.Video.Stream.FramerateSteps"), steps);
    }
    // A missing entry and an unreadable one differ: without MaxChannel the count is 1, while
    // "many" gives 0. A count of 2000000000 is cut to 256.
    const std::pair<std::string, const char*> channels[] = {
        {"", "1"}, {Entry("MaxChannel", "many"), "0"}, {Entry("MaxChannel", "2000000000"), "256"}};
    for (const auto& [entry, count] : channels) {
        EXPECT_EQ(Read("", Path({"System", "Limit"}, entry)), (ReplyMap{{"Cgi.MaxChannel", count}}));
    }
}

// Three stages: a document without an image group says nothing about WDR, an empty image group
// says "False", and a group with an `ssdr` level says "True" and adds its range.
TEST(CapabilityDocument, ReadsTheImageSettings) {
    EXPECT_EQ(Read(""), ReplyMap());
    EXPECT_EQ(Read(Path({"image"}, "")), (ReplyMap{{"Cgi.Video.WDR.Support", "False"}}));
    // The focus list covers its special cases in one go: "Reset" is left out, " Simple focus" is
    // shortened to "Simple", the entry without a value is skipped and "Auto" is kept.
    const std::string image =
        Path({"ssdr", "set"}, Parameter("Level", "min='1' max='15' step='1'")) +
        Path({"flip", "set"},
             Parameter("HorizontalFlipEnable", "") + Parameter("Rotate", "", "<entry value='0'/><entry value='90'/>")) +
        Path({"focus", "control"},
             Parameter("Mode", "",
                       "<entry value='Reset'/><entry value=' Simple focus'/><entry/><entry value='Auto'/>")) +
        Path({"privacy", "add"}, Parameter("MaskCoordinate", "format='x1,y1,x2,y2,x3,y3,x4,y4'"));
    // The mirror steps have a space after each comma and the rotation steps have none, and the
    // comparison is exact. The mask format names eight coordinates, x1 to y4, which make four
    // points.
    EXPECT_EQ(Read(Path({"image"}, image)), (ReplyMap{{"Cgi.Video.WDR.Support", "True"},
                                                      {"Cgi.Video.WDR.min", "1"},
                                                      {"Cgi.Video.WDR.max", "15"},
                                                      {"Cgi.Video.MirrorSteps", "0, 1, 2, 3"},
                                                      {"Cgi.Video.RotationSteps", "0,90"},
                                                      {"Cgi.Video.Focus", "Simple"},
                                                      {"Cgi.Video.Focus", "Auto"},
                                                      {"Cgi.Privacy.CoordinateNumPoints", "4"}}));
}

// The minimum size is once without a format and once with a width that is no number. In the second
// form the height would be readable, yet no key of the minimum size may appear, and the keys of
// its neighbours must all be there.
TEST(CapabilityDocument, AnUnreadableObjectSizeCostsOnlyItsOwnKeys) {
    for (const char* unreadable : {"", "formatInfo='(min=1,max=wide)(min=1,max=9)'"}) {
        const std::string sources =
            Path({"videoanalysis", "set"},
                 Parameter("MinimumObjectSize", unreadable) +
                     Parameter("MaximumObjectSize", "formatInfo='w(min=24,max=1921),h(min=12,max=1081)'") +
                     Parameter("ROI.#.Coordinate", "format='x1,y1,x2,y2'")) +
            Path({"videoanalysis2", "set"}, Parameter("ROI.#.SensitivityLevel", "min='1' max='100'") +
                                                Parameter("ROI.#.ThresholdLevel", "min='2' max='50'"));
        // The upper limits come out one lower than written, 1921 as 1920 and 1081 as 1080, while
        // the lower limits stay. Keys from `videoanalysis` and `videoanalysis2` end up together
        // under "Cgi.Motion".
        EXPECT_EQ(Read(Path({"eventsources"}, sources)), (ReplyMap{{"Cgi.Motion.MaximumObjectSize.MinWidth", "24"},
                                                                   {"Cgi.Motion.MaximumObjectSize.MaxWidth", "1920"},
                                                                   {"Cgi.Motion.MaximumObjectSize.MinHeight", "12"},
                                                                   {"Cgi.Motion.MaximumObjectSize.MaxHeight", "1080"},
                                                                   {"Cgi.Motion.CoordinateNumPoints", "2"},
                                                                   {"Cgi.Motion.SensitivityMin", "1"},
                                                                   {"Cgi.Motion.SensitivityMax", "100"},
                                                                   {"Cgi.Motion.ThresholdMin", "2"},
                                                                   {"Cgi.Motion.ThresholdMax", "50"}}));
    }
}

// The pan and zoom ranges and AreaZoom are in the document both times. Adding MaxPreset is the one
// difference, and it brings out the other keys, among them a TourMax of 64 that no entry states.
TEST(CapabilityDocument, OnlyACameraWithPresetsHasTheOtherPtzKeys) {
    const std::string cgis = Path({"ptzcontrol", "continuous", "control"},
                                  Parameter("Pan", "min='-6' max='6'") + Parameter("Zoom", "min='-3' max='3'"));
    const std::string support =
        Path({"Support"}, Channel(0, Entry("Continuous.Pan", "True") + Entry("AreaZoom", "True")));
    EXPECT_EQ(Read(cgis, Path({"PTZSupport"}, support)), (ReplyMap{{"Cgi.PTZ.0.Continuous", "True"}}));
    EXPECT_EQ(Read(cgis, Path({"PTZSupport"}, support + Path({"Limit"}, Channel(0, Entry("MaxPreset", "255"))))),
              (ReplyMap{{"Cgi.PTZ.0.Continuous", "True"},
                        {"Cgi.PTZ.0.MaxPreset", "255"},
                        {"Cgi.PTZ.TourMax", "64"},
                        {"Cgi.PTZ.AreaZoom", "True"},
                        {"Cgi.PTZ.PanSpeed.Min", "-6"},
                        {"Cgi.PTZ.PanSpeed.Max", "6"},
                        {"Cgi.PTZ.ZoomSpeed.Min", "-3"},
                        {"Cgi.PTZ.ZoomSpeed.Max", "3"}}));
}

// In order of preference: the first channel's count, the device's count, then keys by channel. In
// the first case channel 0 says 2 and the device says 1, so the result is 2 under a key without a
// channel number.
TEST(CapabilityDocument, AudioOutputsAreTheFirstChannelsOrTheDevicesOrEachChannels) {
    const std::string outputs = Entry("MaxAudioOutput", "2");
    const std::pair<std::string, ReplyMap> cases[] = {
        {Channel(0, outputs) + Entry("MaxAudioOutput", "1"), {{"Cgi.Audio.MaxAudioOutput", "2"}}},
        {outputs, {{"Cgi.Audio.MaxAudioOutput", "2"}}},
        {Channel(0, Entry("MaxAudioInput", "1")) + Channel(1, outputs + Entry("MaxResolution", "704x480")),
         {{"Cgi.Audio.0.MaxAudioInput", "1"},
          {"Cgi.Audio.1.MaxAudioOutput", "2"},
          {"Cgi.Video.1.MaxResolution", "704x480"}}},
    };
    // The limits are printed with a failure, since the cases share one line and could not be told
    // apart otherwise.
    for (const auto& [limits, expected] : cases)
        EXPECT_EQ(Read("", Path({"Media", "Limit"}, limits)), expected) << limits;
}

// An ability that is "False" is treated in two ways: FogDetection leaves no key, but
// AdjustMDIVRuleOnFlipMirror is passed on as "False" for channel 5.
TEST(CapabilityDocument, AnEncoderHasItsEventLimitsByChannel) {
    const std::string events = Path(
        {"Eventsource"},
        Path({"Support"}, Entry("VA.MotionDetection", "True") + Entry("FogDetection", "False") +
                              Channel(5, Entry("AdjustMDIVRuleOnFlipMirror", "False") + Entry("CallRequest", "True"))) +
            Path({"Limit"}, Channel(0, Entry("MaxROI", "8"))));
    // System is placed after Eventsource, so the events have to be read correctly even though the
    // group that affects them comes later in the document.
    const std::string system =
        Path({"System"}, Path({"Limit"}, Entry("MaxChannel", "8")) + Path({"Support"}, Entry("OpenSDK", "True")));
    EXPECT_EQ(Read("", events + system), (ReplyMap{{"Cgi.MaxChannel", "8"},
                                                   {"Cgi.OpenSDK", "True"},
                                                   {"Cgi.Analytics.VA.Motion", "True"},
                                                   {"Cgi.Motion.5.ClientAdjustsCoordinates", "False"},
                                                   {"Cgi.Event.5.CallRequest", "True"},
                                                   {"Cgi.Motion.MaxWindows", "8"}}));
    // The same events with their MaxROI of 8 give 4 windows once the System group is gone, so the
    // channel's limit counts only together with what System says.
    EXPECT_EQ(FindValue(Read("", events), "Cgi.Motion.MaxWindows"), "4");
}

}  // namespace
}  // namespace KORVELPI::ordex2
