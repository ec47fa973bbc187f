#include "e2e/Cameras.h"

#include <fmt/core.h>

namespace test {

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

}  // namespace test
