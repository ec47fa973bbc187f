#include "rtsp/media/AudioPacketHandlers.h"

#include <algorithm>
#include <numeric>

#include "platform/rtsp/rtp/AacHeader.h"
#include "rtsp/codecs/G711.h"

using KORVELPI::ByteSpan;

namespace {

constexpr std::uint32_t kG726SampleRate = 8000;

/// `group` and `output` are of one size and hold a whole number of code words.
void RepackGroup(ByteSpan group, std::span<std::uint8_t> output, unsigned codeWordBits) {
    std::uint64_t in = 0;
    for (const std::uint8_t byte : group) in = in << 8 | byte;
    std::uint64_t out = 0;
    for (std::size_t bits = 0; bits < 8 * group.size(); bits += codeWordBits, in >>= codeWordBits) {
        out = out << codeWordBits | (in & ((1U << codeWordBits) - 1));
    }
    for (std::uint8_t& byte : output) {
        byte = static_cast<std::uint8_t>(out);
        out >>= 8;
    }
}

}  // namespace

PcmMuLawAudioPacketHandler::PcmMuLawAudioPacketHandler(KMRTSP::IMediaBuffer& buffer, Input input)
    : AudioMediaSessionPacketHandler(buffer, {"PCM-MuLaw"}), input_(input) {}

ByteSpan PcmMuLawAudioPacketHandler::ProcessFrame(ByteSpan frame) {
    SetSamplesPerFrame(frame.size());
    if (input_ == Input::MuLaw) return frame;

    const std::span<std::uint8_t> output = buffer_.GetBuffer(frame.size());
    return output.first(g711::ConvertALawToMuLaw(output, frame));
}

L16AudioPacketHandler::L16AudioPacketHandler(KMRTSP::IMediaBuffer& buffer)
    : AudioMediaSessionPacketHandler(buffer, {"L16"}) {}

ByteSpan L16AudioPacketHandler::ProcessFrame(ByteSpan frame) {
    SetSamplesPerFrame(frame.size());
    const std::span<std::uint8_t> output = buffer_.GetBuffer(frame.size() / 2);
    KORVELPI::ByteReader samples(frame);
    for (std::uint8_t& code : output) code = g711::LinearToMuLaw(static_cast<std::int16_t>(samples.U16Be()));
    return output;
}

G726AudioPacketHandler::G726AudioPacketHandler(KMRTSP::IMediaBuffer& buffer, const char* description,
                                               unsigned codeWordBits)
    : AudioMediaSessionPacketHandler(buffer, {description, EAudioStandard::G726}), codeWordBits_(codeWordBits) {
    RaiseFormatChanged();
}

ByteSpan G726AudioPacketHandler::ProcessFrame(ByteSpan frame) {
    format_.bitRate = kG726SampleRate * codeWordBits_;
    SetSamplesPerFrame(frame.size() * 8 / codeWordBits_);

    const std::size_t groupSize = std::lcm(codeWordBits_, 8U) / 8;
    const std::span<std::uint8_t> output = buffer_.GetBuffer(frame.size());
    std::size_t done = 0;
    for (; done + groupSize <= output.size(); done += groupSize) {
        RepackGroup(frame.subspan(done, groupSize), output.subspan(done, groupSize), codeWordBits_);
    }
    return output.first(done);
}

AACAudioPacketHandler::AACAudioPacketHandler(KMRTSP::IMediaBuffer& buffer)
    : AudioMediaSessionPacketHandler(buffer, {"AAC", EAudioStandard::Aac}) {
    RaiseFormatChanged();
}

ByteSpan AACAudioPacketHandler::ProcessFrame(ByteSpan frame) {
    if (frame.empty() || frame.size() > transport::kMaxAacUnitSize) return {};

    const auto header = transport::AacHeader(frame.size());
    const std::span<std::uint8_t> output = buffer_.GetBuffer(header.size() + frame.size());
    if (output.size() < header.size() + frame.size()) return {};
    std::copy(frame.begin(), frame.end(), std::copy(header.begin(), header.end(), output.begin()));
    return output;
}
