#include <fmt/core.h>

#include <cstdio>
#include <list>

#include "camera/Camera.h"
#include "camera/cli/Arguments.h"
#include "cli/StopSignals.h"

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::seconds kEventKeepAlive = 20s;

/// Also empties the logs, which would grow for as long as the camera runs.
void ShowRequests(sim::Camera& camera, const std::optional<std::string>& shown) {
    for (const sim::HttpRequest& request : camera.Http().TakeRequests()) {
        if (shown && request.target.find(*shown) != std::string::npos) fmt::print("received {}\n", request.target);
    }
    std::fflush(stdout);
    camera.Media().ClearLog();
}

void Run(const sim::Arguments& arguments) {
    const sim::cli::StopSignals stop;
    std::list<sim::Camera> cameras;
    for (int index = 0; index < arguments.count; ++index) {
        sim::Camera& camera = cameras.emplace_back(arguments.camera);
        camera.MakeClips();
        fmt::print("http={} https={} rtsp={}\n", camera.Http().Port(), camera.Http().TlsPort(), camera.Media().Port());
        std::fflush(stdout);
    }

    for (auto elapsed = 1s; !stop.Wait(1s) && elapsed != arguments.lifetime; ++elapsed) {
        const auto period = arguments.motionPeriod;
        for (sim::Camera& camera : cameras) {
            if (period != 0s && elapsed % period == 0s) camera.SetMotion(elapsed / period % 2 == 1);
            if (elapsed % kEventKeepAlive == 0s) camera.RepeatEvents();
            ShowRequests(camera, arguments.shown);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const sim::Arguments arguments = sim::ParseArguments({argv + 1, argv + argc});
        arguments.help ? fmt::print("{}", sim::Usage()) : Run(arguments);
        return 0;
    } catch (const std::exception& error) {
        fmt::print(stderr, "korvel-camera: {} (see --help)\n", error.what());
        return 1;
    }
}
