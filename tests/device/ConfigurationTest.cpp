#include <fmt/format.h>

#include "context/PrimaryContext.h"
#include "device/DeviceFixture.h"
#include "plugin/host/HostAddress.h"
#include "plugin/host/Xml.h"

namespace {

using test::Values;
using testing::HasSubstr;
using testing::Not;

using DeviceConfiguration = test::DeviceFixture;

TEST_F(DeviceConfiguration, OnlyADifferenceCountsAsAChange) {
    const std::pair<const char*, bool> steps[] = {
        {R"(Enabled="0" Port="80" HttpConfig="1")", false},
        {R"(ipAddress="cam#bank=3")", true},
        {R"(ipAddress="cam#bank=3" Name="a" Serial="b")", false},
        {R"(Port="81")", true},
        {R"(username="u" password="p")", true},
        {R"(username="u" password="p")", false},
        {R"(OEM="Other")", true},
        {R"(OEM="Other")", false},
    };
    for (const auto& [attributes, changed] : steps) EXPECT_EQ(Configure(attributes), changed) << attributes;
    EXPECT_EQ(device_->GetBank(), 2U);
    EXPECT_EQ(device_->GetSession(), nullptr);
}

TEST_F(DeviceConfiguration, AnAddressWithABadOptionIsRefusedAndTheHostIsShownTheOldOne) {
    Configure(R"(ipAddress="cam#bank=2")");
    EXPECT_TRUE(Configure(R"(ipAddress="other#transport=pigeon" Port="81")"));
    EXPECT_EQ(Status()["ipAddress"], "cam#bank=2");
    EXPECT_EQ(Status()["Port"], "80");
    EXPECT_EQ(device_->GetBank(), 1U);
}

TEST_F(DeviceConfiguration, NoDiscoveryStartsWithoutAHost) {
    EXPECT_TRUE(Configure(R"(Enabled="1" username="admin" password="secret")"));
    EXPECT_EQ(device_->GetSession(), nullptr);
}

TEST_F(DeviceConfiguration, NamesKeepTheirFirstWordAndAModelCodeNamesTheOem) {
    Configure(R"(Name=" X-mRLq4 encoder" Serial="00:11 x" Firmware="1.2 beta")");
    Configure(R"(Name=" " Serial="")");
    const sim::Element status = Status();
    EXPECT_EQ(status["Name"], "X-mRLq4");
    EXPECT_EQ(status["Serial"], "00:11");
    EXPECT_EQ(status["Firmware"], "1.2");
    EXPECT_EQ(status["OEM"], "Marlo HD encoder");
}

TEST_F(DeviceConfiguration, DisablingKeepsTheBankAndTheAudioSettings) {
    Configure(R"(Enabled="1" ipAddress="127.0.0.1#bank=2" Port="1")",
              R"(<Audio Inputs="1" Outputs="1"><Input Number="0" Name="Mic"/><Input Number="1" Name="Horn"/></Audio>)",
              true);
    EXPECT_TRUE(Configure(R"(Enabled="0")"));
    EXPECT_EQ(device_->GetBank(), 1U);
    EXPECT_EQ(Values(Status().FindAll("Audio/Input"), "Name"), "Mic Horn");
    EXPECT_EQ(device_->Inputs().size(), 1U);
}

TEST_F(DeviceConfiguration, InputsAndStreamsThatNoAddressCanNameAreIgnored) {
    const auto elements = [](const char* number) {
        return fmt::format(R"(<Video Inputs="9"><Input Number="{0}" Name="x"/></Video>
                              <Codec><Encoder><Channel Number="{0}"/><AudioChannel Number="{0}"/></Encoder></Codec>
                              <Context Number="{0}"><Video><Input Number="0"/></Video></Context>
                              <Context Number="1"><Video><Input Number="{0}"/></Video></Context>)",
                           number);
    };
    for (const char* number : {"16", "-1", "256"}) {
        Configure({}, elements(number));
        Command(elements(number));
    }
    EXPECT_TRUE(device_->Inputs().empty());
    EXPECT_EQ(device_->GetBankChannelCount(), 4);
}

TEST_F(DeviceConfiguration, EveryStreamIsReportedUntilTheHostDeletesIt) {
    EXPECT_TRUE(Configure({}, R"(<Context Number="2"><Video><Input Number="0" Name="Door"/></Video></Context>
                                 <Context Number="15"><Video><Input Number="1" Name="Yard"/></Video></Context>)"));
    EXPECT_EQ(Values(Status().FindAll("Context"), "Number"), "2 15");
    EXPECT_EQ(Values(Status().FindAll("Context/Video/Input"), "Name"), "Door Yard");
    EXPECT_EQ(Values(Status().FindAll("Context/Codec/Encoder/Channel"), "Enabled"), "1 1");

    EXPECT_TRUE(Configure({}, R"(<Context Number="2"><Video><Input Number="0" Delete="0"/></Video></Context>)"));
    EXPECT_EQ(Values(Status().FindAll("Context/Video/Input"), "Name"), "Yard");
    EXPECT_EQ(Values(Status().FindAll("Context/Codec/Encoder/Channel"), "Enabled"), "0 1");
}

TEST_F(DeviceConfiguration, TheSavedElementRestoresTheDeviceWithoutHoldingItsPassword) {
    Configure(R"(ipAddress="cam#transport=udp" Port="8080" HttpConfig="3" username="op" password="open-sesame"
                 Name="KV" Serial="00:11" Firmware="2" RimVaultSupported="1")",
              R"(<Video Inputs="1"><Input Number="0" Name="Gate"/></Video>
                 <Audio Inputs="1" Outputs="1"><Input Number="1" Name="Horn"/></Audio>
                 <Codec><Encoder><Channel Number="0" Enabled="1" Standard="6" Width="640" Height="360" Framerate="12"/>
                 </Encoder></Codec>
                 <PTZ Pan="1" Zoom="1"><Presets Input="0" MaxPresets="32"/></PTZ>
                 <Trigger><Input Number="0" Name="Door" NormallyClosed="1"/>
                          <Output Number="0" Name="Siren" NormallyLow="0"/></Trigger>
                 <Context Number="3" Name="Small"><Video><Input Number="0" Name="Gate low"/></Video>
                 <Codec><Encoder><Channel Number="0" Enabled="1" Standard="0"/></Encoder></Codec></Context>)",
              true);
    const sim::Element before = Status();
    EXPECT_EQ(before["password"], "open-sesame");
    EXPECT_EQ(before.Find("PTZ[Pan=1][Tilt=0][Zoom=1][Enabled=1]")["Supported"], "1");
    EXPECT_EQ(before.Find("Codec/Encoder/Channel[Standard=6]")["Width"], "640");
    EXPECT_EQ(before.Find("Context[Name=Small]/Video/Input")["Name"], "Gate low");

    TiXmlElement devices("Devices");
    TiXmlElement& saved = *device_->WriteStatusXml(devices);
    device_->OnStatusSent(saved);
    EXPECT_THAT(KORVELPI::xml::PrintCompact(saved), Not(HasSubstr("open-sesame")));

    device_ = std::make_unique<CDevice>(kNumber, nullptr);
    device_->Configure(saved, true);
    EXPECT_EQ(Status().Text(), before.Text());
}

TEST_F(DeviceConfiguration, PtzCommandsNeedPtzToBeEnabled) {
    const char* const pan = R"(<Video><Input Number="0" Opcode="34" Parm="3.9"/></Video>)";
    Configure({}, R"(<Video Inputs="1"><Input Number="0"/></Video><PTZ Pan="1" Enabled="0"/>)");
    Command(pan);
    EXPECT_EQ(host_.CountLogs("ptz not supported and/or enabled", LogLevel::Warning), 1);
    EXPECT_EQ(device_->GetInputSettings(0).requestedPan, 0);

    Configure({}, "<PTZ/>");
    Command(R"(<Video><Input Number="0" Opcode="34" Parm="1e300"/></Video>)");
    EXPECT_EQ(device_->GetInputSettings(0).requestedPan, 0);
    Command(pan);
    EXPECT_EQ(device_->GetInputSettings(0).requestedPan, 4);  // The host's speeds count from 0.
}

TEST_F(DeviceConfiguration, ARecordCommandReachesOnlyTheStreamThatItNames) {
    Configure({}, R"(<Context Number="2"><Video><Input Number="0"/></Video></Context>)");
    const auto recording = [this](std::uint32_t stream) {
        return device_->FindInput(0)->GetContext(stream)->HasPendingRecordActions();
    };
    const auto video = [](const char* record) {
        return fmt::format(R"(<Video><Input Number="0" Context="0" Action="4" Time="0" Milliseconds="0" {}/></Video>)",
                           record);
    };
    const auto onStream = [&](int stream, const char* record) {
        Command(fmt::format(R"(<Context Number="{}">{}</Context>)", stream, video(record)));
    };

    onStream(2, "");
    onStream(3, R"(Record="1")");
    EXPECT_FALSE(recording(2));
    EXPECT_EQ(device_->FindInput(0)->GetContext(3), nullptr);

    onStream(2, R"(Record="1")");
    EXPECT_TRUE(recording(2));
    EXPECT_FALSE(recording(0));

    Command(video(R"(Record="1")"));
    onStream(2, R"(Record="0")");
    EXPECT_FALSE(recording(2));
    EXPECT_TRUE(recording(0));
}

TEST_F(DeviceConfiguration, ABankIsFourChannelsOrWhatIsLeft) {
    const struct {
        int bank, channels;
        std::size_t inputs;
        const char* query;
    } cases[] = {
        {1, 1, 1, ""},
        {3, 16, 4, "&Channel=8,9,10,11"},
        {2, 6, 2, "&Channel=4,5"},
        {4, 4, 1, "&Channel=12"},
        {1, 3, 3, "&Channel=0,1,2"},
    };
    for (const auto& c : cases) {
        Configure(fmt::format(R"(ipAddress="cam#bank={}")", c.bank));
        device_->SelectBank(c.channels);
        EXPECT_EQ(device_->Inputs().size(), c.inputs);
        EXPECT_EQ(device_->AppendChannelParameter(), c.query);
    }
    EXPECT_THAT(host_.Logs(LogLevel::Warning),
                testing::ElementsAre("cam - Bank 4 requested on device with only 1 bank."));
}

TEST_F(DeviceConfiguration, AnalyticsRulesChangeOnlyThroughTheirOwnKey) {
    const std::uint32_t key = HostAddress::Make(1, 0, 2).word;
    EXPECT_FALSE(device_->SetRuleEventMeta(key, true));
    device_->ApplyAnalyticsState({{.Name = "Line", .HostObjectId = key, .InputId = HostAddress::Make(kNumber, 1).word},
                                  {.Name = "Other", .HostObjectId = key + 1, .InputId = HostAddress::Make(8, 1).word}},
                                 std::make_shared<KORVELPI::SAnalyticsIdPool>());

    EXPECT_TRUE(device_->SetRuleEventMeta(key, true));
    EXPECT_FALSE(device_->SetRuleEventMeta(key, true));
    EXPECT_TRUE(device_->SetRuleOsd(key, {{.ID = 1}}));
    EXPECT_FALSE(device_->SetRuleOsd(key, {{.ID = 1}}));
    EXPECT_FALSE(device_->SetRuleOsd(key + 1, {{.ID = 1}}));

    EXPECT_EQ(device_->Analytics().GetAnalyticRules(1).size(), 1U);
    KORVELPI::SAnalyticsConfig config;
    device_->CollectAnalytics(config);
    ASSERT_EQ(config.Rules.size(), 1U);
    EXPECT_TRUE(config.Rules[0].EnableEventMeta);
    EXPECT_EQ(config.Rules[0].OsdList.size(), 1U);
}

}  // namespace
