#include "host/command/Operator.h"

#include <fmt/core.h>

#include <thread>

#include "host/command/Console.h"

namespace sim {
namespace {

using namespace std::chrono_literals;

constexpr int kHttpPort = 80;
constexpr int kHttpsPort = 443;

constexpr int kPanStop = 32;
constexpr int kPanRight = 34;
constexpr int kPanSpeed = 31;  ///< Of 0 to 63.
constexpr auto kPanTime = 1s;
/// For a last request to reach the camera before the driver is closed.
constexpr auto kPartingTime = 1s;

std::string Device(std::string_view children, std::string_view attributes = {}) {
    return fmt::format(R"(<Device Number="1" {}>{}</Device>)", attributes, children);
}

std::string Attributes(const CameraAccess& camera) {
    return fmt::format(R"(Enabled="1" ipAddress="{}" Port="{}" HttpConfig="{}" username="{}" password="{}")",
                       EscapeXml(camera.address),
                       camera.port.value_or(camera.httpConfig == CameraAccess::kHttp ? kHttpPort : kHttpsPort),
                       camera.httpConfig, EscapeXml(camera.user), EscapeXml(camera.password.value_or("")));
}

}  // namespace

Operator::Operator(Host& host, const HostArguments& arguments)
    : host_(host), allStreams_(arguments.allStreams), pan_(arguments.pan ? Pan::Wanted : Pan::Done) {
    Say("device 1: looking for a camera at " + arguments.camera.address);
    host_.Configure(DevicesConfiguration(Device({}, Attributes(arguments.camera))));
}

Operator::~Operator() {
    if (pan_ != Pan::Turning) return;
    StopPan();
    std::this_thread::sleep_for(kPartingTime);
}

void Operator::Look(const Element& status, bool hasVideo) {
    const Element device = status.Find("Devices/Device[Number=1]");
    std::string changes = EnableChannels(device);
    for (const Element& context : device.FindAll("Context")) {
        const std::string codec = allStreams_ ? EnableChannels(context) : "";
        if (!codec.empty()) changes += fmt::format(R"(<Context Number="{}">{}</Context>)", context["Number"], codec);
    }
    if (!changes.empty()) host_.Configure(DevicesConfiguration(Device(changes)));

    if (pan_ == Pan::Wanted && hasVideo) StartPan(device);
    if (pan_ == Pan::Turning && std::chrono::steady_clock::now() >= panEnd_) StopPan();
}

std::string Operator::EnableChannels(const Element& parent) {
    std::string channels;
    for (const Element& channel : parent.FindAll("Codec/Encoder/Channel[Enabled=0]")) {
        // A channel without a size has no profile yet.
        if (channel.Number("Width") <= 0 || !enabled_.insert(channel["ID"]).second) continue;
        channels += fmt::format(R"(<Channel Number="{}" Enabled="1"/>)", channel["Number"]);
    }
    return channels.empty() ? "" : fmt::format(R"(<Codec><Encoder Number="0">{}</Encoder></Codec>)", channels);
}

void Operator::StartPan(const Element& device) {
    if (!device.Find("PTZ[Pan=1]")) {
        Say("device 1: cannot pan");
        pan_ = Pan::Done;
        return;
    }
    Say("device 1 input 0: pan right");
    host_.Configure(DevicesConfiguration(Device(R"(<PTZ Enabled="1"/>)")));
    SendPtz(kPanRight, kPanSpeed);
    pan_ = Pan::Turning;
    panEnd_ = std::chrono::steady_clock::now() + kPanTime;
}

void Operator::StopPan() {
    Say("device 1 input 0: pan stop");
    SendPtz(kPanStop, 0);
    pan_ = Pan::Done;
}

void Operator::SendPtz(int opcode, int speed) {
    host_.Command(DevicesCommand(
        Device(fmt::format(R"(<Video><Input Number="0" Opcode="{}" Parm="{}"/></Video>)", opcode, speed))));
}

}  // namespace sim
