#include "device/records/Encoding.h"

#include <fmt/format.h>

#include <array>
#include <utility>
#include <vector>

#include "common/Text.h"

namespace ipcam {
namespace {

constexpr std::uint8_t kMaxValue = 30;
constexpr std::uint8_t kNoCodec = 255;

struct Slot {
    std::string_view name;
    std::uint8_t value;
};

/// By codec number.
constexpr std::array<Slot, 7> kSlots{
    {{"MJPEG", 0}, {"", kNoCodec}, {"", kNoCodec}, {"", kNoCodec}, {"MPEG4", 1}, {"H264", 2}, {"H265", 3}}};

bool HasSlot(int codec) {
    return codec >= 0 && std::cmp_less(codec, kSlots.size());
}

}  // namespace

void EncodingTable::Clear() {
    entries_.clear();
    codecSet_.clear();
}

void EncodingTable::Add(const Encoding& entry) {
    if (entry.value <= kMaxValue) entries_.insert_or_assign(entry.codec, entry);
}

void EncodingTable::Add(int codec) {
    if (!HasSlot(codec)) return;
    const Slot& slot = kSlots[static_cast<std::size_t>(codec)];
    Add(Encoding{codec, std::string(slot.name), slot.value});
}

Encoding EncodingTable::Find(int codec) const {
    const auto found = entries_.find(codec);
    return found == entries_.end() ? Encoding{} : found->second;
}

std::string_view EncodingTable::GetName(int codec) {
    return kSlots[static_cast<std::size_t>(HasSlot(codec) ? codec : kCodecMjpeg)].name;
}

int EncodingTable::GetPreferredCodec() const {
    for (const int codec : {kCodecH264, kCodecH265, kCodecMpeg4, kCodecMjpeg}) {
        if (Contains(codec)) return codec;
    }
    return kCodecUnknown;
}

std::string EncodingTable::DescribeCodecs() const {
    std::vector<int> codecs;
    for (const auto& entry : entries_) codecs.push_back(entry.first);
    return fmt::format("{}", fmt::join(codecs, ","));
}

std::string EncodingTable::DescribeCodecSet() const {
    return fmt::format("{}", fmt::join(codecSet_, ","));
}

}  // namespace ipcam

int ParseCodecName(std::string_view name) {
    const std::string lower = KORVELPI::ToLower(name);
    if (lower == "h265" || lower == "h.265" || lower == "h_265") return ipcam::kCodecH265;
    if (lower == "h264" || lower == "h.264" || lower == "h_264") return ipcam::kCodecH264;
    if (lower == "mjpeg" || lower == "jpeg") return ipcam::kCodecMjpeg;
    if (lower == "mpeg4") return ipcam::kCodecMpeg4;
    return ipcam::kCodecUnknown;
}

std::size_t ParseEncodingList(ipcam::EncodingTable& table, std::string_view text) {
    table.Clear();
    for (const std::string_view name : KORVELPI::Split(text, ",|#")) {
        const int codec = ParseCodecName(name);
        table.CodecSet().insert(codec);
        table.Add(codec);
    }
    return table.Entries().size();
}
