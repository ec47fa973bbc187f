#include <fmt/core.h>

#include <optional>

#include "cli/StopSignals.h"
#include "host/Host.h"
#include "host/command/Arguments.h"
#include "host/command/Backfill.h"
#include "host/command/Console.h"
#include "host/command/Operator.h"
#include "host/command/Reporter.h"
#include "host/command/Streams.h"
#include "host/command/WorkingDirectory.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kTick = 100ms;
constexpr auto kReportInterval = 3s;

/// Runs the driver until the time is over, a signal comes or the awaited backfill has ended.
void Drive(const sim::HostArguments& arguments, sim::Reporter& reporter, sim::Streams& streams,
           std::optional<sim::Backfill>& backfill) {
    const sim::cli::StopSignals stop;
    const sim::WorkingDirectory directory(arguments.directory);
    sim::Host host(arguments.library, [&](const SHostRecord& record) {
        reporter.Hear(record);
        streams.Hear(record);
        if (backfill) backfill->Hear(record);
    });
    host.Open();
    host.StartReading();

    std::optional<sim::Operator> person;
    if (!arguments.camera.address.empty()) person.emplace(host, arguments);
    for (const std::string& document : arguments.configurations) host.Configure(document);
    if (!arguments.configurations.empty()) sim::Say("configured");
    for (const std::string& document : arguments.commands) host.Command(document);

    const auto end = arguments.lifetime ? Clock::now() + *arguments.lifetime : Clock::time_point::max();
    auto nextReport = Clock::now() + kReportInterval;
    while (Clock::now() < end && !stop.Wait(kTick) && !(backfill && backfill->Ended())) {
        if (backfill) backfill->Answer(host);
        if (person) person->Look(reporter.Status(), streams.HadVideo());
        if (Clock::now() < nextReport) continue;
        nextReport += kReportInterval;
        streams.Report(reporter.Status());
    }
}

void Run(const sim::HostArguments& arguments) {
    sim::Reporter reporter(arguments.verbose, arguments.logLevel);
    sim::Streams streams(arguments.clipFolder);
    std::optional<sim::Backfill> backfill;
    if (!arguments.backfillFolder.empty())
        backfill.emplace(arguments.backfillFolder, arguments.verbose || arguments.logLevel < sim::kWarningLevel);
    Drive(arguments, reporter, streams, backfill);
    streams.CloseClips(reporter.Status());
    if (!arguments.camera.address.empty() && !streams.HadVideo()) {
        throw std::runtime_error("no video came from " + arguments.camera.address);
    }
    if (backfill) backfill->Check();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const sim::HostArguments arguments = sim::ParseHostArguments({argv + 1, argv + argc});
        arguments.help ? fmt::print("{}", sim::HostUsage()) : Run(arguments);
        return 0;
    } catch (const std::exception& error) {
        fmt::print(stderr, "korvel-host: {}\n", error.what());
        return 1;
    }
}
