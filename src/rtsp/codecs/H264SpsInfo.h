/// As much of H.264's syntax as framing a stream takes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "rtsp/codecs/BitReader.h"
#include "rtsp/codecs/FrameRate.h"

enum class EH264NalType : std::uint8_t {
    Slice = 1,
    PartitionA = 2,
    PartitionB = 3,
    PartitionC = 4,
    IdrSlice = 5,
    Sei = 6,
    Sps = 7,
    Pps = 8,
};

/// `nal` must not be empty.
inline EH264NalType H264NalType(KORVELPI::ByteSpan nal) {
    return static_cast<EH264NalType>(nal[0] & 0x1F);
}

enum class EH264SliceType : std::uint32_t { P, B, I, Sp, Si };

struct SH264SliceHeader {
    /// From a whole NAL unit; nothing when it ends too early.
    static std::optional<SH264SliceHeader> Parse(KORVELPI::ByteSpan nal);

    std::uint32_t firstMacroblock = 0;
    EH264SliceType type = EH264SliceType::P;
};

/// The id of an SPS or a PPS; nothing for other units and for ids beyond the standard's range.
std::optional<std::uint32_t> H264ParameterSetId(KORVELPI::ByteSpan nal);

/// A sequence parameter set (ITU-T H.264, 7.3.2.1.1) under the standard's names.
struct H264SpsInfo {
    /// What follows the next four-byte start code; empty when there is none. NalUnitScanner also finds short ones.
    static KORVELPI::ByteSpan FindStartCode(KORVELPI::ByteSpan data);

    void Reset() { *this = {}; }
    /// Reads from just after the NAL header. An SPS that ends before its picture size or exceeds the standard's
    /// limits is refused and changes nothing. The frame rate stays that of the last SPS with timing information.
    bool Parse(H264BitReader& reader);
    /// Parses every SPS up to the first slice, whose type it stores. True for an IDR picture once an SPS is known.
    bool ParseAccessUnit(KORVELPI::ByteSpan data, EH264SliceType& sliceType);

    /// Both assume progressive 4:2:0 pictures.
    std::uint32_t Width() const;
    std::uint32_t Height() const;

    bool parsed = false;
    std::uint32_t profile_idc = 0;
    std::array<bool, 4> constraint_set_flag{};
    std::uint32_t reserved_zero_4bits = 0;
    std::uint32_t level_idc = 0;
    std::uint32_t seq_parameter_set_id = 0;

    std::uint32_t chroma_format_idc = 0;
    bool separate_colour_plane_flag = false;
    std::uint32_t bit_depth_luma_minus8 = 0;
    std::uint32_t bit_depth_chroma_minus8 = 0;
    bool qpprime_y_zero_transform_bypass_flag = false;
    bool seq_scaling_matrix_present_flag = false;
    std::array<bool, 12> seq_scaling_list_present_flag{};
    std::array<bool, 12> useDefaultScalingMatrix{};
    /// In raster order.
    std::array<std::array<std::uint8_t, 16>, 6> scalingList4x4{};
    std::array<std::array<std::uint8_t, 64>, 6> scalingList8x8{};

    std::uint32_t log2_max_frame_num_minus4 = 0;
    std::uint32_t pic_order_cnt_type = 0;
    std::uint32_t log2_max_pic_order_cnt_lsb_minus4 = 0;
    bool delta_pic_order_always_zero_flag = false;
    std::int32_t offset_for_non_ref_pic = 0;
    std::int32_t offset_for_top_to_bottom_field = 0;
    std::uint32_t num_ref_frames_in_pic_order_cnt_cycle = 0;
    std::array<std::int32_t, 16> offset_for_ref_frame{};  ///< The first 16.

    std::uint32_t max_num_ref_frames = 0;
    bool gaps_in_frame_num_value_allowed_flag = false;
    std::uint32_t pic_width_in_mbs_minus1 = 0;
    std::uint32_t pic_height_in_map_units_minus1 = 0;
    bool frame_mbs_only_flag = false;
    bool mb_adaptive_frame_field_flag = false;
    bool direct_8x8_inference_flag = false;
    bool frame_cropping_flag = false;
    std::uint32_t frame_crop_left_offset = 0;
    std::uint32_t frame_crop_right_offset = 0;
    std::uint32_t frame_crop_top_offset = 0;
    std::uint32_t frame_crop_bottom_offset = 0;
    bool vui_parameters_present_flag = false;

    int frameRate = kDefaultFrameRate;
    bool fixedFrameRate = false;
};
