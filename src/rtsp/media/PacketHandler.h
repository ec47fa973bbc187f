/// Packet handlers turn what the RTP layer reassembled into frames in the host's forms. A session has one for each
/// of its tracks. What they return is valid until their next call, and no longer than the bytes that went in.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "rtsp/codecs/FrameRate.h"
#include "rtsp/codecs/PictureSize.h"
#include "rtsp/media/MediaBuffer.h"
#include "rtsp/media/MediaTypes.h"

class MediaSessionPacketHandler {
public:
    virtual ~MediaSessionPacketHandler() = default;

    EMediaTypeId GetMediaTypeId() const { return mediaType_; }
    void SetMediaTypeId(EMediaTypeId mediaType) { mediaType_ = mediaType; }
    const std::string& CodecName() const { return codecName_; }
    void SetCodecName(std::string_view name) { Update(codecName_, std::string(name)); }
    /// Whether something that the host shows has changed since the last call.
    bool TakeFormatChanged() { return std::exchange(formatChanged_, false); }

    /// Forgets the format that the stream has shown.
    virtual void Reset() {}

protected:
    explicit MediaSessionPacketHandler(EMediaTypeId mediaType) : mediaType_(mediaType) {}

    void RaiseFormatChanged() { formatChanged_ = true; }
    template <typename T>
    void Update(T& property, T value) {
        if (property != value) RaiseFormatChanged();
        property = std::move(value);
    }

private:
    EMediaTypeId mediaType_;
    std::string codecName_;
    bool formatChanged_ = false;
};

/// A NAL unit of H.264 or H.265, or a picture of the other codecs.
struct SVideoUnit {
    KORVELPI::ByteSpan data;
    KORVELPI::WallTime time;
    bool marker = false;     ///< The camera says that the picture ends here.
    bool afterLoss = false;  ///< Something is missing between the unit before and this one.
};

class VideoMediaSessionPacketHandler : public MediaSessionPacketHandler {
public:
    static constexpr int kUnknown = -1;

    /// The picture that this unit makes deliverable. There is none before the first key frame.
    std::optional<SVideoFrame> ProcessFrame(const SVideoUnit& unit);
    /// Gives up the pictures that are held back, one with each call.
    std::optional<SVideoFrame> Flush() { return Admit(TakeHeldPicture()); }
    /// The picture that is still arriving, which Flush gives up last.
    struct SHeldPicture {
        std::uint64_t tag = 0;
        bool ended = false;  ///< The camera has marked its last part; otherwise it may have been cut short.
        bool key = false;
    };
    virtual std::optional<SHeldPicture> HeldPicture() const { return std::nullopt; }
    void Reset() override;

    /// The room that a key frame of this size usually takes.
    std::size_t InitialBufferSize(SPictureSize size) const;
    /// Sets that much aside, untouched, where key frames are put together.
    virtual void Reserve(std::size_t /*bytes*/) {}
    void SetFrameTag(std::uint64_t tag) { tag_ = tag; }

    /// What the last ProcessFrame split off; empty when there was none.
    KORVELPI::ByteSpan UserData() const { return userData_; }
    /// The size of a picture that the last ProcessFrame dropped as too large; else 0.
    std::size_t OversizeBytes() const { return oversizeBytes_; }
    /// Whether a key frame has been delivered.
    bool IsStarted() const { return started_; }
    int Width() const { return size_.width; }
    int Height() const { return size_.height; }
    int FrameRate() const { return frameRate_; }

protected:
    struct SCodecTraits {
        EMediaTypeId mediaType;
        double bytesPerPixel;
        std::size_t minimumBufferSize;
    };
    explicit VideoMediaSessionPacketHandler(const SCodecTraits& traits)
        : MediaSessionPacketHandler(traits.mediaType), traits_(traits) {}

    /// The unit is not empty.
    virtual std::optional<SVideoFrame> ProcessUnit(const SVideoUnit& unit) = 0;
    virtual void OnLoss() {}
    virtual std::optional<SVideoFrame> TakeHeldPicture() { return std::nullopt; }

    /// The unit as a picture of its own.
    SVideoFrame WholePicture(const SVideoUnit& unit, EFrameType type) const;
    std::uint64_t FrameTag() const { return tag_; }
    void SetUserData(const SVideoUnit& unit);
    void NoteOversize(std::size_t bytes) { oversizeBytes_ = bytes; }
    void SetSize(SPictureSize size) { Update(size_, size); }
    void SetFrameRate(int rate) { Update(frameRate_, rate); }

private:
    std::optional<SVideoFrame> Admit(std::optional<SVideoFrame> frame);

    SCodecTraits traits_;
    SPictureSize size_{kUnknown, kUnknown};
    int frameRate_ = kUnknown;
    bool started_ = false;
    std::uint64_t tag_ = 0;
    KORVELPI::ByteSpan userData_;
    std::size_t oversizeBytes_ = 0;
};

class AudioMediaSessionPacketHandler : public MediaSessionPacketHandler {
public:
    /// Empty when there is nothing to deliver. The frame must not lie in the handler's buffer.
    virtual KORVELPI::ByteSpan ProcessFrame(KORVELPI::ByteSpan frame) = 0;
    void Reset() override { format_ = {format_.description}; }

    const SAudioFormat& Format() const { return format_; }
    void SetSampleRate(std::uint32_t rate) { Update(format_.sampleRate, rate); }
    void SetChannels(std::uint32_t channels) { format_.channels = channels; }

protected:
    /// `buffer` takes the frames that have to be rewritten.
    AudioMediaSessionPacketHandler(KMRTSP::IMediaBuffer& buffer, const SAudioFormat& format)
        : MediaSessionPacketHandler(EMediaTypeId::Audio), buffer_(buffer), format_(format) {}

    void SetSamplesPerFrame(std::size_t samples);

    KMRTSP::IMediaBuffer& buffer_;
    SAudioFormat format_;
};

class MetadataPacketHandler final : public MediaSessionPacketHandler {
public:
    MetadataPacketHandler() : MediaSessionPacketHandler(EMediaTypeId::Metadata) { SetCodecName("METADATA"); }

    KORVELPI::ByteSpan ProcessFrame(KORVELPI::ByteSpan frame) const { return frame; }
};
