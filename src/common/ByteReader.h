#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace KORVELPI {

using ByteSpan = std::span<const std::uint8_t>;

inline ByteSpan AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string_view AsText(ByteSpan bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

/// Reads bytes from outside. A read past the end yields zero (or an empty span) and fails the reader for good, so
/// a parser reads a whole header and then asks Ok() once.
class ByteReader {
public:
    explicit ByteReader(ByteSpan bytes) : rest_(bytes) {}

    bool Ok() const { return ok_; }
    std::size_t Remaining() const { return rest_.size(); }
    /// What has not been read yet.
    ByteSpan Rest() const { return rest_; }

    ByteSpan Take(std::size_t count) {
        if (count > rest_.size()) {
            ok_ = false;
            rest_ = {};
            return {};
        }
        const ByteSpan taken = rest_.first(count);
        rest_ = rest_.subspan(count);
        return taken;
    }
    void Skip(std::size_t count) { Take(count); }

    std::uint8_t U8() { return BigEndian<std::uint8_t>(1); }
    std::uint16_t U16Be() { return BigEndian<std::uint16_t>(2); }
    std::uint32_t U24Be() { return BigEndian<std::uint32_t>(3); }
    std::uint32_t U32Be() { return BigEndian<std::uint32_t>(4); }
    std::uint64_t U64Be() { return BigEndian<std::uint64_t>(8); }
    std::uint16_t U16Le() { return LittleEndian<std::uint16_t>(); }
    std::uint32_t U32Le() { return LittleEndian<std::uint32_t>(); }
    std::uint64_t U64Le() { return LittleEndian<std::uint64_t>(); }

private:
    template <typename T>
    T BigEndian(std::size_t width) {
        std::uint64_t value = 0;
        for (const std::uint8_t byte : Take(width)) value = value << 8 | byte;
        return static_cast<T>(value);
    }

    template <typename T>
    T LittleEndian() {
        const ByteSpan bytes = Take(sizeof(T));
        std::uint64_t value = 0;
        for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
        return static_cast<T>(value);
    }

    ByteSpan rest_;
    bool ok_ = true;
};

}  // namespace KORVELPI
