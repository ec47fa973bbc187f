/*
 * Runs one simulated camera against the driver and reports which requests a host document causes.
 * MakeCamera comes first, since the other methods use the camera that it stores, and then Connect.
 * Change and Order clear the camera's log, send their document and let Settle collect the log once
 * the driver has gone quiet. Settle adds auto-focus requests of its own as markers and strips them
 * from the result.
 */
#include "e2e/api1/FirstGeneration.h"

#include <fmt/format.h>

namespace test {
namespace {

constexpr std::string_view kFocusRequest = "msubmenu=focus";

}  // namespace

// The generation is overwritten whatever the caller passed. A second call destroys the earlier
// camera, so references to it must not be kept.
sim::Camera& FirstGeneration::MakeCamera(sim::CameraOptions options) {
    options.generation = sim::Generation::First;
    return camera_.emplace(std::move(options));
}

bool FirstGeneration::Connect(Video video) {
    // Goes into the first device element, so the primary channel is already off when the device
    // connects.
    constexpr std::string_view kVideoOff =
        R"(<Codec><Encoder><Channel Number="0" Enabled="0" Standard="5"/></Encoder></Codec>)";
    sim::Camera& camera = *camera_;
    recorder_.Configure(DeviceElement(1, camera, {}, video == Video::Off ? kVideoOff : ""));
    const auto listening = [&] { return camera.MotionStream().Clients() == 1 && camera.InputStream().Clients() == 1; };
    if (!WaitUntilIdentified(recorder_, 1, camera) || !WaitUntil(listening)) return false;
    Settle();
    return true;
}

bool FirstGeneration::Reconnect() {
    sim::Camera& camera = *camera_;
    // The counts of openings are taken before the switch, because a client count of one could
    // still be the old connection.
    const std::size_t motion = camera.MotionStream().Opened();
    const std::size_t inputs = camera.InputStream().Opened();
    recorder_.Configure(R"(<Device Number="1" Enabled="0"/>)");
    recorder_.Configure(R"(<Device Number="1" Enabled="1"/>)");
    const bool open =
        WaitUntil([&] { return camera.MotionStream().Opened() > motion && camera.InputStream().Opened() > inputs; });
    recorder_.Sync();
    return open;
}

std::vector<std::string> FirstGeneration::Change(std::string_view children) {
    camera_->Http().ClearLog();
    Configure(children);
    return Settle();
}

std::vector<std::string> FirstGeneration::Order(std::string_view children, std::size_t expected) {
    camera_->Http().ClearLog();
    Command(children);
    // A non-fatal check, as gtest's fatal ones need a function that returns void.
    EXPECT_TRUE(WaitForRequests("", expected));
    return Settle();
}

std::vector<std::string> FirstGeneration::ChangeInput(std::string_view attributes, std::string_view children) {
    return Change(fmt::format(R"(<Video><Input Number="0" {}>{}</Input></Video>)", attributes, children));
}

std::vector<std::string> FirstGeneration::ChangeChannel(std::string_view children) {
    return Change(fmt::format(R"(<Codec><Encoder><Channel Number="0">{}</Channel></Encoder></Codec>)", children));
}

void FirstGeneration::ExpectItsH264ProfileOnTheHost(sim::Camera& camera) {
    // A fatal failure leaves this helper but not the test that called it.
    ASSERT_TRUE(WaitForVideo(recorder_, kVideo));
    EXPECT_EQ(camera.Media().Playing("/profile2/media.smp"), 1U);
    const auto frames = recorder_.Frames(EHostRecordKind::Video, kVideo);
    const std::string& second = camera.VideoClip(0, 2).frames[1].bytes;
    // Comparing the latter half of the second frame leaves room for a different beginning.
    EXPECT_TRUE(frames.at(1).data.ends_with(second.substr(second.size() / 2)));
    EXPECT_EQ(Values(Channel(0), {"Standard", "Width", "Height", "Framerate"}), "5,640,480,30");
}

std::vector<std::string> FirstGeneration::Settle() {
    // Requests go one at a time, so when the camera gets two auto-focus requests in a row, every earlier reply has
    // been handled and has led to no other request.
    sim::HttpServer& http = camera_->Http();
    const auto isFocus = [](const std::string& target) { return target.find(kFocusRequest) != std::string::npos; };
    std::vector<std::string> targets;
    // With A for another request and F for focus, a log of A, F goes round again and A, F, F ends
    // the loop. A late B, as in A, F, B, F, also costs another round.
    do {
        const std::size_t before = http.Count(kFocusRequest);
        Command(R"(<Video><Input Number="0"><Focus/></Input></Video>)");
        if (!WaitForRequests(kFocusRequest, before + 1)) {
            ADD_FAILURE() << "The driver sends no requests.";
            return {};
        }
        targets = http.Targets();
    } while (targets.size() < 2 || !isFocus(targets.end()[-1]) || !isFocus(targets.end()[-2]));

    recorder_.Sync();
    // Focus requests are removed whoever caused them, so a test cannot see its own through this
    // result.
    std::erase_if(targets, isFocus);
    return targets;
}

std::string FirstGeneration::States(const std::string& path, const char* attribute) const {
    // Events are joined in order of arrival since the recorder was last cleared: on, then off,
    // gives "10".
    std::string states;
    for (const sim::Element& event : recorder_.Events("Devices/Device[Number=1]/" + path)) states += event[attribute];
    return states;
}

std::string Values(const sim::Element& element, std::initializer_list<const char*> attributes) {
    std::vector<std::string> values;
    for (const char* attribute : attributes) values.push_back(element[attribute]);
    return fmt::to_string(fmt::join(values, ","));
}

}  // namespace test
