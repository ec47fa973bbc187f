/*
 * Checks the helpers that turn text into values and back: numbers, camera replies, versions, a
 * store of permitted settings, Base64 and query strings. Tables pair an input with its exact
 * result, and many rows hold input that has to be refused or cut short. The store's test reuses
 * one object from row to row, so its rows also show that each query replaces the last.
 */
#include <gmock/gmock.h>

#include "common/Base64.h"
#include "common/CgiQuery.h"
#include "common/KeyValueStore.h"
#include "common/ReplyParsers.h"
#include "common/Text.h"

namespace KORVELPI {
namespace {

TEST(Numbers, WholeAndLeadingFormsDiffer) {
    const struct {
        std::string_view text;
        // The whole form accepts nothing but the number, while the leading form skips blanks
        // before it and ignores text after it. Both take a single sign, and both refuse
        // 2147483648, one above the largest int, instead of clamping it.
        std::optional<int> whole, leading;
    } cases[] = {{"+7", 7, 7},          {"-2147483648", INT32_MIN, INT32_MIN},
                 {" 90", {}, 90},       {"12px", {}, 12},
                 {"", {}, {}},          {"+-1", {}, {}},
                 {"2147483648", {}, {}}};
    for (const auto& c : cases) {
        EXPECT_EQ(ParseInt(c.text), c.whole) << c.text;
        EXPECT_EQ(ParseLeadingInt(c.text), c.leading) << c.text;
    }
    EXPECT_EQ(ParseLeadingDouble(" -0.25s"), -0.25);
    for (const char* text : {"nan", "inf", "1e999", ",5"}) EXPECT_EQ(ParseLeadingDouble(text), std::nullopt) << text;
    EXPECT_EQ(ParseDouble("+7.5"), 7.5);
    for (const char* text : {" 7.5", "7.5fps", "7,5", "nan"}) EXPECT_EQ(ParseDouble(text), std::nullopt) << text;
}

TEST(ReplyParsers, OnlyTerminatedLinesWithASeparatorCount) {
    // B=3 lacks a line end and may be a reply cut short, so it is dropped. Repeated keys are all
    // kept, and a lone carriage return or a second separator stays part of the value.
    const std::pair<std::string_view, ReplyMap> cases[] = {
        {"A=1\r\nA=2\r\nB=3", {{"A", "1"}, {"A", "2"}}},
        {"OK\r\nModel=M1\r\n", {{"Model", "M1"}}},
        {"Key=a\rb=c\r\nEmpty=\r\n", {{"Key", "a\rb=c"}, {"Empty", ""}}},
        {"Key=", {}},
    };
    for (const auto& [text, reply] : cases) EXPECT_EQ(ParseKeyValueLines(text, '='), reply) << text;
    EXPECT_EQ(FindValue(cases[0].second, "A"), "1");
    EXPECT_EQ(FindValue(cases[0].second, ""), std::nullopt);
}

TEST(ReplyParsers, VersionsCompareByPartAndKeepWhatCameBeforeABadPart) {
    SVersion version;
    ParseVersionString(version, "2.10.1.77");
    EXPECT_EQ(version, (SVersion{2, 10, 1}));
    EXPECT_TRUE(VersionAtLeast(version, {2, 10, 1}));
    // Parts compare as numbers: 10 is above 9, although as text "10" would sort below it.
    EXPECT_TRUE(VersionAtLeast(version, {2, 9, 9}));
    EXPECT_FALSE(VersionAtLeast(version, {2, 10, 2}));
    EXPECT_THROW(ParseVersionString(version, "1.x"), boost::bad_lexical_cast);
    // The good part was stored before the throw and the old 2.10.1 is gone, so a caller that
    // catches the error holds 1.0.0.
    EXPECT_EQ(version, (SVersion{1, 0, 0}));
}

TEST(ReplyParsers, PairsTellAWrongCountFromABadNumber) {
    EXPECT_EQ(SplitIntPair("1920X1080", "xX"), IntPair(1920, 1080));
    // Three parts, one of them empty, are a wrong count and give zeros; two parts with a bad
    // number give -1 twice. The separator argument is a set of characters, any of which splits.
    EXPECT_EQ(SplitIntPair("10,,20", ","), IntPair(0, 0));
    EXPECT_EQ(SplitIntPair("1,b", ","), IntPair(-1, -1));
    EXPECT_EQ(FormatIntPair({-5, 7}, ","), "-5,7");
}

TEST(KeyValueStore, KeepsAllowedValuesAndWritesThemSorted) {
    constexpr std::string_view kDefinitions[] = {"transport:tcp, udp", "tunnelport:*", "bank:1,2"};
    // Names and values match without regard to case and are written in lower case. A value that
    // isn't permitted sets the flag and is left out of the text, an undefined name is ignored
    // without the flag, and an empty value is accepted.
    const struct {
        std::string_view query, text;
        bool invalid;
    } cases[] = {
        {"tunnelport=8080#Transport=TCP&bank=2", "#bank=2#transport=tcp#tunnelport=8080", false},
        {"transport=ftp&bank=1", "#bank=1", true},
        {"colour=red&a=b=c&flag&transport=", "#transport=", false},
        {"", "", false},
    };
    KeyValueStore store(kDefinitions);
    for (const auto& c : cases) {
        store.ParseQuery(c.query);
        EXPECT_EQ(store.ToString(), c.text) << c.query;
        EXPECT_EQ(store.InvalidValueSeen(), c.invalid) << c.query;
    }

    using Status = KeyValueStore::Status;
    std::string value = "kept";
    store.ParseQuery("bank=9");
    EXPECT_EQ(store.TryGet("bank", value), Status::Invalid);
    EXPECT_EQ(value, "kept");
    // Replaced shows that the refused 9 still held an entry, which is why the earlier TryGet said
    // Invalid rather than Absent.
    EXPECT_EQ(store.Set("bank", "1"), Status::Replaced);
    EXPECT_EQ(store.Get("bank"), "1");
    EXPECT_EQ(store.Erase("bank"), Status::Erased);
    EXPECT_EQ(store.TryGet("bank", value), Status::Absent);
}

TEST(Base64, MatchesRfc4648AndDecodesLeniently) {
    const std::pair<std::string_view, std::string_view> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foobar", "Zm9vYmFy"}, {"\xFF\xEF\xBE", "/+++"}};
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(Base64Encode(bytes), text);
        EXPECT_EQ(Base64Decode(text), bytes);
    }
    // Line breaks are skipped, and the last two characters, an incomplete group without padding,
    // are dropped. In the next check decoding stops at the padding.
    EXPECT_EQ(Base64Decode("YW\r\nJjZA"), "abc");
    EXPECT_EQ(Base64Decode("YQ==YWJj"), "a");

    std::string tooSmall(7, '.');
    // Five bytes need 8 characters, so a buffer of 7 is refused before anything is written to it.
    EXPECT_EQ(Base64EncodeBuffer(AsBytes("12345"), tooSmall), 0U);
    EXPECT_EQ(tooSmall, ".......");
}

TEST(CgiQuery, AValueCannotAddAParameter) {
    EXPECT_EQ(CgiQuery("qvx-cgi/a.cgi", "date", "set").Add("Name", "a b&c=#\r\n\xC3,.").Add("Level", -1).Text(),
              "qvx-cgi/a.cgi?msubmenu=date&action=set&Name=a%20b%26c%3D%23%0D%0A%C3,.&Level=-1");
}

}  // namespace
}  // namespace KORVELPI
