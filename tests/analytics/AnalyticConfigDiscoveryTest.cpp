#include "analytics/discovery/AnalyticConfigDiscovery.h"

#include <gmock/gmock.h>

#include "camera/http/HttpServer.h"
#include "device/records/DeviceCapabilities.h"
#include "ipcam/http/HttpRequestQueue.h"
#include "ipcam/http/IoService.h"
#include "ipcam/http/RequestChannel.h"
#include "plugin/host/Xml.h"
#include "support/EventLoop.h"
#include "support/HostCapture.h"

namespace KORVELPI::ordex2 {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;
using testing::SizeIs;
using Channels = std::vector<EnabledEventsByChannel>;
using Names = std::vector<std::string>;

std::string ViewOf(const std::string& submenu) {
    return "/qvx-cgi/eventsources.cgi?msubmenu=" + submenu + "&action=view";
}

std::string AppViewOf(const std::string& name) {
    return "/opensdk/Veltrix/configuration/" + name;
}

/// Of a two-channel device.
TiXmlDocument CapabilityDocument(const Names& submenus) {
    std::string text = "<capabilities><cgis><cgi name='image'/><cgi name='eventsources'>";
    for (const std::string& name : submenus) text += "<submenu name='" + name + "'/>";
    text += R"(</cgi></cgis><attributes>
        <group name="System"><category name="Limit"><attribute name="MaxChannel" value="2"/></category></group>
        <group name="Eventsource"><category name="Support">
            <attribute name="VA.Enter"/><attribute name="VA.MotionDetection"/><attribute name="VideoLoss"/>
            <attribute name="VA.Disappear"/><attribute name="VA.Loitering"/>
        </category></group></attributes></capabilities>)";
    TiXmlDocument document;
    EXPECT_TRUE(xml::Parse(document, text));
    return document;
}

class AnalyticsDiscovery : public testing::Test {
protected:
    void Serve(const std::string& target, std::string body) {
        camera.Handle(target, sim::HttpReply{.body = std::move(body)});
    }

    void Start(const Names& submenus) {
        results.clear();
        discovery = AnalyticConfigDiscovery::Create(
            capabilities, CapabilityDocument(submenus), *queue,
            [this](SDiscoveredAnalytics found) { results.push_back(std::move(found)); });
    }

    void Drain() {
        ASSERT_TRUE(loop.RunUntil([&] { return !queue->IsBusy(); }));
    }

    SDiscoveredAnalytics Discover(const Names& submenus) {
        Start(submenus);
        Drain();
        EXPECT_THAT(results, SizeIs(1));
        return results.at(0);
    }

    /// Leaves the first view answered, the second in flight and the third waiting.
    void StartAndStall() {
        Serve(ViewOf("facedetection"), "Channel.0.Enable=True\r\n");
        camera.Fail("maskdetection", sim::Fault::Hang());
        Start({"facedetection", "maskdetection", "defocusdetection"});
        ASSERT_TRUE(loop.RunUntil([&] { return camera.Count("maskdetection") == 1; }));
    }

    sim::HttpServer camera{{.login = {.scheme = sim::LoginScheme::None}}};
    test::EventLoop loop;
    IoService service;
    std::shared_ptr<ipcam::INetworkChannel> channel = std::make_shared<ipcam::CurlHttpRequestChannel>(service, false);
    std::unique_ptr<HttpRequestQueue> queue = std::make_unique<HttpRequestQueue>(camera.Url(), *channel);
    SDeviceCapabilities capabilities;
    std::vector<SDiscoveredAnalytics> results;
    std::shared_ptr<AnalyticConfigDiscovery> discovery;
};

TEST_F(AnalyticsDiscovery, NamesTheEventsOfTheJsonFormAndOfEveryDetection) {
    Serve(ViewOf("videoanalysis2"), R"({"VideoAnalysis": [
        {"Channel": 1, "DetectionType": "IntelligentVideo", "Lines": [{}]},
        {"Channel": 2, "DetectionType": "Off", "Lines": [{}]},
        {"Channel": 0, "DetectionType": "MDAndIV",
         "ROIs": [{"ROI": 1, "SensitivityLevel": 7, "Coordinates": [{"x": 1, "y": 2}, {"x": 3, "y": 4}]}],
         "DefinedAreas": [{"DefinedArea": 1, "Mode": ["Intrusion", "Entering", "Intrusion"]}]}]})");
    Serve(ViewOf("audioanalysis"), R"({"AudioAnalysis": [{"Channel": 0, "Enable": true, "SoundType": ["Scream"]},
                                                         {"Channel": 1, "SoundType": ["Gunshot"]}]})");
    Serve(ViewOf("objectdetection"), "Channel.0.Enable=True\r\nChannel.0.ObjectTypes=Person,Vehicle\r\n");
    Serve(ViewOf("queuemanagementsetup"), R"({"QueueManagementSetup": [{"Channel": 0, "Enable": true,
        "Queues": [{"Queue": 2, "Enable": true, "QueueLevels": [{"Level": "High"}]}]}]})");
    Names submenus{"videoanalysis",        "audioanalysis",  "objectdetection",
                   "queuemanagementsetup", "videoanalysis2", "fog"};
    for (const char* name :
         {"facedetection", "maskdetection", "tamperingdetection", "defocusdetection", "socialdistancingviolation"}) {
        Serve(ViewOf(name), "Channel.0.Enable=False\r\nChannel.1.Enable=True\r\nChannel.2.Enable=True\r\n");
        submenus.push_back(name);
    }

    const Channels expected{
        {1,
         {},
         {"VideoAnalytics.Passing", "FaceDetection", "MaskDetection", "Tampering", "DefocusDetection",
          "SocialDistancingViolation"}},
        {0,
         SChannelDetection{
             "MDAndIV", {{1, false, 7, -1, {1, 2, 3, 4}}}, {{1, "", {"Intrusion", "Entering", "Intrusion"}}}},
         {"MotionDetection", "VideoAnalytics.Intrusion", "VideoAnalytics.Entering", "AudioAnalytics.Scream",
          "ObjectDetection.Person", "ObjectDetection.Vehicle", "Queue.2.Level.High"}}};
    const SDiscoveredAnalytics found = Discover(submenus);
    EXPECT_EQ(found.Channels, expected);
    EXPECT_TRUE(found.Complete);
    EXPECT_THAT(camera.Targets(), SizeIs(9));
}

TEST_F(AnalyticsDiscovery, TheTextFormTakesItsEventsFromTheCapabilityDocument) {
    capabilities.motionObjectMinWidth = 10;
    capabilities.motionObjectMaxWidth = 110;
    Serve(ViewOf("videoanalysis"),
          "Channel.0.DetectionType=MotionDetection\r\nChannel.0.Sensitivity=High\r\n"
          "Channel.0.MinimumObjectSize=30,40\r\nChannel.0.ROI.1.Coordinate=100,200,300,400\r\n"
          "Channel.1.DetectionType=IntelligentVideo\r\n");
    const Channels expected{
        {0,
         SChannelDetection{"MotionDetection", {{1, false, 75, 21, {100, 200, 300, 400}}}, {}, true},
         {"MotionDetection"}},
        {1, {}, {"VideoAnalytics.Entering", "VideoAnalytics.Disappearing", "VideoAnalytics.Loitering"}}};
    EXPECT_EQ(Discover({"videoanalysis"}).Channels, expected);
}

TEST_F(AnalyticsDiscovery, AsksARunningApplicationLast) {
    capabilities.openSdkAppRunning = true;
    Serve(AppViewOf("objectdetection"),
          R"({"objectDetection": [{"channel": 0, "enable": true, "objectTypes": ["Person", "Vehicle.Car"]}]})");
    Serve(AppViewOf("ivaarea"),
          R"({"ivaArea": [{"channel": 0, "definedArea": [{"name": "Door", "detectionModes": ["Entering"]}]}]})");
    Serve(AppViewOf("linecrossing"), R"({"lineCrossing": [{"channel": 1, "line": [{"name": "Gate"}]}]})");

    const Channels expected{
        {0,
         {},
         {"Veltrix.ObjectDetection", "Veltrix.ObjectDetection.Vehicle", "Veltrix.ObjectDetection.Person",
          "Veltrix.ObjectDetection.Vehicle.Car", "Veltrix.IVA.Door.Entering"}},
        {1, {}, {"Veltrix.LineCrossing.Gate.Passing"}}};
    EXPECT_EQ(Discover({"facedetection", "videoanalysis2"}).Channels, expected);
    EXPECT_THAT(camera.Targets(),
                ElementsAre(ViewOf("videoanalysis2"), ViewOf("facedetection"), AppViewOf("objectdetection"),
                            AppViewOf("ivaarea"), AppViewOf("linecrossing")));
}

TEST_F(AnalyticsDiscovery, AReplyThatNamesNoChannelIsOfTheFirstChannel) {
    capabilities.openSdkAppRunning = true;
    Serve(ViewOf("videoanalysis2"), R"({"VideoAnalysis": [{"DetectionType": "MotionDetection"},
                                                           {"Channel": 1, "DetectionType": "IntelligentVideo",
                                                            "Lines": [{}]}]})");
    Serve(ViewOf("facedetection"), "Channel.0.Enable=True\r\n");
    Serve(AppViewOf("ivaarea"),
          R"({"ivaArea": [{"definedArea": [{"name": "Door", "detectionModes": ["Entering"]}]}]})");
    Serve(AppViewOf("linecrossing"), R"({"lineCrossing": [{"channel": 0, "line": [{"name": "Gate"}]}]})");

    const SDiscoveredAnalytics found = Discover({"videoanalysis2", "facedetection"});
    std::vector<std::pair<std::uint32_t, Names>> events;
    for (const EnabledEventsByChannel& record : found.Channels) events.emplace_back(record.Key, record.Events);
    EXPECT_THAT(events, ElementsAre(Pair(0, ElementsAre("MotionDetection", "FaceDetection", "Veltrix.IVA.Door.Entering",
                                                        "Veltrix.LineCrossing.Gate.Passing")),
                                    Pair(1, ElementsAre("VideoAnalytics.Passing"))));
    EXPECT_TRUE(found.Channels.at(0).Detection);
}

TEST_F(AnalyticsDiscovery, AnEmptyTypeNamesNoEvent) {
    capabilities.openSdkAppRunning = true;
    Serve(ViewOf("objectdetection"), "Channel.0.Enable=True\r\nChannel.0.ObjectTypes=,Person,,Face\r\n");
    Serve(ViewOf("audioanalysis"),
          R"({"AudioAnalysis": [{"Channel": 0, "Enable": true, "SoundType": ["", "Scream"]}]})");
    Serve(AppViewOf("objectdetection"),
          R"({"objectDetection": [{"channel": 0, "enable": true, "objectTypes": ["", "Car,,Bus"]}]})");

    EXPECT_THAT(Discover({"objectdetection", "audioanalysis"}).Channels.at(0).Events,
                ElementsAre("ObjectDetection.Person", "ObjectDetection.Face", "AudioAnalytics.Scream",
                            "Veltrix.ObjectDetection", "Veltrix.ObjectDetection.Vehicle", "Veltrix.ObjectDetection.Car",
                            "Veltrix.ObjectDetection.Bus"));
}

TEST_F(AnalyticsDiscovery, WithoutAKnownSubmenuItIsOverAtOnce) {
    capabilities.openSdkAppRunning = true;
    Start({"fog"});
    EXPECT_FALSE(queue->IsBusy());
    ASSERT_THAT(results, SizeIs(1));
    EXPECT_THAT(results[0].Channels, IsEmpty());
}

TEST_F(AnalyticsDiscovery, AFailedViewCostsOnlyItselfAndLeavesTheResultOpen) {
    Serve(ViewOf("videoanalysis2"), R"({"VideoAnalysis": [{"Channel": 0, "DetectionType": "MotionDetection"}]})");
    Serve(ViewOf("facedetection"), "Channel.0.Enable=True\r\n");
    const std::pair<sim::Fault, bool> cases[] = {{sim::Fault::Status(404), true},
                                                 {sim::Fault::Nonsense(), true},
                                                 {sim::Fault::Status(500), false},
                                                 {sim::Fault::Close(), false},
                                                 {sim::Fault::CutShort(), false}};
    for (const auto& [fault, complete] : cases) {
        camera.ClearFaults();
        camera.Fail("videoanalysis2", fault);
        const SDiscoveredAnalytics found = Discover({"videoanalysis2", "facedetection"});
        EXPECT_EQ(found.Channels, (Channels{{0, {}, {"FaceDetection"}}}));
        EXPECT_EQ(found.Complete, complete) << static_cast<int>(fault.kind) << ' ' << fault.reply.status;
    }
}

TEST_F(AnalyticsDiscovery, ARefusedRequestIsAFailureAndNoCancellation) {
    Start({"facedetection"});
    service.CancelRequest(*channel);
    channel->OnComplete(ipcam::RequestRefused{});
    ASSERT_THAT(results, SizeIs(1));
    EXPECT_FALSE(results[0].Complete);
}

TEST_F(AnalyticsDiscovery, AWaywardCameraCannotFloodTheRules) {
    std::string types;
    for (int i = 0; i < 1000; ++i) types += std::to_string(i) + ",";
    Serve(ViewOf("objectdetection"), "Channel.0.Enable=True\r\nChannel.0.ObjectTypes=" + types + "\r\n");
    EXPECT_THAT(Discover({"objectdetection"}).Channels.at(0).Events, SizeIs(256));
}

TEST_F(AnalyticsDiscovery, DestroyingTheQueueDeliversNothing) {
    StartAndStall();
    queue.reset();
    discovery.reset();
    loop.Pass();
    EXPECT_THAT(results, IsEmpty());
}

TEST_F(AnalyticsDiscovery, RepliesThatOutliveTheOwnerDeliverNothing) {
    StartAndStall();
    discovery.reset();
    camera.ClearFaults();
    Drain();
    EXPECT_THAT(results, IsEmpty());
}

TEST_F(AnalyticsDiscovery, TheCompletionMayLetGoOfItAndThrow) {
    const test::HostCapture host;
    discovery = AnalyticConfigDiscovery::Create(capabilities, CapabilityDocument({"facedetection"}), *queue,
                                                [this](const SDiscoveredAnalytics&) {
                                                    discovery.reset();
                                                    throw std::out_of_range("no view mode");
                                                });
    Drain();
    EXPECT_EQ(host.CountLogs("'no view mode' applying the discovered analytics", LogLevel::Error), 1);
}

}  // namespace
}  // namespace KORVELPI::ordex2
