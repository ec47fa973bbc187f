#include "e2e/Cameras.h"

#include <fmt/core.h>
#include <gmock/gmock.h>

// The stand-in cameras' GLib now and then abandons a block at exit, found by its allocator alone since GLib keeps no
// frame pointers. The driver links no GLib, so nothing of its own can hide behind this.
extern "C" [[gnu::visibility("default")]] const char* __lsan_default_suppressions() {
    return "leak:libglib-2.0.so";
}

namespace test {

// The login and the options are escaped, but the children go in as they are and must already be
// well-formed XML. With httpConfig 4 the port is the camera's TLS port, with 1 its plain one.
std::string DeviceElement(int number, sim::Camera& camera, const Access& access, std::string_view children) {
    constexpr int kFirstHttpsConfig = 3;
    const sim::CameraOptions& options = camera.Options();
    return fmt::format(
        R"(<Device Number="{}" Enabled="1" ipAddress="{}{}" Port="{}" HttpConfig="{}" username="{}" password="{}">{}</Device>)",
        number, options.address, sim::EscapeXml(access.options),
        access.httpConfig >= kFirstHttpsConfig ? camera.Http().TlsPort() : camera.Http().Port(), access.httpConfig,
        sim::EscapeXml(options.login.user), sim::EscapeXml(options.login.password), children);
}

bool WaitUntilIdentified(const Recorder& recorder, int number, const sim::Camera& camera) {
    return WaitUntil([&] {
        const sim::Element device = recorder.Device(number);
        return device["Name"] == camera.Options().model && device["Serial"] == camera.Options().macAddress;
    });
}

bool WaitForVideo(const Recorder& recorder, std::uint32_t address, std::size_t count) {
    // The goal is fixed before the wait begins: with 7 frames recorded and a count of 3 it is 10,
    // so pictures from before the call do not satisfy it.
    const std::size_t wanted = recorder.CountFrames(EHostRecordKind::Video, address) + count;
    return WaitUntil([&] { return recorder.CountFrames(EHostRecordKind::Video, address) >= wanted; });
}

bool StartVideo(Recorder& recorder, int number, sim::Camera& camera, const Access& access, std::string_view children) {
    camera.MakeClips();
    recorder.Configure(DeviceElement(number, camera, access, children));
    return WaitForVideo(recorder, VideoAddress(number));
}

bool StreamFor(Recorder& recorder, std::chrono::seconds time, const std::vector<std::uint32_t>& addresses) {
    constexpr std::chrono::seconds kStep{4};
    // A time of 10 s passes as 4, 4 and 2 s. After each step every address must bring a new
    // picture before the clock moves again.
    for (; time.count() > 0; time -= kStep) {
        recorder.Advance(std::min(time, kStep));
        for (const std::uint32_t address : addresses) {
            if (!WaitForVideo(recorder, address, 1)) return false;
        }
    }
    return true;
}

bool Eventually(Recorder& recorder, const std::function<bool()>& done) {
    constexpr int kSteps = 70;
    for (int step = 0; step < kSteps; ++step) {
        // This pause is real time. It grows from 50 ms to 1775 ms, about 64 s in all, while the
        // driver's clock moves 70 times 4 s, which is 280 s.
        std::this_thread::sleep_for(std::chrono::milliseconds(50 + 25 * step));
        if (done()) return true;
        recorder.Advance(std::chrono::seconds(4));
    }
    return false;
}

sim::CameraOptions SmallCamera(sim::Generation generation) {
    return {.generation = generation,
            .profiles = {{"H.264", {.frameRate = 10, .frames = 10}}},
            .audio = std::nullopt,
            .storage = generation == sim::Generation::Second};
}

// The camera is empty if the test never called Start. The recorder is declared after it and is
// therefore destroyed first.
OneCamera::~OneCamera() {
    if (!camera_) return;
    EXPECT_THAT(camera_->Refusals(), testing::IsEmpty());
}

bool OneCamera::Start(sim::CameraOptions options, const Access& access) {
    return StartVideo(recorder_, 1, camera_.emplace(std::move(options)), access);
}

void OneCamera::Configure(std::string_view children) {
    recorder_.Configure(fmt::format(R"(<Device Number="1">{}</Device>)", children));
}

void OneCamera::Command(std::string_view children) {
    recorder_.Command(fmt::format(R"(<Device Number="1">{}</Device>)", children));
}

void OneCamera::ConfigureChannel(int stream, std::string_view attributes, int input) {
    const std::string codec =
        fmt::format(R"(<Codec><Encoder Number="0"><Channel Number="{}" {}/></Encoder></Codec>)", input, attributes);
    // Stream 0 lies directly below the device, while stream 2, say, is wrapped in the Context with
    // Number 2.
    Configure(stream == 0 ? codec : fmt::format(R"(<Context Number="{}">{}</Context>)", stream, codec));
}

sim::Element OneCamera::Channel(int stream, int input) const {
    const std::string context = stream == 0 ? "" : fmt::format("Context[Number={}]/", stream);
    return recorder_.Device(1).Find(fmt::format("{}Codec/Encoder/Channel[Number={}]", context, input));
}

sim::Element OneCamera::Input(int input) const {
    return recorder_.Device(1).Find(fmt::format("Video/Input[Number={}]", input));
}

bool OneCamera::WaitForRequests(std::string_view pattern, std::size_t count) {
    return WaitUntil([&] { return camera_->Http().Count(pattern) >= count; });
}

}  // namespace test
