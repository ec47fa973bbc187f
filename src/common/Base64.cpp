#include "common/Base64.h"

#include <algorithm>

namespace KORVELPI {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPadding = '=';
constexpr std::size_t kGroupBytes = 3;
constexpr std::size_t kGroupCharacters = 4;

}  // namespace

std::size_t Base64EncodeBuffer(ByteSpan input, std::span<char> output) {
    const std::size_t length = (input.size() + kGroupBytes - 1) / kGroupBytes * kGroupCharacters;
    if (output.data() == nullptr) return length;
    if (output.size() < length) return 0;

    auto next = output.begin();
    while (!input.empty()) {
        const std::size_t count = std::min(input.size(), kGroupBytes);
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < count; ++i) group |= std::uint32_t{input[i]} << (16 - 8 * i);
        for (std::size_t i = 0; i < kGroupCharacters; ++i) {
            *next++ = i <= count ? kAlphabet[group >> (18 - 6 * i) & 0x3F] : kPadding;
        }
        input = input.subspan(count);
    }
    return length;
}

std::string Base64Encode(std::string_view input) {
    std::string text(Base64EncodeBuffer(AsBytes(input), {}), '\0');
    Base64EncodeBuffer(AsBytes(input), text);
    return text;
}

std::string Base64Decode(std::string_view input) {
    std::string bytes;
    std::uint32_t group = 0;
    std::size_t filled = 0;
    std::size_t padding = 0;
    for (const char c : input) {
        const std::size_t value = c == kPadding ? 0 : kAlphabet.find(c);
        if (value == std::string_view::npos) continue;
        padding = c == kPadding ? padding + 1 : 0;
        group = group << 6 | static_cast<std::uint32_t>(value);
        if (++filled < kGroupCharacters) continue;

        const std::size_t count = padding < kGroupBytes ? kGroupBytes - padding : kGroupBytes;
        for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>(group >> (16 - 8 * i)));
        if (padding != 0) break;
        filled = 0;
    }
    return bytes;
}

}  // namespace KORVELPI
