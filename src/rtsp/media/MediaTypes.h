/// What the packet handlers make of a stream, in the numbers that the host and the recording files know.
#pragma once

#include <cstdint>

#include "common/ByteReader.h"
#include "common/Clock.h"

enum class EMediaTypeId : std::uint32_t { Jpeg = 4, Mpeg4 = 6, H264 = 7, H265 = 8, Audio = 9, Metadata = 10 };

/// The host receives this as a frame's key-frame byte.
enum class EFrameType : std::uint8_t { None = 0, Intra = 1, Predicted = 2, BiPredictive = 3, Sprite = 4 };

/// The host's "Standard" of an audio channel.
enum class EAudioStandard : std::uint32_t { G711MuLaw = 0, Aac = 4, G726 = 5 };

/// One whole picture. The bytes are lent for the call that passes it.
struct SVideoFrame {
    KORVELPI::ByteSpan data;
    EFrameType type = EFrameType::None;
    EMediaTypeId mediaType = EMediaTypeId::H264;
    KORVELPI::WallTime time;
    /// What SetFrameTag was last given when the picture began to arrive.
    std::uint64_t tag = 0;
};

struct SAudioFormat {
    /// Shown to the host as the audio input's name.
    const char* description = "";
    EAudioStandard standard = EAudioStandard::G711MuLaw;
    std::uint32_t bitRate = 0;
    std::uint32_t sampleRate = 8000;
    std::uint32_t samplesPerFrame = 1024;
    std::uint32_t channels = 1;
};
