/// Codecs that a caller brings, such as a graphics card's. Where one gives up, libavcodec takes over.
#pragma once

#include <array>
#include <memory>
#include <span>

#include "psfile/Records.h"
#include "rtsp/codecs/PictureSize.h"

struct AVFrame;
struct AVPacket;

class IExternalVideoDecoder {
public:
    virtual ~IExternalVideoDecoder() = default;

    virtual bool Initialize(psfile::StreamType type, SPictureSize size) = 0;
    /// Gives `picture` its format, size, time and reference-counted buffers. False when the packet yields none.
    virtual bool Decode(const AVPacket& packet, AVFrame& picture) = 0;
};

/// Redraws cropped pictures on their way to the encoder.
class IExternalPixelConverter {
public:
    virtual ~IExternalPixelConverter() = default;

    /// The rows that it adds to the cropped picture.
    virtual int ExtraHeight() const = 0;
    /// `converted` has the encoder's format and size, and buffers to fill.
    virtual void Convert(const AVFrame& picture, AVFrame& converted) = 0;
};

class IExternalVideoEncoder {
public:
    enum class Format {
        Unknown = -1,
        I420 = 0,
        Yuy2 = 1,
        Rgb24 = 2,
        Bgr24 = 3,
        I422 = 4,
        Bgra = 6,
        Rgb565 = 9,
        Rgb555 = 10,
        Uyvy = 21,
        Nv12 = 22
    };

    struct Picture {
        Format format = Format::Unknown;
        std::array<const std::uint8_t*, 3> planes{};
        std::array<int, 3> lineSizes{};
    };

    struct Output {
        bool failed = false;
        /// Of what it put into the buffer; 0 while it has nothing yet.
        std::size_t size = 0;
        bool keyFrame = false;
    };

    virtual ~IExternalVideoEncoder() = default;

    /// `quality` is from 0 to 100.
    virtual bool Initialize(psfile::StreamType type, SPictureSize size, int quality) = 0;
    virtual Output Encode(const Picture& picture, std::span<std::uint8_t> buffer) = 0;
};

/// Is asked once for each video stream that is re-encoded, and may answer null.
class IExternalCodecFactory {
public:
    virtual ~IExternalCodecFactory() = default;

    virtual std::unique_ptr<IExternalVideoDecoder> CreateDecoder() { return nullptr; }
    virtual std::unique_ptr<IExternalPixelConverter> CreateConverter() { return nullptr; }
    virtual std::unique_ptr<IExternalVideoEncoder> CreateEncoder() { return nullptr; }
};
