#include <fmt/core.h>

#include <csignal>
#include <cstdio>
#include <list>

#include "camera/Camera.h"
#include "camera/cli/Arguments.h"

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::seconds kEventKeepAlive = 20s;

/// Must come before the first thread, which inherits the mask.
sigset_t BlockStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

void Run(const sim::Arguments& arguments) {
    const sigset_t stopSignals = BlockStopSignals();
    std::list<sim::Camera> cameras;
    for (int index = 0; index < arguments.count; ++index) {
        sim::Camera& camera = cameras.emplace_back(arguments.camera);
        camera.MakeClips();
        fmt::print("http={} https={} rtsp={}\n", camera.Http().Port(), camera.Http().TlsPort(), camera.Media().Port());
        std::fflush(stdout);
    }

    const timespec tick{.tv_sec = 1};
    for (auto elapsed = 1s; sigtimedwait(&stopSignals, nullptr, &tick) < 0 && elapsed != arguments.lifetime;
         ++elapsed) {
        const auto period = arguments.motionPeriod;
        for (sim::Camera& camera : cameras) {
            if (period != 0s && elapsed % period == 0s) camera.SetMotion(elapsed / period % 2 == 1);
            if (elapsed % kEventKeepAlive == 0s) camera.RepeatEvents();
            // Nobody reads the logs here.
            camera.Http().ClearLog();
            camera.Media().ClearLog();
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
