/// As much of H.265's syntax as framing a stream takes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/ByteReader.h"
#include "rtsp/codecs/FrameRate.h"
#include "rtsp/codecs/PictureSize.h"

enum class EH265NalType : std::uint8_t {
    RaslR = 9,
    BlaWLp = 16,
    Cra = 21,
    Vps = 32,
    Sps = 33,
    Pps = 34,
    PrefixSei = 39,
};

inline constexpr std::size_t kH265NalHeaderSize = 2;

/// `nal` must not be empty.
inline EH265NalType H265NalType(KORVELPI::ByteSpan nal) {
    return static_cast<EH265NalType>(nal[0] >> 1 & 0x3F);
}

inline bool IsH265RandomAccess(EH265NalType type) {
    return type >= EH265NalType::BlaWLp && type <= EH265NalType::Cra;
}

inline bool IsH265Slice(EH265NalType type) {
    return type <= EH265NalType::RaslR || IsH265RandomAccess(type);
}

enum class EH265SliceType : std::uint32_t { B, P, I };

/// What the latest parameter set of each id says.
class H265ParameterSets {
public:
    struct SFirstSlice {
        EH265SliceType type = EH265SliceType::I;
        /// As coded, without the conformance window; nothing while the picture's SPS is unknown.
        std::optional<SPictureSize> size;
    };

    /// Takes in a VPS, an SPS or a PPS and returns its id. Nothing for any other unit, and for a set that is cut
    /// short or exceeds the standard's limits.
    std::optional<std::uint32_t> Parse(KORVELPI::ByteSpan nal);
    /// Reads the header of a picture's first slice segment; nothing when it is invalid or its PPS is unknown.
    std::optional<SFirstSlice> ParseFirstSlice(KORVELPI::ByteSpan nal) const;

    /// Of the last VPS with timing information.
    int FrameRate() const { return frameRate_; }

private:
    struct SPps {
        std::uint8_t spsId = 0;
        std::uint8_t extraSliceHeaderBits = 0;
    };

    std::optional<std::uint32_t> ParseVps(KORVELPI::ByteSpan payload);
    std::optional<std::uint32_t> ParseSps(KORVELPI::ByteSpan payload);
    std::optional<std::uint32_t> ParsePps(KORVELPI::ByteSpan payload);

    std::array<std::optional<SPictureSize>, 16> sps_;
    std::array<std::optional<SPps>, 64> pps_;
    int frameRate_ = kDefaultFrameRate;
};
