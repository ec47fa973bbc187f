#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtsp/Sdp.h"
#include "rtsp/RtspSettings.h"
#include "rtsp/session/TrackKind.h"

/// Decides, in the order of a description, which of its tracks are set up.
class TrackSelector {
public:
    /// The kind to set the track up as. What was found and chosen is appended to `infoLines`.
    std::optional<ETrackKind> Select(const transport::MediaDescription& track, const SRtspSettings& settings,
                                     std::vector<std::string>& infoLines);
    /// Whether nothing but a back-channel is to be set up: a talk session.
    static bool TakesOnlyBackchannel(const SRtspSettings& settings);
    /// The formats of the back-channels passed over because talk cannot be sent in any, as "G726-32/8000".
    const std::vector<std::string>& UnusableBackchannels() const { return unusableBackchannels_; }

private:
    /// The words that say why this is the video track to take, if it is.
    std::optional<std::string> MatchVideo(const transport::MediaDescription& track,
                                          const SRtspStreamOptions& options) const;
    void NoteUnusable(const transport::MediaFormat& format);

    std::array<bool, kTrackKinds> taken_{};
    int supportedVideoTracks_ = 0;
    std::vector<std::string> unusableBackchannels_;
};
