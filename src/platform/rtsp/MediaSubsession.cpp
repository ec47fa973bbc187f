#include "platform/rtsp/MediaSubsession.h"

#include <fmt/core.h>

#include "platform/rtsp/Random.h"
#include "platform/rtsp/RtspReply.h"
#include "platform/rtsp/Transport.h"
#include "platform/rtsp/UdpPortPair.h"
#include "platform/rtsp/rtp/RtpReceiver.h"
#include "platform/rtsp/rtp/RtpSender.h"

namespace transport {

using namespace KORVELPI;

namespace {

constexpr int kMaxSendStepsPerPass = 32;

}  // namespace

MediaSubsession::MediaSubsession(MediaDescription description, ITransport& transport)
    : description_(std::move(description)), transport_(transport) {}

MediaSubsession::~MediaSubsession() = default;

bool MediaSubsession::Initiate() {
    if (receiver_ || sender_) return true;
    if (!transport_.UsesTcp()) {
        const SocketAddress* camera = transport_.GetPeerAddress();
        ports_ = camera ? UdpPortPair::Open(*camera) : nullptr;
        if (!ports_) return false;
    }
    if (description_.medium == kBackchannelMedium) {
        sender_ = std::make_unique<RtpSender>(description_, Random<RtpSender::Origin>());
    } else {
        receiver_ = std::make_unique<RtpReceiver>(description_, ports_ != nullptr, Random<std::uint32_t>());
    }
    return true;
}

void MediaSubsession::StartPlaying(FramedSource& source, std::function<void()> afterPlaying) {
    if (!sender_ || closed_) return;
    source_ = &source;
    afterPlaying_ = std::move(afterPlaying);
}

std::string MediaSubsession::RequestedTransport(std::uint8_t freeChannel) {
    if (!receiver_ && !sender_) return {};
    if (ports_) return fmt::format("RTP/AVP;unicast;client_port={}-{}", ports_->rtp.Port(), ports_->rtcp.Port());
    requestedChannels_ = {freeChannel, static_cast<std::uint8_t>(freeChannel + 1)};
    return fmt::format("RTP/AVP/TCP;unicast;interleaved={}-{}", requestedChannels_->rtp, requestedChannels_->rtcp);
}

void MediaSubsession::AcceptTransport(const TransportHeader& granted) {
    channels_ = requestedChannels_;
    if (granted.interleaved) {
        channels_ = {static_cast<std::uint8_t>(granted.interleaved->rtp),
                     static_cast<std::uint8_t>(granted.interleaved->rtcp)};
    }
    if (ports_ && granted.serverPorts) {
        ports_->rtp.SetCameraPort(granted.serverPorts->rtp);
        ports_->rtcp.SetCameraPort(granted.serverPorts->rtcp);
    }
}

void MediaSubsession::Close() {
    closed_ = true;
    source_ = nullptr;
}

void MediaSubsession::FdSet(DescriptorSet& descriptors) const {
    if (!ports_) return;
    descriptors.WatchRead(ports_->rtp.Descriptor());
    descriptors.WatchRead(ports_->rtcp.Descriptor());
}

void MediaSubsession::Perform(const DescriptorSet& descriptors, bool playing) {
    if (ports_ && descriptors.IsReadable(ports_->rtcp.Descriptor())) {
        ports_->rtcp.Receive([this](ByteSpan packet) { OnRtcp(packet, Moment::Now()); });
    }
    if (ports_ && descriptors.IsReadable(ports_->rtp.Descriptor())) {
        const Moment now = Moment::Now();
        ports_->rtp.Receive([this, &now](ByteSpan packet) { OnRtp(packet, now); });
    } else if (receiver_ && receiver_->IsHoldingPackets()) {
        Deliver(Moment::Now());
    }
    if (source_ && playing) SendAudio();
}

void MediaSubsession::OnRtp(ByteSpan packet, const Moment& now) {
    if (!receiver_ || closed_) return;
    receiver_->Push(packet, now);
    Deliver(now);
    if (receiverReports_ && !closed_) SendRtcp(receiver_->DueReport(now));
}

void MediaSubsession::OnRtcp(ByteSpan packet, const Moment& now) {
    if (receiver_) receiver_->PushRtcp(packet, now);
}

void MediaSubsession::Deliver(const Moment& now) {
    while (!closed_) {
        const RtpPacket* packet = receiver_->NextPacket(now);
        if (!packet) return;
        if (packet->extension && onExtension_) onExtension_(*packet->extension);
        while (const std::optional<ReceivedFrame> frame = receiver_->NextFrame()) {
            if (onFrame_ && !closed_) onFrame_(*frame);
        }
    }
}

void MediaSubsession::SendAudio() {
    const Moment now = Moment::Now();
    for (int step = 0; step < kMaxSendStepsPerPass && source_ && sender_->IsDue(now); ++step) {
        if (sender_->HasPacket()) {
            SendRtp(sender_->NextPacket());
            if (receiverReports_) SendRtcp(sender_->DueReport(now));
        } else if (const std::optional<OutgoingFrame> frame = source_->NextFrame()) {
            sender_->Load(*frame, now);
        } else {
            if (!source_ || !source_->Ended()) return;
            source_ = nullptr;
            if (const auto afterPlaying = std::exchange(afterPlaying_, {})) afterPlaying();
        }
    }
}

void MediaSubsession::SendRtp(ByteSpan packet) {
    if (channels_) {
        transport_.SendInterleaved(channels_->rtp, packet);
    } else if (ports_) {
        ports_->rtp.Send(packet);
    }
}

void MediaSubsession::SendRtcp(ByteSpan packet) {
    if (packet.empty()) return;
    if (channels_) {
        transport_.SendInterleaved(channels_->rtcp, packet);
    } else if (ports_) {
        ports_->rtcp.Send(packet);
    }
}

}  // namespace transport
