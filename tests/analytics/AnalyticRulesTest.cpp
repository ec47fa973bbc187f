/*
 * Checks how analytic rules get their host numbers, how discovered names become rules with
 * metadata descriptors, and how both survive the way through XML. In the fixture, Add and Update
 * change one device, while Rules and Keys read back its input 2. Write and Read carry a
 * configuration to text and back, after which SelectAnalyticRules rebuilds the device and the next
 * Update completes it. Expected host ids hold the rule's slot in the top four bits, above a 24-bit
 * object input such as 0x410100. The order of calls inside a test matters, because a new rule
 * takes a number that earlier calls left free.
 */
#include "analytics/rules/AnalyticRules.h"

#include <gmock/gmock.h>

#include <algorithm>

#include "analytics/rules/AnalyticsXml.h"
#include "analytics/rules/MetadataDefinition.h"
#include "plugin/host/Xml.h"
#include "support/HostCapture.h"

namespace KORVELPI {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;
using Names = std::vector<std::string>;

// Below the leading 0x41 the key holds device number 3 and input 2, which return as DeviceNumber
// and InputNumber in the XML. kInput must stay equal to the low byte, or Rules would read another
// input than Update fills.
constexpr std::uint32_t kInputKey = 0x410302;
constexpr std::uint8_t kInput = 2;

// The pointer to member lets one helper serve rules, inputs and descriptors. Values keep the order
// of the records, so the matchers check order as well as content.
template <typename Record, typename Field>
std::vector<Field> Column(const std::vector<Record>& records, Field Record::*field) {
    std::vector<Field> column;
    for (const Record& record : records) column.push_back(record.*field);
    return column;
}

// ReadAnalyticsXml gets the wrapping eRCD element and looks for Analytics below it, so callers
// pass the Analytics text without a root.
SAnalyticsConfig Read(const std::string& analytics) {
    TiXmlDocument document;
    EXPECT_TRUE(xml::Parse(document, "<eRCD>" + analytics + "</eRCD>"));
    return ReadAnalyticsXml(*document.RootElement());
}

// Printing starts at the first child, which keeps the eRCD wrapper out of the expected texts.
std::string Write(const SAnalyticsConfig& config) {
    TiXmlElement root("eRCD");
    WriteAnalyticsXml(root, config);
    return xml::PrintCompact(*root.FirstChildElement());
}

class AnalyticRules : public testing::Test {
protected:
    // A refused rule gives 0, which cannot be confused with a host id because those carry the 0x41
    // of the pool's base.
    std::uint32_t Add(std::uint8_t input, std::string name) {
        const SAnalyticRule* rule = AddAnalyticRule(device, input, {.Name = std::move(name)});
        return rule ? rule->HostObjectId : 0;
    }
    // By default the names count as the complete list, so a name missing from a later call loses
    // its rule.
    void Update(const Names& names, ERuleUpdate update = ERuleUpdate::AddAndRemove) {
        UpdateAnalyticMetadataDefinition(device, kInputKey, names, update);
    }
    const std::vector<SAnalyticRule>& Rules() const { return GetAnalyticRules(device, kInput); }
    Names RuleNames() const { return Column(Rules(), &SAnalyticRule::Name); }
    // Relies on the AnalyticMetadata rule standing first. With no rules at all, at(0) throws and
    // the test fails instead of reading past the end.
    Names Keys() const { return Column(Rules().at(0).Descriptors, &SEventMetadataDescriptor::Key); }

    // googletest builds a new fixture for each test, so numbering restarts and the first object
    // input is 0x410100.
    SDeviceAnalyticRules device{std::make_shared<SAnalyticsIdPool>(SAnalyticsIdPool{0x410000})};
};

TEST_F(AnalyticRules, TheNinthRuleOpensANewObjectInput) {
    // One object input holds eight rules in slots 0 to 7, so the last id of this loop is
    // 0x70410100.
    for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(Add(0, std::to_string(i)), i << 28 | 0x410100);
    EXPECT_EQ(Add(1, "other input"), 0x00410101U);
    // Input 1 has taken 0x410101 in the meantime, so the ninth rule of input 0 continues at
    // 0x410102, again from slot 0.
    EXPECT_EQ(Add(0, "ninth"), 0x00410102U);
    // Names are compared with case, so this is a new rule in slot 1, while the repeated name and
    // the empty one below are refused.
    EXPECT_EQ(Add(0, "Ninth"), 0x10410102U);
    EXPECT_EQ(Add(0, "ninth"), 0U);
    EXPECT_EQ(Add(3, ""), 0U);
    // The refused rules have reserved no number, not even the one for the otherwise unused input
    // 3.
    EXPECT_THAT(device.Pool->InputIds, ElementsAre(0x410100, 0x410101, 0x410102));

    EXPECT_EQ(FindAnalyticRuleByHostId(device, 0x410101), FindAnalyticRule(device, 1, "other input"));
    EXPECT_EQ(FindAnalyticRuleByHostId(device, 0x10410101), nullptr);
    EXPECT_EQ(FindAnalyticRule(device, 0, "ninth", 1), nullptr);
}

TEST_F(AnalyticRules, AFullPoolRefusesFurtherInputs) {
    // Devices 1 to 255 with 16 inputs each give 4080 numbers. The loop takes 4079 of them: the
    // last i is 4078, which adds 254 << 8 and 14 and gives 0x41FF0E, so 0x41FF0F alone stays free.
    for (std::uint32_t i = 0; i < 4079; ++i) device.Pool->InputIds.push_back(0x410100 + (i / 16 << 8) + i % 16);
    EXPECT_EQ(Add(0, "last"), 0x41FF0FU);
    EXPECT_EQ(Add(1, "one too many"), 0U);
    // The refusal must not leave an empty entry for input 1 behind.
    EXPECT_THAT(device.Inputs, SizeIs(1));
}

TEST_F(AnalyticRules, ADeviceTakesOnlyTheSavedRulesOfItsOwnInputs) {
    std::vector<SAnalyticRule> saved;
    // For device number 3 with four inputs, 0x410402 belongs to device 4, 0x410304 names input 4
    // where 3 is the highest, and 0x10410302 has a slot bit that an input id does not carry.
    for (const std::uint32_t id : {0x410302U, 0x410402U, 0x410304U, 0x10410302U, 0x410300U}) {
        saved.push_back({.InputId = id});
    }
    device.Inputs = SelectAnalyticRules(3, 4, saved);
    SAnalyticsConfig collected;
    AppendAnalyticRules(device, collected);
    // Input 2 is saved before input 0, yet the inputs come out in ascending order.
    EXPECT_THAT(Column(device.Inputs, &SAnalyticInputRules::Input), ElementsAre(0, 2));
    EXPECT_THAT(Column(collected.Rules, &SAnalyticRule::InputId), ElementsAre(0x410300, 0x410302));
}

TEST_F(AnalyticRules, TheAnalyticsDecideWhichAttributesAreDescribed) {
    // Three descriptors are common to object analytics; Person and Face add three each and Vehicle
    // two, so all of them together give 3 + 3 + 3 + 2 = 11. Motion and tampering alone need none.
    const std::pair<Names, std::size_t> cases[] = {
        {{"MotionDetection", "Tampering"}, 0},
        {{"VideoAnalytics.Passing"}, 3},
        {{"FaceDetection"}, 3},
        {{"Veltrix.ObjectDetection.Vehicle"}, 5},
        {{"ObjectDetection.Face", "ObjectDetection.Person", "ObjectDetection.Vehicle"}, 11},
    };
    for (const auto& [names, count] : cases) {
        std::vector<SEventMetadataDescriptor> descriptors;
        BuildAnalyticAttributeDescriptors(descriptors, names, ERuleUpdate::AddAndRemove);
        EXPECT_THAT(descriptors, SizeIs(count)) << names[0];
    }
}

TEST_F(AnalyticRules, DiscoveredNamesBecomeTheRulesOfTheStatusDocument) {
    // Motion detection gets no rule of its own, and without another analytic there is no metadata
    // rule either.
    Update({"MotionDetection"});
    EXPECT_THAT(Rules(), IsEmpty());
    Update({"MotionDetection", "ObjectDetection.Person"});
    // The metadata rule takes slot 0 and the discovered name slot 1, which appear as the Rule IDs.
    // 4259840 is 0x410000 in decimal.
    EXPECT_EQ(Write({.ID = 0x410000, .Rules = Rules()}),
              R"(<Analytics ID="4259840"><Device Number="1">)"
              R"(<Input Number="0" DevicesID="4259840" DeviceNumber="3" InputNumber="2" ContextNumber="0">)"
              R"(<Rule ID="0" Name="AnalyticMetadata" EnableEventMeta="1" MetadataOnly="1">)"
              R"(<EventMetadata Key="ObjectId" Friendly="" Type="2" Confidence="0" />)"
              R"(<EventMetadata Key="Object.BoundingBox" Friendly="Object.Bounding Box" Type="3" Confidence="0" />)"
              R"(<EventMetadata Key="Object.Classification" Friendly="" Type="2" Confidence="1" />)"
              R"(<EventMetadata Key="Object.HumanBody.GenderString" Friendly="Object.Person.Gender" Type="2")"
              R"( Confidence="0" />)"
              R"(<EventMetadata Key="Object.HumanBody.ShirtColorString" Friendly="Object.Person.Upper clothing color")"
              R"( Type="6" Confidence="0" />)"
              R"(<EventMetadata Key="Object.HumanBody.PantsColorString" Friendly="Object.Person.Lower clothing color")"
              R"( Type="6" Confidence="0" />)"
              R"(<OSD ID="1" BackgroundOpacity="0" BackgroundColor="0" BorderOpacity="100" BorderColor="65280" />)"
              R"(</Rule><Rule ID="1" Name="ObjectDetection.Person" /></Input></Device></Analytics>)");
}

TEST_F(AnalyticRules, WhatIsSwitchedOffLosesItsRuleAndAttributesAndFreesItsNumber) {
    Update({"ObjectDetection.Person", "ObjectDetection.Face"});
    Update({"ObjectDetection.Face", "Tampering"});
    EXPECT_THAT(RuleNames(), ElementsAre("AnalyticMetadata", "ObjectDetection.Face", "Tampering"));
    // Person held slot 1. Its removal frees that number for Tampering, which is still appended
    // after Face, so list order and slot order differ from here on.
    EXPECT_THAT(Column(Rules(), &SAnalyticRule::HostObjectId), ElementsAre(0x410100, 0x20410100, 0x10410100));
    EXPECT_THAT(Keys(),
                ElementsAre("ObjectId", "Object.BoundingBox", "Object.Classification", "Object.HumanFace.GenderString",
                            "Object.HumanFace.AgeType", "Object.HumanFace.Accessory"));
    // Once created, the metadata rule outlives the last analytic that needed it and merely loses
    // its descriptors.
    Update({"MotionDetection"});
    EXPECT_THAT(RuleNames(), ElementsAre("AnalyticMetadata"));
    EXPECT_THAT(Keys(), IsEmpty());
}

TEST_F(AnalyticRules, AnIncompleteDiscoveryAddsButRemovesNothing) {
    Update({"ObjectDetection.Person"});
    // Tampering describes no attributes, so a full update would clear the list. AddOnly keeps the
    // six that Person brought, and Vehicle then adds its two.
    Update({"Tampering"}, ERuleUpdate::AddOnly);
    EXPECT_THAT(Keys(), SizeIs(6));
    Update({"ObjectDetection.Vehicle"}, ERuleUpdate::AddOnly);
    EXPECT_THAT(RuleNames(),
                ElementsAre("AnalyticMetadata", "ObjectDetection.Person", "Tampering", "ObjectDetection.Vehicle"));
    EXPECT_THAT(Keys(), testing::AllOf(SizeIs(8), Contains("Object.VehicleInfo.ColorString")));
}

TEST_F(AnalyticRules, SavedRulesComeBackWholeWithTheNextDiscovery) {
    const Names names{"ObjectDetection.Vehicle", "Queue.1.Level.High"};
    Update(names);
    SAnalyticRule* metadata = FindAnalyticRuleByHostId(device, 0x410100);
    metadata->EnableEventMeta = false;
    metadata->OsdList = {{1, 2, -3, 4, 5}, {2, 0, 0, 0, 0}};
    metadata->DeviceUniqueName = "<a & b>";
    // Rules returns a reference, so this must be a copy, taken before the loop below alters the
    // descriptors.
    const auto before = Rules();
    // Friendly names and the Color type are wiped before saving to prove that the next discovery
    // fills them in again, while the switch, the OSD list and the device name set above must come
    // from the XML.
    for (SEventMetadataDescriptor& descriptor : metadata->Descriptors) {
        descriptor.Friendly.clear();
        if (descriptor.Type == EMetadataType::Color) descriptor.Type = EMetadataType::Text;
    }

    const SAnalyticsConfig saved = Read(Write({.ID = 0x410000, .Rules = Rules()}));
    EXPECT_THAT(saved.InputIds, ElementsAre(0x410100));
    device.Inputs = SelectAnalyticRules(3, 4, saved.Rules);
    Update(names);
    EXPECT_EQ(Rules(), before);
}

TEST_F(AnalyticRules, AMetadataRuleThatWasSavedEmptyWorksAgainWhenItsAnalyticsReturn) {
    Update({"ObjectDetection.Person"});
    const auto before = Rules();
    Update({"MotionDetection"});

    // The saved metadata rule has no descriptors at this point. The following Update has to refill
    // it and give Person slot 1 again for the comparison to hold.
    device.Inputs = SelectAnalyticRules(3, 4, Read(Write({.ID = 0x410000, .Rules = Rules()})).Rules);
    Update({"ObjectDetection.Person"});
    EXPECT_EQ(Rules(), before);
}

TEST_F(AnalyticRules, APackedKeyNamesAnInputAndAContext) {
    AddAnalyticRule(device, 2, {.Name = "A"}, 1);
    // The high byte is the context and the low byte the input, so 0x0102 is input 2 in context 1,
    // and the swapped 0x0201 finds nothing.
    EXPECT_THAT(GetAnalyticRules(device, SInputContextKey{0x0102}), SizeIs(1));
    EXPECT_THAT(GetAnalyticRules(device, SInputContextKey{0x0201}), IsEmpty());
}

// 4294901760 is 0xFFFF0000, the same 32 bits as -65536, so both spellings must read as one value.
TEST(AnalyticsXml, AColourKeepsItsBitsWithOrWithoutASign) {
    TiXmlDocument rule;
    ASSERT_TRUE(xml::Parse(rule, R"(<Rule><OSD ID="1" BackgroundOpacity="2" BackgroundColor="4294901760"
                                               BorderOpacity="3" BorderColor="-65536"/></Rule>)"));
    EXPECT_THAT(ReadOsdListXml(*rule.RootElement()), ElementsAre(SAnalyticOsd{1, 2, -65536, 3, -65536}));
}

TEST(AnalyticsXml, SortedRulesAreGroupedByObjectDeviceAndInput) {
    SAnalyticsConfig config{.ID = 0x410000};
    EXPECT_EQ(Write(config), R"(<Analytics ID="4259840" />)");
    for (const std::uint32_t id : {0x410201U, 0x410101U, 0x10410100U, 0x410100U}) {
        config.Rules.push_back({.Name = "A", .HostObjectId = id, .InputId = kInputKey});
    }
    // The comparison looks at the object input before the slot. A plain numeric sort would put
    // 0x10410100 last and tear it away from 0x410100, with which it shares an Input element.
    std::ranges::sort(config.Rules, CompareAnalyticRuleHostId);

    const SAnalyticsConfig read = Read(Write(config));
    EXPECT_THAT(read.InputIds, ElementsAre(0x410100, 0x410101, 0x410201));
    EXPECT_THAT(Column(read.Rules, &SAnalyticRule::HostObjectId),
                ElementsAre(0x410100, 0x10410100, 0x410101, 0x410201));
}

TEST(AnalyticsXml, AnElementWithABadNumberIsLeftOutWithItsChildren) {
    const std::string good = R"(<Analytics ID="4259840"><Device Number="1">)"
                             R"(<Input Number="0" DevicesID="1" DeviceNumber="3" InputNumber="2">)"
                             R"(<Rule ID="17" Name="A"/></Input></Device></Analytics>)";
    // Rule ID 17 comes back as slot 1, the remainder of 17 divided by 16, which is why 8 fails
    // below: its remainder lies beyond slot 7.
    EXPECT_THAT(Read(good).Rules,
                ElementsAre(SAnalyticRule{.Name = "A", .HostObjectId = 0x10410100, .InputId = kInputKey}));

    const std::pair<std::string, std::string> faults[] = {
        {"4259840", "0"},    {"4259840", "-1"},      {"4259840", "4294967296"}, {"e Number=\"1", "e Number=\"256"},
        {"r=\"0", "r=\"16"}, {"sID=\"1", "sID=\"0"}, {"r=\"3", "r=\"0"},        {"InputNumber", "Other"},
        {"r=\"2", "r=\"16"}, {"ID=\"17", "ID=\"8"},  {"ID=\"17", "ID=\"256"},
    };
    for (const auto& [right, wrong] : faults) {
        // Only the first match is replaced, so each search text must hit its intended attribute
        // first. The edit works on a copy, leaving the good text intact for the next case.
        const std::string text = std::string(good).replace(good.find(right), right.size(), wrong);
        EXPECT_THAT(Read(text).Rules, IsEmpty()) << text;
    }
}

TEST(AnalyticsXml, ABrokenRuleIsLoggedAndCostsOnlyItself) {
    // Must exist before Read runs, since the messages counted at the end are logged during
    // parsing.
    const test::HostCapture host;
    const SAnalyticsConfig config = Read(R"(<Analytics ID="4259840"><Device Number="1">
        <Input Number="0" DevicesID="1" DeviceNumber="3" InputNumber="2">
            <Rule ID="0"/> <Rule ID="1" Name="A"><OSD ID="1"/></Rule>
            <Rule ID="2" Name="B"><EventMetadata Key="K" Type="9"/><EventMetadata Type="2"/>
                <EventMetadata Key="K" Type="8" Confidence="1"/></Rule>
        </Input></Device></Analytics>)");
    // The object input is recorded from the Input element, so it does not depend on which of its
    // rules survive.
    EXPECT_THAT(config.InputIds, ElementsAre(0x410100));
    ASSERT_THAT(Column(config.Rules, &SAnalyticRule::Name), ElementsAre("B"));
    // A descriptor of type 9 or without a key is dropped alone, and its rule stays. A missing name
    // or an incomplete OSD, by contrast, costs the whole rule and logs one error.
    EXPECT_THAT(config.Rules[0].Descriptors, ElementsAre(SEventMetadataDescriptor{"K", "", EMetadataType{8}, false}));
    EXPECT_EQ(host.CountLogs("Invalid analytic rule element", LogLevel::Error), 1);
    EXPECT_EQ(host.CountLogs("Invalid analytic rule OSD elemet", LogLevel::Error), 1);
}

}  // namespace
}  // namespace KORVELPI
