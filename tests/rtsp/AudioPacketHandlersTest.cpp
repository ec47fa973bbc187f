/*
 * Feeds hand-made frames to the audio packet handlers and compares the bytes they return. The
 * fixture owns one buffer that it lends to the handlers, and Convert runs a temporary handler on
 * one frame. The last test keeps its handler instead, because a format change shows only between
 * frames.
 */
#include "rtsp/media/AudioPacketHandlers.h"

#include <gtest/gtest.h>

#include "Bitstreams.h"

namespace test {
namespace {

class AudioHandlers : public testing::Test {
protected:
    static std::string Convert(AudioMediaSessionPacketHandler&& handler, const std::string& frame) {
        return std::string(KORVELPI::AsText(handler.ProcessFrame(KORVELPI::AsBytes(frame))));
    }

    // Handlers are built on this buffer, so it must outlive them; googletest makes a new fixture,
    // and with it a new buffer, for each test.
    MediaBuffer buffer_{kAudioBuffer};
};

TEST_F(AudioHandlers, G726IsRepackedFromTheLowBitsUpInWholeGroups) {
    // Four-bit codes swap places within a byte: 0x12 becomes 0x21.
    EXPECT_EQ(Convert(G726_32AudioPacketHandler(buffer_), "\x12\xAB"), "\x21\xBA");
    EXPECT_EQ(Convert(G726_16AudioPacketHandler(buffer_), Bytes({0b00'01'10'11})), Bytes({0b11'10'01'00}));
    // The code words 0 to 7, and 1 to 8.
    EXPECT_EQ(Convert(G726_24AudioPacketHandler(buffer_), Bytes({0x05, 0x39, 0x77, 0xFF})), "\x88\xC6\xFA");
    // Codes 1 and 2 open the result as 1 + (2 << 5) = 0x41. In the 24 kbit/s case above, a group
    // is three bytes, so the odd 0xFF is dropped.
    EXPECT_EQ(Convert(G726_40AudioPacketHandler(buffer_), "\x08\x86\x42\x98\xE8"), "\x41\x0C\x52\xCC\x41");
}

TEST_F(AudioHandlers, L16OfAnyLengthBecomesMuLaw) {
    // Samples are read high byte first: 1, 0 is 256, which encodes as 0xE7. The fifth byte is half
    // a sample and is left out.
    EXPECT_EQ(Convert(L16AudioPacketHandler(buffer_), Bytes({1, 0, 0, 0, 5})), "\xE7\xFF");
    EXPECT_EQ(Convert(L16AudioPacketHandler(buffer_), std::string(60000, '\0')), std::string(30000, '\xFF'));
}

TEST_F(AudioHandlers, AacGetsItsHeaderUnlessTheSizeDoesNotFitIt) {
    const std::string unit(300, 'a');
    // The first two bytes give the header length of 16 bits, the next two the size in their upper
    // 13 bits: 300 << 3 is 0x0960. The largest size is thus 8191.
    EXPECT_EQ(Convert(AACAudioPacketHandler(buffer_), unit), Bytes({0, 0x10, 0x09, 0x60}) + unit);
    EXPECT_EQ(Convert(AACAudioPacketHandler(buffer_), std::string(8192, 'a')), "");
}

TEST_F(AudioHandlers, OnlyARealChangeOfFrameLengthIsAFormatChange) {
    G726_32AudioPacketHandler handler(buffer_);
    // The small step from 160 to 164 bytes is not reported, yet Format follows it: at two samples
    // a byte it must say 328.
    for (const auto& [bytes, changed] : {std::pair(160U, true), {164U, false}, {200U, true}}) {
        handler.ProcessFrame(std::vector<std::uint8_t>(bytes));
        EXPECT_EQ(handler.TakeFormatChanged(), changed) << bytes;
        EXPECT_EQ(handler.Format().samplesPerFrame, 2 * bytes);
    }
}

}  // namespace
}  // namespace test
