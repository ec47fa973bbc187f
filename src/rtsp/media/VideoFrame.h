#pragma once

#include <array>
#include <memory>
#include <vector>

#include "rtsp/media/MediaBuffer.h"
#include "rtsp/media/MediaTypes.h"

namespace KM {

/// One picture in assembly.
class IMediaFrame {
public:
    virtual ~IMediaFrame() = default;

    virtual KORVELPI::ByteSpan Data() const = 0;
    /// Appends the unit behind a four-byte start code. False, with nothing appended, when it does not fit.
    virtual bool AppendNal(KORVELPI::ByteSpan nal) = 0;
    virtual void Reserve(std::size_t bytes) = 0;
    /// Empties the frame; its storage stays.
    virtual void Reset() = 0;
    virtual EFrameType GetFrameType() const = 0;

    KORVELPI::WallTime timestamp;
    std::uint64_t tag = 0;
};

class VideoFrame final : public IMediaFrame {
public:
    explicit VideoFrame(EFrameType type);

    KORVELPI::ByteSpan Data() const override { return {storage_.Data(), size_}; }
    bool AppendNal(KORVELPI::ByteSpan nal) override;
    void Reserve(std::size_t bytes) override { storage_.Grow(bytes); }
    void Reset() override { size_ = 0; }
    EFrameType GetFrameType() const override { return type_; }

private:
    EFrameType type_;
    MediaBuffer storage_;
    std::size_t size_ = 0;
};

using FramePtr = std::unique_ptr<IMediaFrame>;

FramePtr NewVideoFrame(EFrameType type);

}  // namespace KM

/// Recycles frames by type, so that only the few that hold key frames ever grow large.
class FramePool {
public:
    /// An empty frame.
    KM::FramePtr Acquire(EFrameType type);
    /// Null is ignored.
    void Release(KM::FramePtr frame);

private:
    std::array<std::vector<KM::FramePtr>, static_cast<std::size_t>(EFrameType::Sprite) + 1> idle_;
};
