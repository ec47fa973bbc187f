#include "platform/rtsp/rtp/Depacketizer.h"

namespace transport {

using namespace KORVELPI;

namespace {

class PlainDepacketizer final : public Depacketizer {
    void Read(const RtpPacket& packet) override { Emit(packet.payload); }
};

/// RFC 6416, 5: only the start code tells a picture's first packet from the rest.
class Mpeg4VideoDepacketizer final : public Depacketizer {
    void Read(const RtpPacket& packet) override {
        if (!IsAssembling()) {
            if (!AsText(packet.payload).starts_with(std::string_view("\0\0\1", 3))) return Drop();
            Begin(packet);
        }
        Add(packet.payload);
        if (packet.marker) Emit(Finish());
    }
};

}  // namespace

std::unique_ptr<Depacketizer> Depacketizer::Create(const MediaDescription& media) {
    if (media.codecName == "H264") return MakeH264Depacketizer();
    if (media.codecName == "H265") return MakeH265Depacketizer(media);
    if (media.codecName == "JPEG") return MakeJpegDepacketizer(media);
    if (media.codecName == "MPEG4-GENERIC") return MakeAacDepacketizer(media);
    if (media.codecName == "MP4V-ES") return std::make_unique<Mpeg4VideoDepacketizer>();
    return std::make_unique<PlainDepacketizer>();
}

std::span<const Depacketizer::Unit> Depacketizer::Push(const RtpPacket& packet, bool afterGap) {
    units_.clear();
    if (afterGap) Drop();
    if (!packet.payload.empty() || (packet.marker && IsAssembling())) Read(packet);
    return units_;
}

void Depacketizer::Emit(ByteSpan data, std::uint32_t tickOffset) {
    if (units_.size() == kMaxUnitsPerPacket) return Drop();
    if (!data.empty()) units_.push_back({data, tickOffset});
}

void Depacketizer::Begin(const RtpPacket& packet) {
    if (assembling_) Drop();
    assembly_.clear();
    timestamp_ = packet.timestamp;
    assembling_ = true;
}

void Depacketizer::Add(ByteSpan bytes) {
    if (!assembling_) return;
    if (const std::size_t size = assembly_.size() + bytes.size(); size > kMaxUnitSize) {
        units_.push_back({.oversizeBytes = size});
        return Drop();
    }
    assembly_.insert(assembly_.end(), bytes.begin(), bytes.end());
}

ByteSpan Depacketizer::Finish() {
    return std::exchange(assembling_, false) ? Assembled() : ByteSpan();
}

void Depacketizer::Drop() {
    assembling_ = false;
    loss_ = true;
}

}  // namespace transport
