/*
 * Turns the command line into an Arguments value. Each option is a row with a name, the form of
 * its value, a help text and a callback that writes straight into the Arguments for which the
 * table was built. ParseArguments applies such a table to the words, and Usage describes the same
 * table, so the help cannot lack an option that is parsed. What a callback throws passes through
 * to the caller.
 */
#include "camera/cli/Arguments.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "camera/cgi/Parameters.h"
#include "cli/CommandLine.h"

namespace sim {
namespace {

using namespace cli;

// Port 0 is allowed, since binding to it makes the system choose a free port. The upper end is the
// largest uint16_t, so the cast in AccessOptions loses nothing.
constexpr Range kPorts{0, 65535};
// Starts at 1, so that a duration of 0 in Arguments can only be the default and means that the
// option was not given.
constexpr Range kSeconds{1, 1000000};

/// "h264,1920,1080,30,4000"
Profile ReadProfile(Value text) {
    const std::string name = text.substr(0, text.find(','));
    const auto codec = Choose<VideoCodec>(name, {{"h264", VideoCodec::H264},
                                                 {"h265", VideoCodec::H265},
                                                 {"jpeg", VideoCodec::Jpeg},
                                                 {"mpeg4", VideoCodec::Mpeg4}});
    // For the example above this reads 1920, 1080, 30 and 4000. Without a comma, npos + 1 wraps to
    // 0, so substr stays in range and the whole text is read as numbers.
    const auto numbers = ReadNumbers(text.substr(text.find(',') + 1), {1, 100000});
    if (numbers.size() != 4) throw std::invalid_argument("a profile is a codec and four numbers");
    const int frameRate = numbers[2];
    // The name is made of codec and height, here "h264-1080".
    return {.name = fmt::format("{}-{}", name, numbers[1]),
            .video = {codec, numbers[0], numbers[1], frameRate, frameRate, frameRate},
            .constantBitrate = true,
            .kilobitsPerSecond = numbers[3]};
}

// The callbacks refer to `camera` and its fields, so the camera must outlive the returned options.
// The local lambdas may go out of scope, because the table holds copies of them and these refer
// only to the camera.
std::vector<Option> AccessOptions(CameraOptions& camera) {
    const auto port = [](uint16_t& target) {
        return [&target](Value value) { target = static_cast<uint16_t>(ReadNumber(value, kPorts)); };
    };
    const auto scheme = [&camera](Value value) {
        camera.login.scheme = Choose<LoginScheme>(
            value, {{"digest", LoginScheme::Digest}, {"basic", LoginScheme::Basic}, {"none", LoginScheme::None}});
    };
    return {
        {"--address", "IPV4", "where to listen (127.0.0.1)", [&](Value value) { camera.address = value; }},
        {"--http-port", "N", "(a free one)", port(camera.httpPort)},
        {"--https-port", "N", "(a free one)", port(camera.httpsPort)},
        {"--rtsp-port", "N", "(a free one)", port(camera.rtspPort)},
        {"--login", "SCHEME", "digest, basic or none (digest)", scheme},
        {"--user", "NAME", "(admin)", [&](Value value) { camera.login.user = value; }},
        {"--password-file", "FILE", "its first line is the password",
         [&](Value value) { camera.login.password = FirstLine(value); }},
    };
}

// Each --profile appends to the list, so profiles keep their order on the command line, while a
// repeated option of another kind overwrites or sets the same field again. Rows with an empty
// value form have callbacks that ignore their argument.
std::vector<Option> ModelOptions(CameraOptions& camera) {
    const auto audio = [&camera](Value value) {
        // The type is spelled out because the list mixes codecs with nullopt, which is how "none"
        // is stored.
        camera.audio = Choose<std::optional<AudioCodec>>(value, {{"pcmu", AudioCodec::Pcmu},
                                                                 {"pcma", AudioCodec::Pcma},
                                                                 {"l16", AudioCodec::L16},
                                                                 {"g726", AudioCodec::G726},
                                                                 {"aac", AudioCodec::Aac},
                                                                 {"none", std::nullopt}});
    };
    const auto analytics = [&camera](Value) {
        camera.metadata = true;
        // Replaces the whole struct, so a kind that is not named here gets its default, whatever
        // was set before.
        camera.analytics = {
            .areasAndLines = true, .sounds = true, .objects = true, .queues = true, .application = true};
    };
    return {
        {"--generation", "1|2", "of the CGI interface (2)",
         [&](Value value) {
             // The number itself becomes the enumerator's value, so the range has to be kept in
             // step with Generation.
             camera.generation = static_cast<Generation>(ReadNumber(value, {1, 2}));
         }},
        {"--model", "NAME", "the name that it reports", [&](Value value) { camera.model = value; }},
        {"--cgi-version", "X.Y.Z", "(2.5.6)", [&](Value value) { camera.cgiVersion = value; }},
        {"--channels", "N", "more than one make an encoder (1)",
         [&](Value value) {
             camera.channels = ReadNumber(value, {1, 64});
         }},
        {"--profile", "CODEC,W,H,FPS,KBITS", "h264, h265, jpeg or mpeg4; repeat it for more (four small ones)",
         [&](Value value) { camera.profiles.push_back(ReadProfile(value)); }},
        {"--audio", "CODEC", "pcmu, pcma, l16, g726, aac or none (pcmu)", audio},
        {"--audio-out", "", "have a speaker", [&](Value) { camera.audioOut = true; }},
        {"--call-button", "", "have a call button and a speaker",
         [&](Value) { camera.callButton = camera.audioOut = true; }},
        {"--storage", "", "record the first profile, and replay it", [&](Value) { camera.storage = true; }},
        {"--ptz", "", "pan, tilt and zoom", [&](Value) { camera.ptz = true; }},
        {"--analytics", "", "offer every kind of analytics, and a metadata track", analytics},
    };
}

// All rows refer to `arguments`, which must stay where it is for as long as the table is used.
std::vector<Option> AllOptions(Arguments& arguments) {
    const auto seconds = [](std::chrono::seconds& target) {
        return [&target](Value value) { target = std::chrono::seconds(ReadNumber(value, kSeconds)); };
    };
    const auto outage = [&arguments](Value value) {
        const auto numbers = ReadNumbers(value, kSeconds);
        if (numbers.size() != 2) throw std::invalid_argument("an outage is two numbers");
        arguments.outageStart = std::chrono::seconds(numbers[0]);
        // "10,5" gives a start at 10 and an end at 15 seconds. Both numbers are at least 1, so the
        // end always comes after the start.
        arguments.outageEnd = arguments.outageStart + std::chrono::seconds(numbers[1]);
    };
    std::vector<Option> options = AccessOptions(arguments.camera);
    std::ranges::move(ModelOptions(arguments.camera), std::back_inserter(options));
    options.insert(
        options.end(),
        {{"--count", "N", "run so many cameras, on free ports (1)",
          [&](Value value) {
              arguments.count = ReadNumber(value, {1, 1000});
          }},
         {"--motion", "SECONDS", "start or end motion at this interval", seconds(arguments.motionPeriod)},
         {"--outage", "AFTER,SECONDS", "drop off the network once, and come back", outage},
         {"--show", "TEXT", "print the HTTP requests that contain it", [&](Value value) { arguments.shown = value; }},
         {"--seconds", "SECONDS", "stop after this time (at SIGINT or SIGTERM)", seconds(arguments.lifetime)},
         {"--help", "", "show this text", [&](Value) { arguments.help = true; }}});
    return options;
}

}  // namespace

Arguments ParseArguments(std::span<char*> words) {
    Arguments arguments;
    // Read before the options are applied, so --password-file overrides it. A variable that is set
    // but empty still counts, and gives an empty password; only an unset one leaves the default of
    // Login.
    if (const char* password = std::getenv(kPasswordVariable)) arguments.camera.login.password = password;
    // The table is a temporary that is gone after this statement, so no callback is left that
    // refers to `arguments` when it is returned.
    ApplyOptions(AllOptions(arguments), words);
    return arguments;
}

std::string Usage() {
    // The default password is taken from a fresh Login, so the text follows a change of that
    // default.
    const std::string text = fmt::format(
        "Usage: korvel-camera [options]\n\n"
        "Stands in for a Korvel camera. When a camera is ready it prints \"http=PORT https=PORT rtsp=PORT\".\n"
        "The password comes from --password-file, else from ${}, else it is \"{}\".\n\n",
        kPasswordVariable, Login().password);
    // The callbacks need an object to refer to; its values are dropped on return.
    Arguments unused;
    return text + DescribeOptions(AllOptions(unused));
}

}  // namespace sim
