#include <gtest/gtest.h>

#include "context/profiles/VideoProfile.h"
#include "plugin/host/Xml.h"

namespace KORVELPI {
namespace {

using SS::ERateControl;

TiXmlElement WithOptions(const std::string& options) {
    TiXmlDocument document;
    EXPECT_TRUE(xml::Parse(document, "<StreamSettings><RateControl>" + options + "</RateControl></StreamSettings>"));
    return *document.RootElement();
}

std::string Printed(const SS::StreamSettings& settings) {
    TiXmlElement parent("Channel");
    const bool written = settings.ToXml(parent);
    EXPECT_EQ(written, !parent.NoChildren());
    return written ? xml::PrintCompact(*parent.FirstChild()) : "";
}

TEST(StreamSettings, StartWithConstantQualityAndOfferConstantBitRate) {
    EXPECT_EQ(Printed(CKorvelStreamSettings()),
              R"(<StreamSettings><RateControl><CQ Selected="1"><Quality Value="5" Min="1" Max="10" /></CQ>)"
              R"(<CBR><TargetBitrate Value="3071" Min="2049" Max="8191" /></CBR></RateControl></StreamSettings>)");
}

TEST(StreamSettings, WriteNothingWithoutAnEnabledOption) {
    CKorvelStreamSettings settings;
    settings.Option(ERateControl::CQ).enabled = false;
    settings.Option(ERateControl::CBR).enabled = false;
    EXPECT_EQ(Printed(settings), "");
    EXPECT_EQ(Printed(SS::StreamSettings()), "");
}

TEST(StreamSettings, WriteBackWhatTheyRead) {
    const std::pair<const char*, const char*> cases[] = {
        {R"(<CQ Selected="10" Default="true"><Quality Value="3" Steps="a,|b:c"/></CQ>)",
         R"(<CQ Selected="1"><Quality Value="3" Steps="a,b,c"/><Quality Value="3"/></CQ>)"},
        {R"(<CVBR Default="1"><TargetBitrate Value=" 7kb"/><MinimumBitrate Max="9"/></CVBR><MINMAX/>)",
         R"(<CVBR Default="1"><MinimumBitrate Value="0" Max="9"/><TargetBitrate Value="7"/></CVBR>)"},
    };
    for (const auto& [read, written] : cases) {
        SS::StreamSettings settings;
        EXPECT_TRUE(settings.FromXml(WithOptions(read)));
        EXPECT_EQ(Printed(settings), xml::PrintCompact(WithOptions(written)));
    }

    SS::StreamSettings empty;
    EXPECT_FALSE(empty.FromXml(WithOptions("<CQ/>")));
    EXPECT_FALSE(empty.rateControl);
}

TEST(StreamSettings, KeepTheirNodesAndValuesWhenTheSavedOnesAreBroken) {
    for (const char* options : {"<CQ/><CBR/>", R"(<CQ><Quality Value="high" Min="" Max="x"/></CQ>)",
                                R"(<CBR><TargetBitrate Value="4294967296" Min="-1"/></CBR>)"}) {
        CKorvelStreamSettings settings(ERateControl::None);
        settings.FromXml(WithOptions(options));
        EXPECT_EQ(settings, CKorvelStreamSettings(ERateControl::None)) << options;
    }
}

TEST(StreamSettings, TakeOnlyTheSelectionAndTheValuesFromTheHost) {
    const struct {
        const char* options;
        bool changed;
        ERateControl selected;
        std::uint32_t quality;
        std::uint32_t bitRate;
    } cases[] = {
        {R"(<CQ Selected="1"><Quality Value="5" Min="3"/></CQ>)", false, ERateControl::CQ, 5, 3071},
        {R"(<CQ Selected="1"><Quality Value="11" Max="20"/></CQ>)", true, ERateControl::CQ, 10, 3071},
        {R"(<CQ Selected="1"><Quality Value="?"/></CQ>)", false, ERateControl::CQ, 5, 3071},
        {R"(<CBR Selected="1"><TargetBitrate Value="4000"/></CBR>)", true, ERateControl::CBR, 5, 4000},
        {R"(<CQ><Quality Value="5"/></CQ>)", true, ERateControl::None, 5, 3071},
        {"", false, ERateControl::CQ, 5, 3071},
    };
    for (const auto& c : cases) {
        CKorvelStreamSettings expected(c.selected);
        expected.Quality().value = c.quality;
        expected.TargetBitrate().value = c.bitRate;

        CKorvelStreamSettings settings;
        EXPECT_EQ(settings.ApplyXml(WithOptions(c.options)), c.changed) << c.options;
        EXPECT_EQ(Printed(settings), Printed(expected));
    }
}

TEST(StreamSettings, ExpressAVariableBitRateAsAQualityWithinItsRange) {
    const VideoProfile profile{.settings = CKorvelStreamSettings(ERateControl::CQ)};
    const struct {
        int low, high, bitRate, quality;
    } cases[] = {{1000, 5500, 3250, 6},  {1000, 5500, 1000, 1}, {1000, 5500, 999, 1},
                 {1000, 5500, 9000, 10}, {2000, 2000, 2000, 1}, {5500, 1000, 3250, 1}};
    for (const auto& c : cases) {
        CKorvelStreamSettings settings(ERateControl::CBR);
        EXPECT_TRUE(settings.SetBitrateFromProfile(profile, c.low, c.high, c.bitRate));
        EXPECT_EQ(settings.GetQuality(true), c.quality) << c.bitRate;
        EXPECT_FALSE(settings.SetBitrateFromProfile(profile, c.low, c.high, c.bitRate));
    }
}

TEST(StreamSettings, TakeAConstantBitRateWithItsRange) {
    CKorvelStreamSettings settings;
    EXPECT_FALSE(settings.SetBitrateFromProfile(VideoProfile(), 64, 9000, 512));
    EXPECT_EQ(settings, CKorvelStreamSettings());

    const VideoProfile profile{.settings = CKorvelStreamSettings(ERateControl::CBR)};
    EXPECT_FALSE(settings.SetBitrateFromProfile(profile, 2049, 8191, 3071));
    EXPECT_EQ(settings.GetQuality(true), -1);
    EXPECT_TRUE(settings.SetBitrateFromProfile(profile, 64, 9000, 512));
    EXPECT_EQ(settings.TargetBitrate(), (SS::RangeVariable{"TargetBitrate", 64, 9000, 512}));
}

TEST(StreamSettings, EstimateABitRateFromTheLowByteOfTheQuality) {
    EXPECT_EQ(SS::EstimateBitrate(1920, 1080, 30, 5, 0.5F), 155520);
    EXPECT_EQ(SS::EstimateBitrate(1920, 1080, 30, 261, 0.5F), 155520);
}

}  // namespace
}  // namespace KORVELPI
