#include "models/api1/Series.h"

#include <fmt/core.h>

#include <typeindex>

#include "ModelFixture.h"

namespace test {
namespace {

using namespace KORVELPI;
using testing::ElementsAre;

// A window of (1000, 2000, 3000, 4000) on a picture that is flipped both ways.
constexpr const char* kFlipped = "1400,600,1800,800";
constexpr const char* kUnflipped = "200,200,600,400";
constexpr const char* kFlippedCorners = "1400,600,1400,800,1800,800,1800,600";
// An object size of 50 % on a camera that reported it as a percentage.
constexpr const char* kVerticalFirst = "&VSL=1&VSH=50&HSL=1&HSH=50";
constexpr const char* kHorizontalFirst = "&HSL=1&HSH=50&VSL=1&VSH=50";
constexpr const char* kPixels = "&min_width=24&max_width=1012&min_height=24&max_height=512";
constexpr const char* kLevel = "&object_size=2";
// A mask of 100 x 50 at (100, 100) on a mirrored picture.
constexpr const char* kMirrored = "&area_pos=1800,100,1899,149";
constexpr const char* kUnmirrored = "&area_pos=100,100,199,149";
constexpr const char* kMirroredCorners = "&area_quad_pos=1800,100,1800,149,1899,149,1899,100";

struct Series {
    const char* name;
    std::type_index type;
    int maxWidth;  ///< 0 when the series leaves it alone.
    int brightnessMax;
    int windows;
    int backlight;
    char maskMode;  ///< The one that the model keeps the camera at.
    const char* area;
    const char* objectSize;
    const char* mask;
};

const Series kSeries[] = {
    {"KV01-0006", typeid(CUpsilonSeries), 1920, 100, 4, 5, '1', kFlipped, kVerticalFirst, kMirrored},
    {"KV02-0006", typeid(CAlphaSeries), 1280, 100, 4, 5, '0', "448,288,576,384", kLevel,
     "&area_quad_pos=440,100,440,149,539,149,539,100"},
    {"KV03-0004", typeid(CGammaSeries), 1280, 65, 4, 4, '1', "493,288,634,384", kLevel,
     "&area_quad_pos=504,100,504,149,603,149,603,100"},
    {"KV04-0005", typeid(CDeltaSeries), 1280, 100, 1, 5, '1', "70,96,211,192", kVerticalFirst, kUnmirrored},
    {"KV05-0008", typeid(CEtaSeries), 1280, 100, 4, 5, '1', kFlipped, kHorizontalFirst, kMirrored},
    {"KV06-0002", typeid(CThetaSeries), 1280, 100, 4, 5, '1', kUnflipped, kHorizontalFirst, kUnmirrored},
    {"KV07-0001", typeid(CThetaZSeries), 1280, 100, 4, 5, '1', kFlipped, kHorizontalFirst, kUnmirrored},
    {"KV08-0002", typeid(CIotaSeries), 1280, 100, 4, 5, '1', kUnflipped, kVerticalFirst, kUnmirrored},
    {"KV09-0001", typeid(CKappaSeries), 0, 100, 4, 5, '1', kUnflipped, kVerticalFirst, kMirrored},
    {"KV10-0002", typeid(CLambdaSeries), 1280, 100, 1, 5, '1', kUnflipped, kPixels, kUnmirrored},
    {"KV11-0007", typeid(CNuSeries), 1920, 100, 1, 5, '1', kUnflipped, kVerticalFirst, kUnmirrored},
    {"KV12-0006", typeid(CXiSeries), 1920, 100, 4, 5, '1', kUnflipped, kVerticalFirst, kMirrored},
    {"KV13-0004", typeid(CEpsilonSeries), 1280, 50, 4, -1, '0', kFlipped, kHorizontalFirst, kMirrored},
    {"KV14-0008", typeid(CZetaSeries), 1280, 100, 4, 5, '1', kFlippedCorners, kVerticalFirst, kMirroredCorners},
    {"KV15-0003", typeid(COmicronSeries), 1920, 50, 4, -1, '0', kFlipped, kVerticalFirst, kMirrored},
    {"KV16-0005", typeid(CRhoSeries), 1920, 50, 4, 5, '1', kFlipped, kVerticalFirst, kMirrored},
    {"KV17-0006", typeid(CSigmaSeries), 1920, 100, 4, 5, '1', kFlippedCorners, kPixels, kMirroredCorners},
    {"KV18-0002", typeid(CTauSeries), 2048, 100, 4, 5, '1', kFlippedCorners, kVerticalFirst, kMirroredCorners},
    {"KV19-0018", typeid(CMuSeries), 1920, 100, 4, 5, '1', kFlippedCorners, kVerticalFirst, kMirroredCorners},
    {"KV20-0003", typeid(CPhiSeries), 1920, 100, 4, 5, '1', kFlipped, kVerticalFirst, kUnmirrored},
    {"KV21-0008", typeid(CLumacorLiteModel), 0, 100, 4, 5, '1', kFlipped, kVerticalFirst, kMirrored},
    {"KV-UNLISTED", typeid(CBaseModel), 0, 100, 4, 5, '1', kFlipped, kVerticalFirst, kMirrored},
};

std::type_index TypeFor(std::string_view name, FakeDevice& device) {
    const auto owner = CreateModel(name, true, device.capabilities, device);
    const CBaseModel& model = *owner;
    return typeid(model);
}

TEST(Series, EachHasItsOwnLimitsAndForms) {
    for (const Series& series : kSeries) {
        SCOPED_TRACE(series.name);
        FakeDevice fresh;
        fresh.streams.maxResolution.width = 0;
        EXPECT_EQ(TypeFor(series.name, fresh), series.type);
        EXPECT_EQ(fresh.streams.maxResolution.width, series.maxWidth);

        Camera camera(series.name);
        CBaseModel& model = *camera.model;
        EXPECT_EQ(model.ScaleBrightness(100), series.brightnessMax);
        EXPECT_EQ(model.GetMotionWindowCount(), series.windows);
        EXPECT_EQ(static_cast<int>(model.GetBacklightMode()), series.backlight);
        EXPECT_EQ(After(kMaskAdd, model.GetPrivacyAddRequest(0, 100, 100, 100, 50, kFlipHorizontal)), series.mask);

        camera.device.flipMode = kFlipBoth;
        camera.ReadMotion("HSH:10\r\nmask_mode:0,1\r\n");
        EXPECT_THAT(
            camera.device.requests,
            ElementsAre(fmt::format("cgi-bin/event.cgi?msubmenu=motion&mask_mode={}&action=apply", series.maskMode)));
        const SMotionWindow window{1, false, 50, 50, {1000, 2000, 3000, 4000}};
        EXPECT_EQ(After(kMotionSet, model.GetMotionSetRequest(0, {}, {window})),
                  fmt::format("&area1={}&sens=3{}", series.area, series.objectSize));

        const MotionWindows& read = camera.ReadMotion(fmt::format("area1:{}\r\n", series.area));
        ASSERT_EQ(read.size(), 1U);
        const auto near = [](int value) { return testing::AllOf(testing::Ge(value - 11), testing::Le(value + 11)); };
        EXPECT_THAT(read[0].Rect, testing::FieldsAre(near(1000), near(2000), near(3000), near(4000)));
    }
}

TEST(Series, TheFirstListThatOccursInTheNameDecides) {
    FakeDevice device;
    EXPECT_EQ(TypeFor("Dome KV05-0001/KV01-0001R", device), typeid(CUpsilonSeries));
    EXPECT_EQ(TypeFor("kv01-0001", device), typeid(CBaseModel));
    EXPECT_EQ(TypeFor("", device), typeid(CBaseModel));

    device.capabilities.cgiVersion = {2, 3, 1};
    EXPECT_EQ(TypeFor("KV19-0001 KV20-0001", device), typeid(CMuSeries));
    device.capabilities.cgiVersion = {2, 3, 2};
    EXPECT_EQ(TypeFor("KV19-0001 KV20-0001", device), typeid(CPhiSeries));
}

TEST(Series, FixedSensorsBoundTheAreas) {
    const struct {
        const char* name;
        EVideoStandard standard;
        SRect whole;
    } cases[] = {
        {"KV02-0001", EVideoStandard::Pal, {0, 0, 639, 472}}, {"KV03-0001", EVideoStandard::Ntsc, {0, 0, 703, 479}},
        {"KV03-0001", EVideoStandard::Pal, {0, 0, 703, 575}}, {"KV04-0001", EVideoStandard::Ntsc, {0, 32, 703, 449}},
        {"KV04-0001", EVideoStandard::Pal, {0, 0, 703, 545}},
    };
    for (const auto& c : cases) {
        Camera camera(c.name);
        camera.device.capabilities.videoStandard = c.standard;
        EXPECT_EQ(camera.model->MapAreaToSensor({0, 0, 10000, 10000}, kFlipNone, false), c.whole) << c.name;
    }
}

TEST(Series, KappaIsAskedForItsMaskOnlyWhenConnecting) {
    Camera camera("KV09-0001");
    EXPECT_FALSE(camera.model->RequestPrivacyMasks(0));
    EXPECT_TRUE(camera.model->QueryPrivacyMasks(""));
    EXPECT_THAT(camera.device.requests, ElementsAre("cgi-bin/basic.cgi?msubmenu=privacy&action=view"));
}

TEST(Series, XiHasNoGammaAndMovesAllAxesAtOnce) {
    Camera camera("KV12-0001");
    EXPECT_EQ(camera.model->GetImageSetRequest(0, 0, 70, 50),
              "cgi-bin/system.cgi?msubmenu=camera&brightness=0&saturation=70&action=apply");

    CPtzState state;
    state.capabilities = std::make_shared<CPtzCapabilities>(CPtzCapabilities{.panTiltSpeedMax = 10, .zoomSpeedMax = 8});
    state.requestedPan = 64;
    state.requestedZoom = -3;
    EXPECT_THAT(camera.model->GetPtzMoveRequest(state),
                testing::FieldsAre(ElementsAre("cgi-bin/ptzmove.cgi?pan=10&tilt=0&z=-6"), true));
    state.requestedPan = state.requestedZoom = 0;
    EXPECT_THAT(camera.model->GetPtzMoveRequest(state),
                testing::FieldsAre(ElementsAre("cgi-bin/ptzmove.cgi?pan=0&tilt=0&z=0"), false));
}

TEST(Series, ThoseThatRotateReadTheSecondGenerationsFlipView) {
    for (const char* name : {"KV20-0001", "KV21-0001"}) {
        Camera camera(name);
        EXPECT_EQ(camera.model->GetRotationSteps(), "0,90,270");
        camera.model->RequestFlip(0);
        EXPECT_THAT(camera.device.requests, ElementsAre("qvx-cgi/image.cgi?msubmenu=flip&action=view&Channel=0"));
        camera.device.Answer("flip", "Channel.0.Rotate=90\r\n");
        EXPECT_EQ(FindValue(camera.device.replies["rotate"], "Channel.0.Rotate"), "90");
    }
}

TEST(Series, PhiMirrorsARotatedMaskBothWays) {
    Camera camera("KV20-0001");
    camera.device.Input(0).rotation = 90;
    SRect mask{100, 200, 300, 400};
    camera.model->MirrorRect(mask, kFlipVertical);
    EXPECT_EQ(mask, (SRect{699, 1599, 899, 1799}));
}

TEST(Series, LumacorLiteKeepsItsMaskUpright) {
    Camera camera("KV21-0001");
    const SRect host{100, 200, 300, 400};
    for (const auto& [rotation, upright] :
         {std::pair{90, SRect{400, 850, 800, 950}}, {270, {1200, 50, 1600, 150}}, {180, {50, 400, 150, 800}}}) {
        SRect mask = host;
        camera.model->ScaleRectForRotation(mask, rotation);
        EXPECT_EQ(mask, upright);
        camera.model->RotateSensorRect(mask, rotation);
        camera.model->UnscaleRectForRotation(mask, rotation);
        EXPECT_EQ(mask, host);
    }
}

}  // namespace
}  // namespace test
