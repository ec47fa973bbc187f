/*
 * Checks the parsers that turn a camera's configuration replies, as JSON or as Channel.N lines,
 * into lists of channel records. Each test feeds a literal reply and compares whole records, so
 * defaults and the order of the list are checked too. Damaged members mostly cost a default or a
 * single entry. A body of the wrong form makes the video analysis parsers throw, while the audio,
 * queue and object detection parsers return an empty list.
 */
#include <gmock/gmock.h>

#include <climits>

#include "analytics/ChannelText.h"
#include "analytics/discovery/DetectionParsers.h"
#include "analytics/discovery/VideoAnalysisParsers.h"

namespace KORVELPI::ordex2 {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::StrEq;
using testing::ThrowsMessage;
using Rectangle = ipcam::SGenericRectangle<int>;

// Two points are ordered by x and stay whole pairs: 50,60 and 10,90 give 10,90,50,60. Four points
// give the two middle values of each axis: x of 10, 100, 15, 110 gives 15 and 100, y of 10, 20,
// 200, 190 gives 20 and 190. Values after the fourth point are ignored. Text without a leading
// number counts as 0, and three points or none give the unit rectangle.
TEST(RegionGeometry, CoordinateTextsGiveTheRectangleOfThePointsTheyHold) {
    const std::pair<const char*, Rectangle> cases[] = {
        {"100,200,300,400", {100, 200, 300, 400}},
        {"50,60,10,90", {10, 90, 50, 60}},
        {"10,10,100,20,15,200,110,190", {15, 20, 100, 190}},
        {"10,10,100,20,15,200,110,190,7,7", {15, 20, 100, 190}},
        {"0,0,0,10,20,30,20,40", {0, 10, 20, 30}},
        {" 1,x,3px,4,5", {1, 0, 3, 4}},
        {"1,2,3,4,5,6", {0, 0, 1, 1}},
        {"", {0, 0, 1, 1}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(RectangleFromPoints(ParseQuadPoints(text)), expected) << text;
}

TEST(VideoAnalysisJson, MembersThatAreMissingOrOfAnotherTypeTakeTheirDefaults) {
    const auto channels = ParseVideoAnalysis2Json(R"({"VideoAnalysis": [7,
        {"Channel": 1.9, "DetectionType": "MDAndIV", "Lines": [1, {}],
         "DefinedAreas": [{"DefinedArea": 2, "Mode": ["Intrusion", 5, "Entering"]}],
         "ROIs": [{"ROI": 3, "Mode": "Outside", "SensitivityLevel": 8, "ThresholdLevel": 5,
                   "Coordinates": [{"x": 30, "y": 40}, {"x": 10}]},
                  {"SensitivityLevel": 1e30, "Coordinates": [{"x": 1, "y": 1}]}]},
        {"Channel": "0", "DetectionType": 4}]})");
    // The fraction of channel 1.9 is cut off, and 1e30 does not fit an int, so it becomes -1. A
    // missing y is also -1, which still makes a point, whereas a single point is too few for a
    // rectangle.
    const std::vector<SVideoAnalysisChannel> expected{
        {.Channel = 1,
         .DetectionType = "MDAndIV",
         .Regions = {{3, true, 8, 5, {10, -1, 30, 40}}, {-1, false, -1, -1, {0, 0, 1, 1}}},
         .DefinedAreas = {{2, "", {"Intrusion", "Entering"}}},
         .Lines = std::vector<SVideoAnalysisLine>(2)},
        {.Channel = kNoChannel}};
    EXPECT_EQ(channels, expected);

    // Builds 301 regions, one here and 300 in the loop, of which the parser keeps 256. The cap
    // bounds what a huge reply can allocate.
    std::string endless = R"({"VideoAnalysis": [{"ROIs": [{})";
    for (int region = 0; region < 300; ++region) endless += ",{}";
    EXPECT_EQ(ParseVideoAnalysis2Json(endless + "]}]}").at(0).Regions.size(), 256U);
}

TEST(VideoAnalysisJson, ApplicationRulesCarryTheirNames) {
    const auto areas = ParseAppIvaAreaJson(
        R"({"ivaArea": [{"channel": 2, "definedArea": [{"index": 1, "name": "Door", "detectionModes": ["Exiting"]}, 0]}]})");
    // These replies carry no detection type, so the parser sets IntelligentVideo itself. An array
    // element that is no object still yields a record, so positions are kept.
    EXPECT_THAT(areas, ElementsAre(SVideoAnalysisChannel{2, "IntelligentVideo", {}, {{1, "Door", {"Exiting"}}, {}}}));

    const auto lines = ParseAppLineCrossingJson(
        R"({"lineCrossing": [{"channel": 0, "line": [{"index": 4, "name": "Gate", "mode": "Left"}, 0]}]})");
    EXPECT_THAT(lines, ElementsAre(SVideoAnalysisChannel{0, "IntelligentVideo", {}, {}, {{4, "Left", "Gate"}, {0}}}));
}

TEST(VideoAnalysisJson, ABodyOfAnotherFormIsRejected) {
    const auto rejects = [](const char* text) { return ThrowsMessage<std::invalid_argument>(StrEq(text)); };
    const auto nested = [](std::size_t depth) {
        // The brackets inside the Note string, after an escaped quote, must not count towards the
        // depth. The outer object adds one level, so 63 arrays make 64 levels and pass, while 64
        // arrays are refused.
        return R"({"Note": "\"[[[", "VideoAnalysis": )" + std::string(depth, '[') + std::string(depth, ']') + "}";
    };
    for (const std::string& body :
         std::vector<std::string>{"", "<html>", "[]", R"({"VideoAnalysis": {}})", nested(64)}) {
        EXPECT_THAT([&] { ParseVideoAnalysis2Json(body); },
                    rejects("invalid JSON response from submenu 'videoanalysis2'"));
        EXPECT_THAT([&] { ParseAppIvaAreaJson(body); }, rejects("invalid JSON response for IVA"));
        EXPECT_THAT([&] { ParseAppLineCrossingJson(body); }, rejects("invalid JSON response for LineCrossing"));
        EXPECT_THAT(ParseAudioAnalysisJson(body), IsEmpty());
        EXPECT_THAT(ParseQueueManagementJson(body), IsEmpty());
        EXPECT_THAT(ParseAppObjectDetectionJson(1, body), IsEmpty());
    }
    // The accepted body gives no channels because its array holds another array and no object.
    EXPECT_THAT(ParseVideoAnalysis2Json(nested(63)), IsEmpty());
    // A region that is no object throws, unlike a line of that kind, which becomes a default
    // record.
    EXPECT_THAT([] { ParseVideoAnalysis2Json(R"({"VideoAnalysis": [{"ROIs": [1]}]})"); },
                rejects("NULL JSON object passed to motion region parser."));
}

TEST(VideoAnalysisText, ReadsTheChannelsThatTheReplyLists) {
    const auto channels = ParseVideoAnalysis1Text(
        "Channel.2.Sensitivity=Low\r\n"
        "Channel.6.DetectionType=MD,IV\r\nChannel.6.Sensitivity=High\r\nChannel.6.MinimumObjectSize=30,40\r\n"
        "Channel.6.ROI.1.Coordinate=1,2,3,4\r\nChannel.6.ROI.3.Coordinate=5,6,7,8\r\n"
        "Channel.10.DetectionType=Off\r\n");
    // Channel 2 has no DetectionType line and is left out. ROI.3 is not taken because ROI.2 is
    // absent.
    const std::vector<SVideoAnalysisTextChannel> expected{{6, "MD,IV", "High", "30,40", {"1,2,3,4"}}, {10, "Off"}};
    EXPECT_EQ(channels, expected);
}

TEST(ChannelLines, OneLineIsNotTheValueOfManyKeys) {
    // The second key stands inside the value of the first line and not at the start of a line, so
    // it opens no channel 1.
    const auto channels = ParseVideoAnalysis1Text("Channel.0.DetectionType=xChannel.1.DetectionType=y\r\n");
    EXPECT_EQ(channels.size(), 1U);
    // A value of 9000 characters is treated as not found.
    EXPECT_FALSE(FindChannelValue({0, "Channel.0."}, "Types", "Channel.0.Types=" + std::string(9000, ',') + "\r\n"));
}

TEST(EnableList, EndsAtTheChannelCountOrTheFirstAbsentChannel) {
    const char* text =
        "Channel.0.Enable=True\r\nChannel.1.Enable=true\r\nChannel.2.Enable=True\r\nChannel.4.Enable=True\r\n";
    // Channel 1 is present, so the scan goes on, but lower-case true does not enable it. Channel 3
    // is absent and ends the scan before channel 4, which also keeps a count of INT_MAX from
    // looping for long.
    EXPECT_THAT(ParseEnableList(INT_MAX, text), ElementsAre(0, 2));
    EXPECT_THAT(ParseEnableList(2, text), ElementsAre(0));
    EXPECT_THAT(ParseEnableList(0, text), IsEmpty());
}

TEST(ObjectDetection, ListsTheTypesOfEnabledChannels) {
    // An empty type between two commas is kept, while the one after a trailing comma is dropped.
    // Channel 1 is enabled but lists no types, so it is omitted.
    const std::vector<SObjectDetectionChannel> expected{{0, {"Person", "", "Face"}}, {3, {"Vehicle"}}};
    EXPECT_EQ(ParseObjectDetectionText(4,
                                       "Channel.0.Enable=True\r\nChannel.0.ObjectTypes=Person,,Face\r\n"
                                       "Channel.1.Enable=True\r\n"
                                       "Channel.2.Enable=False\r\nChannel.2.ObjectTypes=Face\r\n"
                                       "Channel.3.Enable=True\r\nChannel.3.ObjectTypes=Vehicle,\r\n"),
              expected);

    // Built to give the same records as the text form: "Person," and "Face" yield the empty type
    // between them. An enable of 1 is not true, and the second entry for channel 0, standing at
    // position 2, is ignored.
    const char* body = R"({"objectDetection": [
        {"channel": 0, "enable": true, "objectTypes": ["Person,", 1, "Face"]},
        {"channel": 1, "enable": 1, "objectTypes": ["Person"]},
        {"channel": 0, "enable": true, "objectTypes": ["Misplaced"]},
        {"channel": 3, "enable": true, "objectTypes": ["Vehicle"]},
        {"channel": 4, "enable": true, "objectTypes": []}]})";
    EXPECT_EQ(ParseAppObjectDetectionJson(INT_MAX, body), expected);
    EXPECT_THAT(ParseAppObjectDetectionJson(3, body), ElementsAre(expected[0]));
}

TEST(QueueManagement, ListsEnabledQueuesOfEnabledChannels) {
    const auto channels = ParseQueueManagementJson(R"({"QueueManagementSetup": [
        {"Channel": 0, "Enable": "True"}, {"Enable": true}, {"Channel": 2, "Enable": true},
        {"Channel": 1, "Enable": true, "Queues": [
            {"Queue": 1, "Enable": true, "QueueLevels": [{"Level": "High"}, {"Level": ""}, {"Level": 3}]},
            {"Queue": 2, "Enable": false}, {"Enable": true}]}]})");
    // Channel 2 stays although it has no queues. The text "True" does not enable a channel, and a
    // channel or queue without a number is dropped, as are levels that are empty or no text.
    const std::vector<SQueueManagementChannel> expected{{2, {}}, {1, {{1, {"High"}}}}};
    EXPECT_EQ(channels, expected);
}

TEST(AudioAnalysis, ListsEveryNumberedChannel) {
    const auto channels =
        ParseAudioAnalysisJson(R"({"AudioAnalysis": [{"Channel": -1}, {"Channel": "0"}, {"Channel": 1},
        {"Channel": 0, "Enable": true, "NoiseReduction": true, "ThresholdLevel": 40, "HandoverIndex": 2,
         "SoundType": ["Scream", null]}]})");
    // Channel 1 is listed although it is not enabled, with -1 for its absent numbers. Channels -1
    // and "0" have no usable number and are skipped.
    const std::vector<SAudioAnalysisConfig> expected{{1, false, false, -1, {}, -1}, {0, true, true, 40, {"Scream"}, 2}};
    EXPECT_EQ(channels, expected);
}

}  // namespace
}  // namespace KORVELPI::ordex2
