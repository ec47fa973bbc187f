/*
 * Checks the bit readers, the start code search, the H.264 and H.265 parameter set parsers and the
 * G.711 conversions. Streams come from the builders in Bitstreams.h, where a single field can be
 * pushed out of range, or from Ffmpeg, which serves as an independent reference. Several parser
 * tests reuse one object across their cases on purpose, because what a refused or incomplete set
 * leaves behind is part of what they check. The G.711 tests compare with Ffmpeg, with written-out
 * tables and with the decoded levels.
 */
#include <fmt/core.h>
#include <gmock/gmock.h>

#include <array>
#include <numeric>
#include <string_view>
#include <vector>

#include "Bitstreams.h"
#include "rtsp/codecs/G711.h"
#include "rtsp/codecs/H264SpsInfo.h"
#include "rtsp/codecs/H265ParameterSets.h"
#include "rtsp/codecs/StartCodes.h"
#include "support/Ffmpeg.h"

namespace test {
namespace {

using KORVELPI::AsBytes;
using KORVELPI::AsText;
using testing::ElementsAre;

// Drops the first byte, the NAL unit header, because Parse expects the reader to stand at the
// profile. The NAL must therefore not be empty.
bool Parse(H264SpsInfo& sps, const std::string& nal) {
    H264BitReader reader(AsBytes(nal).subspan(1));
    return sps.Parse(reader);
}

TEST(BitReader, SkipsEmulationPreventionOnlyInNalUnits) {
    const std::string bytes = Bytes({0, 0, 3, 1, 0, 0, 3, 3});
    H264BitReader nal(AsBytes(bytes));
    // The 3 after two zeros is skipped, so the first 24 bits are 0, 0, 1 and the next are 0, 0, 3,
    // where the final 3 is data. The plain reader below keeps that byte and sees 0, 0, 3, 1.
    EXPECT_EQ(nal.ReadBits(24), 1U);
    EXPECT_EQ(nal.ReadBits(24), 3U);
    EXPECT_EQ(BitReader(AsBytes(bytes)).ReadBits(32), 0x301U);
}

TEST(BitReader, ReadsExpGolombCodesAndFailsOnEndlessOnes) {
    // The quote marks show where the codes begin: 00111 is 6, then 00111 again, this time across
    // the byte boundary, is read as signed -3, and 010 is 1. The three zeros left over never reach
    // a one bit, so the read yields 0 and the reader is no longer Ok.
    const std::string bytes = Bytes({0b00111'001, 0b11'010'000});
    BitReader reader(AsBytes(bytes));
    EXPECT_EQ(reader.ReadUe(), 6U);
    EXPECT_EQ(reader.ReadSe(), -3);
    EXPECT_EQ(reader.ReadSe(), 1);
    EXPECT_TRUE(reader.Ok());
    EXPECT_EQ(reader.ReadUe(), 0U);
    EXPECT_FALSE(reader.Ok());

    // There are 32 leading zeros, more than a 32-bit code can have. Enough bits follow to complete
    // such a code, so the failure must come from its length and not from the end of the data.
    const std::string tooLong = Bytes({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    BitReader other(AsBytes(tooLong));
    other.ReadUe();
    EXPECT_FALSE(other.Ok());
}

TEST(StartCodes, TheScannerTakesBothLengthsAndFindStartCodeOnlyTheLongOne) {
    const std::string stream = Bytes({0, 0, 1, 'a', 1, 0, 0, 1, 0, 0, 0, 1, 'b', 0, 0, 1, 'c', 0});
    NalUnitScanner scanner(AsBytes(stream));
    std::vector<std::string_view> units;
    while (const auto unit = scanner.Next()) units.push_back(AsText(*unit));
    // The second short code is followed directly by a long one; the empty unit between them is not
    // returned. The zero after "c" is dropped as well.
    EXPECT_THAT(units, ElementsAre("a\1", "b", "c"));

    // The result starts behind the long code, at "b", and runs to the end of the stream, later
    // start codes included. From offset 9 on, one zero of the long code is missing, so nothing is
    // found.
    EXPECT_EQ(AsText(H264SpsInfo::FindStartCode(AsBytes(stream))), stream.substr(12));
    EXPECT_TRUE(H264SpsInfo::FindStartCode(AsBytes(stream).subspan(9)).empty());
}

TEST(H264Sps, ReadsWhatAnEncoderWrote) {
    // Neither 200 nor 120 is a multiple of 16, so the right size also depends on reading the
    // cropping. The options add a high bit depth, scaling matrices, and an aspect ratio with
    // colour data in the VUI.
    for (const std::string options : {"-pix_fmt yuv420p -profile:v baseline", "-pix_fmt yuv420p10le",
                                      "-pix_fmt yuv420p -x264-params cqm=jvt -vf setsar=7/5 -color_primaries bt709"}) {
        const std::string stream =
            RunFfmpeg("-f lavfi -i testsrc2=size=200x120:rate=25 -frames:v 1 " + options + " -f h264 -");
        H264SpsInfo sps;
        EH264SliceType slice = EH264SliceType::P;
        EXPECT_TRUE(sps.ParseAccessUnit(AsBytes(stream), slice)) << options;
        EXPECT_EQ(slice, EH264SliceType::I);
        EXPECT_EQ(std::tuple(sps.Width(), sps.Height(), sps.frameRate), std::tuple(200U, 120U, 25)) << options;
    }
}

TEST(H264Sps, StaysInStepThroughScalingListsAndLongOrderCycles) {
    // The last two bits say that scaling matrices follow and that the first list is present.
    BitWriter nal = h264::SpsStart(244).Ue(1).Ue(0).Ue(0).U(1, 0).U(2, 3);
    // Each entry is a difference from the one before, starting at 8, so the list is 9 to 24. It is
    // sent in zigzag order, which is why the expected matrix opens with 9, 10, 14, 15.
    for (int i = 0; i < 16; ++i) nal.Se(1);
    // The second list starts with -8, which brings 8 down to 0 and selects the default matrix; no
    // more of that list may be read. Six zero bits skip the remaining lists. Then comes order type
    // 1 with a cycle of 20 offsets.
    nal.U(1, 1).Se(-8).U(6, 0).Ue(0).Ue(1).U(1, 0).Se(-1).Se(2).Ue(20);
    for (int i = 0; i < 20; ++i) nal.Se(-i);

    H264SpsInfo sps;
    // The size stands behind the lists and the cycle, so 1920x1080 comes out only if every field
    // before it was read at its proper length.
    ASSERT_TRUE(Parse(sps, h264::AddSize(nal, 120, 68, 4).U(1, 0).Finish()));
    EXPECT_THAT(sps.scalingList4x4[0], ElementsAre(9, 10, 14, 15, 11, 13, 16, 21, 12, 17, 20, 22, 18, 19, 23, 24));
    EXPECT_TRUE(sps.useDefaultScalingMatrix[1]);
    EXPECT_EQ(sps.offset_for_ref_frame[15], -15);
    EXPECT_EQ(std::pair(sps.Width(), sps.Height()), std::pair(1920U, 1080U));
}

TEST(H264Sps, TheFrameRateSurvivesEveryTick) {
    H264SpsInfo sps;
    // A frame takes two ticks and the rate is rounded down: 60000 / 2002 gives 29. A tick of zero
    // leaves that 29 in place, so the order of the cases matters. Twice 0x80000000 wraps to zero
    // in 32 bits and must not become the divisor; the result is held at 1.
    for (const auto& [tick, scale, rate] :
         {std::tuple(1001U, 60000U, 29), {0U, 50U, 29}, {0x80000000U, 50U, 1}, {1U, 50U, 25}}) {
        ASSERT_TRUE(Parse(sps, h264::TimedSps(tick, scale)));
        EXPECT_EQ(sps.frameRate, rate) << tick;
    }
}

TEST(H264Sps, RefusesWhatExceedsTheStandardAndKeepsTheLastGoodSet) {
    H264SpsInfo sps;
    ASSERT_TRUE(Parse(sps, h264::Sps(20, 15)));
    // In turn: far too wide, too high, a crop of 16 lines that leaves nothing of a 16-line
    // picture, a set cut short, id 32 where 31 is the highest, and an order cycle of nearly 2^32
    // entries.
    for (const std::string& nal :
         {h264::Sps(0xFFFFFFFF, 15), h264::Sps(20, 1056), h264::Sps(20, 1, 8), h264::Sps().substr(0, 6),
          h264::AddSize(h264::SpsStart(66, 32).Ue(0).Ue(2), 40, 30).Finish(),
          h264::SpsStart().Ue(0).Ue(1).U(1, 0).Se(0).Se(0).Ue(0xFFFFFFFE).Finish()}) {
        EXPECT_FALSE(Parse(sps, nal)) << testing::PrintToString(nal);
    }
    // The set with id 32 describes 640x480, so a parser that stored fields before refusing would
    // show here.
    EXPECT_EQ(std::pair(sps.Width(), sps.Height()), std::pair(320U, 240U));
}

TEST(H265ParameterSets, RefusesWhatExceedsTheStandard) {
    H265ParameterSets sets;
    // Parse returns the id of the set it took. 15 and 63 are the highest allowed, and the loop
    // below tries 16 and 64.
    EXPECT_EQ(sets.Parse(AsBytes(h265::Sps(640, 480, 15))), 15U);
    EXPECT_EQ(sets.Parse(AsBytes(h265::Pps(63))), 63U);
    EXPECT_EQ(sets.Parse(AsBytes(h265::Vps(0, 90000))), 0U);
    for (const std::string& nal : {h265::Sps(640, 480, 16), h265::Sps(640, 480, 0xFFFFFFFE), h265::Sps(0x80000000, 480),
                                   h265::Sps(640, 480).substr(0, 20), h265::Pps(64), h265::Vps(1, 5, 0xFFFFFFFE)}) {
        EXPECT_EQ(sets.Parse(AsBytes(nal)), std::nullopt) << testing::PrintToString(nal);
    }
    // Neither the zero tick that was accepted nor the refused VPS, whose timing says 5, may change
    // the rate.
    EXPECT_EQ(sets.FrameRate(), 30);
}

TEST(G711, DecodesEveryCodeAsFfmpegDoesAndEncodesItBack) {
    std::vector<std::uint8_t> codes(256);
    for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<std::uint8_t>(i);
    std::vector<std::uint8_t> linear(512);
    std::vector<std::uint8_t> again(256);

    // The destination comes first. Each code becomes two bytes, hence 512, and the way back must
    // restore all 256 codes.
    EXPECT_EQ(g711::ConvertALawToLinear(linear, codes), 512U);
    EXPECT_EQ(AsText(linear), RunFfmpeg("-f alaw -i - -f s16le -", AsText(codes)));
    EXPECT_EQ(g711::ConvertLinearToALaw(again, linear), 256U);
    EXPECT_EQ(again, codes);

    g711::ConvertMuLawToLinear(linear, codes);
    EXPECT_EQ(AsText(linear), RunFfmpeg("-f mulaw -i - -f s16le -", AsText(codes)));
    g711::ConvertLinearToMuLaw(again, linear);
    // Codes 0x7F and 0xFF both decode to 0, and 0 encodes to 0xFF, so 0x7F is the one code that
    // cannot come back. The change has to wait until Ffmpeg has been given the original codes.
    codes[0x7F] = 0xFF;  // Minus zero.
    EXPECT_EQ(again, codes);
}

TEST(G711, EncodesTheEdges) {
    // -32768 has no positive counterpart in 16 bits, so an encoder that negates in that width
    // would overflow. Next to it, 0 and -1 must differ in sign although both are in the smallest
    // step.
    for (const auto& [sample, muLaw, aLaw] : {std::tuple<std::int16_t, int, int>(0, 0xFF, 0xD5),
                                              {-1, 0x7F, 0x55},
                                              {32767, 0x80, 0xAA},
                                              {-32768, 0x00, 0x2A}}) {
        EXPECT_EQ(g711::LinearToMuLaw(sample), muLaw) << sample;
        EXPECT_EQ(g711::LinearToALaw(sample), aLaw) << sample;
    }
    // A-law has no level at zero: 0xD5 decodes to 8, which is mu-law 0xFE, not the 0xFF that a
    // sample of 0 gets directly.
    EXPECT_EQ(g711::ALawToMuLaw(0xD5), 0xFE);
}

/// ITU-T G.711 Tables 3 and 4 written out for every byte on the line; a row ends with the name of its first byte.
constexpr std::array<std::uint8_t, 256> kMuLawToALaw = {
    0x2A, 0x2B, 0x28, 0x29, 0x2E, 0x2F, 0x2C, 0x2D, 0x22, 0x23, 0x20, 0x21, 0x26, 0x27, 0x24, 0x25,  // 0x00
    0x3A, 0x3B, 0x38, 0x39, 0x3E, 0x3F, 0x3C, 0x3D, 0x32, 0x33, 0x30, 0x31, 0x36, 0x37, 0x34, 0x35,  // 0x10
    0x0A, 0x0B, 0x08, 0x09, 0x0E, 0x0F, 0x0C, 0x0D, 0x02, 0x03, 0x00, 0x01, 0x06, 0x07, 0x04, 0x1A,  // 0x20
    0x1B, 0x18, 0x19, 0x1E, 0x1F, 0x1C, 0x1D, 0x12, 0x13, 0x10, 0x11, 0x16, 0x17, 0x14, 0x15, 0x6A,  // 0x30
    0x68, 0x69, 0x6E, 0x6F, 0x6C, 0x6D, 0x62, 0x63, 0x60, 0x61, 0x66, 0x67, 0x64, 0x65, 0x7A, 0x78,  // 0x40
    0x7E, 0x7F, 0x7C, 0x7D, 0x72, 0x73, 0x70, 0x71, 0x76, 0x77, 0x74, 0x75, 0x4B, 0x49, 0x4F, 0x4D,  // 0x50
    0x42, 0x43, 0x40, 0x41, 0x46, 0x47, 0x44, 0x45, 0x5A, 0x5B, 0x58, 0x59, 0x5E, 0x5F, 0x5C, 0x5D,  // 0x60
    0x52, 0x52, 0x53, 0x53, 0x50, 0x50, 0x51, 0x51, 0x56, 0x56, 0x57, 0x57, 0x54, 0x54, 0x55, 0x55,  // 0x70
    0xAA, 0xAB, 0xA8, 0xA9, 0xAE, 0xAF, 0xAC, 0xAD, 0xA2, 0xA3, 0xA0, 0xA1, 0xA6, 0xA7, 0xA4, 0xA5,  // 0x80
    0xBA, 0xBB, 0xB8, 0xB9, 0xBE, 0xBF, 0xBC, 0xBD, 0xB2, 0xB3, 0xB0, 0xB1, 0xB6, 0xB7, 0xB4, 0xB5,  // 0x90
    0x8A, 0x8B, 0x88, 0x89, 0x8E, 0x8F, 0x8C, 0x8D, 0x82, 0x83, 0x80, 0x81, 0x86, 0x87, 0x84, 0x9A,  // 0xA0
    0x9B, 0x98, 0x99, 0x9E, 0x9F, 0x9C, 0x9D, 0x92, 0x93, 0x90, 0x91, 0x96, 0x97, 0x94, 0x95, 0xEA,  // 0xB0
    0xE8, 0xE9, 0xEE, 0xEF, 0xEC, 0xED, 0xE2, 0xE3, 0xE0, 0xE1, 0xE6, 0xE7, 0xE4, 0xE5, 0xFA, 0xF8,  // 0xC0
    0xFE, 0xFF, 0xFC, 0xFD, 0xF2, 0xF3, 0xF0, 0xF1, 0xF6, 0xF7, 0xF4, 0xF5, 0xCB, 0xC9, 0xCF, 0xCD,  // 0xD0
    0xC2, 0xC3, 0xC0, 0xC1, 0xC6, 0xC7, 0xC4, 0xC5, 0xDA, 0xDB, 0xD8, 0xD9, 0xDE, 0xDF, 0xDC, 0xDD,  // 0xE0
    0xD2, 0xD2, 0xD3, 0xD3, 0xD0, 0xD0, 0xD1, 0xD1, 0xD6, 0xD6, 0xD7, 0xD7, 0xD4, 0xD4, 0xD5, 0xD5,  // 0xF0
};
// Not the inverse of the table above: some entries repeat, such as 0x5D for both 0x48 and 0x49, so
// a byte sent through both tables need not return unchanged.
constexpr std::array<std::uint8_t, 256> kALawToMuLaw = {
    0x2A, 0x2B, 0x28, 0x29, 0x2E, 0x2F, 0x2C, 0x2D, 0x22, 0x23, 0x20, 0x21, 0x26, 0x27, 0x24, 0x25,  // 0x00
    0x39, 0x3A, 0x37, 0x38, 0x3D, 0x3E, 0x3B, 0x3C, 0x31, 0x32, 0x2F, 0x30, 0x35, 0x36, 0x33, 0x34,  // 0x10
    0x0A, 0x0B, 0x08, 0x09, 0x0E, 0x0F, 0x0C, 0x0D, 0x02, 0x03, 0x00, 0x01, 0x06, 0x07, 0x04, 0x05,  // 0x20
    0x1A, 0x1B, 0x18, 0x19, 0x1E, 0x1F, 0x1C, 0x1D, 0x12, 0x13, 0x10, 0x11, 0x16, 0x17, 0x14, 0x15,  // 0x30
    0x62, 0x63, 0x60, 0x61, 0x66, 0x67, 0x64, 0x65, 0x5D, 0x5D, 0x5C, 0x5C, 0x5F, 0x5F, 0x5E, 0x5E,  // 0x40
    0x74, 0x76, 0x70, 0x72, 0x7C, 0x7E, 0x78, 0x7A, 0x6A, 0x6B, 0x68, 0x69, 0x6E, 0x6F, 0x6C, 0x6D,  // 0x50
    0x48, 0x49, 0x46, 0x47, 0x4C, 0x4D, 0x4A, 0x4B, 0x40, 0x41, 0x3F, 0x3F, 0x44, 0x45, 0x42, 0x43,  // 0x60
    0x56, 0x57, 0x54, 0x55, 0x5A, 0x5B, 0x58, 0x59, 0x4F, 0x4F, 0x4E, 0x4E, 0x52, 0x53, 0x50, 0x51,  // 0x70
    0xAA, 0xAB, 0xA8, 0xA9, 0xAE, 0xAF, 0xAC, 0xAD, 0xA2, 0xA3, 0xA0, 0xA1, 0xA6, 0xA7, 0xA4, 0xA5,  // 0x80
    0xB9, 0xBA, 0xB7, 0xB8, 0xBD, 0xBE, 0xBB, 0xBC, 0xB1, 0xB2, 0xAF, 0xB0, 0xB5, 0xB6, 0xB3, 0xB4,  // 0x90
    0x8A, 0x8B, 0x88, 0x89, 0x8E, 0x8F, 0x8C, 0x8D, 0x82, 0x83, 0x80, 0x81, 0x86, 0x87, 0x84, 0x85,  // 0xA0
    0x9A, 0x9B, 0x98, 0x99, 0x9E, 0x9F, 0x9C, 0x9D, 0x92, 0x93, 0x90, 0x91, 0x96, 0x97, 0x94, 0x95,  // 0xB0
    0xE2, 0xE3, 0xE0, 0xE1, 0xE6, 0xE7, 0xE4, 0xE5, 0xDD, 0xDD, 0xDC, 0xDC, 0xDF, 0xDF, 0xDE, 0xDE,  // 0xC0
    0xF4, 0xF6, 0xF0, 0xF2, 0xFC, 0xFE, 0xF8, 0xFA, 0xEA, 0xEB, 0xE8, 0xE9, 0xEE, 0xEF, 0xEC, 0xED,  // 0xD0
    0xC8, 0xC9, 0xC6, 0xC7, 0xCC, 0xCD, 0xCA, 0xCB, 0xC0, 0xC1, 0xBF, 0xBF, 0xC4, 0xC5, 0xC2, 0xC3,  // 0xE0
    0xD6, 0xD7, 0xD4, 0xD5, 0xDA, 0xDB, 0xD8, 0xD9, 0xCF, 0xCF, 0xCE, 0xCE, 0xD2, 0xD3, 0xD0, 0xD1,  // 0xF0
};

TEST(G711, RecodesEveryByteAsTablesThreeAndFourSay) {
    const auto expectTable = [](std::string_view name, auto recode, const std::array<std::uint8_t, 256>& table) {
        std::vector<std::uint8_t> codes(table.size());
        std::iota(codes.begin(), codes.end(), 0);
        // In place, as a back-channel recodes.
        EXPECT_EQ(recode(codes, codes), codes.size()) << name;
        // Since source and destination are the same array, a conversion that read a byte after
        // overwriting it would show up as a wrong entry.
        for (std::size_t code = 0; code < codes.size(); ++code) {
            EXPECT_EQ(codes[code], table[code]) << fmt::format("{} of 0x{:02X}", name, code);
        }
    };
    expectTable("mu-law to A-law", g711::ConvertMuLawToALaw, kMuLawToALaw);
    expectTable("A-law to mu-law", g711::ConvertALawToMuLaw, kALawToMuLaw);
}

TEST(G711, ConvertsBetweenTheLawsToANeighbouringLevel) {
    // Counts the levels of the target law that lie strictly between a and b. Zero means that no
    // other level is closer on that side, whether the result lies above, below or exactly on the
    // source level. A tie between two neighbours passes either way; the tables above settle which
    // one is right.
    const auto levelsBetween = [](int a, int b, std::int16_t (*decode)(std::uint8_t)) {
        int count = 0;
        for (int code = 0; code < 256; ++code) {
            const int level = decode(static_cast<std::uint8_t>(code));
            count += level > std::min(a, b) && level < std::max(a, b);
        }
        return count;
    };
    for (int i = 0; i < 256; ++i) {
        using namespace g711;
        const auto code = static_cast<std::uint8_t>(i);
        // The last argument must decode the law converted to, as its levels are the possible
        // results. For 0xD5 both sides decode to 8, so nothing lies between them.
        EXPECT_EQ(levelsBetween(ALawToLinear(code), MuLawToLinear(ALawToMuLaw(code)), MuLawToLinear), 0) << i;
        EXPECT_EQ(levelsBetween(MuLawToLinear(code), ALawToLinear(MuLawToALaw(code)), ALawToLinear), 0) << i;
    }
}

}  // namespace
}  // namespace test
