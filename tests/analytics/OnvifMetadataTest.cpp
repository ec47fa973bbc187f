/*
 * Checks the way ONVIF metadata takes from raw stream bytes to the named values handed to the
 * host. A stream object cuts the bytes into whole documents, the parser turns one document into a
 * frame with a time and objects, and a last step flattens each object into a list of attributes.
 * The string helpers build the nested XML, so a case spells out only the part it varies. The box
 * and class cases run parser and flattening together through AttributesOf, while the time and
 * colour cases look at the parsed frame itself.
 */
#include "analytics/metadata/OnvifMetadata.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <cmath>

#include "analytics/metadata/ColorNames.h"
#include "analytics/metadata/ObjectAttributes.h"
#include "analytics/metadata/OnvifMetadataStream.h"

namespace KORVELPI {
namespace {

using namespace std::chrono_literals;
using ipcam::EventObject;
using testing::ElementsAre;
using testing::IsEmpty;
using Rectangle = ipcam::SGenericRectangle<int>;

const std::string kDeclaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";

// The fixed text takes 138 characters, 38 of them the declaration, so documents with short
// contents stay well under the stream fixture's limit of 400.
std::string Document(std::string_view content, std::string_view frameAttributes = "") {
    return fmt::format(
        "{}<tt:MetadataStream><tt:VideoAnalytics><tt:Frame {}>{}</tt:Frame></tt:VideoAnalytics>"
        "</tt:MetadataStream>",
        kDeclaration, frameAttributes, content);
}

std::string Object(std::string_view appearance) {
    return fmt::format(R"(<tt:Object ObjectId="7"><tt:Appearance>{}</tt:Appearance></tt:Object>)", appearance);
}

/// The attributes of the document's one object, less its identifier.
EventObject AttributesOf(const std::string& document) {
    // at(0) throws when no object was found, so a broken sample fails here instead of passing as
    // an empty list. The identifier has to come first, because the return drops the first entry by
    // position.
    const EventObject list = ObjectsToAttributeLists(ParseOnvifMetadataDocument(document)).at(0);
    EXPECT_EQ(list.at(0), (ipcam::SEventProperty{"ObjectId", "7"}));
    return {list.begin() + 1, list.end()};
}

std::string Cluster(std::string_view colorAttributes, std::string_view more = "") {
    return fmt::format("<tt:ColorCluster><tt:Color {}/>{}</tt:ColorCluster>", colorAttributes, more);
}

class MetadataStream : public testing::Test {
protected:
    static constexpr std::size_t kLimit = 400;

    std::size_t Append(std::string_view text) { return stream.Append(AsBytes(text)); }

    std::vector<std::string> documents;
    // The callback receives a view, so each document is copied for the later comparison. The
    // vector is declared before the stream and therefore outlives the object that writes to it.
    COnvifMetadataStream stream{kLimit, [this](std::string_view document) { documents.emplace_back(document); }};
};

TEST_F(MetadataStream, DeliversWholeDocumentsHoweverTheBytesAreSplit) {
    // Three things have to be skipped: an end tag without a start, a stray opening bracket right
    // before a declaration, and a document broken off by the next declaration. Nothing of the
    // broken one may end up in document 2.
    const std::string text =
        "noise</tt:MetadataStream><" + Document("1") + "\r\n" + kDeclaration + "<cut" + Document("2");
    // Chunks of one byte up to the whole text split the declaration and the end tag at many
    // different places. The last Append must report 0 bytes held, because the text stops exactly
    // where document 2 does.
    for (std::size_t size = 1; size <= text.size(); ++size) {
        documents.clear();
        std::size_t held = 0;
        for (std::size_t at = 0; at < text.size(); at += size) held = Append(text.substr(at, size));
        ASSERT_THAT(documents, ElementsAre(Document("1"), Document("2"))) << size;
        ASSERT_EQ(held, 0U) << size;
    }
}

TEST_F(MetadataStream, DropsADocumentThatOutgrowsTheLimit) {
    // Append returns how many bytes it still holds: the noise goes at once and the 38 of the
    // declaration stay. Another 362 reach exactly 400, which is allowed, and one byte more
    // discards everything and gives 0. The late end tag then belongs to nothing, and the document
    // after it arrives whole.
    EXPECT_EQ(Append("noise" + kDeclaration), kDeclaration.size());
    EXPECT_EQ(Append(std::string(kLimit - kDeclaration.size(), 'x')), kLimit);
    EXPECT_EQ(Append("<"), 0U);
    Append("</tt:MetadataStream>" + Document("next"));
    EXPECT_THAT(documents, ElementsAre(Document("next")));
}

TEST(OnvifMetadata, AFrameWithoutAUsableTimeIsOfNow) {
    const WallTime now{1'000'000s};
    Clock::Freeze(now);
    EXPECT_EQ(ParseOnvifMetadataDocument(Document("", R"(UtcTime="2024-03-05T07:08:09.250Z")")).Time,
              WallTime(1709622489250ms));
    // An unreadable time falls back to the clock, which is frozen so that the comparison can be
    // exact.
    EXPECT_EQ(ParseOnvifMetadataDocument(Document("", R"(UtcTime="noon")")).Time, now);
    // EXPECT carries on after a mismatch, so the clock is released even when a check above fails.
    Clock::Restore();
}

TEST(OnvifMetadata, OnlyIdentifiedObjectsOfAWellFormedFirstFrameCount) {
    std::string deep;
    for (int i = 0; i < 80'000; ++i) deep += "<a>";
    // No object may come from an empty text, an object without an identifier, an unclosed tag, a
    // second frame behind an empty first one, or 80,000 nested tags. The last also shows that
    // depth alone doesn't exhaust the stack.
    for (const std::string& text : {std::string(), Document("<tt:Object/>"), Document(Object("<open>")),
                                    Document("</tt:Frame><tt:Frame>" + Object("")), Document(Object(deep))}) {
        EXPECT_THAT(ParseOnvifMetadataDocument(text).Objects, IsEmpty()) << text.substr(0, 200);
    }
    EXPECT_THAT(
        AttributesOf(R"(<tt:VideoAnalytics><tt:Frame><tt:Object ObjectId="7"/></tt:Frame></tt:VideoAnalytics>)"),
        IsEmpty());
}

TEST(OnvifMetadata, BoxesAreTransformedIntoTheHostsGrid) {
    const std::string box = R"(<tt:BoundingBox left="0.2" top="0.4" right="0.6" bottom="-0.2"/>)";
    // Coordinates run from -1 to 1 with y pointing up, and the grid from 0 to 10000 with y
    // pointing down: left 0.2 gives (0.2 + 1) / 2 * 10000 = 6000 and top 0.4 gives (1 - 0.4) / 2 *
    // 10000 = 3000. Scaling comes before translation, so 0.2 * 0.5 + 0.1 is 0.2 again. Products
    // that overflow are clamped to the grid, and 0.00011 shows rounding, from 5000.55 to 5001.
    const std::tuple<std::string, std::string, std::optional<Rectangle>> cases[] = {
        {"", box, Rectangle{6000, 3000, 8000, 6000}},
        {R"(<tt:Translate x="0.1"/><tt:Scale x="0.5" y="0.5"/>)", box, Rectangle{6000, 4000, 7000, 5500}},
        {R"(<tt:Scale x="1e308" y="1e308"/>)", R"(<tt:BoundingBox left="-9" top="9" right="9" bottom="-9"/>)",
         Rectangle{0, 0, 10000, 10000}},
        {"", R"(<tt:BoundingBox left="nan" top="inf" right="0.00011"/>)", Rectangle{0, 10000, 5001, 0}},
        {"", R"(<tt:BoundingBox left="0" top="0" right="0" bottom="0"/>)", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const auto& [transformation, shape, rectangle] : cases) {
        const std::string text = Document("<tt:Transformation>" + transformation + "</tt:Transformation>" +
                                          Object("<tt:Shape>" + shape + "</tt:Shape>"));
        EventObject expected;
        // Without a usable box the attribute is left out altogether; an all-zero box counts as
        // none.
        if (rectangle) expected.push_back({"Object.BoundingBox", *rectangle});
        EXPECT_EQ(AttributesOf(text), expected) << text;
    }
}

TEST(OnvifMetadata, ClassesAndDetailsBecomeAttributes) {
    const std::string face = R"(<tt:HumanFace><fc:Gender>Female</fc:Gender><fc:AgeType>Adult</fc:AgeType><fc:Accessory>
        <fc:Opticals><fc:Wear>true</fc:Wear></fc:Opticals><fc:Mask><fc:Wear>True</fc:Wear></fc:Mask>
        <fc:Hat><fc:Wear>true</fc:Wear></fc:Hat></fc:Accessory></tt:HumanFace>)";
    const std::string body = "<bd:HumanBody><bd:Gender>Male</bd:Gender><bd:Clothing><bd:Tops><tt:Color>" +
                             Cluster(R"(X="255")") + "</tt:Color></bd:Tops><bd:Bottoms><bd:Color>" +
                             Cluster(R"(Z="255" Likelihood="50")") +
                             "</bd:Color></bd:Bottoms></bd:Clothing></bd:HumanBody>";
    const std::string vehicle = "<tt:Color>" + Cluster(R"(Y="255")") + "</tt:Color>" +
                                R"(<tt:VehicleInfo><tt:Type Likelihood="0.75">Motorcycle</tt:Type></tt:VehicleInfo>)";
    // The third value is the likelihood: 85 is read as a percentage and becomes 0.85, 0.75 stays
    // as it is, and a missing one counts as 1. Only the lower-case "true" marks an accessory as
    // worn, so the mask is absent. When details of several kinds are present, a body replaces the
    // face and a vehicle replaces the body.
    const std::pair<std::string, EventObject> cases[] = {
        {R"(<tt:Class><tt:Type Likelihood="85">Human</tt:Type></tt:Class>)",
         {{"Object.Classification", "Person", 0.85}}},
        {R"(<tt:Class><tt:ClassCandidate Likelihood="0.5"><tt:Type>Animal</tt:Type></tt:ClassCandidate></tt:Class>)",
         {{"Object.Classification", "Animal", 0.5}}},
        {face,
         {{"Object.HumanFace.GenderString", "Female"},
          {"Object.HumanFace.AgeType", "Adult"},
          {"Object.HumanFace.Accessory", "Hat"},
          {"Object.HumanFace.Accessory", "Opticals"}}},
        {face + body,
         {{"Object.HumanBody.GenderString", "Male"},
          {"Object.HumanBody.ShirtColorString", "Red", 1},
          {"Object.HumanBody.PantsColorString", "Blue", 0.5}}},
        {body + vehicle,
         {{"Object.VehicleInfo.Type", "Motorbike", 0.75}, {"Object.VehicleInfo.ColorString", "Green", 1}}},
        {"<tt:VehicleInfo/>", {{"Object.VehicleInfo.Type", ""}}},
    };
    for (const auto& [appearance, expected] : cases) {
        // The clusters in these samples name no colour space of their own; it comes from the
        // frame's attribute.
        EXPECT_EQ(AttributesOf(Document(Object(appearance), R"(Colorspace="RGB")")), expected) << appearance;
    }
}

TEST(OnvifMetadata, TheClustersOfAColourDescriptorElectOneColour) {
    const std::string red = R"(Colorspace="RGB" X="255" )";
    const std::string blue = R"(Colorspace="RGB" Z="255" )";
    // A weight is not capped at 1, and its place in the list doesn't settle a tie: blue wins as
    // the second of two, green as the first. Channel values go before a written name, so Y=255
    // beats "Grey". A likelihood of nan counts as missing and gives 1.
    const std::pair<std::string, std::optional<SOnvifColor>> cases[] = {
        {Cluster(red + R"(Likelihood="0.6")") + Cluster(blue + R"(Likelihood="0.4")"), SOnvifColor{"Red", 0.6}},
        {Cluster(red, "<tt:Weight>2</tt:Weight>") + Cluster(blue, "<tt:Weight>2</tt:Weight>"), SOnvifColor{"Blue", 2}},
        {Cluster(red + R"(Likelihood="1")") + Cluster("", "<tt:ColorString>Pink</tt:ColorString>"),
         SOnvifColor{"Pink", 1}},
        {Cluster(R"(Y="255")", "<tt:ColorString>Grey</tt:ColorString>") + Cluster(red), SOnvifColor{"Green", 1}},
        {Cluster(red + R"(Y="256" Likelihood="0.5")"), SOnvifColor{"Gray", 0.5}},
        {Cluster(red + R"(Y="nan" Likelihood="nan")"), SOnvifColor{"Red", 1}},
        {Cluster(red + R"(Y="256")") + Cluster(R"(X="255")"), std::nullopt},
    };
    for (const auto& [clusters, expected] : cases) {
        const auto frame = ParseOnvifMetadataDocument(
            Document(Object("<tt:VehicleInfo><tt:Color>" + clusters + "</tt:Color></tt:VehicleInfo>")));
        // std::get throws if the object was parsed as some other kind of detail, so a wrong kind
        // fails the test too.
        EXPECT_EQ(std::get<SOnvifVehicleInfo>(frame.Objects.at(0).Details).Color, expected) << clusters;
    }
}

TEST(OnvifMetadata, RgbValuesHaveEverydayNames) {
    // Hue alone doesn't decide: (255, 128, 0) and (150, 75, 0) both lie near 30 degrees, yet the
    // darker one is brown. Very dark values are black and pale ones gray whatever their hue. A
    // channel outside 0 to 255, or nan, gives an empty name.
    const std::tuple<double, double, double, const char*> cases[] = {
        {255, 0, 0, "Red"},      {255, 0, 10, "Red"},     {255, 128, 0, "Orange"}, {255, 255, 0, "Yellow"},
        {0, 255, 0, "Green"},    {0, 255, 255, "Blue"},   {0, 0, 255, "Blue"},     {128, 0, 255, "Purple"},
        {255, 0, 255, "Purple"}, {255, 0, 128, "Pink"},   {150, 75, 0, "Brown"},   {120, 60, 20, "Brown"},
        {200, 190, 180, "Gray"}, {255, 225, 225, "Gray"}, {35, 0, 0, "Black"},     {255, 255, 255, "White"},
        {256, 0, 0, ""},         {0, -1, 0, ""},          {0, 0, NAN, ""},
    };
    for (const auto& [r, g, b, name] : cases) EXPECT_EQ(RgbToColorName(r, g, b), name) << r << ' ' << g << ' ' << b;
}

}  // namespace
}  // namespace KORVELPI
