#include "e2e/api1/FirstGeneration.h"

#include <fmt/format.h>

namespace test {
namespace {

constexpr std::string_view kFocusRequest = "msubmenu=focus";

sim::CameraOptions OfFirstGeneration(sim::CameraOptions options) {
    options.generation = sim::Generation::First;
    return options;
}

std::string InDevice(std::string_view children) {
    return fmt::format(R"(<Device Number="1">{}</Device>)", children);
}

}  // namespace

FirstGeneration::FirstGeneration(Recorder& recorder, sim::CameraOptions options)
    : camera(OfFirstGeneration(std::move(options))), recorder_(recorder) {}

FirstGeneration::~FirstGeneration() {
    recorder_.Configure(R"(<Device Number="1" ipAddress=""/>)");
    EXPECT_THAT(camera.Refusals(), testing::IsEmpty());
}

bool FirstGeneration::Connect(Video video) {
    constexpr std::string_view kVideoOff =
        R"(<Codec><Encoder><Channel Number="0" Enabled="0" Standard="5"/></Encoder></Codec>)";
    recorder_.Configure(DeviceElement(1, camera, {}, video == Video::Off ? kVideoOff : ""));
    const auto listening = [&] { return camera.MotionStream().Clients() == 1 && camera.InputStream().Clients() == 1; };
    if (!WaitUntilIdentified(recorder_, 1, camera) || !WaitUntil(listening)) return false;
    Settle();
    return true;
}

std::vector<std::string> FirstGeneration::Configure(std::string_view children) {
    camera.Http().ClearLog();
    recorder_.Configure(InDevice(children));
    return Settle();
}

std::vector<std::string> FirstGeneration::Command(std::string_view children, std::size_t expected) {
    camera.Http().ClearLog();
    recorder_.Command(InDevice(children));
    EXPECT_TRUE(WaitUntil([&] { return camera.Http().Count() >= expected; }));
    return Settle();
}

std::vector<std::string> FirstGeneration::ConfigureInput(std::string_view attributes, std::string_view children) {
    return Configure(fmt::format(R"(<Video><Input Number="0" {}>{}</Input></Video>)", attributes, children));
}

std::vector<std::string> FirstGeneration::ConfigureChannel(std::string_view children) {
    return Configure(fmt::format(R"(<Codec><Encoder><Channel Number="0">{}</Channel></Encoder></Codec>)", children));
}

std::vector<std::string> FirstGeneration::Settle() {
    // Requests go one at a time, so when the camera gets two auto-focus requests in a row, every earlier reply has
    // been handled and has led to no other request.
    sim::HttpServer& http = camera.Http();
    const auto isFocus = [](const std::string& target) { return target.find(kFocusRequest) != std::string::npos; };
    std::vector<std::string> targets;
    do {
        const std::size_t before = http.Count(kFocusRequest);
        recorder_.Command(InDevice(R"(<Video><Input Number="0"><Focus/></Input></Video>)"));
        if (!WaitUntil([&] { return http.Count(kFocusRequest) > before; })) {
            ADD_FAILURE() << "The driver sends no requests.";
            return {};
        }
        targets = http.Targets();
    } while (targets.size() < 2 || !isFocus(targets.end()[-1]) || !isFocus(targets.end()[-2]));

    recorder_.Sync();
    std::erase_if(targets, isFocus);
    return targets;
}

std::string Values(const sim::Element& element, std::initializer_list<const char*> attributes) {
    std::vector<std::string> values;
    for (const char* attribute : attributes) values.push_back(element[attribute]);
    return fmt::to_string(fmt::join(values, ","));
}

}  // namespace test
