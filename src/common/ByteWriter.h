#pragma once

#include <vector>

#include "common/ByteReader.h"

namespace KORVELPI {

/// Appends fields to a buffer that stays the caller's.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    void Bytes(ByteSpan bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
    void Fill(std::size_t count, std::uint8_t value) { bytes_.insert(bytes_.end(), count, value); }

    void U8(std::uint8_t value) { bytes_.push_back(value); }
    void U16Be(std::uint16_t value) { BigEndian(value, sizeof value); }
    void U24Be(std::uint32_t value) { BigEndian(value, 3); }
    void U32Be(std::uint32_t value) { BigEndian(value, sizeof value); }
    void U64Be(std::uint64_t value) { BigEndian(value, sizeof value); }
    void U16Le(std::uint16_t value) { LittleEndian(value, sizeof value); }
    void U32Le(std::uint32_t value) { LittleEndian(value, sizeof value); }
    void U64Le(std::uint64_t value) { LittleEndian(value, sizeof value); }

private:
    void BigEndian(std::uint64_t value, std::size_t width) {
        while (width-- > 0) U8(static_cast<std::uint8_t>(value >> 8 * width));
    }

    void LittleEndian(std::uint64_t value, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) U8(static_cast<std::uint8_t>(value >> 8 * i));
    }

    std::vector<std::uint8_t>& bytes_;
};

}  // namespace KORVELPI
