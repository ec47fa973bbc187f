#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/rtsp/MediaSubsession.h"

namespace transport {

/// The tracks of one described presentation. The client owns it.
class TransportMediaSession {
public:
    TransportMediaSession(SessionDescription description, std::string_view baseUrl, ITransport& transport);

    /// In the order of the description; never empty, and the elements never move.
    std::deque<MediaSubsession>& Subsessions() { return subsessions_; }

private:
    friend class TransportRTSPClient;

    std::string UrlOf(const MediaSubsession& subsession) const;
    std::string RequestedTransport(MediaSubsession& subsession);
    void AcceptTransport(MediaSubsession& subsession, std::string_view header);
    void Close();

    void FdSet(KORVELPI::DescriptorSet& descriptors) const;
    void Perform(const KORVELPI::DescriptorSet& descriptors);
    void OnInterleaved(std::uint8_t channel, KORVELPI::ByteSpan packet, const Moment& now);

    std::string baseUrl_;
    std::string url_;  ///< Of the presentation as a whole.
    std::deque<MediaSubsession> subsessions_;
    std::uint8_t freeChannel_ = 0;
    bool needsPasses_ = false;  ///< Some track has sockets of its own or sends.
    bool playing_ = false;
};

}  // namespace transport
