#pragma once

#include <gmock/gmock.h>

#include <string>
#include <string_view>
#include <vector>

#include "e2e/Cameras.h"

namespace test {

/// A first-generation camera as device 1 of a recorder. At its end the camera must have refused nothing.
class FirstGeneration {
public:
    static constexpr std::string_view kMotionSet = "/cgi-bin/event.cgi?msubmenu=motion&action=apply";
    static constexpr std::string_view kMaskAdd =
        "/cgi-bin/basic.cgi?msubmenu=privacy&action=add&area_name=1&area_color=black";

    enum class Video { Off, On };

    FirstGeneration(Recorder& recorder, sim::CameraOptions options);
    ~FirstGeneration();

    /// Returns when the event streams are open and the camera has had every request of the connection.
    [[nodiscard]] bool Connect(Video video = Video::Off);

    /// Takes children of the `Device` element and returns the requests that they brought about.
    std::vector<std::string> Configure(std::string_view children);
    /// The same for the rest of the input's element, and for the children of its primary stream's.
    std::vector<std::string> ConfigureInput(std::string_view attributes, std::string_view children = {});
    std::vector<std::string> ConfigureChannel(std::string_view children);
    /// The same for a command. A move waits for an idle queue, which only the number of requests to expect can show.
    std::vector<std::string> Command(std::string_view children, std::size_t expected);

    /// These two are from the latest status.
    sim::Element Input() const { return recorder_.Device(1).Find("Video/Input[Number=0]"); }
    sim::Element Channel() const { return recorder_.Device(1).Find("Codec/Encoder/Channel[Number=0]"); }

    sim::Camera camera;

private:
    /// Waits until the driver has nothing more to ask; returns what it has asked since the log was cleared.
    std::vector<std::string> Settle();

    Recorder& recorder_;
};

/// The values of some attributes, joined by ",".
std::string Values(const sim::Element& element, std::initializer_list<const char*> attributes);

}  // namespace test
