#include <fmt/core.h>
#include <gmock/gmock.h>

#include <set>

#include "e2e/Cameras.h"

namespace {

using namespace std::chrono_literals;
using sim::Camera;
using sim::Fault;
using sim::Generation;
using test::DeviceElement;
using test::Recorder;
using test::WaitUntil;
using test::WaitUntilIdentified;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

constexpr const char* kSecondProbe = "/qvx-cgi/system.cgi?msubmenu=deviceinfo&action=view";
constexpr const char* kFirstProbe = "/cgi-bin/about.cgi?msubmenu=about&action=view2";
// An empty address removes the device, whereas Enabled="0" keeps it configured.
constexpr const char* kRemove = R"(<Device Number="1" ipAddress=""/>)";
constexpr const char* kRetrying = "Retrying...";

/// One attribute of each of a device's events that has it.
std::vector<std::string> Reported(const Recorder& recorder, int number, const char* attribute) {
    std::vector<std::string> values;
    for (const sim::Element& event : recorder.Events(fmt::format("Devices/Device[Number={}]", number))) {
        if (event.Has(attribute)) values.push_back(event[attribute]);
    }
    return values;
}

class EachGeneration : public testing::TestWithParam<Generation> {
protected:
    // The camera is declared before the recorder, so it outlives the recorder when the fixture is
    // destroyed.
    Camera camera_{{.generation = GetParam()}};
    Recorder recorder_;
};

INSTANTIATE_TEST_SUITE_P(Devices, EachGeneration, testing::Values(Generation::First, Generation::Second),
                         [](const auto& test) { return test.param == Generation::First ? "First" : "Second"; });

TEST_P(EachGeneration, IsFoundOnItsOwnPortWithDigest) {
    recorder_.Configure(DeviceElement(3, camera_));
    ASSERT_TRUE(WaitUntilIdentified(recorder_, 3, camera_));

    const auto requests = camera_.Http().Requests();
    EXPECT_EQ(requests.at(0).target, kSecondProbe);
    // The comparison works both ways: a first-generation camera must get the about.cgi probe next,
    // and a second-generation one must not.
    EXPECT_EQ(requests.at(1).target == kFirstProbe, GetParam() == Generation::First);
    EXPECT_THAT(requests.at(1).Header("authorization"), testing::StartsWith("Digest "));

    const sim::Element device = recorder_.Device(3);
    EXPECT_EQ(device.Number("Port"), camera_.Http().Port());
    EXPECT_EQ(device["HttpConfig"], "1");
    EXPECT_EQ(device["Firmware"], camera_.Options().firmwareVersion);
    EXPECT_THAT(Reported(recorder_, 3, "HttpStatus"), ElementsAre("1"));
}

TEST_P(EachGeneration, ASelfSignedCertificatePassesOnlyUnverified) {
    recorder_.Configure(DeviceElement(1, camera_, {.httpConfig = 4}));
    ASSERT_TRUE(WaitUntil([&] { return !Reported(recorder_, 1, "Status").empty(); }));
    EXPECT_THAT(Reported(recorder_, 1, "Status"), ElementsAre("160"));
    // Neither an accepted nor a challenged request was logged, so the connection ended before any
    // HTTP was exchanged.
    EXPECT_EQ(camera_.Http().Count() + camera_.Http().Challenged().size(), 0U);
    EXPECT_EQ(recorder_.Device(1)["HttpConfig"], "4");

    // Only HttpConfig is sent. The address, login and port stay as configured, and the port is
    // already the TLS one because the element was built with httpConfig 4.
    recorder_.Configure(R"(<Device Number="1" HttpConfig="3"/>)");
    ASSERT_TRUE(WaitUntilIdentified(recorder_, 1, camera_));
    EXPECT_THAT(camera_.Http().Requests(), testing::Each(testing::Field(&sim::HttpRequest::secure, true)));
    EXPECT_THAT(Reported(recorder_, 1, "HttpStatus"), ElementsAre("2"));
    EXPECT_EQ(recorder_.Device(1)["HttpConfig"], "3");
    EXPECT_EQ(recorder_.Device(1).Number("Port"), camera_.Http().TlsPort());
}

TEST_P(EachGeneration, ReturnsFromAFileThatHoldsNoClearPassword) {
    const std::string& password = camera_.Options().login.password;
    recorder_.Configure(DeviceElement(200, camera_));
    ASSERT_TRUE(WaitUntilIdentified(recorder_, 200, camera_));
    recorder_.Stop();
    EXPECT_THAT(test::ReadFile("KorvelPI.xml"), testing::AllOf(HasSubstr("encrypt="), Not(HasSubstr(password))));
    EXPECT_EQ(recorder_.CountLogs(password), 0);

    recorder_.Start();
    EXPECT_TRUE(WaitUntil([&] { return !Reported(recorder_, 200, "HttpStatus").empty(); }));
    // The file held the password in encrypted form only, so the clear one in the status shows that
    // it was decrypted on loading.
    EXPECT_EQ(recorder_.Device(200)["password"], password);
    EXPECT_EQ(recorder_.Device(200)["Name"], camera_.Options().model);
}

TEST_P(EachGeneration, CanBeDisabledOrRemovedWhileAnyRequestIsInFlight) {
    // This first, undisturbed connection serves to collect the requests that the driver makes.
    // Each of them is then made to hang in turn.
    recorder_.Configure(DeviceElement(1, camera_));
    ASSERT_TRUE(WaitUntilIdentified(recorder_, 1, camera_));
    recorder_.Configure(kRemove);
    // The views only: a correction is not sent again once the camera has it.
    const auto views = camera_.Http().Targets("action=view");
    std::set targets(views.begin(), views.end());
    // Added by name, so that it is covered whether or not the filter above has caught it.
    if (GetParam() == Generation::Second) targets.insert("attributes.cgi");

    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        camera_.Http().Fail(target, Fault::Hang());
        // The first round disables the device before removing it, the second removes it straight
        // away.
        for (const bool disableFirst : {true, false}) {
            // Without this the second round would count the first round's request and could remove
            // the device before its own request is in flight.
            camera_.Http().ClearLog();
            recorder_.Configure(DeviceElement(1, camera_));
            ASSERT_TRUE(WaitUntil([&] { return camera_.Http().Count(target) > 0; }));
            if (disableFirst) recorder_.Configure(R"(<Device Number="1" Enabled="0"/>)");
            recorder_.Configure(kRemove);
        }
        // The next target may come later in the sequence, which is reached only if the requests
        // before it are answered again.
        camera_.Http().ClearFaults();
    }

    // No timer of the removed devices is left to start anything.
    recorder_.Clear();
    // One second more than the thirty after which a failed connection is retried, so a timer left
    // behind would have fired. The log was cleared first, so the check below sees new entries
    // only.
    recorder_.Advance(31s);
    EXPECT_EQ(recorder_.CountLogs("127.0.0.1"), 0);
    EXPECT_FALSE(recorder_.Device(1));
}

TEST_P(EachGeneration, ARefusedLoginIsNotRepeatedUntilTheHostChangesIt) {
    Camera& camera = camera_;
    Recorder& recorder = recorder_;
    // Built before the login changes and kept, so that the very same element can be sent again
    // below.
    const std::string element = DeviceElement(1, camera);
    camera.Http().SetLogin({.password = "changed"});
    recorder.Configure(element);
    ASSERT_TRUE(WaitUntil([&] { return !Reported(recorder, 1, "Status").empty(); }));
    EXPECT_THAT(Reported(recorder, 1, "Status"), ElementsAre("401"));

    const std::size_t attempts = camera.Http().Challenged().size();
    EXPECT_LE(attempts, 2U);
    // Ten minutes are twenty times the usual retry delay of 30 s.
    for (int minute = 0; minute < 10; ++minute) recorder.Advance(1min);
    // Sending unchanged settings again must not count as a new login. The short wait that follows
    // is expected to run out.
    recorder.Configure(element);
    EXPECT_FALSE(WaitUntil([&] { return camera.Http().Challenged().size() > attempts; }, 200ms));
    EXPECT_EQ(recorder.CountLogs("The connection will NOT be retried.", 75), 1);

    recorder.Configure(R"(<Device Number="1" password="changed"/>)");
    EXPECT_TRUE(WaitUntilIdentified(recorder, 1, camera));
}

TEST_P(EachGeneration, AServerErrorAndARefusedConnectionAreRetriedAfterThirtySeconds) {
    Camera& failing = camera_;
    Camera absent({.generation = GetParam()});
    failing.Http().Fail("/", Fault::Status(500));
    absent.Stop();
    Recorder& recorder = recorder_;
    // The second camera is already stopped here, yet the element takes its port, and the camera is
    // expected on that port when it starts again.
    recorder.Configure(DeviceElement(1, failing) + DeviceElement(2, absent));
    ASSERT_TRUE(WaitUntil([&] { return recorder.CountLogs(kRetrying, 75) == 2; }));
    // Error 500 on one probe does not end the attempt: the other probe is still sent before the
    // driver gives up.
    EXPECT_THAT(failing.Http().Targets(), ElementsAre(kSecondProbe, kFirstProbe));
    EXPECT_EQ(recorder.CountLogs("failed with error 500."), 1);

    failing.Http().ClearFaults();
    failing.Http().ClearLog();
    absent.Start();
    // After 20 s nothing may have been sent, and the further 10 s complete the thirty. The logs
    // were cleared above, so any request counted is a retry.
    recorder.Advance(20s);
    EXPECT_FALSE(WaitUntil([&] { return failing.Http().Count() + absent.Http().Count() > 0; }, 200ms));
    recorder.Advance(10s);
    EXPECT_TRUE(WaitUntil([&] { return failing.Http().Count() > 0 && absent.Http().Count() > 0; }, 10s));
    EXPECT_TRUE(WaitUntilIdentified(recorder, 1, failing));
    EXPECT_TRUE(WaitUntilIdentified(recorder, 2, absent));
}

TEST(Devices, CamerasThatHangOrRefuseDoNotDelayAnother) {
    Camera hanging({.generation = Generation::First});
    Camera refusing({.generation = Generation::First});
    Camera healthy({.generation = Generation::First});
    hanging.Http().Fail("/", Fault::Hang());
    refusing.Stop();
    Recorder recorder;
    recorder.Configure(DeviceElement(1, hanging) + DeviceElement(2, refusing));
    // The third device is added only once the first one's request is really pending, or the test
    // would prove nothing about delay.
    ASSERT_TRUE(WaitUntil([&] { return hanging.Http().Count() == 1; }));

    recorder.Configure(DeviceElement(3, healthy));
    EXPECT_TRUE(WaitUntilIdentified(recorder, 3, healthy));
    // The first probe is still waiting.
    EXPECT_THAT(hanging.Http().Targets(), ElementsAre(kSecondProbe));
}

}  // namespace
