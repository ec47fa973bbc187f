/*
 * Checks that disconnected devices and retrieve operations survive being saved as XML and loaded
 * again, and what a load makes of damaged or older files. The fixture keeps one state file object
 * and the two lists that a load fills. Tests go both ways: they save objects and compare the text
 * on disk, or write text by hand and compare the loaded objects. A bad device ends a load with an
 * error, whereas a bad operation is passed over.
 */
#include "Partners.h"
#include "rimvault/RimVaultStateFile.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

namespace test {
namespace {

using KORVELPI::WallTime;
using testing::ElementsAre;

// A relative name, which the error for a file that cannot be opened repeats as it stands.
constexpr const char* kName = "rimvault_KorvelPI.xml";
// In lower case, as it is saved. The first test parses the same value in upper case to show that
// the case does not carry over.
const std::string kGuid = "0123abcd-4567-489a-bcde-f0123456789a";

class StateFile : public testing::Test {
protected:
    /// The error's text; empty without one.
    std::string Load() {
        // Emptied first, so that the sizes checked after a load come from that load alone and not
        // from an earlier case of the same test.
        devices_.clear();
        operations_.clear();
        try {
            file_.Load(devices_, operations_);
            return {};
        } catch (const std::invalid_argument& error) {
            // An exception of another type is not caught here and fails the test, so bad content
            // has to be reported as std::invalid_argument.
            return error.what();
        }
    }

    // Members are built in this order and destroyed in reverse, so the directory exists before the
    // state file object does, and the plug-in that this object is given outlives it.
    TempDir directory_;
    FakePlugIn plugIn_;
    ipcam::CRimVaultStateFile file_{plugIn_};
    std::vector<ipcam::SDisconnectedDevice> devices_;
    std::vector<ipcam::RetrieveOperationPtr> operations_;
};

TEST_F(StateFile, HoldsSortedDevicesAndOperationsInWholeSecondsBeyond2038) {
    // The 900 ms of the start are there to be dropped. The end is above 2147483647, the largest
    // signed 32-bit count of seconds, so a narrower type anywhere on the way would spoil it.
    const auto operation = std::make_shared<ipcam::SRetrieveOperation>(
        ipcam::SRetrieveOperation{.device = 3,
                                  .guid = ipcam::ParseGuid("0123ABCD-4567-489A-BCDE-F0123456789A").value(),
                                  .gapStart = WallTime(1'700'000'000'900ms),
                                  .gapEnd = WallTime(2'200'000'000s),
                                  .attempts = 1,
                                  .state = ipcam::SRetrieveOperation::State::Running});
    // Given out of order on purpose. The file groups devices by the second number of their key, 9
    // before 4259840, and sorts by device number within a group, so 3 comes before 7 although it
    // was passed last.
    file_.Save({{WallTime(70s), {7, kOwnId}}, {WallTime(5s), {5, 9}}, {WallTime(2'300'000'000s), {3, kOwnId}}},
               {operation});
    EXPECT_EQ(ReadFile(kName), R"(<?xml version="1.0" encoding="UTF-8"?>
<eRCD>
    <Devices ID="9">
        <Device Number="5" DisconnectTime="5"/>
    </Devices>
    <Devices ID="4259840">
        <Device Number="3" DisconnectTime="2300000000"/>
        <Device Number="7" DisconnectTime="70"/>
    </Devices>
    <Operations>
        <Operation Devices="4259840" Device="3" GUID=")" +
                                   kGuid +
                                   R"(" StartTime="1700000000" EndTime="2200000000" Attempts="1"/>
    </Operations>
</eRCD>
)");

    ASSERT_EQ(Load(), "");
    ASSERT_EQ(devices_.size(), 3U);
    // Loading follows the order of the file: index 0 is device 5 of the first group, and index 1
    // is device 3.
    EXPECT_EQ(devices_[1], (ipcam::SDisconnectedDevice{WallTime(2'300'000'000s), {3, kOwnId}}));
    ASSERT_EQ(operations_.size(), 1U);
    const ipcam::SRetrieveOperation& loaded = *operations_[0];
    EXPECT_EQ(std::tie(loaded.device, loaded.guid, loaded.gapStart, loaded.gapEnd, loaded.attempts),
              std::tuple(3U, operation->guid, WallTime(1'700'000'000s), operation->gapEnd, 1));
    // It was saved as Running, but the state is not in the file. What is loaded has to be
    // startable again, since nothing is working on it.
    EXPECT_EQ(loaded.state, ipcam::SRetrieveOperation::State::Runnable);
}

TEST_F(StateFile, AnOperationKeepsWhereItsRecordingsLieAsItWasGivenAndAnEmptyOneIsNone) {
    // Each pair is a directory and the end of the element it should give. The second holds all
    // five characters that XML escapes, and blanks at both ends that must not be trimmed; the ß is
    // written as it is.
    const std::pair<std::string, std::string> cases[] = {
        {"out", R"(Attempts="2" RecordingDirectory="out"/>)"},
        {R"( /srv/Rec's "1" & <2>/ß )",
         R"(Attempts="2" RecordingDirectory=" /srv/Rec&apos;s &quot;1&quot; &amp; &lt;2&gt;/ß "/>)"},
        // As a file from before the directory was kept.
        {"", R"(Attempts="2"/>)"},
    };
    for (const auto& [directory, saved] : cases) {
        // The output and temporary directories are set so that the load can show they are not
        // kept: both come back empty, and the recording directory alone returns.
        file_.Save({}, {std::make_shared<ipcam::SRetrieveOperation>(
                           ipcam::SRetrieveOperation{.device = 3,
                                                     .guid = ipcam::ParseGuid(kGuid).value(),
                                                     .gapStart = WallTime(5s),
                                                     .gapEnd = WallTime(6s),
                                                     .attempts = 2,
                                                     .outputDirectory = "granted",
                                                     .temporaryDirectory = "tmp",
                                                     .recordingDirectory = directory})});
        EXPECT_THAT(ReadFile(kName), testing::HasSubstr(R"(EndTime="6" )" + saved + "\n")) << directory;
        ASSERT_EQ(Load(), "");
        ASSERT_EQ(operations_.size(), 1U);
        EXPECT_EQ(std::tie(operations_[0]->recordingDirectory, operations_[0]->outputDirectory,
                           operations_[0]->temporaryDirectory, operations_[0]->attempts),
                  std::tuple(directory, "", "", 2))
            << directory;
    }

    // An attribute that is present but empty reads the same as one that is absent.
    WriteFile(kName, "<eRCD><Operations><Operation GUID=\"" + kGuid +
                         R"(" Device="1" StartTime="1" EndTime="2" RecordingDirectory=""/></Operations></eRCD>)");
    ASSERT_EQ(Load(), "");
    ASSERT_EQ(operations_.size(), 1U);
    EXPECT_EQ(operations_[0]->recordingDirectory, "");
}

TEST_F(StateFile, AMovedGapStartKeepsWhereAndHowItsChannelsPiecesMetAndReadsAnOlderStateAsItWasRead) {
    using ipcam::EPieceStart;
    using Seam = ipcam::SRetrieveOperation::SSeam;
    const WallTime first(1'700'000'000s);
    const WallTime moved = first + 300s;
    const struct {
        std::optional<Seam> seam;
        // StartTime holds whole seconds, so the rest of the seam's time goes into SeamFraction in
        // nanoseconds: 250400 us become 250400000. A fraction or interval of nothing is left out.
        // Channel 4000000000 needs all 32 bits unsigned.
        std::string saved;
    } cases[] = {
        {Seam{1, {moved + 250400us, EPieceStart::Meeting}},
         R"(SeamKind="Meeting" SeamChannel="1" SeamFraction="250400000")"},
        {Seam{0, {moved + 200ms + 1ns, EPieceStart::AfterLastPicture, 5s}},
         R"(SeamKind="AfterLastPicture" SeamChannel="0" SeamFraction="200000001" SeamInterval="5000000000")"},
        {Seam{4'000'000'000U, {moved, EPieceStart::Meeting}}, R"(SeamKind="Meeting" SeamChannel="4000000000")"},
        {std::nullopt, R"(SeamKind="Plain")"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.saved);
        auto operation = std::make_shared<ipcam::SRetrieveOperation>(
            ipcam::SRetrieveOperation{.device = 3,
                                      .guid = ipcam::ParseGuid(kGuid).value(),
                                      .gapStart = test.seam ? test.seam->start.time : moved,
                                      .gapEnd = moved + 1h,
                                      .firstGapStart = first,
                                      .seam = test.seam});
        file_.Save({}, {operation});
        EXPECT_THAT(ReadFile(kName), testing::HasSubstr(R"(FirstStartTime="1700000000" )" + test.saved + "/>"));
        ASSERT_EQ(Load(), "");
        ASSERT_EQ(operations_.size(), 1U);
        // The gap's start comes back in whole seconds even where it was saved with a fraction; the
        // exact time survives in the seam.
        EXPECT_EQ(operations_[0]->gapStart, moved);
        EXPECT_EQ(operations_[0]->seam, test.seam);
    }

    // Before seams were kept, the channel listed last began at a moved start as after its last picture. So does one
    // whose kind, channel or time cannot be read; an interval that cannot be read is none.
    const std::string operation =
        "<eRCD><Operations><Operation GUID=\"" + kGuid + R"(" Device="1" EndTime="1700009999" )";
    const Seam older{std::nullopt, {moved, EPieceStart::AfterLastPicture}};
    // The second reading has no seam because nothing there says that the start was moved. A
    // fraction of 1000000000 is a whole second and so out of range, which discards the seam as
    // read, while an interval of 0 costs just the interval.
    const std::pair<std::string, std::optional<Seam>> readings[] = {
        {R"(StartTime="1700000300" FirstStartTime="1700000000")", older},
        {R"(StartTime="1700000000")", std::nullopt},
        {R"(StartTime="1700000300" FirstStartTime="1700000000" SeamKind="Seam")", older},
        {R"(StartTime="1700000300" SeamKind="Meeting" SeamChannel="-1")", older},
        {R"(StartTime="1700000300" SeamKind="Meeting" SeamChannel="1" SeamFraction="1000000000")", older},
        {R"(StartTime="1700000300" SeamKind="Meeting" SeamChannel="1" SeamInterval="0")",
         Seam{1, {moved, EPieceStart::Meeting}}},
    };
    for (const auto& [attributes, seam] : readings) {
        SCOPED_TRACE(attributes);
        WriteFile(kName, operation + attributes + "/></Operations></eRCD>");
        ASSERT_EQ(Load(), "");
        ASSERT_EQ(operations_.size(), 1U);
        EXPECT_EQ(operations_[0]->seam, seam);
    }
}

TEST_F(StateFile, AFailedSaveIsReportedAndLeavesTheLastState) {
    file_.Save({{WallTime(70s), {7, kOwnId}}}, {});
    {
        // The XML declaration alone is 38 characters long, so 20 bytes cannot hold even that. The
        // limit ends with this scope, before the test writes a file itself.
        const FileSizeLimit limit(20);
        EXPECT_THROW(file_.Save({}, {}), std::runtime_error);
    }
    // Stands for a save that broke off after its first line. The load must pass it by and still
    // find the one device of the earlier save.
    WriteFile(std::string(kName) + ".pending", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    EXPECT_EQ(Load(), "");
    EXPECT_EQ(devices_.size(), 1U);
}

TEST_F(StateFile, ABadDeviceEndsTheLoadAndKeepsThoseBeforeIt) {
    // Nothing has been saved yet, so this is the answer to a missing file.
    EXPECT_EQ(Load(), "error opening or parsing rimvault_KorvelPI.xml");
    // Each text is put after a good device 1, inside the same Devices element. The first closes
    // that element and opens another with the id 0. An element of another name is read as a device
    // without a number.
    const std::pair<std::string, std::string> cases[] = {
        {R"(</Devices><Devices ID="0">)", "invalid or missing plug-in id"},
        {R"(<Device Number="0" DisconnectTime="5"/>)", "invalid or missing device number"},
        {R"(<Other/>)", "invalid or missing device number"},
        {R"(<Device Number="2"/>)", "invalid or missing disconnect time"},
        {R"(<Device Number="2" DisconnectTime="99999999999"/>)", "invalid or missing disconnect time"},
    };
    for (const auto& [text, error] : cases) {
        WriteFile(kName,
                  R"(<eRCD><Devices ID="1"><Device Number="1" DisconnectTime="5"/>)" + text + "</Devices></eRCD>");
        EXPECT_EQ(Load(), error) << text;
        EXPECT_EQ(devices_.size(), 1U) << text;
    }
}

TEST_F(StateFile, ABadOperationIsSkipped) {
    const std::string guid = " GUID=\"" + kGuid + "\" ";
    std::string text = "<eRCD><Operations>";
    // Seven faulty operations and a good one for device 9. Because the good one comes last,
    // finding it shows that the load goes on after each fault. Among the faults are a GUID cut
    // short, device number 256 and an end at the largest signed 64-bit value.
    for (const std::string& attributes : std::vector<std::string>{
             "", R"(Device="1" StartTime="1" EndTime="2")", R"(Device="1" GUID="0123" StartTime="1" EndTime="2")",
             guid + R"(StartTime="1" EndTime="2")", guid + R"(Device="256" StartTime="1" EndTime="2")",
             guid + R"(Device="1" EndTime="2")", guid + R"(Device="1" StartTime="1" EndTime="9223372036854775807")",
             guid + R"(Device="9" StartTime="1" EndTime="2")"}) {
        text += "<Operation " + attributes + "/>";
    }
    WriteFile(kName, text + "</Operations></eRCD>");
    EXPECT_EQ(Load(), "");
    EXPECT_THAT(operations_, ElementsAre(testing::Pointee(testing::Field(&ipcam::SRetrieveOperation::device, 9U))));
}

}  // namespace
}  // namespace test
