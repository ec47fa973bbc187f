#include "platform/rtsp/rtp/ReorderWindow.h"

#include <algorithm>
#include <utility>

namespace transport {

using namespace KORVELPI;

namespace {

/// Beyond these a sequence number is neither loss nor delay (RFC 3550, A.1).
constexpr int kMaxDropout = 3000;
constexpr int kMaxMisorder = 100;

}  // namespace

void ReorderWindow::Push(ByteSpan bytes, SteadyTime now) {
    const std::optional<RtpPacket> packet = RtpPacket::Parse(bytes);
    if (!packet) return;
    if (!source_) {
        source_ = packet->source;
        highestSequence_ = packet->sequence;
        passing_ = Release(*packet, highestIndex_);
        return;
    }

    int step = static_cast<std::int16_t>(packet->sequence - highestSequence_);
    if (packet->source != source_ || step > kMaxDropout || step < (reorders_ ? -kMaxMisorder : 1)) {
        if (!reorders_) {
            Restart(*packet);
            passing_ = Release(*packet, highestIndex_);
            return;
        }
        // One such datagram may be a straggler; two in a row are a new sequence.
        const std::optional<RtpPacket> stray = RtpPacket::Parse(stray_);
        if (!stray || stray->source != packet->source ||
            static_cast<std::uint16_t>(stray->sequence + 1) != packet->sequence) {
            stray_.assign(bytes.begin(), bytes.end());
            return;
        }
        Restart(*stray);
        Hold(highestIndex_, stray_, now);
        step = 1;
    }
    stray_.clear();

    const std::int64_t index = highestIndex_ + step;
    if (step > 0) {
        highestIndex_ = index;
        highestSequence_ = packet->sequence;
    }
    if (index == nextIndex_ || !reorders_) {
        passing_ = Release(*packet, index);
    } else if (index > nextIndex_) {
        Hold(index, bytes, now);
    }
}

void ReorderWindow::Restart(const RtpPacket& packet) {
    source_ = packet.source;
    highestSequence_ = packet.sequence;
    highestIndex_ += 2;  // Leaves a gap.
    restartIndex_ = highestIndex_;
}

void ReorderWindow::Hold(std::int64_t index, ByteSpan bytes, SteadyTime now) {
    const auto place = std::ranges::lower_bound(held_, index, {}, &Held::index);
    if (place != held_.end() && place->index == index) return;
    Bytes copy;
    if (!spare_.empty()) {
        copy = std::move(spare_.back());
        spare_.pop_back();
    }
    copy.assign(bytes.begin(), bytes.end());
    held_.insert(place, {index, now, std::move(copy)});
}

std::optional<ReorderWindow::Ordered> ReorderWindow::Pull(SteadyTime now) {
    if (passing_) return std::exchange(passing_, std::nullopt);
    if (held_.empty()) return std::nullopt;

    Held& first = held_.front();
    const std::int64_t index = first.index;
    const bool worthWaiting = index > restartIndex_ && held_.size() <= kCapacity && now - first.arrival < kPatience;
    if (index != nextIndex_ && worthWaiting) return std::nullopt;
    spare_.push_back(std::move(first.bytes));
    held_.erase(held_.begin());
    return Release(RtpPacket::Parse(spare_.back()).value(), index);
}

ReorderWindow::Ordered ReorderWindow::Release(const RtpPacket& packet, std::int64_t index) {
    const bool afterGap = index != nextIndex_;
    nextIndex_ = index + 1;
    return {packet, afterGap, index == restartIndex_};
}

}  // namespace transport
