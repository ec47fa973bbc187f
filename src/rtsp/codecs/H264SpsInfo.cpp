/*
 * Reads what a session needs from H.264 NAL units: picture size, frame rate, slice type and
 * parameter set ids. ParseAccessUnit walks the units up to the first slice and hands each sequence
 * parameter set to Parse, which calls the Read helpers in turn. They share one bit reader whose
 * position is their common state, so they must run in the order of the syntax and read even the
 * fields nobody uses. Parse fills a separate record and replaces the object only on success, so a
 * broken set leaves the previous values in place.
 */
#include "rtsp/codecs/H264SpsInfo.h"

#include <algorithm>
#include <span>

#include "rtsp/codecs/StartCodes.h"

using KORVELPI::ByteSpan;

namespace {

constexpr std::uint32_t kMaxSpsId = 31;
constexpr std::uint32_t kMaxPpsId = 255;
constexpr std::uint32_t kChroma444 = 3;
constexpr std::uint32_t kMaxPicOrderCountType = 2;
constexpr std::uint32_t kMaxPicOrderCycle = 255;
constexpr std::uint32_t kMacroblockSize = 16;
/// The longest side that the highest level allows (A.3.1).
constexpr std::uint32_t kMaxMacroblocksPerSide = 1055;
constexpr std::uint32_t kExtendedSar = 255;
constexpr std::uint32_t kSliceTypes = 5;

// Must stay in ascending order, as Parse looks it up by binary search.
constexpr std::array<std::uint32_t, 14> kProfilesWithChromaFormat = {44,  83,  86,  100, 110, 118, 122,
                                                                     128, 134, 135, 138, 139, 144, 244};

/// The raster positions of a square's zig-zag scan (8.5.6).
template <int kSide>
constexpr auto ZigZag() {
    std::array<std::uint8_t, kSide * kSide> scan{};
    std::size_t next = 0;
    for (int diagonal = 0; diagonal < 2 * kSide - 1; ++diagonal) {
        for (int step = 0; step <= diagonal; ++step) {
            // Odd diagonals run downwards and even ones upwards, so the 4x4 scan begins 0, 1, 4,
            // 8, 5, 2.
            const int row = diagonal % 2 == 1 ? step : diagonal - step;
            const int column = diagonal - row;
            // Diagonals past the middle stick out of the square, and those positions are passed
            // over.
            if (row < kSide && column < kSide) scan[next++] = static_cast<std::uint8_t>(row * kSide + column);
        }
    }
    return scan;
}

constexpr auto kScan4x4 = ZigZag<4>();
constexpr auto kScan8x8 = ZigZag<8>();

/// Returns whether the list asks for the default matrix.
bool ReadScalingList(BitReader& reader, ByteSpan scan, std::span<std::uint8_t> list) {
    bool useDefault = false;
    std::uint8_t last = 8;
    std::uint8_t next = 8;
    for (std::size_t i = 0; i < scan.size(); ++i) {
        if (next != 0) {
            // Each entry is coded as a difference from the last, modulo 256. The sum is unsigned
            // so that an extreme difference wraps instead of overflowing.
            next = static_cast<std::uint8_t>(last + static_cast<std::uint32_t>(reader.ReadSe()));
            // Can become true at the first entry alone. A zero there stops further reading, so the
            // answer stands until the end.
            useDefault = i == 0 && next == 0;
        }
        // Once next is 0, the remaining entries repeat the last value without reading: differences
        // of 8 and then -16 give 16 throughout.
        if (next != 0) last = next;
        list[scan[i]] = last;
    }
    return useDefault;
}

bool ReadChromaFormat(BitReader& reader, H264SpsInfo& sps) {
    sps.chroma_format_idc = reader.ReadUe();
    if (sps.chroma_format_idc > kChroma444) return false;
    if (sps.chroma_format_idc == kChroma444) sps.separate_colour_plane_flag = reader.ReadBit();
    sps.bit_depth_luma_minus8 = reader.ReadUe();
    sps.bit_depth_chroma_minus8 = reader.ReadUe();
    sps.qpprime_y_zero_transform_bypass_flag = reader.ReadBit();
    sps.seq_scaling_matrix_present_flag = reader.ReadBit();
    if (!sps.seq_scaling_matrix_present_flag) return true;

    const std::size_t smallLists = sps.scalingList4x4.size();
    // 4:4:4 carries 8x8 lists for all three colour components, the other formats for luma alone.
    const std::size_t lists = sps.chroma_format_idc == kChroma444 ? 12 : 8;
    for (std::size_t i = 0; i < lists; ++i) {
        sps.seq_scaling_list_present_flag[i] = reader.ReadBit();
        // A list that is not present takes up no further bits.
        if (!sps.seq_scaling_list_present_flag[i]) continue;
        sps.useDefaultScalingMatrix[i] = i < smallLists
                                             ? ReadScalingList(reader, kScan4x4, sps.scalingList4x4[i])
                                             : ReadScalingList(reader, kScan8x8, sps.scalingList8x8[i - smallLists]);
    }
    return true;
}

bool ReadPictureOrder(BitReader& reader, H264SpsInfo& sps) {
    sps.log2_max_frame_num_minus4 = reader.ReadUe();
    sps.pic_order_cnt_type = reader.ReadUe();
    if (sps.pic_order_cnt_type == 0) sps.log2_max_pic_order_cnt_lsb_minus4 = reader.ReadUe();
    // Types 0 and 2 end here, with nothing more to read. Anything above 2 is refused.
    if (sps.pic_order_cnt_type != 1) return sps.pic_order_cnt_type <= kMaxPicOrderCountType;

    sps.delta_pic_order_always_zero_flag = reader.ReadBit();
    sps.offset_for_non_ref_pic = reader.ReadSe();
    sps.offset_for_top_to_bottom_field = reader.ReadSe();
    sps.num_ref_frames_in_pic_order_cnt_cycle = reader.ReadUe();
    // Checked before the loop, which a damaged count could otherwise keep running for billions of
    // rounds.
    if (sps.num_ref_frames_in_pic_order_cnt_cycle > kMaxPicOrderCycle) return false;
    for (std::size_t i = 0; i < sps.num_ref_frames_in_pic_order_cnt_cycle; ++i) {
        const std::int32_t offset = reader.ReadSe();
        // An offset without a place in the array is still read, because the picture size follows
        // it in the bitstream.
        if (i < sps.offset_for_ref_frame.size()) sps.offset_for_ref_frame[i] = offset;
    }
    return true;
}

// Accepts a side if cropping leaves something of it. With 119 the side is 1920, so the two offsets
// must add up to less than 960. They come in as 64 bits so that the doubled sum cannot wrap and
// pass as small.
bool IsUsableSide(std::uint32_t macroblocksMinus1, std::uint64_t cropBefore, std::uint64_t cropAfter) {
    return macroblocksMinus1 < kMaxMacroblocksPerSide &&
           2 * (cropBefore + cropAfter) < (macroblocksMinus1 + 1) * kMacroblockSize;
}

bool ReadPictureSize(BitReader& reader, H264SpsInfo& sps) {
    sps.max_num_ref_frames = reader.ReadUe();
    sps.gaps_in_frame_num_value_allowed_flag = reader.ReadBit();
    sps.pic_width_in_mbs_minus1 = reader.ReadUe();
    sps.pic_height_in_map_units_minus1 = reader.ReadUe();
    sps.frame_mbs_only_flag = reader.ReadBit();
    if (!sps.frame_mbs_only_flag) sps.mb_adaptive_frame_field_flag = reader.ReadBit();
    sps.direct_8x8_inference_flag = reader.ReadBit();
    sps.frame_cropping_flag = reader.ReadBit();
    if (sps.frame_cropping_flag) {
        sps.frame_crop_left_offset = reader.ReadUe();
        sps.frame_crop_right_offset = reader.ReadUe();
        sps.frame_crop_top_offset = reader.ReadUe();
        sps.frame_crop_bottom_offset = reader.ReadUe();
    }
    // The reader stays failed once it has failed, so this one check covers every read since the
    // set began.
    return reader.Ok() &&
           IsUsableSide(sps.pic_width_in_mbs_minus1, sps.frame_crop_left_offset, sps.frame_crop_right_offset) &&
           IsUsableSide(sps.pic_height_in_map_units_minus1, sps.frame_crop_top_offset, sps.frame_crop_bottom_offset);
}

/// Annex E, as far as the timing information.
void ReadVui(BitReader& reader, H264SpsInfo& sps) {
    // Each part is led by a bit that says whether it is there. An extended aspect ratio adds two
    // 16-bit numbers.
    if (reader.ReadBit() && reader.ReadBits(8) == kExtendedSar) reader.SkipBits(32);
    if (reader.ReadBit()) reader.SkipBits(1);  // Overscan.
    if (reader.ReadBit()) {                    // Video signal type and colour description.
        reader.SkipBits(4);
        if (reader.ReadBit()) reader.SkipBits(24);
    }
    if (reader.ReadBit()) {  // Chroma location.
        reader.ReadUe();
        reader.ReadUe();
    }
    if (!reader.ReadBit()) return;

    // Held in 64 bits because it is doubled below.
    const std::uint64_t unitsInTick = reader.ReadBits(32);
    const std::uint32_t timeScale = reader.ReadBits(32);
    const bool fixed = reader.ReadBit();
    // Tested before anything is stored, so timing that is cut short leaves the earlier frame rate
    // alone.
    if (!reader.Ok()) return;
    sps.fixedFrameRate = fixed;
    // A tick is one field.
    if (unitsInTick != 0) sps.frameRate = FrameRateFromTicks(timeScale, 2 * unitsInTick);
}

}  // namespace

std::optional<SH264SliceHeader> SH264SliceHeader::Parse(ByteSpan nal) {
    H264BitReader reader(nal);
    // The NAL header byte.
    reader.SkipBits(8);
    const std::uint32_t firstMacroblock = reader.ReadUe();
    const std::uint32_t type = reader.ReadUe();
    if (!reader.Ok()) return std::nullopt;
    // Types 5 to 9 mean the same as 0 to 4, so 7 becomes 2. Larger values are taken as 0 instead
    // of failing the header.
    return SH264SliceHeader{firstMacroblock, EH264SliceType{type < 2 * kSliceTypes ? type % kSliceTypes : 0}};
}

std::optional<std::uint32_t> H264ParameterSetId(ByteSpan nal) {
    if (nal.empty()) return std::nullopt;
    const bool isSps = H264NalType(nal) == EH264NalType::Sps;
    if (!isSps && H264NalType(nal) != EH264NalType::Pps) return std::nullopt;

    H264BitReader reader(nal);
    // In a sequence parameter set the profile, constraint and level bytes stand between the NAL
    // header and the id. In a picture parameter set the id follows the header at once.
    reader.SkipBits(isSps ? 32 : 8);
    const std::uint32_t id = reader.ReadUe();
    if (!reader.Ok() || id > (isSps ? kMaxSpsId : kMaxPpsId)) return std::nullopt;
    return id;
}

ByteSpan H264SpsInfo::FindStartCode(ByteSpan data) {
    // Accepts a prefix only with another zero before it, and returns what follows. Starting at 1
    // ensures there is a byte before the match to look at.
    for (auto at = FindStartCodePrefix(data, 1); at; at = FindStartCodePrefix(data, *at + 1)) {
        if (data[*at - 1] == 0) return data.subspan(*at + kStartCodePrefixSize);
    }
    return {};
}

bool H264SpsInfo::Parse(H264BitReader& reader) {
    // The frame rate is carried over, so a set without timing information keeps the earlier one.
    // The reader must already stand behind the NAL header.
    H264SpsInfo sps{.parsed = true, .frameRate = frameRate, .fixedFrameRate = fixedFrameRate};
    sps.profile_idc = reader.ReadBits(8);
    for (bool& flag : sps.constraint_set_flag) flag = reader.ReadBit();
    sps.reserved_zero_4bits = reader.ReadBits(4);
    sps.level_idc = reader.ReadBits(8);
    sps.seq_parameter_set_id = reader.ReadUe();
    if (sps.seq_parameter_set_id > kMaxSpsId) return false;

    if (std::ranges::binary_search(kProfilesWithChromaFormat, sps.profile_idc) && !ReadChromaFormat(reader, sps)) {
        return false;
    }
    if (!ReadPictureOrder(reader, sps) || !ReadPictureSize(reader, sps)) return false;
    sps.vui_parameters_present_flag = reader.ReadBit();
    // The picture size is settled by now, so a damaged end of this part does not fail the set.
    if (sps.vui_parameters_present_flag) ReadVui(reader, sps);
    *this = sps;
    return true;
}

// True when the first slice is an IDR slice and a parameter set is known, be it from this unit or
// an earlier call. Without a readable slice header, sliceType keeps the caller's value.
bool H264SpsInfo::ParseAccessUnit(ByteSpan data, EH264SliceType& sliceType) {
    NalUnitScanner units(data);
    while (const auto nal = units.Next()) {
        const EH264NalType type = H264NalType(*nal);
        if (type == EH264NalType::Sps) {
            H264BitReader reader(nal->subspan(1));
            // The result can be ignored, as a failed parse changes nothing.
            Parse(reader);
        } else if (type == EH264NalType::Slice || type == EH264NalType::IdrSlice) {
            if (const auto header = SH264SliceHeader::Parse(*nal)) sliceType = header->type;
            return parsed && type == EH264NalType::IdrSlice;
        }
    }
    return false;
}

// After a successful Parse the subtraction cannot wrap, since IsUsableSide has checked the
// offsets. With 85 and a right offset of 5 it gives 1376 - 10 = 1366.
std::uint32_t H264SpsInfo::Width() const {
    return (pic_width_in_mbs_minus1 + 1) * kMacroblockSize - 2 * (frame_crop_left_offset + frame_crop_right_offset);
}

std::uint32_t H264SpsInfo::Height() const {
    return (pic_height_in_map_units_minus1 + 1) * kMacroblockSize -
           2 * (frame_crop_top_offset + frame_crop_bottom_offset);
}
