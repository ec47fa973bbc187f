/// The records that callers exchange with the recording-file library. docs/recording-format.md describes the files.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>

#include "common/ByteReader.h"

namespace psfile {

inline constexpr std::uint16_t kStreamCount = 32;
/// Streams below this one are video.
inline constexpr std::uint16_t kFirstAudioStream = 16;
/// In place of a stream index: all frames of the file.
inline constexpr std::uint16_t kWholeFile = 0xFFFF;
inline constexpr std::uint8_t kFirstVideoStreamId = 0xE0;
/// Of a whole frame, with its header and padding.
inline constexpr std::uint32_t kMaxFrameLength = 0x3FFFE0;
/// The stream table counts a picture's width and height in this many pixels.
inline constexpr int kPictureSizeUnit = 16;
inline constexpr std::uint8_t kChannelMask = 0x0F;
/// Of both files, the data and its index.
inline constexpr mode_t kFileMode = 0644;

/// Video has the ids from 0xD0 to 0xEF; audio those from 0xC0, or from 0.
constexpr bool IsVideoStreamId(std::uint8_t id) {
    return (id & 0x30) != 0;
}

enum class Result : int {
    Ok = 0,
    BadArgument = -1,  ///< Also a wrong state, and a frame that does not exist.
    OpenFailed = -2,
    SeekFailed = -3,
    ReadFailed = -4,  ///< Also data that is invalid.
    WriteFailed = -5,
};

enum class StreamType : std::uint8_t {
    Unused = 0,
    MotionJpeg = 128,
    H263 = 131,
    Mpeg4 = 132,
    H264 = 133,
    H265 = 134,
    MuLaw = 144,
    MsAdpcm = 145,
    Aac = 148,
    G726 = 149,
    Pcm16 = 150,
    TimedText = 151,
    Other = 255,
};

enum class FrameKind : std::uint8_t { Audio = 0, Sync = 1, Predicted = 2, BiPredicted = 3 };

}  // namespace psfile

/// One frame, in either direction. The spans are the caller's.
struct _PSFILE_PACKET {
    std::uint16_t stream = 0;
    psfile::FrameKind kind = psfile::FrameKind::Audio;
    /// Reads: which frame of the stream.
    std::uint32_t frameNumber = 0;

    /// UTC; the month counts from 1.
    std::uint16_t year = 0, month = 0, day = 0;
    std::uint32_t hour = 0, minute = 0, second = 0, millisecond = 0;
    /// Presentation time minus that time, in milliseconds.
    std::uint16_t presentationOffset = 0;

    std::uint8_t channel = 0;    ///< Four bits.
    std::uint8_t flags = 0;      ///< Bits 5 to 7.
    std::uint8_t streamTag = 0;  ///< Two bits.

    /// Reads: where the whole frame goes; empty to read the index only. Writes: a whole frame, when `length` is set.
    std::span<std::uint8_t> frameBuffer;
    /// Of the whole frame; without its padding once the frame itself has been read.
    std::uint32_t length = 0;
    /// Writes: what the frame is built from. Reads: points into `frameBuffer`.
    KORVELPI::ByteSpan payload;
    /// Three-byte items. Reads narrow the span to those delivered.
    std::span<std::uint8_t> items;

    /// Filled by reads.
    std::uint16_t framesSinceSync = 0;
    std::uint16_t dateWord = 0;
    std::uint32_t dayMs = 0;
    std::uint64_t offset = 0;
};

struct _PSFILE_STREAM_DESC {
    void SetPictureSize(int width, int height) {
        width16 = static_cast<std::uint8_t>(width / psfile::kPictureSizeUnit);
        height16 = static_cast<std::uint8_t>(height / psfile::kPictureSizeUnit);
    }

    psfile::StreamType type = psfile::StreamType::Unused;
    std::uint8_t id = 0;  ///< The PES stream id.
    std::uint8_t channel = 0;
    std::uint8_t streamTag = 0;
    std::uint8_t flags = 0;  ///< Filled by the reader: all flags that the stream's frames carry.
    std::string name;        ///< 32 characters are stored.
    std::array<std::uint8_t, 2> shortDescriptor{};
    std::array<std::uint8_t, 16> longDescriptor{};

    /// Video: the size in sixteenths, rounded down.
    std::uint8_t width16 = 0;
    std::uint8_t height16 = 0;

    /// Audio.
    bool stereo = false;
    std::uint16_t frameSize = 0;
    std::uint16_t sampleRate = 0;

    bool operator==(const _PSFILE_STREAM_DESC&) const = default;
};

struct _PSFILE_INFO {
    /// The first byte is the stream tag of every frame, unless its bit 7 is set.
    std::array<std::uint8_t, 4> shortInfo{};
    std::array<std::uint8_t, 16> longInfo{};
    std::string name;       ///< 32 characters are stored.
    std::uint8_t flag = 0;  ///< The writer accepts only 0.

    bool operator==(const _PSFILE_INFO&) const = default;
};

/// A stretch of continuous recording, in UTC.
struct _PSFILE_RANGE_INFO {
    std::uint8_t stream = 0;
    std::uint8_t flags = 0;
    std::tm first{};
    std::tm last{};
};
