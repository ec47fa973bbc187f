/*
 * Checks how an EncodingTable is filled, from a codec list or entry by entry, and what its lookups
 * return for codecs it lacks.
 */
#include "device/records/Encoding.h"

#include <gtest/gtest.h>

namespace {

using ipcam::Encoding;
using ipcam::EncodingTable;

// Unknown names don't count, but leave -1 in the codec set. "MJPEG, H264" yields one codec because
// of the space. Codec 5 is preferred whenever present, even beside 6.
TEST(EncodingTable, ACodecListReplacesTheTable) {
    const struct {
        const char* text;
        std::size_t count;
        const char* codecs;
        const char* seen;
        int preferred;
    } cases[] = {
        {"H.264,MJPEG", 2, "0,5", "0,5", 5},
        {"H.265|h_264#JPEG", 3, "0,5,6", "0,5,6", 5},
        {"H264,,X", 1, "5", "-1,5", 5},
        {"mjpeg,H_265", 2, "0,6", "0,6", 6},
        {"MPEG4,jpeg", 2, "0,4", "0,4", 4},
        {"MJPEG, H264", 1, "0", "-1,0", 0},
        {"", 0, "", "-1", -1},
    };
    // Shared by all rows, so codecs left over from an earlier row would show.
    EncodingTable table;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseEncodingList(table, c.text), c.count);
        EXPECT_EQ(table.DescribeCodecs(), c.codecs);
        EXPECT_EQ(table.DescribeCodecSet(), c.seen);
        EXPECT_EQ(table.GetPreferredCodec(), c.preferred);
    }
}

TEST(EncodingTable, OnlyRealCodecsHaveAnEntry) {
    EncodingTable table;
    for (const int codec : {-1, 2, 5, 6, 9}) table.Add(codec);
    // Not entered, although it has a name and a value.
    table.Add(Encoding{4, "MPEG4", 31});

    EXPECT_EQ(table.DescribeCodecs(), "5,6");
    EXPECT_EQ(table.Find(5), (Encoding{5, "H264", 2}));
    EXPECT_EQ(table.GetValue(6), 3);
    EXPECT_EQ(table.Find(4), (Encoding{-1, "Unknown", 0}));
    EXPECT_EQ(EncodingTable::GetName(9), "MJPEG");
}

}  // namespace
