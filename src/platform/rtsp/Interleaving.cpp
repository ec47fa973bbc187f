#include "platform/rtsp/Interleaving.h"

#include <algorithm>

#include "common/Text.h"
#include "platform/rtsp/rtp/RtpPacket.h"

namespace transport {

using namespace KORVELPI;

namespace {

constexpr std::string_view kReplyStart = "RTSP/1.";
constexpr std::size_t kHeadGatherStep = 1024;
/// Amid junk, a "$" counts only on a channel that is in use or as low as these.
constexpr std::uint8_t kUsualChannels = 16;
constexpr auto kNowhere = std::string_view::npos;

/// The size of the text up to and with its first empty line, whichever line ends it uses; 0 when there is none.
std::size_t HeadSize(std::string_view text) {
    for (std::size_t end = text.find('\n'); end != kNowhere; end = text.find('\n', end + 1)) {
        const std::string_view next = text.substr(end + 1);
        if (next.starts_with("\n")) return end + 2;
        if (next.starts_with("\r\n")) return end + 3;
    }
    return 0;
}

}  // namespace

std::optional<RtpDeInterleave::Item> RtpDeInterleave::Pull() {
    for (;;) {
        const ByteSpan kept = ByteSpan(kept_).subspan(keptUsed_);
        const ByteSpan bytes = kept.empty() ? piece_ : kept;
        if (bytes.empty()) return std::nullopt;

        const Finding finding = Scan(bytes);
        if (finding.size > bytes.size()) {
            if (!Gather(finding.size)) return std::nullopt;
            continue;
        }
        if (kept.empty()) {
            piece_ = piece_.subspan(finding.size);
        } else {
            keptUsed_ += finding.size;
        }
        if (finding.item) {
            amidJunk_ = false;
            return finding.item;
        }
    }
}

bool RtpDeInterleave::Gather(std::size_t size) {
    if (piece_.empty()) return false;
    kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(keptUsed_));
    keptUsed_ = 0;
    const ByteSpan more = piece_.first(std::min(size - kept_.size(), piece_.size()));
    kept_.insert(kept_.end(), more.begin(), more.end());
    piece_ = piece_.subspan(more.size());
    return true;
}

RtpDeInterleave::Finding RtpDeInterleave::Scan(ByteSpan bytes) {
    return bytes.front() == '$' ? ScanFrame(bytes) : ScanReply(bytes);
}

RtpDeInterleave::Finding RtpDeInterleave::ScanFrame(ByteSpan bytes) {
    ByteReader reader(bytes.subspan(1));
    const std::uint8_t channel = reader.U8();
    const std::size_t length = reader.U16Be();
    const std::uint8_t firstByte = reader.U8();
    if (!reader.Ok()) return {kInterleavedHeaderSize + 1};

    // A false length would swallow up to 64 KiB of good data, so the contents must look like RTP or RTCP.
    if (length == 0 || !HasRtpVersion(firstByte)) return SkipJunk(bytes);
    if (amidJunk_ && channel >= kUsualChannels && !channelsSeen_[channel]) return SkipJunk(bytes);

    const std::size_t size = kInterleavedHeaderSize + length;
    if (size > bytes.size()) return {size};
    channelsSeen_[channel] = true;
    return {size, InterleavedFrame{channel, bytes.subspan(kInterleavedHeaderSize, length)}};
}

RtpDeInterleave::Finding RtpDeInterleave::ScanReply(ByteSpan bytes) {
    const std::string_view text = AsText(bytes).substr(0, kMaxHeadSize);
    if (!kReplyStart.starts_with(text.substr(0, kReplyStart.size()))) return SkipJunk(bytes);
    if (Contains(text, "\n") && !RtspReply::Parse(text)) return SkipJunk(bytes);

    const std::size_t headSize = HeadSize(text);
    if (headSize == 0) return text.size() < kMaxHeadSize ? Finding{text.size() + kHeadGatherStep} : SkipJunk(bytes);

    RtspReply reply = RtspReply::Parse(text.substr(0, headSize)).value();
    const std::int64_t length = ParseLeadingInt64(reply.Header("Content-Length")).value_or(0);
    // A body beyond the limit is left to pass as junk.
    const std::size_t bodySize = length > 0 && length <= std::int64_t{kMaxBodySize} ? length : 0;
    if (headSize + bodySize > bytes.size()) return {headSize + bodySize};
    reply.body = AsText(bytes.subspan(headSize, bodySize));
    return {headSize + bodySize, reply};
}

RtpDeInterleave::Finding RtpDeInterleave::SkipJunk(ByteSpan bytes) {
    amidJunk_ = true;
    return {std::min(AsText(bytes).find_first_of("$R", 1), bytes.size())};
}

}  // namespace transport
