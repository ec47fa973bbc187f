/// Putting stand-in cameras before the driver.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "camera/Camera.h"
#include "e2e/recorder/Recorder.h"

namespace test {

/// How the host would have the driver reach a camera.
struct Access {
    int httpConfig = 1;        ///< 3 and 4 use the camera's HTTPS port.
    std::string_view options;  ///< Behind the address: "#bank=2".
};

/// An enabled `Device` element with the camera's address and login.
std::string DeviceElement(int number, sim::Camera& camera, const Access& access = {}, std::string_view children = {});

/// Waits until the status shows the camera's own name and MAC address, which it does once the device is connected.
[[nodiscard]] bool WaitUntilIdentified(const Recorder& recorder, int number, const sim::Camera& camera);

/// The host addresses of a video stream and of an input's audio.
constexpr std::uint32_t VideoAddress(std::uint32_t device, std::uint32_t input = 0, std::uint32_t stream = 0) {
    return stream << 28 | kPluginId | device << 8 | input;
}
constexpr std::uint32_t AudioAddress(std::uint32_t device, std::uint32_t input = 0) {
    return VideoAddress(device, 16 + input);
}

/// Waits until so many more pictures have come.
[[nodiscard]] bool WaitForVideo(const Recorder& recorder, std::uint32_t address, std::size_t count = 3);
/// Configures the camera as that device and waits for the video of its first input.
[[nodiscard]] bool StartVideo(Recorder& recorder, int number, sim::Camera& camera, const Access& access = {},
                              std::string_view children = {});
/// Moves the driver's clock in steps so short that these streams do not seem silent to it.
[[nodiscard]] bool StreamFor(Recorder& recorder, std::chrono::seconds time,
                             const std::vector<std::uint32_t>& addresses);

/// Moves the driver's clock by up to five minutes until the condition holds. The steps come ever more slowly, so
/// that on a loaded machine too a camera gets the time to answer before the driver gives up on it.
[[nodiscard]] bool Eventually(Recorder& recorder, const std::function<bool()>& done);

/// A camera that costs little, for tests that need many.
sim::CameraOptions SmallCamera(sim::Generation generation);

/// One camera that is to be device 1, and which must not have refused any request at the end.
class OneCamera : public testing::Test {
protected:
    static constexpr std::uint32_t kVideo = VideoAddress(1);

    ~OneCamera() override;

    /// Makes the camera and waits for its video.
    [[nodiscard]] bool Start(sim::CameraOptions options = {}, const Access& access = {});
    /// Each takes the children of the `Device` element.
    void Configure(std::string_view children);
    void Command(std::string_view children);
    /// Gives a stream's `Channel` these attributes.
    void ConfigureChannel(int stream, std::string_view attributes, int input = 0);
    /// That `Channel` in the latest status.
    sim::Element Channel(int stream, int input = 0) const;
    /// The video `Input` in the latest status.
    sim::Element Input(int input = 0) const;
    [[nodiscard]] bool WaitForRequests(std::string_view pattern, std::size_t count = 1);

    std::optional<sim::Camera> camera_;
    Recorder recorder_;
};

}  // namespace test
