#pragma once

#include <cstddef>
#include <cstdint>

#include "common/ByteReader.h"

/// Reads a bitstream, most significant bit first. Past the end there are only zeros, and Ok() turns false for good.
class BitReader {
public:
    explicit BitReader(KORVELPI::ByteSpan data) : BitReader(data, false) {}

    bool Ok() const { return ok_; }

    bool ReadBit() { return ReadBits(1) != 0; }
    /// At most 32. When the data ends first, the bits that there were.
    std::uint32_t ReadBits(unsigned count);
    void SkipBits(std::size_t count);
    /// Exp-Golomb codes. One that does not fit 32 bits fails the reader.
    std::uint32_t ReadUe();
    std::int32_t ReadSe();

protected:
    BitReader(KORVELPI::ByteSpan data, bool escaped) : bytes_(data), escaped_(escaped) {}

private:
    bool TakeByte();

    KORVELPI::ByteReader bytes_;
    bool escaped_;
    bool ok_ = true;
    unsigned zeros_ = 0;  ///< How many zero bytes were taken last.
    unsigned bitsLeft_ = 0;
    std::uint8_t current_ = 0;
};

/// For the NAL units of H.264 and H.265: skips the 03 of every 00 00 03 (emulation prevention).
class H264BitReader : public BitReader {
public:
    explicit H264BitReader(KORVELPI::ByteSpan data) : BitReader(data, true) {}
};
