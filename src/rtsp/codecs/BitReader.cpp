/*
 * Hands out bits from a byte reader through one buffered byte, which TakeByte refills and ReadBits
 * drains from the top. The Exp-Golomb readers build on ReadBits, so escaping and the end of the
 * data are handled in one place.
 */
#include "rtsp/codecs/BitReader.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kEmulationPrevention = 3;
constexpr unsigned kMaxLeadingZeros = 31;

}  // namespace

bool BitReader::TakeByte() {
    current_ = bytes_.U8();
    if (escaped_ && zeros_ >= 2 && current_ == kEmulationPrevention) {
        // Starting the count again lets 00 00 03 00 00 03 lose both its 03 bytes.
        zeros_ = 0;
        current_ = bytes_.U8();
    }
    if (!bytes_.Ok()) return ok_ = false;
    zeros_ = current_ == 0 ? zeros_ + 1 : 0;
    bitsLeft_ = 8;
    return true;
}

std::uint32_t BitReader::ReadBits(unsigned count) {
    std::uint32_t value = 0;
    while (count > 0 && (bitsLeft_ > 0 || TakeByte())) {
        const unsigned taken = std::min(count, bitsLeft_);
        bitsLeft_ -= taken;
        count -= taken;
        // At most 8 bits move per round. Three bits from a fresh B4 leave 5, and B4 >> 5 is 101.
        value = value << taken | (current_ >> bitsLeft_ & ((1U << taken) - 1));
    }
    return value;
}

void BitReader::SkipBits(std::size_t count) {
    for (; count > 32 && ok_; count -= 32) ReadBits(32);
    if (ok_) ReadBits(static_cast<unsigned>(count));
}

std::uint32_t BitReader::ReadUe() {
    unsigned zeros = 0;
    while (!ReadBit()) {
        // Past the end each bit reads as 0, so without the Ok test the zeros would run on to the
        // limit.
        if (!ok_ || ++zeros > kMaxLeadingZeros) {
            ok_ = false;
            return 0;
        }
    }
    // 00101 has two zeros, then 01 after the marker: 3 + 1 = 4.
    return (1U << zeros) - 1 + ReadBits(zeros);
}

std::int32_t BitReader::ReadSe() {
    const std::uint32_t code = ReadUe();
    const auto half = static_cast<std::int32_t>(code / 2);
    return code % 2 == 1 ? half + 1 : -half;
}
