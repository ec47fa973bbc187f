#include <fmt/core.h>
#include <getopt.h>

#include <array>
#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>

#include "host/Host.h"

namespace {

constexpr const char* kUsage = R"(Usage: korvel-host --library FILE [options]

Stands in for the recorder: loads the driver, sends it documents and prints what it reports.
The driver keeps its files in the working directory.

  --library FILE   the driver, libKorvelPI.so
  --config FILE    send a configuration document; may be repeated
  --command FILE   send a command document after the configuration; may be repeated
  --seconds N      stop after that long (default: at Ctrl-C)
  --help
)";

struct Options {
    std::string library;
    std::vector<std::string> configurations;
    std::vector<std::string> commands;
    std::optional<std::chrono::seconds> duration;
};

std::string ReadDocument(const std::string& path) {
    std::ifstream file(path);
    if (!file) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

/// Nothing when only the help was asked for.
std::optional<Options> ParseOptions(int argc, char** argv) {
    constexpr std::array kOptions = {
        option{"library", required_argument, nullptr, 'l'}, option{"config", required_argument, nullptr, 'c'},
        option{"command", required_argument, nullptr, 'm'}, option{"seconds", required_argument, nullptr, 's'},
        option{"help", no_argument, nullptr, 'h'},          option{}};
    Options options;
    for (int key = 0; (key = getopt_long(argc, argv, "", kOptions.data(), nullptr)) != -1;) {
        switch (key) {
        case 'l':
            options.library = optarg;
            break;
        case 'c':
            options.configurations.push_back(ReadDocument(optarg));
            break;
        case 'm':
            options.commands.push_back(ReadDocument(optarg));
            break;
        case 's':
            options.duration = std::chrono::seconds(std::stoi(optarg));
            break;
        case 'h':
            return std::nullopt;
        default:
            throw std::runtime_error("see --help");
        }
    }
    if (options.library.empty()) throw std::runtime_error("--library is missing; see --help");
    return options;
}

// The status is not printed: it holds the cameras' passwords.
void Print(const SHostRecord& record) {
    if (record.kind == EHostRecordKind::Log) fmt::print("log {:3}  {}\n", record.media.value, sim::TextOf(record));
    if (record.kind == EHostRecordKind::Event) fmt::print("event    {}\n", sim::TextOf(record));
    std::fflush(stdout);
}

void Run(const Options& options) {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    sim::Host host(options.library, Print);
    host.Open();
    host.StartReading();
    for (const std::string& document : options.configurations) host.Configure(document);
    for (const std::string& document : options.commands) host.Command(document);

    const timespec limit{.tv_sec = options.duration.value_or(std::chrono::seconds(0)).count()};
    sigtimedwait(&stop, nullptr, options.duration ? &limit : nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (const auto options = ParseOptions(argc, argv)) {
            Run(*options);
        } else {
            fmt::print("{}", kUsage);
        }
        return 0;
    } catch (const std::exception& error) {
        fmt::print(stderr, "korvel-host: {}\n", error.what());
        return 1;
    }
}
