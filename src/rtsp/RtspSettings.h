#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "common/Clock.h"

namespace transport {
struct ContentStreamFragmentUri;
}

enum class EKeepAliveMethod { Unrecognised, Auto, GetParameter, SetParameter, Options, None };

/// Which clock stamps the frames.
enum class ETimeSource {
    /// The camera's, shifted onto ours and shifted anew when the two drift apart.
    Corrected,
    Local,
    /// Ours until the first sender report, then as Corrected.
    LocalUntilRtcp,
    Camera,
};

struct SBackchannelParameters {
    static constexpr std::uint16_t kDefaultSampleSize = 1000;
    static constexpr std::uint16_t kDefaultSampleRate = 8000;

    /// Blocks carry the time they came from the host instead of the time they are sent.
    bool arrivalTimes = false;
    std::uint16_t sampleSize = kDefaultSampleSize;
    /// The host's bytes per second, one a sample.
    std::uint16_t sampleRate = kDefaultSampleRate;
};

/// What a session's Reset puts back, since it comes with the stream's address.
struct SRtspStreamOptions {
    /// Which video subsession to take: the n-th from 1, "track<n>" or "trackID=<id>". The first when none is given.
    int streamIndex = 0;
    int trackIndex = 0;
    std::string trackId;

    bool videoOff = false;
    bool audioOff = false;
    bool metadataOff = false;
    /// The back-channel is set up when it is both wanted and requested.
    bool backchannelRequested = false;
    bool headerExtensionsWanted = false;
    bool noReceiverReports = false;
    bool keepAliveInVideoPathOff = false;
    bool verifyCertificate = false;
};

/// How a session is to connect. Changes count from the next Connect.
struct SRtspSettings {
    /// Takes over what the address's options say about tracks, times and the back-channel.
    void ReadStreamOptions(const transport::ContentStreamFragmentUri& uri);
    /// Takes over what they say about keeping the session alive.
    void ReadKeepAliveOptions(const transport::ContentStreamFragmentUri& uri);

    SRtspStreamOptions stream;

    bool audioWanted = true;
    bool backchannelWanted = false;
    SBackchannelParameters backchannel;

    std::chrono::seconds connectTimeout{60};
    EKeepAliveMethod keepAlive = EKeepAliveMethod::Auto;
    ETimeSource timeSource = ETimeSource::Corrected;
    /// The tunnel speaks HTTP/1.0.
    bool http10 = false;

    /// The stretch of a recording to replay.
    std::optional<KORVELPI::WallTime> playStart;
    std::optional<KORVELPI::WallTime> playEnd;
    float scale = 1;
    float speed = 1;
    bool rateControl = true;
};
