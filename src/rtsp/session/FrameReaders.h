#pragma once

#include <memory>

#include "platform/rtsp/Sdp.h"
#include "rtsp/OstraRtspCommandHandler.h"
#include "rtsp/media/PacketHandler.h"
#include "rtsp/session/FrameClock.h"

/// The way of one connection's media: from the RTP layer through the clock and a packet handler to the session.
class OstraRtspCommandHandler::FrameReaders {
public:
    explicit FrameReaders(OstraRtspCommandHandler& session) : session_(session), clock_(session.settings_.timeSource) {}

    void AddTrack(ETrackKind kind, const transport::MediaDescription& track);
    /// Frames of a track without a handler are dropped.
    void Read(ETrackKind kind, const transport::ReceivedFrame& frame);
    void FlushVideo();
    /// Nothing reaches the session any more.
    void Close() { closed_ = true; }

    VideoMediaSessionPacketHandler* Video() const { return video_.get(); }
    AudioMediaSessionPacketHandler* Audio() const { return audio_.get(); }

private:
    void ReserveVideoBuffer();
    void ClientDataProc(const transport::ReceivedFrame& frame);
    void ClientAudioDataProc(const transport::ReceivedFrame& frame);
    void ClientMetaDataProc(const transport::ReceivedFrame& frame);
    void ReportOversize(ETrackKind kind, std::size_t bytes, std::size_t limit);
    KORVELPI::WallTime Stamp(ETrackKind kind, const transport::ReceivedFrame& frame);

    OstraRtspCommandHandler& session_;
    FrameClock clock_;
    MediaBuffer videoBuffer_{kVideoBuffer};
    MediaBuffer audioBuffer_{kAudioBuffer};
    std::unique_ptr<VideoMediaSessionPacketHandler> video_;
    std::unique_ptr<AudioMediaSessionPacketHandler> audio_;
    std::unique_ptr<MetadataPacketHandler> metadata_;
    bool closed_ = false;
};
