/*
 * Checks the two reply parsers: separated lines and the audio analysis JSON, both of which add to
 * a ReplyMap given by the caller.
 */
#include "device/records/ReplyFormats.h"

#include <gtest/gtest.h>

namespace KORVELPI {
namespace {

TEST(ParseKeyValueResponse, SplitsEachLineAtItsFirstSeparator) {
    ReplyMap reply{{"kept", "1"}};
    // Lines end at "\r\n" alone, so the bare "\n" stays inside the value of "c". Lines without a
    // separator are dropped, while an empty key or value is kept.
    ParseKeyValueResponse("a:1\r\nOK\r\n\r\na:2\r\ntime:12:30\r\n:x\r\nb:\r\nc:1\n2\r\nlast:9", ':', reply);
    EXPECT_EQ(reply, (ReplyMap{{"kept", "1"},
                               {"a", "1"},
                               {"a", "2"},
                               {"time", "12:30"},
                               {"", "x"},
                               {"b", ""},
                               {"c", "1\n2"},
                               {"last", "9"}}));
}

// Channel 2.7 is cut to 2, and a missing channel counts as 0. Entries with "true" as a string, a
// channel of 1e40 or a SoundType that is no array are skipped.
TEST(ParseAudioAnalysisJson, ListsOnlyWhatIsEnabled) {
    ReplyMap reply;
    EXPECT_TRUE(ParseAudioAnalysisJson(R"({
        "AudioAnalysis": [{"Enable": true, "Channel": 2.7, "SoundType": ["Scream", "Bark", 3, "GlassBreak"]},
                          {"Enable": "true", "Channel": 1, "SoundType": ["Gunshot"]},
                          {"Enable": true, "Channel": 1e40, "SoundType": ["Gunshot"]},
                          {"Enable": true, "SoundType": "Gunshot"}, 7],
        "FogDetection": [{"Enable": true}, {"Enable": false, "Channel": 1}]})",
                                       reply));
    EXPECT_EQ(reply, (ReplyMap{{"AudioAnalysis.Channel.2.Scream", "True"},
                               {"AudioAnalysis.Channel.2.GlassBreak", "True"},
                               {"Channel.0.Enable", "True"}}));
}

TEST(ParseAudioAnalysisJson, TakesOnlyAnObject) {
    // Shared by all calls, so the last check also shows that the rejected texts added nothing.
    ReplyMap reply;
    for (const char* text : {"", "NG", "[{}]", "{\"FogDetection\": ["})
        EXPECT_FALSE(ParseAudioAnalysisJson(text, reply));
    EXPECT_TRUE(ParseAudioAnalysisJson("{}", reply));
    EXPECT_TRUE(reply.empty());
}

}  // namespace
}  // namespace KORVELPI
