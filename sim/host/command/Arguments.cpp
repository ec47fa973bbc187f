/*
 * Turns the words of a command line into HostArguments through a table of options whose actions
 * write straight into that object. ParseHostArguments applies the table, then checks what no
 * single option can: that a library is named and that a camera has a password. HostUsage builds
 * its text from the same table, so an option added there is parsed and described alike.
 */
#include "host/command/Arguments.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "cli/CommandLine.h"

namespace sim {
namespace {

using namespace cli;

// The limits are inclusive: Number takes 65535 as a port and throws for 65536.
constexpr int kLastPort = 65535;
constexpr int kMaxSeconds = 1000000;
constexpr int kMaxLogLevel = 100;

// The returned action keeps a reference, so the target must outlive the option, as with the two
// helpers below. The path is made absolute on the spot, against the working directory of that
// moment.
auto StorePath(std::filesystem::path& target) {
    return [&target](Value value) { target = std::filesystem::absolute(value); };
}

auto Switch(bool& target) {
    return [&target](Value) { target = true; };
}

auto AddDocument(std::vector<std::string>& documents) {
    // Reads the file during parsing, so an unreadable one ends the parsing, and repeated options
    // keep their order.
    return [&documents](Value path) { documents.push_back(FileText(path)); };
}

std::vector<Option> CameraOptions(HostArguments& arguments) {
    CameraAccess& camera = arguments.camera;
    const auto scheme = [&camera](Value value) {
        // The type is spelled out because Choice cannot be deduced from a braced list.
        camera.httpConfig = Choose<int>(value, {{"http", CameraAccess::kHttp},
                                                {"https", CameraAccess::kHttps},
                                                {"https-unverified", CameraAccess::kHttpsUnverified}});
    };
    return {
        {"--camera", "HOST[#OPTIONS]", "add it as device 1; fail if no video comes",
         [&camera](Value value) { camera.address = value; }},
        {"--scheme", "SCHEME", "http, https or https-unverified (http)", scheme},
        {"--port", "N", "of its web server (80 or 443)",
         [&camera](Value value) { camera.port = Number(value, 1, kLastPort); }},
        {"--user", "NAME", "(admin)", [&camera](Value value) { camera.user = value; }},
        {"--password-file", "FILE", "its first line is the password",
         [&camera](Value value) { camera.password = FirstLine(value); }},
        {"--all-streams", "", "open every stream that it offers (the first of each input)",
         Switch(arguments.allStreams)},
        {"--pan", "", "turn it to the right for a second", Switch(arguments.pan)},
    };
}

// The order here is the order in the usage text. The actions refer into arguments, which must stay
// alive while the options are in use.
std::vector<Option> AllOptions(HostArguments& arguments) {
    std::vector<Option> options = {{"--library", "FILE", "the driver, libKorvelPI.so", StorePath(arguments.library)}};
    std::ranges::move(CameraOptions(arguments), std::back_inserter(options));
    options.insert(
        options.end(),
        {{"--clips", "FOLDER", "write each video stream there, as it came", StorePath(arguments.clipFolder)},
         {"--backfill", "FOLDER", "stop when an outage has been filled into it; fail if none was",
          StorePath(arguments.backfillFolder)},
         {"--config", "FILE", "send a configuration document; may be repeated", AddDocument(arguments.configurations)},
         {"--command", "FILE", "then send a command document; may be repeated", AddDocument(arguments.commands)},
         {"--directory", "FOLDER", "where the driver keeps its files (a temporary one)",
          StorePath(arguments.directory)},
         {"--seconds", "SECONDS", "stop after this time (at Ctrl-C)",
          [&](Value value) { arguments.lifetime = std::chrono::seconds(Number(value, 1, kMaxSeconds)); }},
         {"--verbose", "", "print every log line and event document", Switch(arguments.verbose)},
         {"--log-level", "LEVEL", "print the log lines of this level and above, 0 to 100 (50, warnings)",
          [&](Value value) { arguments.logLevel = Number(value, 0, kMaxLogLevel); }},
         {"--help", "", "show this text", Switch(arguments.help)}});
    return options;
}

// Tries the file, then the environment variable, then the terminal. An empty first line or an
// empty variable counts as a password and ends the search. The terminal is asked only when
// standard input is one; otherwise this throws.
std::string FindPassword(const CameraAccess& camera) {
    if (camera.password) return *camera.password;
    if (const char* password = std::getenv(kPasswordVariable)) return password;
    const std::string prompt = fmt::format("Password of {} on {}: ", camera.user, camera.address);
    if (const char* typed = ::isatty(STDIN_FILENO) ? ::getpass(prompt.c_str()) : nullptr) return typed;
    throw std::invalid_argument(fmt::format("the password is missing; give --password-file or ${}", kPasswordVariable));
}

}  // namespace

HostArguments ParseHostArguments(std::span<char*> words) {
    HostArguments arguments;
    ApplyOptions(AllOptions(arguments), words);
    // Help comes before the checks, so --help works without --library; an unknown option beside it
    // has already thrown above.
    if (arguments.help) return arguments;
    if (arguments.library.empty()) throw std::invalid_argument("--library is missing; see --help");
    if (!arguments.camera.address.empty()) arguments.camera.password = FindPassword(arguments.camera);
    return arguments;
}

std::string HostUsage() {
    // Only gives the actions something to refer to; describing the options never calls them.
    HostArguments unused;
    return fmt::format(
        "Usage: korvel-host --library FILE [options]\n\n"
        "Stands in for the recorder: loads the driver, gives it a camera or documents, and shows what comes back.\n"
        "The password comes from --password-file, else from ${}, else it is asked for.\n\n{}",
        kPasswordVariable, DescribeOptions(AllOptions(unused)));
}

}  // namespace sim
