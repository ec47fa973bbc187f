/*
 * Converts audio between 16-bit linear samples, A-law and mu-law. The single-sample functions hold
 * the arithmetic, and Encode, Decode and Recode run one of them over a buffer, limited by the
 * shorter of input and output. The two laws convert into each other by step number, without a
 * detour through linear samples.
 */
#include "rtsp/codecs/G711.h"

#include <algorithm>
#include <bit>

using KORVELPI::ByteSpan;

namespace g711 {
namespace {

constexpr unsigned kSign = 0x80;
constexpr unsigned kMagnitude = 0x7F;
constexpr unsigned kMantissa = 0x0F;
/// A-law sends every other bit inverted.
constexpr unsigned kALawInversion = 0x55;
constexpr unsigned kMuLawBias = 132;
constexpr unsigned kMuLawClip = 32767;

unsigned Magnitude(std::int16_t sample) {
    // The complement instead of the negation maps -1 to 0 and -32768 to 32767, so the result fits
    // 15 bits for every sample.
    return static_cast<unsigned>(sample < 0 ? ~sample : sample);
}

unsigned Segment(unsigned code) {
    return code >> 4 & 7;
}

/// Table 4 of G.711, on the decoder's output value numbers.
unsigned ALawStepToMuLaw(unsigned step) {
    // The step is 0 to 127, without sign or inversion. Some pairs share a result, so the way back
    // is not exact: 46 and 47 both give 49, which returns as 47.
    if (step < 8) return 2 * step + 1;
    if (step < 24) return step + 8;
    if (step < 32) return step / 2 + 20;
    if (step < 44) return step + 4;
    if (step < 48) return step / 2 + 26;
    if (step < 63) return step + 2;
    if (step < 80) return step + 1;
    return step;
}

/// Table 3: the levels from 64 to 80 go one step down.
unsigned MuLawStepToALaw(unsigned step) {
    if (step < 16) return step / 2;
    if (step < 32) return step - 8;
    if (step < 36) return 2 * step - 40;
    if (step < 48) return step - 4;
    if (step < 50) return 2 * step - 51;
    if (step < 64) return step - 2;
    if (step < 81) return step - 1;
    return step;
}

std::size_t Encode(std::span<std::uint8_t> output, ByteSpan input, std::uint8_t (*law)(std::int16_t)) {
    // An odd last byte is left out.
    const std::size_t count = std::min(output.size(), input.size() / 2);
    KORVELPI::ByteReader samples(input);
    // Two bytes are read before one is written, so writing does not overtake reading when both
    // buffers begin at the same place.
    for (std::uint8_t& code : output.first(count)) code = law(static_cast<std::int16_t>(samples.U16Le()));
    return count;
}

std::size_t Decode(std::span<std::uint8_t> output, ByteSpan input, std::int16_t (*law)(std::uint8_t)) {
    const std::size_t count = std::min(output.size() / 2, input.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::int16_t sample = law(input[i]);
        // Two bytes are written for each one read. In a shared buffer the first sample would
        // overwrite the second code.
        output[2 * i] = static_cast<std::uint8_t>(sample);
        output[2 * i + 1] = static_cast<std::uint8_t>(sample >> 8);
    }
    return 2 * count;
}

std::size_t Recode(std::span<std::uint8_t> output, ByteSpan input, std::uint8_t (*law)(std::uint8_t)) {
    const std::size_t count = std::min(output.size(), input.size());
    std::ranges::transform(input.first(count), output.begin(), law);
    return count;
}

}  // namespace

// The segment is the position of the leading bit, and the mantissa the four bits after it. 1000
// gives value 125, segment 2 and mantissa 15, so 2F, AF with the sign and FA once inverted.
std::uint8_t LinearToALaw(std::int16_t sample) {
    const unsigned value = Magnitude(sample) >> 3;
    const unsigned segment = std::bit_width(value >> 5);
    // Segments 0 and 1 have the same step width, hence the shift of at least 1.
    const unsigned code = segment << 4 | (value >> std::max(segment, 1U) & kMantissa);
    return static_cast<std::uint8_t>((sample < 0 ? code : code | kSign) ^ kALawInversion);
}

std::int16_t ALawToLinear(std::uint8_t code) {
    const unsigned bits = code ^ kALawInversion;
    // Adding 8 aims at the middle of the step, and 0x100 puts back the leading bit that segments
    // above 0 leave out. FA gives (248 + 256) << 1 = 1008.
    const unsigned middle = ((bits & kMantissa) << 4) + 8;
    const auto value = static_cast<int>(Segment(bits) == 0 ? middle : (middle + 0x100) << (Segment(bits) - 1));
    return static_cast<std::int16_t>((bits & kSign) != 0 ? value : -value);
}

std::uint8_t LinearToMuLaw(std::int16_t sample) {
    // The bias keeps the value at 132 or more, so there is a leading bit to find even for silence.
    // The clip keeps the segment within 7; an eighth would spill into the sign bit.
    const unsigned value = std::min(Magnitude(sample) + kMuLawBias, kMuLawClip);
    const unsigned segment = std::bit_width(value >> 8);
    // 1000 becomes 1132, segment 3 and mantissa 1, so 31, sent inverted as CE.
    const unsigned code = segment << 4 | (value >> (segment + 3) & kMantissa);
    return static_cast<std::uint8_t>(~(sample < 0 ? code | kSign : code));
}

std::int16_t MuLawToLinear(std::uint8_t code) {
    const unsigned bits = ~static_cast<unsigned>(code);
    // The bias is added before the shift and taken off after it, undoing the encoder: CE gives
    // (140 << 3) - 132 = 988.
    const auto value = static_cast<int>(((((bits & kMantissa) << 3) + kMuLawBias) << Segment(bits)) - kMuLawBias);
    return static_cast<std::int16_t>((bits & kSign) != 0 ? -value : value);
}

std::uint8_t ALawToMuLaw(std::uint8_t code) {
    // Both laws send a set top bit for positive samples, so the sign is copied as it is. FA is
    // step 47, which becomes 49 and goes out as CE.
    return static_cast<std::uint8_t>((code & kSign) |
                                     (ALawStepToMuLaw((code ^ kALawInversion) & kMagnitude) ^ kMagnitude));
}

std::uint8_t MuLawToALaw(std::uint8_t code) {
    // The reverse path: CE is step 49, which becomes 47 and goes out as FA.
    return static_cast<std::uint8_t>((code & kSign) |
                                     (MuLawStepToALaw((code ^ kMagnitude) & kMagnitude) ^ kALawInversion));
}

std::size_t ConvertLinearToALaw(std::span<std::uint8_t> output, ByteSpan input) {
    return Encode(output, input, LinearToALaw);
}

std::size_t ConvertALawToLinear(std::span<std::uint8_t> output, ByteSpan input) {
    return Decode(output, input, ALawToLinear);
}

std::size_t ConvertLinearToMuLaw(std::span<std::uint8_t> output, ByteSpan input) {
    return Encode(output, input, LinearToMuLaw);
}

std::size_t ConvertMuLawToLinear(std::span<std::uint8_t> output, ByteSpan input) {
    return Decode(output, input, MuLawToLinear);
}

std::size_t ConvertALawToMuLaw(std::span<std::uint8_t> output, ByteSpan input) {
    return Recode(output, input, ALawToMuLaw);
}

std::size_t ConvertMuLawToALaw(std::span<std::uint8_t> output, ByteSpan input) {
    return Recode(output, input, MuLawToALaw);
}

}  // namespace g711
