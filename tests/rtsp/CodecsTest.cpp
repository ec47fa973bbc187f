#include <gmock/gmock.h>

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

bool Parse(H264SpsInfo& sps, const std::string& nal) {
    H264BitReader reader(AsBytes(nal).subspan(1));
    return sps.Parse(reader);
}

TEST(BitReader, SkipsEmulationPreventionOnlyInNalUnits) {
    const std::string bytes = Bytes({0, 0, 3, 1, 0, 0, 3, 3});
    H264BitReader nal(AsBytes(bytes));
    EXPECT_EQ(nal.ReadBits(24), 1U);
    EXPECT_EQ(nal.ReadBits(24), 3U);
    EXPECT_EQ(BitReader(AsBytes(bytes)).ReadBits(32), 0x301U);
}

TEST(BitReader, ReadsExpGolombCodesAndFailsOnEndlessOnes) {
    const std::string bytes = Bytes({0b00111'001, 0b11'010'000});
    BitReader reader(AsBytes(bytes));
    EXPECT_EQ(reader.ReadUe(), 6U);
    EXPECT_EQ(reader.ReadSe(), -3);
    EXPECT_EQ(reader.ReadSe(), 1);
    EXPECT_TRUE(reader.Ok());
    EXPECT_EQ(reader.ReadUe(), 0U);
    EXPECT_FALSE(reader.Ok());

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
    EXPECT_THAT(units, ElementsAre("a\1", "b", "c"));

    EXPECT_EQ(AsText(H264SpsInfo::FindStartCode(AsBytes(stream))), stream.substr(12));
    EXPECT_TRUE(H264SpsInfo::FindStartCode(AsBytes(stream).subspan(9)).empty());
}

TEST(H264Sps, ReadsWhatAnEncoderWrote) {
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
    BitWriter nal = h264::SpsStart(244).Ue(1).Ue(0).Ue(0).U(1, 0).U(2, 3);
    for (int i = 0; i < 16; ++i) nal.Se(1);
    nal.U(1, 1).Se(-8).U(6, 0).Ue(0).Ue(1).U(1, 0).Se(-1).Se(2).Ue(20);
    for (int i = 0; i < 20; ++i) nal.Se(-i);

    H264SpsInfo sps;
    ASSERT_TRUE(Parse(sps, h264::AddSize(nal, 120, 68, 4).U(1, 0).Finish()));
    EXPECT_THAT(sps.scalingList4x4[0], ElementsAre(9, 10, 14, 15, 11, 13, 16, 21, 12, 17, 20, 22, 18, 19, 23, 24));
    EXPECT_TRUE(sps.useDefaultScalingMatrix[1]);
    EXPECT_EQ(sps.offset_for_ref_frame[15], -15);
    EXPECT_EQ(std::pair(sps.Width(), sps.Height()), std::pair(1920U, 1080U));
}

TEST(H264Sps, TheFrameRateSurvivesEveryTick) {
    H264SpsInfo sps;
    for (const auto& [tick, scale, rate] :
         {std::tuple(1001U, 60000U, 29), {0U, 50U, 29}, {0x80000000U, 50U, 1}, {1U, 50U, 25}}) {
        ASSERT_TRUE(Parse(sps, h264::TimedSps(tick, scale)));
        EXPECT_EQ(sps.frameRate, rate) << tick;
    }
}

TEST(H264Sps, RefusesWhatExceedsTheStandardAndKeepsTheLastGoodSet) {
    H264SpsInfo sps;
    ASSERT_TRUE(Parse(sps, h264::Sps(20, 15)));
    for (const std::string& nal :
         {h264::Sps(0xFFFFFFFF, 15), h264::Sps(20, 1056), h264::Sps(20, 1, 8), h264::Sps().substr(0, 6),
          h264::AddSize(h264::SpsStart(66, 32).Ue(0).Ue(2), 40, 30).Finish(),
          h264::SpsStart().Ue(0).Ue(1).U(1, 0).Se(0).Se(0).Ue(0xFFFFFFFE).Finish()}) {
        EXPECT_FALSE(Parse(sps, nal)) << testing::PrintToString(nal);
    }
    EXPECT_EQ(std::pair(sps.Width(), sps.Height()), std::pair(320U, 240U));
}

TEST(H265ParameterSets, RefusesWhatExceedsTheStandard) {
    H265ParameterSets sets;
    EXPECT_EQ(sets.Parse(AsBytes(h265::Sps(640, 480, 15))), 15U);
    EXPECT_EQ(sets.Parse(AsBytes(h265::Pps(63))), 63U);
    EXPECT_EQ(sets.Parse(AsBytes(h265::Vps(0, 90000))), 0U);
    for (const std::string& nal : {h265::Sps(640, 480, 16), h265::Sps(640, 480, 0xFFFFFFFE), h265::Sps(0x80000000, 480),
                                   h265::Sps(640, 480).substr(0, 20), h265::Pps(64), h265::Vps(1, 5, 0xFFFFFFFE)}) {
        EXPECT_EQ(sets.Parse(AsBytes(nal)), std::nullopt) << testing::PrintToString(nal);
    }
    EXPECT_EQ(sets.FrameRate(), 30);
}

TEST(G711, DecodesEveryCodeAsFfmpegDoesAndEncodesItBack) {
    std::vector<std::uint8_t> codes(256);
    for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<std::uint8_t>(i);
    std::vector<std::uint8_t> linear(512);
    std::vector<std::uint8_t> again(256);

    EXPECT_EQ(g711::ConvertALawToLinear(linear, codes), 512U);
    EXPECT_EQ(AsText(linear), RunFfmpeg("-f alaw -i - -f s16le -", AsText(codes)));
    EXPECT_EQ(g711::ConvertLinearToALaw(again, linear), 256U);
    EXPECT_EQ(again, codes);

    g711::ConvertMuLawToLinear(linear, codes);
    EXPECT_EQ(AsText(linear), RunFfmpeg("-f mulaw -i - -f s16le -", AsText(codes)));
    g711::ConvertLinearToMuLaw(again, linear);
    codes[0x7F] = 0xFF;  // Minus zero.
    EXPECT_EQ(again, codes);
}

TEST(G711, EncodesTheEdges) {
    for (const auto& [sample, muLaw, aLaw] : {std::tuple<std::int16_t, int, int>(0, 0xFF, 0xD5),
                                              {-1, 0x7F, 0x55},
                                              {32767, 0x80, 0xAA},
                                              {-32768, 0x00, 0x2A}}) {
        EXPECT_EQ(g711::LinearToMuLaw(sample), muLaw) << sample;
        EXPECT_EQ(g711::LinearToALaw(sample), aLaw) << sample;
    }
    EXPECT_EQ(g711::ALawToMuLaw(0xD5), 0xFE);
}

TEST(G711, ConvertsBetweenTheLawsToANeighbouringLevel) {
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
        EXPECT_EQ(levelsBetween(ALawToLinear(code), MuLawToLinear(ALawToMuLaw(code)), MuLawToLinear), 0) << i;
        EXPECT_EQ(levelsBetween(MuLawToLinear(code), ALawToLinear(MuLawToALaw(code)), ALawToLinear), 0) << i;
    }
}

}  // namespace
}  // namespace test
