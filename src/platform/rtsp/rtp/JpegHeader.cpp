#include "platform/rtsp/rtp/JpegHeader.h"

#include <algorithm>

#include "common/ByteWriter.h"

namespace transport {

using namespace KORVELPI;

namespace {

constexpr int kComponents = 3;
constexpr std::size_t kAcSymbols = 162;

using CodeCounts = std::array<std::uint8_t, 16>;

// The tables of ITU-T T.81, annex K.
constexpr std::array<std::uint8_t, kJpegTableEntries> kLumaQuantizers{
    16, 11,  12, 14, 12, 10, 16,  14,  13,  14, 18, 17,  16,  19,  24,  40,  26, 24,  22,  22, 24, 49,
    35, 37,  29, 40, 58, 51, 61,  60,  57,  51, 56, 55,  64,  72,  92,  78,  64, 68,  87,  69, 55, 56,
    80, 109, 81, 87, 95, 98, 103, 104, 103, 62, 77, 113, 121, 112, 100, 120, 92, 101, 103, 99};
constexpr std::array<std::uint8_t, 14> kFirstChromaQuantizers{17, 18, 18, 24, 21, 24, 47, 26, 26, 47, 99, 66, 56, 66};
constexpr std::uint8_t kOtherChromaQuantizers = 99;

/// The symbols with short codes as given, then those with 16-bit codes, which are all others in ascending order.
constexpr std::array<std::uint8_t, kAcSymbols> AcSymbols(std::initializer_list<std::uint8_t> shortCoded) {
    std::array<std::uint8_t, kAcSymbols> symbols{};
    auto* next = std::copy(shortCoded.begin(), shortCoded.end(), symbols.begin());
    for (int run = 0; run < 16; ++run) {
        for (int size = 1; size <= 10; ++size) {
            const auto symbol = static_cast<std::uint8_t>(run << 4 | size);
            if (std::find(shortCoded.begin(), shortCoded.end(), symbol) == shortCoded.end()) *next++ = symbol;
        }
    }
    return symbols;
}

constexpr CodeCounts kLumaDcCounts{0, 1, 5, 1, 1, 1, 1, 1, 1};
constexpr CodeCounts kChromaDcCounts{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr std::array<std::uint8_t, 12> kDcSymbols{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr CodeCounts kLumaAcCounts{0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 125};
constexpr auto kLumaAcSymbols = AcSymbols({0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13,
                                           0x51, 0x61, 0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42,
                                           0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0, 0x24, 0x33, 0x62, 0x72, 0x82});
constexpr CodeCounts kChromaAcCounts{0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 119};
constexpr auto kChromaAcSymbols =
    AcSymbols({0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
               0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09, 0x23, 0x33,
               0x52, 0xF0, 0x15, 0x62, 0x72, 0xD1, 0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1});

void BeginSegment(ByteWriter& writer, JpegMarker marker, std::size_t contentSize) {
    writer.U16Be(static_cast<std::uint16_t>(marker));
    writer.U16Be(static_cast<std::uint16_t>(contentSize + 2));
}

/// Whoever reads the picture's size looks for this segment first.
void WriteJfifSegment(ByteWriter& writer) {
    // Version 1.1, square pixels of no stated size, no thumbnail.
    constexpr std::array<std::uint8_t, 14> kJfif{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    BeginSegment(writer, JpegMarker::Application0, kJfif.size());
    writer.Bytes(kJfif);
}

/// Returns how many there are.
int WriteQuantizationTables(ByteWriter& writer, const JpegLayout& layout) {
    ByteReader tables(layout.tables);
    for (int number = 0; number < kComponents; ++number) {
        const int wide = layout.precision >> number & 1;
        const ByteSpan table = tables.Take(kJpegTableEntries << wide);
        if (!tables.Ok()) return number;
        BeginSegment(writer, JpegMarker::QuantizationTable, 1 + table.size());
        writer.U8(static_cast<std::uint8_t>(wide << 4 | number));
        writer.Bytes(table);
    }
    return kComponents;
}

void WriteFrameHeader(ByteWriter& writer, const JpegLayout& layout, int tableCount) {
    constexpr std::uint8_t kSampleBits = 8;
    const std::uint8_t lumaSampling = layout.halfChromaHeight ? 0x22 : 0x21;
    BeginSegment(writer, layout.precision ? JpegMarker::ExtendedFrame : JpegMarker::BaselineFrame, 6 + 3 * kComponents);
    writer.U8(kSampleBits);
    writer.U16Be(layout.height);
    writer.U16Be(layout.width);
    writer.U8(kComponents);
    for (int component = 0; component < kComponents; ++component) {
        writer.U8(static_cast<std::uint8_t>(component + 1));
        writer.U8(component == 0 ? lumaSampling : 0x11);
        writer.U8(static_cast<std::uint8_t>(std::min(component, tableCount - 1)));
    }
}

void WriteHuffmanTable(ByteWriter& writer, std::uint8_t classAndNumber, const CodeCounts& counts, ByteSpan symbols) {
    BeginSegment(writer, JpegMarker::HuffmanTable, 1 + counts.size() + symbols.size());
    writer.U8(classAndNumber);
    writer.Bytes(counts);
    writer.Bytes(symbols);
}

}  // namespace

std::array<std::uint8_t, 2 * kJpegTableEntries> MakeQuantizationTables(int quality) {
    std::array<std::uint8_t, 2 * kJpegTableEntries> tables;
    tables.fill(kOtherChromaQuantizers);
    std::ranges::copy(kFirstChromaQuantizers, std::ranges::copy(kLumaQuantizers, tables.begin()).out);

    // RFC 2435, 4.2.
    quality = std::clamp(quality, 1, 99);
    const int percent = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    for (std::uint8_t& entry : tables) {
        entry = static_cast<std::uint8_t>(std::clamp((entry * percent + 50) / 100, 1, 255));
    }
    return tables;
}

bool WriteJpegHeader(const JpegLayout& layout, Bytes& out) {
    out.clear();
    ByteWriter writer(out);
    writer.U16Be(static_cast<std::uint16_t>(JpegMarker::StartOfImage));
    WriteJfifSegment(writer);
    const int tableCount = WriteQuantizationTables(writer, layout);
    if (tableCount == 0 || layout.width == 0 || layout.height == 0) return false;
    if (layout.restartInterval != 0) {
        BeginSegment(writer, JpegMarker::RestartInterval, 2);
        writer.U16Be(layout.restartInterval);
    }
    WriteFrameHeader(writer, layout, tableCount);
    WriteHuffmanTable(writer, 0x00, kLumaDcCounts, kDcSymbols);
    WriteHuffmanTable(writer, 0x10, kLumaAcCounts, kLumaAcSymbols);
    WriteHuffmanTable(writer, 0x01, kChromaDcCounts, kDcSymbols);
    WriteHuffmanTable(writer, 0x11, kChromaAcCounts, kChromaAcSymbols);

    // Each component with its Huffman tables, then all 64 coefficients at full precision.
    constexpr std::array<std::uint8_t, 10> kScan{kComponents, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0};
    BeginSegment(writer, JpegMarker::StartOfScan, kScan.size());
    writer.Bytes(kScan);
    return true;
}

}  // namespace transport
