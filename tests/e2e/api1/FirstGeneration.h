#pragma once

#include <gmock/gmock.h>

#include <string>
#include <string_view>
#include <vector>

#include "e2e/Cameras.h"

namespace test {

/// One camera of the first generation, and the requests that each of the host's documents makes it get.
class FirstGeneration : public OneCamera {
protected:
    enum class Video { Off, On };

    sim::Camera& MakeCamera(sim::CameraOptions options);
    /// Returns when the event streams are open and the camera has had every request of the connection.
    [[nodiscard]] bool Connect(Video video = Video::Off);
    /// Switches the device off and on. Returns when both event streams have opened anew, which they do after the
    /// connection's last request, each on its own connection and in either order, and the host has had the status.
    [[nodiscard]] bool Reconnect();

    /// Takes children of the `Device` element and returns the requests that they brought about.
    std::vector<std::string> Change(std::string_view children);
    /// The same for the rest of the input's element, and for the children of its primary stream's.
    std::vector<std::string> ChangeInput(std::string_view attributes, std::string_view children = {});
    std::vector<std::string> ChangeChannel(std::string_view children);
    /// The same for a command. A move waits for an idle queue, which only the number of requests to expect can show.
    std::vector<std::string> Order(std::string_view children, std::size_t expected);

    /// The camera's second profile, H.264 at 640 x 480, plays and its pictures reach the host.
    void ExpectItsH264ProfileOnTheHost(sim::Camera& camera);

    /// One attribute of the device's events along a path, strung together.
    std::string States(const std::string& path, const char* attribute) const;

private:
    /// Waits until the driver has nothing more to ask; returns what it has asked since the log was cleared.
    std::vector<std::string> Settle();
};

/// The values of some attributes, joined by ",".
std::string Values(const sim::Element& element, std::initializer_list<const char*> attributes);

}  // namespace test
