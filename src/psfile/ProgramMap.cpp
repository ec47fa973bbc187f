#include "psfile/ProgramMap.h"

#include <algorithm>

#include "common/ByteWriter.h"

namespace psfile {
namespace {

using KORVELPI::ByteReader;
using KORVELPI::ByteSpan;
using KORVELPI::ByteWriter;

constexpr std::array<std::uint8_t, kPackHeaderSize> kPackHeader = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00,
                                                                   0x04, 0x01, 0x00, 0x00, 0x03, 0xFA, 0xFF, 0xFF};
constexpr std::uint32_t kMapStartCode = 0x000001BC;
constexpr std::uint16_t kMapLength = 1956;
constexpr std::uint16_t kMapVersionAndMarkers = 0xE2FF;
constexpr std::uint16_t kProgramInfoLength = 94;
constexpr std::size_t kProgramInfoFiller = 8;
constexpr std::uint8_t kInfoFlagTag = 2;
constexpr std::uint16_t kStreamInfoLength = 54;
constexpr std::size_t kStreamEntryPrefix = 4;
constexpr std::size_t kNameLength = 32;
/// No usual sample rate has this bit set.
constexpr std::uint16_t kStereoBit = 0x0008;
constexpr std::uint16_t kDefaultSampleRate = 8000;

void WriteName(ByteWriter& out, std::string_view name) {
    name = name.substr(0, kNameLength);
    out.Bytes(KORVELPI::AsBytes(name));
    out.Fill(kNameLength - name.size(), 0);
}

std::string ReadName(ByteReader& in) {
    const std::string_view field = KORVELPI::AsText(in.Take(kNameLength));
    return std::string(field.substr(0, field.find('\0')));
}

void ReadInto(ByteReader& in, std::span<std::uint8_t> field) {
    std::ranges::copy(in.Take(field.size()), field.begin());
}

void WriteStream(ByteWriter& out, const _PSFILE_STREAM_DESC& stream) {
    // Whatever the description says beside its type: the reader gives an unused audio stream a rate, for one.
    if (stream.type == StreamType::Unused) {
        out.Fill(2, 0);
        out.U16Be(kStreamInfoLength);
        out.Fill(kStreamInfoLength, 0);
        return;
    }
    out.U8(static_cast<std::uint8_t>(stream.type));
    out.U8(stream.id);
    out.U16Be(kStreamInfoLength);
    if (IsVideoStreamId(stream.id)) {
        out.U8(stream.width16);
        out.U8(stream.height16);
        out.Fill(2, 0xFF);
    } else {
        out.U16Be(stream.frameSize);
        out.U16Be(static_cast<std::uint16_t>((stream.sampleRate & ~kStereoBit) | (stream.stereo ? kStereoBit : 0)));
    }
    out.Bytes(stream.shortDescriptor);
    out.Bytes(stream.longDescriptor);
    WriteName(out, stream.name);
}

// In both readers a field that the entry is too short for stays empty.
_PSFILE_STREAM_DESC ReadStream(ByteSpan entry, bool video) {
    ByteReader in(entry);
    _PSFILE_STREAM_DESC stream{.type = StreamType{in.U8()}, .id = in.U8()};
    in.Skip(sizeof kStreamInfoLength);
    if (video) {
        stream.width16 = in.U8();
        stream.height16 = in.U8();
        in.Skip(2);
    } else {
        stream.frameSize = in.U16Be();
        const std::uint16_t rate = in.U16Be();
        const bool given = rate != 0 && rate != 0xFFFF;
        stream.sampleRate = given ? static_cast<std::uint16_t>(rate & ~kStereoBit) : kDefaultSampleRate;
        stream.stereo = given && (rate & kStereoBit) != 0;
    }
    ReadInto(in, stream.shortDescriptor);
    ReadInto(in, stream.longDescriptor);
    stream.name = ReadName(in);
    return stream;
}

std::optional<_PSFILE_INFO> ReadInfo(ByteSpan block) {
    ByteReader in(block);
    _PSFILE_INFO info;
    in.Skip(kProgramInfoFiller);
    ReadInto(in, info.shortInfo);
    ReadInto(in, info.longInfo);
    if (!in.Ok()) return std::nullopt;
    info.name = ReadName(in);
    in.Skip(sizeof kInfoFlagTag);
    info.flag = in.U8();
    return info;
}

/// Every entry is as long as the first.
std::vector<_PSFILE_STREAM_DESC> ReadStreams(ByteSpan entries) {
    ByteReader first(entries);
    first.Skip(2);
    const std::size_t entrySize = kStreamEntryPrefix + first.U16Be();
    ByteReader in(entries);
    std::vector<_PSFILE_STREAM_DESC> streams;
    while (streams.size() < kStreamCount) {
        streams.push_back(ReadStream(in.Take(entrySize), streams.size() < kFirstAudioStream));
    }
    return streams;
}

}  // namespace

std::vector<std::uint8_t> EncodePreamble(const _PSFILE_INFO& info, std::span<const _PSFILE_STREAM_DESC> streams) {
    std::vector<std::uint8_t> bytes;
    ByteWriter out(bytes);
    out.Bytes(kPackHeader);
    out.U32Be(kMapStartCode);
    out.U16Be(kMapLength);
    out.U16Be(kMapVersionAndMarkers);

    out.U16Be(kProgramInfoLength);
    const std::size_t infoEnd = bytes.size() + kProgramInfoLength;
    out.Fill(kProgramInfoFiller, 0xFF);
    out.Bytes(info.shortInfo);
    out.Bytes(info.longInfo);
    WriteName(out, info.name);
    out.U8(kInfoFlagTag);
    out.U8(info.flag);
    bytes.resize(infoEnd);

    // The host expects no CRC after the entries, whatever the standard says.
    out.U16Be(kStreamCount * (kStreamEntryPrefix + kStreamInfoLength));
    for (const _PSFILE_STREAM_DESC& stream : streams) WriteStream(out, stream);
    return bytes;
}

std::optional<ProgramMap> DecodePreamble(ByteSpan bytes) {
    ByteReader in(bytes);
    const ByteSpan pack = in.Take(kPackHeaderSize);
    if (!in.Ok()) return std::nullopt;
    if (pack[3] != kPackHeader[3]) return ProgramMap{};

    const std::uint32_t startCode = in.U32Be();
    const std::uint16_t length = in.U16Be();
    ByteReader body(in.Take(length));
    if (!in.Ok() || length > kMapLength) return std::nullopt;
    ProgramMap map{.size = bytes.size() - in.Remaining()};
    if (startCode != kMapStartCode) return map;

    body.Skip(sizeof kMapVersionAndMarkers);
    map.info = ReadInfo(body.Take(body.U16Be()));
    body.Skip(2);
    if (!body.Ok()) return std::nullopt;
    map.streams = ReadStreams(body.Rest());
    return map;
}

}  // namespace psfile
