/// The video codecs of a camera: their numbers, their names and the values that Ordex 1 requests give them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "plugin/host/CodecNumbers.h"

namespace ipcam {

struct Encoding {
    int codec = kCodecUnknown;
    std::string name = "Unknown";
    std::uint8_t value = 0;  ///< The "encoding_type" of an Ordex 1 profile request.

    bool operator==(const Encoding&) const = default;
};

/// The codecs that a device, or one of its inputs, offers.
class EncodingTable {
public:
    void Clear();
    /// Replaces the codec's entry. One whose value is above 30 stands for no codec and is dropped.
    void Add(const Encoding& entry);
    /// Adds the codec with its fixed name and value; a number that names no codec is skipped.
    void Add(int codec);

    /// By ascending codec number.
    const std::map<int, Encoding>& Entries() const { return entries_; }
    bool Contains(int codec) const { return entries_.contains(codec); }
    /// A default Encoding when the codec is not offered.
    Encoding Find(int codec) const;
    int GetValue(int codec) const { return Find(codec).value; }
    /// Numbers outside the table give MJPEG's name.
    static std::string_view GetName(int codec);
    /// H.264, H.265, MPEG-4 or MJPEG, whichever comes first; kCodecUnknown when there is none.
    int GetPreferredCodec() const;

    /// Every number met in a codec list, kCodecUnknown included. For an input: the codecs that the host may switch to.
    std::set<int>& CodecSet() { return codecSet_; }
    const std::set<int>& CodecSet() const { return codecSet_; }

    /// The offered codec numbers: "0,5,6".
    std::string DescribeCodecs() const;
    std::string DescribeCodecSet() const;

private:
    std::map<int, Encoding> entries_;
    std::set<int> codecSet_;
};

}  // namespace ipcam

/// Any spelling that cameras use, in any case; kCodecUnknown for the rest.
int ParseCodecName(std::string_view name);
/// Rebuilds the table from names joined by ",", "|" or "#". Returns how many codecs it then offers.
std::size_t ParseEncodingList(ipcam::EncodingTable& table, std::string_view text);
