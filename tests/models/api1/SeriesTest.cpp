#include "models/api1/Series.h"

#include <typeindex>

#include "ModelFixture.h"

namespace test {
namespace {

using namespace KORVELPI;
using testing::ElementsAre;

std::type_index TypeFor(std::string_view name, FakeDevice& device) {
    const auto owner = CreateModel(name, true, device.capabilities, device);
    const CBaseModel& model = *owner;
    return typeid(model);
}

TEST(Series, EachListHasItsClassAndItsLargestPicture) {
    const struct {
        const char* name;
        std::type_index type;
        int maxWidth;  ///< 0 when the series leaves it alone.
    } cases[] = {
        {"KV01-0006", typeid(CUpsilonSeries), 1920}, {"KV02-0006", typeid(CAlphaSeries), 1280},
        {"KV03-0004", typeid(CGammaSeries), 1280},   {"KV04-0005", typeid(CDeltaSeries), 1280},
        {"KV05-0008", typeid(CEtaSeries), 1280},     {"KV06-0002", typeid(CThetaSeries), 1280},
        {"KV07-0001", typeid(CThetaZSeries), 1280},  {"KV08-0002", typeid(CIotaSeries), 1280},
        {"KV09-0001", typeid(CKappaSeries), 0},      {"KV10-0002", typeid(CLambdaSeries), 1280},
        {"KV11-0007", typeid(CNuSeries), 1920},      {"KV12-0006", typeid(CXiSeries), 1920},
        {"KV13-0004", typeid(CEpsilonSeries), 1280}, {"KV14-0008", typeid(CZetaSeries), 1280},
        {"KV15-0003", typeid(COmicronSeries), 1920}, {"KV16-0005", typeid(CRhoSeries), 1920},
        {"KV17-0006", typeid(CSigmaSeries), 1920},   {"KV18-0002", typeid(CTauSeries), 2048},
        {"KV19-0018", typeid(CMuSeries), 1920},      {"KV20-0003", typeid(CPhiSeries), 1920},
        {"KV21-0008", typeid(CLumacorLiteModel), 0}, {"KV-UNLISTED", typeid(CBaseModel), 0},
    };
    for (const auto& c : cases) {
        FakeDevice device;
        device.streams.maxResolution.width = 0;
        EXPECT_EQ(TypeFor(c.name, device), c.type) << c.name;
        EXPECT_EQ(device.streams.maxResolution.width, c.maxWidth) << c.name;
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
