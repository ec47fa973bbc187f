#pragma once

#include "rtsp/media/PacketHandler.h"
#include "rtsp/media/ParameterSetStore.h"
#include "rtsp/media/VideoFrame.h"

/// What H.264 and H.265 share: slices are gathered into Annex-B pictures, each delivered when the next begins.
/// From the first bi-predictive picture on, delivery is one picture later still, so that times can keep rising.
class NalPacketHandler : public VideoMediaSessionPacketHandler {
public:
    /// Takes the comma-separated base64 units of an SDP attribute.
    void SetSpropParameterSets(std::string_view text);
    void Reserve(std::size_t bytes) override;
    std::optional<SHeldPicture> HeldPicture() const override;

protected:
    using VideoMediaSessionPacketHandler::VideoMediaSessionPacketHandler;

    /// Takes in a parameter set and returns its id; nothing when the unit is none, or is invalid.
    virtual std::optional<std::uint32_t> ParseParameterSet(KORVELPI::ByteSpan nal) = 0;
    virtual std::uint8_t NalType(KORVELPI::ByteSpan nal) const = 0;

    void StoreParameterSet(KORVELPI::ByteSpan nal);
    /// Returns the picture that has become deliverable.
    std::optional<SVideoFrame> BeginPicture(const SVideoUnit& slice, EFrameType type);
    void ContinuePicture(const SVideoUnit& slice);
    /// The slices that follow, up to the next BeginPicture, are dropped.
    void EndPicture() { open_ = false; }

private:
    void OnLoss() override;
    void DropPicture();
    std::optional<SVideoFrame> TakeHeldPicture() override;
    std::optional<SVideoFrame> Emit();
    SVideoFrame Lend(KM::FramePtr frame);

    ParameterSetStore parameterSets_;
    FramePool pool_;
    KM::FramePtr current_;
    KM::FramePtr previous_;
    /// The picture last returned, kept out of the pool while the caller reads it.
    KM::FramePtr lent_;
    bool open_ = false;
    bool lastSliceMarked_ = false;
    bool cameraSetsMarkers_ = false;
    bool reordering_ = false;
};
