/*
 * Holds the stream profiles of each channel and keeps the media server in step with them. The
 * constructor mounts a stream for every profile, and Set mounts it again when its content changes.
 * What is served is always worked out by ContentOf, so comparing its result before and after a
 * change shows what clients would notice.
 */
#include "camera/cgi/Encoder.h"

#include <fmt/core.h>

#include "camera/media/MediaServer.h"

namespace sim {
namespace {

// Profiles from the options replace the built-in list entirely. The position in the list gives the
// number in requests and paths, so "Mobile" is profile 4; it is marked as not fixed, which lets
// its codec be changed.
std::vector<Profile> InitialProfiles(const CameraOptions& options) {
    if (!options.profiles.empty()) return options.profiles;
    return {{"MJPEG", {VideoCodec::Jpeg}},
            {"H.264", {VideoCodec::H264, 640, 480}},
            options.generation == Generation::First ? Profile{"MPEG4", {VideoCodec::Mpeg4}}
                                                    : Profile{"H.265", {VideoCodec::H265}},
            {.name = "Mobile", .video = {VideoCodec::H264}, .fixed = false}};
}

}  // namespace

Encoder::Encoder(const CameraOptions& options, MediaServer& media)
    : options_(options), media_(media), profiles_(options.channels, InitialProfiles(options)) {
    for (int channel = 0; channel < options.channels; ++channel) {
        for (int number = 1; number <= Numbers().max; ++number) {
            media_.Mount(Path(channel, number), ContentOf(channel, number));
        }
    }
}

void Encoder::Set(int channel, int number, const Profile& profile) {
    const StreamContent before = ContentOf(channel, number);
    profiles_.at(channel).at(number - 1) = profile;
    const StreamContent after = ContentOf(channel, number);
    // The new content is mounted before connections are dropped, so a client that reconnects finds
    // it. A change of sound alone does not disconnect anyone.
    if (after != before) media_.Mount(Path(channel, number), after);
    if (after.video != before.video) media_.DropConnections(Path(channel, number));
}

std::string Encoder::Path(int channel, int number) const {
    // The channel appears only if there are several: profile 2 is "/profile2/media.smp" on a
    // camera with one channel, and "/0/profile2/media.smp" on the first of many.
    return fmt::format("{}/profile{}/media.smp", options_.channels > 1 ? fmt::format("/{}", channel) : "", number);
}

StreamContent Encoder::ContentOf(int channel, int number) const {
    const Profile& profile = Get(channel, number);
    VideoFormat video = profile.video;
    video.scene = channel;
    // A variable bitrate is passed on as 0, so changing the number of such a profile does not
    // alter its stream.
    video.kilobitsPerSecond = profile.constantBitrate ? profile.kilobitsPerSecond : 0;
    return {video, profile.audio ? options_.audio : std::nullopt, options_.metadata,
            options_.audioOut ? std::optional(options_.speaker) : std::nullopt};
}

std::string FormatSize(PictureSize size) {
    return fmt::format("{}x{}", size.width, size.height);
}

}  // namespace sim
