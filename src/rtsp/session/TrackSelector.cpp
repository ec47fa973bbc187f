/*
 * Chooses the tracks to set up, one Select call per track. A track must have a known medium, be
 * wanted, and be of a kind neither taken nor switched off; a back-channel also needs a usable talk
 * format, and video must fit the stream options. Taken kinds and the video count carry over
 * between calls, so the order of calls matters and another description needs a fresh selector.
 */
#include "rtsp/session/TrackSelector.h"

#include <fmt/core.h>

#include <algorithm>

#include "common/Text.h"
#include "rtsp/session/BackchannelAudioSource.h"
#include "rtsp/session/PacketHandlerFactory.h"

using transport::MediaDescription;

namespace {

// Indexed by ETrackKind, so the order must follow the enum.
constexpr std::array<std::string_view, kTrackKinds> kKindNames = {"video", "audio", "metadata", "backchannel audio"};

std::optional<ETrackKind> Classify(std::string_view medium) {
    if (medium == "video") return ETrackKind::Video;
    if (medium == "audio") return ETrackKind::Audio;
    if (medium == "metadata" || medium == "application") return ETrackKind::Metadata;
    if (medium == transport::kBackchannelMedium) return ETrackKind::Backchannel;
    return std::nullopt;
}

bool IsWanted(ETrackKind kind, const SRtspSettings& settings) {
    if (kind == ETrackKind::Audio) return settings.audioWanted;
    return kind != ETrackKind::Backchannel || settings.backchannelWanted;
}

// The back-channel works the other way round from the rest: it is off unless requested.
bool IsOff(ETrackKind kind, const SRtspStreamOptions& options) {
    if (kind == ETrackKind::Video) return options.videoOff;
    if (kind == ETrackKind::Audio) return options.audioOff;
    return kind == ETrackKind::Metadata ? options.metadataOff : !options.backchannelRequested;
}

}  // namespace

// Video and metadata have no setting that makes them unwanted, so both must be switched off in the
// options; for audio either way will do. Whether a back-channel is wanted is not tested.
bool TrackSelector::TakesOnlyBackchannel(const SRtspSettings& settings) {
    return std::ranges::all_of(
        std::array{ETrackKind::Video, ETrackKind::Audio, ETrackKind::Metadata},
        [&](ETrackKind kind) { return !IsWanted(kind, settings) || IsOff(kind, settings.stream); });
}

std::optional<ETrackKind> TrackSelector::Select(const MediaDescription& track, const SRtspSettings& settings,
                                                std::vector<std::string>& infoLines) {
    const std::optional<ETrackKind> kind = Classify(track.medium);
    if (!kind || !IsWanted(*kind, settings)) return std::nullopt;

    const auto index = static_cast<std::size_t>(*kind);
    const bool isVideo = kind == ETrackKind::Video;
    const auto summary = [&](std::string_view codec) {
        return fmt::format("codec: {} control path: {}\n", codec, track.controlPath);
    };
    if (IsSupportedCodec(*kind, track.codecName)) {
        infoLines.push_back(fmt::format("found {} media session {}{}", kKindNames[index], isVideo ? "" : "found ",
                                        summary(track.codecName)));
        // Counted before the returns below, so that a track passed over still advances the number
        // that `streamIndex` is compared with.
        if (isVideo) ++supportedVideoTracks_;
    }

    if (taken_[index] || IsOff(*kind, settings.stream)) return std::nullopt;
    // The host's mu-law would be heard as noise in another codec, and too fast or too slow at another rate.
    const std::optional<transport::STalkFormat> talk =
        *kind == ETrackKind::Backchannel ? transport::TalkFormatOf(track, settings.backchannel) : std::nullopt;
    // The kind is not marked as taken here, so a later back-channel in the description can still
    // be chosen.
    if (*kind == ETrackKind::Backchannel && !talk) {
        NoteUnusable(track.Format());
        for (const transport::MediaFormat& format : track.otherFormats) NoteUnusable(format);
        return std::nullopt;
    }
    // An empty reason means a track taken without an override; no reason at all means that this is
    // not the one, and the kind stays free for a later track.
    const std::optional<std::string> reason = isVideo ? MatchVideo(track, settings.stream) : "";
    if (!reason) return std::nullopt;
    taken_[index] = true;
    infoLines.push_back(fmt::format("{}setup {} media session {}", *reason, kKindNames[index],
                                    summary(talk ? talk->format.codecName : track.codecName)));
    return kind;
}

// One channel is left out: mono gives "L16/16000", stereo "L16/16000/2".
void TrackSelector::NoteUnusable(const transport::MediaFormat& format) {
    const std::string channels = format.channels == 1 ? "" : fmt::format("/{}", format.channels);
    unusableBackchannels_.push_back(fmt::format("{}/{}{}", format.codecName, format.clockRate, channels));
}

// A stream index wins on the track where the count reaches it; elsewhere the track index decides,
// then the track ID. With stream index 2 alone, the first supported video track is refused and the
// second taken. With track index 1 added, a first track at "track1" is taken before the count gets
// to 2.
std::optional<std::string> TrackSelector::MatchVideo(const MediaDescription& track,
                                                     const SRtspStreamOptions& options) const {
    if (options.streamIndex > 0 && options.streamIndex == supportedVideoTracks_) {
        return fmt::format("stream index override index: {} ", options.streamIndex);
    }
    if (options.trackIndex > 0) {
        // The whole control path must be equal here, whereas the track ID below may stand anywhere
        // in it.
        if (track.controlPath != fmt::format("track{}", options.trackIndex)) return std::nullopt;
        return fmt::format("track index override track: {} ", options.trackIndex);
    }
    if (!options.trackId.empty()) {
        if (!KORVELPI::Contains(track.controlPath, "trackID=" + options.trackId)) return std::nullopt;
        return fmt::format("trackID override: {} ", options.trackId);
    }
    if (options.streamIndex > 0) return std::nullopt;
    return "";
}
