/// Putting stand-in cameras before the driver.
#pragma once

#include <string>
#include <string_view>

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

}  // namespace test
