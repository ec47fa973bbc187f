#include "platform/rtsp/rtp/RtpSender.h"

#include <algorithm>

#include "common/ByteWriter.h"
#include "platform/rtsp/rtp/AacHeader.h"
#include "platform/rtsp/rtp/Rtcp.h"

namespace transport {

using namespace KORVELPI;

namespace {

/// A frame that is later than this follows a pause; less is jitter, which must not tear the audio.
constexpr std::chrono::milliseconds kMaxJitter{200};

}  // namespace

RtpSender::RtpSender(const MediaDescription& media, Origin origin)
    : payloadType_(media.payloadType),
      clockRate_(media.clockRate),
      aac_(media.codecName == "MPEG4-GENERIC"),
      origin_(origin) {}

void RtpSender::Load(const OutgoingFrame& frame, const Moment& now) {
    if (frame.data.empty()) return;
    frame_.assign(frame.data.begin(), frame.data.end());
    sent_ = 0;
    remaining_ = frame.duration;
    if (now.steady > due_ + kMaxJitter) due_ = now.steady;

    const auto lateness = frame.presentationTime - expectedTime_.value_or(frame.presentationTime);
    if (lateness > kMaxJitter) {
        position_ += lateness;
        afterSilence_ = true;
    }
    expectedTime_ = (afterSilence_ ? frame.presentationTime : *expectedTime_) + frame.duration;
}

ByteSpan RtpSender::NextPacket() {
    const ByteSpan rest = ByteSpan(frame_).subspan(sent_);
    const ByteSpan payload = rest.first(std::min(rest.size(), aac_ ? kMaxAacUnitSize : kMaxPayloadSize));

    packet_.clear();
    ByteWriter writer(packet_);
    writer.U8(kRtpVersionBits);
    writer.U8(afterSilence_ || aac_ ? kRtpMarkerBit | payloadType_ : payloadType_);
    writer.U16Be(static_cast<std::uint16_t>(origin_.sequence + packets_));
    writer.U32Be(Timestamp(position_));
    writer.U32Be(origin_.source);
    if (aac_) writer.Bytes(AacHeader(payload.size()));
    writer.Bytes(payload);

    const std::chrono::nanoseconds duration = remaining_ * std::ssize(payload) / std::max(std::ssize(rest), 1L);
    remaining_ -= duration;
    position_ += duration;
    due_ += duration;
    sent_ += payload.size();
    afterSilence_ = false;
    ++packets_;
    octets_ += static_cast<std::uint32_t>(payload.size());
    return packet_;
}

ByteSpan RtpSender::DueReport(const Moment& now) {
    if (!nextReport_) nextReport_ = now.steady + kReportInterval / 2;
    if (now.steady < *nextReport_) return {};
    nextReport_ = now.steady + kReportInterval;
    const std::uint32_t timestamp = Timestamp(position_ - (due_ - now.steady));
    SenderReport{origin_.source, ToNtpTime(now.wall), timestamp, packets_, octets_}.Write(packet_);
    return packet_;
}

std::uint32_t RtpSender::Timestamp(std::chrono::nanoseconds position) const {
    return origin_.timestamp + static_cast<std::uint32_t>(TimeToTicks(position, clockRate_));
}

}  // namespace transport
