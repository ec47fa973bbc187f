/*
 * Moves NAL units from the framing of containers, a length before each unit, to start codes, and
 * builds the headers that stand beside coded video and audio. VideoConfiguration::Parse reads a
 * stream's extra data once and yields the length size that AppendWithStartCodes then needs for the
 * frames of that stream. The other way, ExtractParameterSets gathers from a key frame what a
 * container wants as extra data. The functions keep no state between calls, and the Append
 * functions add to the end of the caller's buffer without clearing it.
 */
#include "psfile/convert/Bitstream.h"

#include <algorithm>
#include <bitset>

#include "common/ByteWriter.h"
#include "rtsp/codecs/H264SpsInfo.h"
#include "rtsp/codecs/H265ParameterSets.h"
#include "rtsp/codecs/StartCodes.h"

using KORVELPI::ByteReader;
using KORVELPI::ByteSpan;
using KORVELPI::ByteWriter;
using psfile::FrameKind;
using psfile::StreamType;

namespace psconvert {
namespace {

/// The length of one AU header, in bits.
constexpr std::uint16_t kAuHeadersLength = 16;
// The low bits of an AU header hold the index and the upper 13 the size in bytes, so a frame of
// 100 bytes gives 100 << 3 = 0x0320.
constexpr unsigned kAuIndexBits = 3;

void AppendUnit(Bytes& out, ByteSpan nal) {
    // Without this an empty unit would leave a start code with nothing behind it.
    if (nal.empty()) return;
    ByteWriter writer(out);
    writer.Bytes(kLongStartCode);
    writer.Bytes(nal);
}

// Each unit has a 16-bit length before it. The loop also ends when the reader fails, so a count
// greater than what the record holds does no harm.
void AppendUnits(Bytes& out, ByteReader& record, unsigned count) {
    while (count-- > 0 && record.Ok()) AppendUnit(out, record.Take(record.U16Be()));
}

// ISO/IEC 14496-15, 5.3.3.1.
VideoConfiguration ParseAvcC(ByteReader record) {
    VideoConfiguration configuration;
    record.Skip(4);
    // The low two bits hold the size less one: 0xFF gives 3 + 1 = 4 bytes.
    configuration.lengthSize = (record.U8() & 3U) + 1;
    if (!record.Ok()) return {};
    // The count of sequence parameter sets shares its byte with reserved bits, so 0xE1 means one
    // set. The count of picture parameter sets that follows them has a whole byte.
    AppendUnits(configuration.parameterSets, record, record.U8() & 0x1FU);
    AppendUnits(configuration.parameterSets, record, record.U8());
    // A record that is cut short loses its sets but keeps its length size, without which the
    // frames could not be split.
    if (!record.Ok()) configuration.parameterSets.clear();
    return configuration;
}

// ISO/IEC 14496-15, 8.3.3.1.
VideoConfiguration ParseHvcC(ByteReader record) {
    VideoConfiguration configuration;
    record.Skip(21);
    configuration.lengthSize = (record.U8() & 3U) + 1;
    if (!record.Ok()) return {};
    // Each array has a type byte, a 16-bit count and then its units. The type is skipped, as every
    // unit carries its own.
    for (unsigned arrays = record.U8(); arrays > 0; --arrays) {
        record.Skip(1);
        AppendUnits(configuration.parameterSets, record, record.U16Be());
    }
    return configuration;
}

bool BeginsWithStartCode(ByteSpan bytes) {
    // The bytes 00 00 00 01 read as 1, and 00 00 01 67 as 0x167, which leaves 1 after the shift.
    // An avcC or hvcC record starts with its version, 1, in the top byte and so matches neither.
    const std::uint32_t start = ByteReader(bytes).U32Be();
    return start == 1 || start >> 8 == 1;
}

// The first slice decides and the units before it are passed over. Only an IDR slice gives Sync:
// any other slice that is not B, or whose header does not parse, counts as Predicted.
std::optional<FrameKind> KindOfH264Picture(ByteSpan frame) {
    NalUnitScanner scanner(frame);
    while (const auto nal = scanner.Next()) {
        if (H264NalType(*nal) == EH264NalType::IdrSlice) return FrameKind::Sync;
        if (H264NalType(*nal) != EH264NalType::Slice) continue;
        const auto slice = SH264SliceHeader::Parse(*nal);
        return slice && slice->type == EH264SliceType::B ? FrameKind::BiPredicted : FrameKind::Predicted;
    }
    return std::nullopt;
}

bool HasH265Slice(ByteSpan frame) {
    NalUnitScanner scanner(frame);
    while (const auto nal = scanner.Next()) {
        // H.265 numbers its slice types below the parameter sets, so one comparison covers them
        // all.
        if (H265NalType(*nal) < EH265NalType::Vps) return true;
    }
    return false;
}

/// The units of the types from `first` to `last`, provided that each type is there.
template <typename Type>
std::optional<Bytes> CollectUnits(ByteSpan frame, Type (*typeOf)(ByteSpan), Type first, Type last) {
    Bytes units;
    std::bitset<64> seen;
    NalUnitScanner scanner(frame);
    while (const auto nal = scanner.Next()) {
        const Type type = typeOf(*nal);
        if (type < first || type > last) continue;
        AppendUnit(units, *nal);
        seen.set(static_cast<std::size_t>(type));
    }
    // Counts distinct types, so a repeated set does not stand in for a missing one. For H.265 the
    // difference from Vps to Pps is 2, and a count of 2 or less means that one of the three is
    // missing.
    if (seen.count() <= static_cast<std::size_t>(last) - static_cast<std::size_t>(first)) return std::nullopt;
    return units;
}

/// What stands before the first group or plane.
Bytes Mpeg4Headers(ByteSpan frame) {
    constexpr std::uint8_t kGroupOfPlanes = 0xB3;
    constexpr std::uint8_t kObjectPlane = 0xB6;
    for (auto at = FindStartCodePrefix(frame); at; at = FindStartCodePrefix(frame, *at + kStartCodePrefixSize)) {
        const std::uint8_t code = ByteReader(frame.subspan(*at + kStartCodePrefixSize)).U8();
        if (code == kGroupOfPlanes || code == kObjectPlane) return {frame.data(), frame.data() + *at};
    }
    return {};
}

}  // namespace

VideoConfiguration VideoConfiguration::Parse(StreamType type, ByteSpan extraData) {
    if (type != StreamType::H264 && type != StreamType::H265 && type != StreamType::Mpeg4) return {};
    // The length size stays 0 here, which marks frames that have start codes. The test must
    // precede the return for MPEG-4, whose headers are accepted in this form only.
    if (BeginsWithStartCode(extraData)) return {.parameterSets = {extraData.begin(), extraData.end()}};
    if (type == StreamType::Mpeg4) return {};
    return type == StreamType::H264 ? ParseAvcC(ByteReader(extraData)) : ParseHvcC(ByteReader(extraData));
}

// `lengthSize` must be at least 1, since the loop moves on by reading the lengths. Units appended
// before a failure stay in `out`.
bool AppendWithStartCodes(Bytes& out, ByteSpan units, std::size_t lengthSize) {
    ByteReader reader(units);
    while (reader.Remaining() > lengthSize) {
        std::size_t length = 0;
        // The length is big-endian: 00 00 01 02 gives 258.
        for (const std::uint8_t byte : reader.Take(lengthSize)) length = length << 8 | byte;
        AppendUnit(out, reader.Take(length));
    }
    return reader.Ok();
}

std::optional<FrameKind> KindOfPicture(StreamType type, ByteSpan frame, bool marked) {
    if (type == StreamType::H264) return KindOfH264Picture(frame);
    if (type == StreamType::H265 && !HasH265Slice(frame)) return std::nullopt;
    // Only the container's mark tells H.265 key frames from others, so BiPredicted comes from
    // H.264 alone.
    return marked ? FrameKind::Sync : FrameKind::Predicted;
}

std::optional<Bytes> ExtractParameterSets(StreamType type, ByteSpan frame) {
    if (type == StreamType::H264) return CollectUnits(frame, H264NalType, EH264NalType::Sps, EH264NalType::Pps);
    if (type == StreamType::H265) return CollectUnits(frame, H265NalType, EH265NalType::Vps, EH265NalType::Pps);
    // An empty result means that there are no headers to pass on, unlike the missing value above,
    // which means that a required set is absent.
    return type == StreamType::Mpeg4 ? Mpeg4Headers(frame) : Bytes();
}

void AppendWithAuHeader(Bytes& out, ByteSpan frame) {
    ByteReader reader(frame);
    const bool hasHeader = frame.size() > kAuHeaderSize && reader.U16Be() == kAuHeadersLength &&
                           std::size_t{reader.U16Be()} >> kAuIndexBits == frame.size();
    ByteWriter writer(out);
    if (!hasHeader && !frame.empty()) {
        writer.U16Be(kAuHeadersLength);
        writer.U16Be(static_cast<std::uint16_t>(frame.size() << kAuIndexBits));
    }
    writer.Bytes(frame);
}

Bytes AudioSpecificConfig(int sampleRate, int channels) {
    constexpr int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
    constexpr int kLowComplexity = 2;
    // The position in the table is the rate's index in the config, so the order must stay. A rate
    // that is not listed takes the nearest; of two equally near, the first and higher one wins.
    const int* nearest = std::ranges::min_element(kRates, {}, [&](int rate) { return std::abs(rate - sampleRate); });
    Bytes config;
    // Five bits of object type, four of rate index and four of channels: 44100 Hz in stereo gives
    // 0x1000 | 4 << 7 | 2 << 3 = 0x1210.
    ByteWriter(config).U16Be(
        static_cast<std::uint16_t>(kLowComplexity << 11 | (nearest - kRates) << 7 | channels << 3));
    return config;
}

}  // namespace psconvert
