/// Hand-made bitstreams.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace test {

// Unlike a string literal, this keeps zero bytes in the middle, and it takes values above 127
// without a cast.
inline std::string Bytes(std::initializer_list<int> values) {
    return {values.begin(), values.end()};
}

class BitWriter {
public:
    // Writes the highest bit first. The count may exceed 64: the positions above are written as
    // zeros without shifting, since a shift by 64 or more is undefined. U(96, 93) is therefore 88
    // zero bits and a final byte of 93.
    BitWriter& U(int count, std::uint64_t value) {
        while (count-- > 0) bits_ += count < 64 && (value >> count & 1) != 0 ? '1' : '0';
        return *this;
    }
    // One less leading zero than value + 1 has bits, then value + 1 itself: 6 becomes 7, three
    // bits wide, written in five as 00111.
    BitWriter& Ue(std::uint64_t value) { return U(2 * static_cast<int>(std::bit_width(value + 1)) - 1, value + 1); }
    // Positive values take the odd codes and the others the even ones: 1 gives 1, -3 gives 6.
    BitWriter& Se(int value) { return Ue(value > 0 ? 2 * value - 1 : -2 * value); }

    /// With the stop bit, and with emulation prevention unless `escaped` is false.
    std::string Finish(bool escaped = true) const {
        // A one bit and seven zeros are enough for any length. The loop takes whole bytes only, so
        // surplus zeros fall away: 13 bits become 21, of which 16 are used.
        const std::string bits = bits_ + "10000000";
        std::string bytes;
        for (std::size_t at = 0; at + 8 <= bits.size(); at += 8) {
            const int byte = std::stoi(bits.substr(at, 8), nullptr, 2);
            // The check looks at the output, so an inserted 3 breaks the run of zeros: 0, 0, 0, 0
            // becomes 0, 0, 3, 0, 0.
            if (escaped && byte <= 3 && bytes.ends_with(Bytes({0, 0}))) bytes += '\3';
            bytes += static_cast<char>(byte);
        }
        return bytes;
    }

private:
    std::string bits_;
};

inline std::string AnnexB(std::initializer_list<std::string> units) {
    std::string stream;
    for (const std::string& unit : units) stream += Bytes({0, 0, 0, 1}) + unit;
    return stream;
}

namespace h264 {

enum SliceType { P = 5, B = 6, I = 7 };

/// From max_num_ref_frames up to the VUI flag.
inline BitWriter& AddSize(BitWriter& sps, std::uint64_t widthInBlocks, std::uint64_t heightInBlocks,
                          int cropBottom = 0) {
    // Sizes count blocks of 16 pixels. The crop counts in steps of two lines here: 68 blocks with
    // a crop of 4 are 1088 - 8 = 1080 lines.
    sps.Ue(1).U(1, 0).Ue(widthInBlocks - 1).Ue(heightInBlocks - 1).U(2, 3).U(1, cropBottom != 0);
    return cropBottom != 0 ? sps.Ue(0).Ue(0).Ue(0).Ue(cropBottom) : sps;
}

// Stops after the id. A profile such as 244 needs its chroma, bit depth and scaling fields next,
// which the caller must add; 66 has none.
inline BitWriter SpsStart(int profile = 66, int id = 0) {
    return BitWriter().U(8, 0x67).U(8, profile).U(8, 0).U(8, 40).Ue(id);
}

inline std::string Sps(std::uint64_t widthInBlocks = 20, std::uint64_t heightInBlocks = 15, int cropBottom = 0) {
    return AddSize(SpsStart().Ue(0).Ue(2), widthInBlocks, heightInBlocks, cropBottom).U(1, 0).Finish();
}

inline std::string TimedSps(std::uint32_t unitsInTick, std::uint32_t timeScale) {
    // The six bits say that a VUI follows and that, of its optional parts, only the timing is
    // there.
    return AddSize(SpsStart().Ue(0).Ue(2), 20, 15).U(6, 0b100001).U(32, unitsInTick).U(32, timeScale).U(1, 1).Finish();
}

// The version changes the bytes but not the id, which gives two different sets under one id.
inline std::string Pps(int id = 0, int version = 0) {
    return BitWriter().U(8, 0x68).Ue(id).Ue(0).U(16, version).Finish();
}

inline std::string Slice(SliceType type, int firstBlock = 0, const std::string& body = "body") {
    return BitWriter().U(8, type == I ? 0x65 : 0x41).Ue(firstBlock).Ue(type).Finish() + body;
}

}  // namespace h264

namespace h265 {

enum SliceType { B, P, I };

inline BitWriter Header(int type) {
    return BitWriter().U(7, type).U(9, 1);
}

inline std::string Vps(std::uint32_t unitsInTick, std::uint32_t timeScale, std::uint32_t layerSetsMinus1 = 0) {
    BitWriter vps = Header(32).U(4, 0).U(8, 0xC0).U(3, 0).U(17, 0x1FFFF).U(96, 93).U(1, 1).Ue(4).Ue(2).Ue(0).U(6, 0);
    return vps.Ue(layerSetsMinus1).U(1, 1).U(32, unitsInTick).U(32, timeScale).Finish();
}

/// With one sub-layer that has a profile and a level of its own.
inline std::string Sps(std::uint32_t width, std::uint32_t height, std::uint32_t id = 0) {
    // The two bits of 3 announce the sub-layer's profile and level; 14 bits of padding must follow
    // before its own 96 bits.
    BitWriter sps = Header(33).U(4, 0).U(3, 1).U(1, 1).U(96, 93).U(2, 3).U(14, 0).U(96, 90);
    return sps.Ue(id).Ue(1).Ue(width).Ue(height).Finish();
}

inline std::string Pps(std::uint32_t id = 0, int extraBits = 0) {
    return Header(34).Ue(id).Ue(0).U(2, 0).U(3, extraBits).Finish();
}

inline std::string Slice(int type, int ppsId = 0, int extraBits = 0) {
    BitWriter slice = type == I ? Header(19).U(2, 2) : Header(1).U(1, 1);
    return slice.Ue(ppsId).U(extraBits, 0).Ue(type).Finish() + "body";
}

// The leading zero bit marks a slice that is not the first of its picture.
inline std::string LaterSlice() {
    return Header(19).U(1, 0).Finish() + "more";
}

}  // namespace h265

}  // namespace test
