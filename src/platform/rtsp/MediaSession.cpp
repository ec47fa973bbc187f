#include "platform/rtsp/MediaSession.h"

#include <algorithm>
#include <utility>

#include "platform/rtsp/RtspReply.h"

namespace transport {

using namespace KORVELPI;

TransportMediaSession::TransportMediaSession(SessionDescription description, std::string_view baseUrl,
                                             ITransport& transport)
    : baseUrl_(baseUrl), url_(ResolveControlUrl(baseUrl, description.controlPath)) {
    for (MediaDescription& media : description.media) subsessions_.emplace_back(std::move(media), transport);
}

std::string TransportMediaSession::UrlOf(const MediaSubsession& subsession) const {
    return ResolveControlUrl(baseUrl_, subsession.Description().controlPath);
}

std::string TransportMediaSession::RequestedTransport(MediaSubsession& subsession) {
    return subsession.RequestedTransport(std::exchange(freeChannel_, freeChannel_ + 2));
}

void TransportMediaSession::AcceptTransport(MediaSubsession& subsession, std::string_view header) {
    subsession.AcceptTransport(TransportHeader::Parse(header));
    if (const auto& channels = subsession.channels_) {
        const int highest = std::max(channels->rtp, channels->rtcp);
        freeChannel_ = std::max(freeChannel_, static_cast<std::uint8_t>((highest | 1) + 1));
    }
    needsPasses_ = needsPasses_ || subsession.ports_ || subsession.sender_;
}

void TransportMediaSession::Close() {
    for (MediaSubsession& subsession : subsessions_) subsession.Close();
}

void TransportMediaSession::FdSet(DescriptorSet& descriptors) const {
    if (!needsPasses_) return;
    for (const MediaSubsession& subsession : subsessions_) subsession.FdSet(descriptors);
}

void TransportMediaSession::Perform(const DescriptorSet& descriptors) {
    if (!needsPasses_) return;
    for (MediaSubsession& subsession : subsessions_) subsession.Perform(descriptors, playing_);
}

void TransportMediaSession::OnInterleaved(std::uint8_t channel, ByteSpan packet, const Moment& now) {
    for (MediaSubsession& subsession : subsessions_) {
        if (!subsession.channels_) continue;
        if (subsession.channels_->rtp == channel) return subsession.OnRtp(packet, now);
        if (subsession.channels_->rtcp == channel) return subsession.OnRtcp(packet, now);
    }
}

}  // namespace transport
