// Motion windows and privacy masks on a picture of 1920 x 1080.
#include <tuple>

#include "e2e/api2/SecondGeneration.h"

namespace test {
namespace {

using testing::ElementsAre;
using Numbers = std::vector<long long>;

/// How the picture lies, and where the camera must then get the two windows and the mask.
struct Orientation {
    // Appended to "Json" or "Text" to form the test's name, so it has to be unique in the table
    // and made of letters and digits.
    const char* name;
    // The value the host sends for Mirror. 1 swaps left and right in the expected windows, 2 swaps
    // top and bottom, and 3 does both. The expected mask ignores it.
    int mirror;
    // Degrees. The windows keep their place in the turned picture, so 90 and 270 only swap the
    // sides they are scaled by, while the mask also moves at 180.
    int rotation;
    const char* first;
    const char* second;
    const char* mask;
    bool secondBank = false;  ///< Input 2 of it, with areas of four corners.
};

// The host's window 1000,2000,3000,4000 lies on a grid of 10000. Plain: 1000 * 1920 / 10000 = 192
// and 2000 * 1080 / 10000 = 216. Mirrored: left becomes 1920 - 576 = 1344. QuarterTurn: the width
// is 1080, so left is 108. An edge at 10000 ends on the last pixel, 1919 or 1079. The half-turned
// mask starts at 1920 - 599 = 1321.
const Orientation kOrientations[] = {
    {"Plain", 0, 0, "192,216,576,432", "960,540,1919,1079", "200,100,599,399"},
    {"Mirrored", 1, 0, "1344,216,1728,432", "0,540,960,1079", "200,100,599,399"},
    {"QuarterTurn", 0, 90, "108,384,324,768", "540,960,1079,1919", "113,178,337,709"},
    {"FlippedHalfTurn", 2, 180, "192,648,576,864", "960,0,1919,540", "1321,681,1720,980"},
    {"SecondBank", 3, 270, "756,1152,756,1536,972,1536,972,1152", "0,0,0,960,540,960,540,0",
     "113,178,113,709,337,709,337,178", true},
};

constexpr std::string_view kTextVersion = "2.5.1";
constexpr std::string_view kJsonVersion = "2.5.2";
/// A pixel of the picture's shorter side, on the host's grid.
constexpr int kPixel = 10;

// Pointwise also demands equal lengths, so a missing or surplus window fails whatever the
// tolerance is.
auto Near(const Numbers& numbers, double tolerance) {
    return testing::Pointwise(testing::DoubleNear(tolerance), numbers);
}

// Flattens the elements into one row, element by element and in the order of the attributes: two
// windows with four attributes give eight numbers. Without elements the row is empty, which is how
// a test sees that the windows are gone.
Numbers Read(const std::vector<sim::Element>& elements, std::initializer_list<const char*> attributes) {
    Numbers numbers;
    for (const sim::Element& element : elements) {
        for (const char* attribute : attributes) numbers.push_back(element.Number(attribute));
    }
    return numbers;
}

// Runs each test for both request forms and all orientations. The constants at the end are taken
// from the parameter before SetUp runs, and both the connection and the expected requests are
// built from them.
class Areas : public SecondGeneration, public testing::WithParamInterface<std::tuple<std::string_view, Orientation>> {
protected:
    void SetUp() override {
        ASSERT_TRUE(Connect({.cgiVersion = std::string(std::get<0>(GetParam())),
                             .channels = lie_.secondBank ? 8 : 1,
                             .corners = lie_.secondBank ? 4 : 2,
                             .analytics = {.areasAndLines = true}},
                            access_));
        ConfigureChannel(0, R"(Enabled="1")", input_);
        // Expects no number of requests, so it returns at once and merely empties the log.
        TakeChanges();
        ConfigureInput(input_, "",
                       fmt::format(R"(<Mirror Value="{}"/><Rotation Value="{}"/>)", lie_.mirror, lie_.rotation));
        // A value of zero changes nothing on the new camera and causes no request, so Plain waits
        // for none, Mirrored for one and FlippedHalfTurn for two. Without this wait they would
        // turn up among the requests that a test compares.
        TakeChanges((lie_.mirror != 0) + (lie_.rotation != 0));
    }

    void ConfigureWindows(std::string_view windows) {
        Configure(
            fmt::format(R"(<Codec><Encoder><Channel Number="{}">{}</Channel></Encoder></Codec>)", input_, windows));
    }
    Numbers Windows(std::initializer_list<const char*> attributes) const {
        return Read(Channel(0, input_).FindAll("Motion"), attributes);
    }
    // The status gives a size where the camera gets the last pixel inside: left 200 and width 400
    // become 200 and 599.
    Numbers Mask() const { return Read(Input(input_).FindAll("Mask"), {"Left", "Top", "Width", "Height"}); }

    /// The older form names the channel last, and only on an encoder.
    std::string TextRequest(std::string_view action) const {
        return Cgi("eventsources", "videoanalysis", action) + (lie_.secondBank ? channel_ : "");
    }
    std::string ClearRequest() const {
        // The two forms put the channel in different places. The tests compare whole request
        // targets, so the order of the parameters counts.
        return json_ ? Cgi("eventsources", "videoanalysis2", "remove" + channel_ + "&ROIIndex=All")
                     : TextRequest("remove&ROIIndex=All");
    }
    std::string SetRequest() const {
        if (json_) {
            // The second window excludes in this form, and an excluding window goes to area 5 and
            // carries neither sensitivity nor threshold. That is why both read back as -1.
            return Cgi("eventsources", "videoanalysis2",
                       fmt::format("set&DetectionType=MDAndIV{}&ROI.1.SensitivityLevel=80&ROI.1.ThresholdLevel=30"
                                   "&ROI.1.Coordinate={}&ROI.5.Coordinate={}",
                                   channel_, lie_.first, lie_.second));
        }
        // Sensitivity and object sizes appear once for both windows, taken from the first. Its
        // sensitivity of 80 becomes High, which reads back as 75, and the second window's own 20
        // and 60 are lost.
        return TextRequest(
            fmt::format("set&DetectionType=MDAndIV&ROIMode=Inside&ROI.1.Coordinate={}&ROI.2.Coordinate={}"
                        "&Sensitivity=High&MinimumObjectSize=579,579&MaximumObjectSize=1919,1079",
                        lie_.first, lie_.second));
    }

    const bool json_ = std::get<0>(GetParam()) == kJsonVersion;
    // Must stay above the members below, whose initialisers read it; members are initialised in
    // the order of their declaration.
    const Orientation lie_ = std::get<1>(GetParam());
    const Access access_ = lie_.secondBank ? kSecondBank : Access{};
    const int input_ = lie_.secondBank ? 2 : 0;
    // The second bank begins at the camera's channel 4, so its input 2 is channel 6.
    const std::string channel_ = lie_.secondBank ? "&Channel=6" : "&Channel=0";
};

INSTANTIATE_TEST_SUITE_P(SecondGeneration, Areas,
                         testing::Combine(testing::Values(kTextVersion, kJsonVersion),
                                          testing::ValuesIn(kOrientations)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param) == kJsonVersion ? "Json" : "Text") +
                                    std::get<1>(test.param).name;
                         });

TEST_P(Areas, WindowsReachTheCameraAndComeBack) {
    // What the status says about the camera before a window is set: eight windows that may
    // exclude, or four that can only include.
    EXPECT_EQ(Read({Channel(0, input_)}, {"MotionIncludeOnly", "MotionWindows"}),
              (json_ ? Numbers{0, 8} : Numbers{1, 4}));

    ConfigureWindows(fmt::format(
        R"(<Motion Left="1000" Top="2000" Right="3000" Bottom="4000" Exclude="0" Sensitivity="80" Percentage="30"/>
           <Motion Left="5000" Top="5000" Right="10000" Bottom="10000" Exclude="{:d}" Sensitivity="20" Percentage="60"/>)",
        json_));
    // The old areas have to go before the new ones are set, and ElementsAre checks that order too.
    EXPECT_THAT(TakeChanges(2), ElementsAre(ClearRequest(), SetRequest()));

    const auto expectWindows = [&] {
        // The camera's last pixel is not quite the edge: 1079 of 1080 comes back as about 9991
        // instead of 10000, which is within kPixel.
        ExpectSoon(
            [&] {
                return Windows({"Left", "Top", "Right", "Bottom"});
            },
            Near({1000, 2000, 3000, 4000, 5000, 5000, 10000, 10000}, kPixel));
        // The older form has one named sensitivity and one object size for all windows.
        EXPECT_EQ(Windows({"Exclude", "Sensitivity", "Percentage"}),
                  (json_ ? Numbers{0, 80, 30, 1, -1, -1} : Numbers{0, 75, 30, 0, 75, 30}));
    };
    expectWindows();
    // The device was removed in between, so the windows that show now were read from the camera.
    ASSERT_TRUE(Rejoin(access_));
    expectWindows();

    // Removing the device took its configuration along, so the encoder is enabled again before it
    // can be given windows.
    ConfigureChannel(0, R"(Enabled="1")", input_);
    TakeChanges();
    // A window without corners clears the list: the camera gets the removal and no set after it.
    ConfigureWindows("<Motion/>");
    ExpectSoon([&] { return Windows({"Left"}); }, testing::IsEmpty());
    EXPECT_THAT(TakeChanges(), ElementsAre(ClearRequest()));
}

TEST_P(Areas, AMaskReachesTheCameraAndStaysPutWhenTheHostSendsItBack) {
    const std::string remove = Cgi("image", "privacy", "remove" + channel_ + "&MaskIndex=1");
    const std::string add =
        Cgi("image", "privacy",
            "add" + channel_ + "&MaskName=Ostra&MaskIndex=1&MaskColor=Black&MaskCoordinate=" + lie_.mask);
    // Turned by 90 degrees, left 200 is sent as 113 and comes back as 113 * 1920 / 1080 = 200.9,
    // so one pixel of rounding is allowed.
    const auto expectMask = [&] { ExpectSoon([&] { return Mask(); }, Near({200, 100, 400, 300}, 1)); };
    EXPECT_EQ(camera_->Setting("privacy", lie_.secondBank ? "Channel.6.Enable" : "Channel.0.Enable"), "True");

    ConfigureInput(input_, "", R"(<Mask Left="200" Top="100" Width="400" Height="300"/>)");
    EXPECT_THAT(TakeChanges(2), ElementsAre(remove, add));
    expectMask();
    // Sends back the mask just as the status shows it, rounding included. It must give the same
    // request again, or the mask would creep with each round trip.
    ConfigureInput(input_, "", Input(input_).Find("Mask").Text());
    EXPECT_THAT(TakeChanges(2), ElementsAre(remove, add));

    ASSERT_TRUE(Rejoin(access_));
    expectMask();

    TakeChanges();
    // A mask without size is a removal, so no add may follow.
    ConfigureInput(input_, "", R"(<Mask Left="0" Top="0" Width="0" Height="0"/>)");
    ExpectSoon([&] { return Mask(); }, ElementsAre(0, 0, 1, 1));
    EXPECT_THAT(TakeChanges(), ElementsAre(remove));
}

using Masks = SecondGeneration;

// Index 0 is a real mask here. Taken for "none", or matched without regard to the channel, it
// would be lost or show up on the other input.
TEST_F(Masks, AMaskNumberedZeroStaysWithItsOwnChannel) {
    camera_.emplace(sim::CameraOptions{.channels = 2});
    // The second channel names a mask of its own, but gives it no corners.
    camera_->Http().Fail(
        "privacy&action=view",
        sim::Fault::Answer({.body = "Channel.0.Enable=True\r\nChannel.0.MaskIndex=0\r\n"
                                    "Channel.0.MaskName=Door\r\nChannel.0.MaskCoordinate=200,100,599,399\r\n"
                                    "Channel.1.Enable=True\r\nChannel.1.MaskIndex=1\r\n"
                                    "Channel.1.MaskName=Gate\r\n"}));
    ASSERT_TRUE(Join());

    const auto mask = [&](int input) { return Read(Input(input).FindAll("Mask"), {"Left", "Top", "Width", "Height"}); };
    ExpectSoon([&] { return mask(0); }, ElementsAre(200, 100, 400, 300));
    // The second input must not take over Door's corners. Both channels come in the same reply, so
    // no further wait is needed.
    EXPECT_THAT(mask(1), ElementsAre(0, 0, 2, 2));
}

}  // namespace
}  // namespace test
