/*
 * Declares the owner of the stream profiles, which ties each channel and profile number to a path
 * on the media server.
 */
#pragma once

#include <string>
#include <vector>

#include "camera/CameraOptions.h"
#include "camera/cgi/Parameters.h"

namespace sim {

class MediaServer;

/// The profiles of every channel, and the streams that they are served as.
class Encoder {
public:
    static constexpr Range kFrameRates{1, 30};
    static constexpr Range kConstantBitrates{256, 8192};
    static constexpr Range kVariableBitrates{512, 5120};

    Encoder(const CameraOptions& options, MediaServer& media);

    // The first channel speaks for all, since they start from the same list and Set never changes
    // its length. There must be at least one channel.
    Range Numbers() const { return {1, static_cast<int>(profiles_.front().size())}; }
    // Channels count from 0 and profiles from 1. A number outside either range throws
    // std::out_of_range.
    const Profile& Get(int channel, int number) const { return profiles_.at(channel).at(number - 1); }
    void Set(int channel, int number, const Profile& profile);
    std::string Path(int channel, int number) const;

private:
    StreamContent ContentOf(int channel, int number) const;

    // Both references must outlive the encoder.
    const CameraOptions& options_;
    MediaServer& media_;
    std::vector<std::vector<Profile>> profiles_;
};

/// "640x480"
std::string FormatSize(PictureSize size);

}  // namespace sim
