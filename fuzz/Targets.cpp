#include "fuzz/Targets.h"

#include <numeric>

#include "common/Clock.h"

namespace fuzz {
namespace {

/// 2027-01-15 08:00:00 UTC; the seeds' times lie shortly before it.
constexpr KORVELPI::WallTime kStart{std::chrono::seconds(1'800'000'000)};

constexpr Target kTargets[] = {
    {"host",
     [](std::string_view input) {
         return PlayDriver({"api1", "api2", "stream"}, input, "idle");
     }},
    {"saved",
     [](std::string_view input) {
         return PlayDriver({"api1", "api2", "stream"}, input, "backfill");
     }},
    {"api1",
     [](std::string_view input) {
         return PlayDriver({"api1", "stream", "api1-only"}, input, "operate");
     }},
    {"api2",
     [](std::string_view input) {
         return PlayDriver({"api2", "stream"}, input, "operate");
     }},
    {"replies", ReadReply},
    {"capabilities", ReadCapabilityDocument},
    {"events", ReadEventStreams},
    {"rtsp", PlayRtspSession},
    {"sdp", ReadSdp},
    {"rtp", ReadRtp},
    {"metadata", ReadOnvifMetadata},
    {"recording", ReadRecording},
};

}  // namespace

bool Target::Run(std::string_view input) const {
    KORVELPI::Clock::Restore();
    KORVELPI::Clock::Freeze(kStart);
    return read(input);
}

std::span<const Target> Targets() {
    return kTargets;
}

void Touch(std::span<const unsigned char> bytes) {
    const unsigned sum = std::accumulate(bytes.begin(), bytes.end(), 0U);
    // Keeps the reads without storage: with a thread-local sum, GNU ld 2.40 may begin the read-only part after
    // relocation on a page that nothing maps, and then the program does not load.
    asm volatile("" : : "r"(sum));
}

}  // namespace fuzz
