#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/DescriptorSet.h"
#include "platform/rtsp/MediaFrames.h"
#include "platform/rtsp/Sdp.h"

namespace transport {

class ITransport;
class RtpReceiver;
class RtpSender;
struct Moment;
struct TransportHeader;
struct UdpPortPair;

/// One track of a session. The client owns it; its handlers run inside the client's Perform and may close the client.
class MediaSubsession {
public:
    using FrameHandler = std::function<void(const ReceivedFrame&)>;
    using ExtensionHandler = std::function<void(const HeaderExtension&)>;

    MediaSubsession(MediaDescription description, ITransport& transport);
    ~MediaSubsession();
    MediaSubsession(const MediaSubsession&) = delete;
    MediaSubsession& operator=(const MediaSubsession&) = delete;

    const MediaDescription& Description() const { return description_; }

    /// Before Initiate: the track is to be set up in another of the formats that its description lists.
    void UseFormat(const MediaFormat& format) { description_.UseFormat(format); }
    /// Readies the track for SETUP. False when no UDP ports are to be had.
    bool Initiate();

    /// Frames that arrive before this call are dropped.
    void StartReading(FrameHandler handler) { onFrame_ = std::move(handler); }
    /// Hears of each packet's header extension before any frame from that packet.
    void SetExtensionHandler(ExtensionHandler handler) { onExtension_ = std::move(handler); }
    void SetReceiverReports(bool enabled) { receiverReports_ = enabled; }

    /// For the back-channel: once PLAY has succeeded, sends the source's frames at their own pace. The source must
    /// live until StopPlaying or the client's end.
    void StartPlaying(FramedSource& source, std::function<void()> afterPlaying = {});
    void StopPlaying() { source_ = nullptr; }

private:
    friend class TransportMediaSession;

    struct Channels {
        std::uint8_t rtp;
        std::uint8_t rtcp;
    };

    std::string RequestedTransport(std::uint8_t freeChannel);
    void AcceptTransport(const TransportHeader& granted);
    void Close();

    void FdSet(KORVELPI::DescriptorSet& descriptors) const;
    void Perform(const KORVELPI::DescriptorSet& descriptors, bool playing);
    void OnRtp(KORVELPI::ByteSpan packet, const Moment& now);
    void OnRtcp(KORVELPI::ByteSpan packet, const Moment& now);
    void Deliver(const Moment& now);
    void SendAudio();
    void SendRtp(KORVELPI::ByteSpan packet);
    void SendRtcp(KORVELPI::ByteSpan packet);

    MediaDescription description_;
    ITransport& transport_;
    std::optional<Channels> requestedChannels_;
    std::optional<Channels> channels_;
    std::unique_ptr<UdpPortPair> ports_;
    std::unique_ptr<RtpReceiver> receiver_;
    std::unique_ptr<RtpSender> sender_;

    FrameHandler onFrame_;
    ExtensionHandler onExtension_;
    FramedSource* source_ = nullptr;
    std::function<void()> afterPlaying_;
    bool receiverReports_ = true;
    bool closed_ = false;
};

}  // namespace transport
