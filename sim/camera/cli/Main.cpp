/*
 * Runs the simulated cameras in one process until a stop signal or the time limit. Run creates
 * them all, prints their ports and then takes one turn about every second, in which it records,
 * switches the network, changes motion, repeats events and empties the logs of each camera. An
 * exception ends the program with a line on stderr and exit code 1.
 */
#include <fmt/core.h>

#include <cstdio>
#include <list>
#include <utility>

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

/// Puts each channel's first profile into the storage.
void Record(sim::Camera& camera, std::chrono::sys_seconds from, std::chrono::sys_seconds to) {
    for (int channel = 0; channel < camera.Options().channels; ++channel) {
        camera.Card().Add({channel, from, to, camera.Media().Content(camera.StreamPath(channel, 1)).video.value()});
    }
}

void SwitchNetwork(sim::Camera& camera, bool on) {
    on ? camera.Start() : camera.Stop();
    fmt::print("{} the network\n", on ? "back on" : "off");
}

std::chrono::sys_seconds Now() {
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

void Run(const sim::Arguments& arguments) {
    const sim::cli::StopSignals stop;
    // A list builds its elements in place and never moves them, so a Camera need not be movable.
    std::list<sim::Camera> cameras;
    for (int index = 0; index < arguments.count; ++index) {
        sim::Camera& camera = cameras.emplace_back(arguments.camera);
        camera.MakeClips();
        fmt::print("http={} https={} rtsp={}\n", camera.Http().Port(), camera.Http().TlsPort(), camera.Media().Port());
        // Into a pipe stdout is fully buffered, and a program that waits for the ports would not
        // see them yet.
        std::fflush(stdout);
    }

    auto recorded = Now();
    // Counts turns, starting at 1 after the first wait. A lifetime of 5 ends at the fifth wait,
    // after four turns; a lifetime of 0 never matches, so only a signal ends the loop.
    for (auto elapsed = 1s; !stop.Wait(1s) && elapsed != arguments.lifetime; ++elapsed) {
        const auto period = arguments.motionPeriod;
        // The last end becomes the new start, so recordings join without a gap even when a turn
        // takes longer than a second.
        const auto from = std::exchange(recorded, Now());
        for (sim::Camera& camera : cameras) {
            if (arguments.camera.storage) Record(camera, from, recorded);
            if (elapsed == arguments.outageStart) SwitchNetwork(camera, false);
            if (elapsed == arguments.outageEnd) SwitchNetwork(camera, true);
            // With a period of 3, motion starts at 3, ends at 6 and starts again at 9. The first
            // test also keeps the division from a zero period.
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
