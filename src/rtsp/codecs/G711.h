/// The companding of ITU-T G.711.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/ByteReader.h"

namespace g711 {

std::uint8_t LinearToALaw(std::int16_t sample);
std::int16_t ALawToLinear(std::uint8_t code);
std::uint8_t LinearToMuLaw(std::int16_t sample);
std::int16_t MuLawToLinear(std::uint8_t code);
std::uint8_t ALawToMuLaw(std::uint8_t code);
std::uint8_t MuLawToALaw(std::uint8_t code);

/// Each converts as much as `output` has room for and returns the bytes written. Linear samples are little-endian.
/// Unless the output is linear, it may begin where the input does.
std::size_t ConvertLinearToALaw(std::span<std::uint8_t> output, KORVELPI::ByteSpan input);
std::size_t ConvertALawToLinear(std::span<std::uint8_t> output, KORVELPI::ByteSpan input);
std::size_t ConvertLinearToMuLaw(std::span<std::uint8_t> output, KORVELPI::ByteSpan input);
std::size_t ConvertMuLawToLinear(std::span<std::uint8_t> output, KORVELPI::ByteSpan input);
std::size_t ConvertALawToMuLaw(std::span<std::uint8_t> output, KORVELPI::ByteSpan input);
std::size_t ConvertMuLawToALaw(std::span<std::uint8_t> output, KORVELPI::ByteSpan input);

}  // namespace g711
