#include "platform/rtsp/rtp/RtpReceiver.h"

namespace transport {

using namespace KORVELPI;

RtpReceiver::RtpReceiver(const MediaDescription& media, bool reorders, std::uint32_t ownSource)
    : payloadType_(media.payloadType),
      clockRate_(media.clockRate),
      ownSource_(ownSource),
      window_(reorders),
      depacketizer_(Depacketizer::Create(media)),
      clock_(media.clockRate) {}

void RtpReceiver::Push(ByteSpan bytes, const Moment& now) {
    if (IsRtcp(bytes)) return PushRtcp(bytes, now);
    window_.Push(bytes, now.steady);
}

void RtpReceiver::PushRtcp(ByteSpan bytes, const Moment& now) {
    const std::optional<SenderReport> report = SenderReport::Find(bytes);
    if (!report || report->ntpTime == 0) return;  // Zero is a sender without a clock.
    clock_.Synchronize(report->timestamp, FromNtpTime(report->ntpTime));
    statistics_.NoteSenderReport(*report, now.steady);
}

const RtpPacket* RtpReceiver::NextPacket(const Moment& now) {
    units_ = {};
    while (const std::optional<ReorderWindow::Ordered> next = window_.Pull(now.steady)) {
        packet_ = next->packet;
        const std::int64_t arrival = TimeToTicks(now.steady.time_since_epoch(), clockRate_);
        statistics_.Count(packet_, next->restarted, static_cast<std::uint32_t>(arrival));
        if (!nextReport_) nextReport_ = now.steady + kReportInterval / 2;

        // Packets of another type, such as comfort noise, have their place in the sequence but are not for us.
        afterGap_ = afterGap_ || next->afterGap;
        restarted_ = restarted_ || next->restarted;
        if (packet_.payloadType != payloadType_) continue;

        clock_.Advance(packet_.timestamp, std::exchange(restarted_, false), now);
        units_ = depacketizer_->Push(packet_, std::exchange(afterGap_, false));
        return &packet_;
    }
    return nullptr;
}

std::optional<ReceivedFrame> RtpReceiver::NextFrame() {
    if (units_.empty()) return std::nullopt;
    const Depacketizer::Unit& unit = units_.front();
    units_ = units_.subspan(1);
    return ReceivedFrame{.data = unit.data,
                         .presentationTime = clock_.Time(unit.tickOffset),
                         .normalPlayTime = clock_.PlayTime(unit.tickOffset),
                         .synchronized = clock_.IsSynchronized(),
                         .marker = packet_.marker && units_.empty(),
                         .afterLoss = depacketizer_->TakeLoss(),
                         .oversizeBytes = unit.oversizeBytes};
}

ByteSpan RtpReceiver::DueReport(const Moment& now) {
    if (!nextReport_ || now.steady < *nextReport_) return {};
    nextReport_ = now.steady + kReportInterval;
    statistics_.WriteReport(ownSource_, now.steady, report_);
    return report_;
}

}  // namespace transport
