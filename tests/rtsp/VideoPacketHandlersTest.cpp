/*
 * Drives the video handlers with hand-built H.264, H.265, JPEG and MPEG-4 units and compares the
 * delivered pictures byte for byte with the expected ones. Feed sits between a test and its
 * handler: it passes in one unit, copies out the picture that may come back, and records its type
 * and tag. A picture can be held until later input shows that it is complete, so many tests end
 * with Flush before they look at the lists. The first two tests cover the growing buffer and the
 * frame pool on their own.
 */
#include <gmock/gmock.h>

#include "Bitstreams.h"
#include "common/Base64.h"
#include "rtsp/media/H264PacketHandler.h"
#include "rtsp/media/H265PacketHandler.h"
#include "rtsp/media/JpegPacketHandler.h"
#include "rtsp/media/Mpeg4PacketHandler.h"

namespace test {
namespace {

using KORVELPI::AsBytes;
using KORVELPI::AsText;
using KORVELPI::Base64Encode;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;
using enum EFrameType;

/// Feeds a handler and keeps what it delivers. Times and tags are both the milliseconds given.
class Feed {
public:
    explicit Feed(VideoMediaSessionPacketHandler& handler) : handler_(handler) {}

    // Returns itself so that a test can chain units in stream order. The bytes die when the call
    // ends, so a handler that holds a picture back has to keep its own copy.
    Feed& operator()(const std::string& unit, int time = 0, SVideoUnit flags = {}) {
        // A block of the unit's exact size lets the sanitizer see a read beyond it.
        const std::vector<std::uint8_t> bytes(unit.begin(), unit.end());
        flags.data = bytes;
        flags.time = KORVELPI::WallTime(std::chrono::milliseconds(time));
        // The tag has to be set before the unit goes in, because Keep expects each delivered frame
        // to carry a tag and a time that agree.
        handler_.SetFrameTag(time);
        Keep(handler_.ProcessFrame(flags));
        return *this;
    }
    // Repeats until the handler has nothing left, since pictures held for reordering can be more
    // than one.
    void Flush() {
        while (Keep(handler_.Flush())) continue;
    }

    std::vector<std::string> pictures;
    std::vector<EFrameType> types;
    std::vector<std::uint64_t> times;

private:
    // Copies the data at once, while the frame's view of it still holds. The time check catches a
    // handler that moves a time to another picture without its tag.
    bool Keep(const std::optional<SVideoFrame>& frame) {
        if (!frame) return false;
        pictures.emplace_back(AsText(frame->data));
        types.push_back(frame->type);
        times.push_back(frame->tag);
        EXPECT_EQ(frame->time.time_since_epoch(), std::chrono::milliseconds(frame->tag));
        return true;
    }

    VideoMediaSessionPacketHandler& handler_;
};

// A small first request takes the initial size. 300000 then gives 315000, the request plus 5
// percent, and a request above the limit gets a shorter span of 4194304, so callers must look at
// the size they receive. With an increment set, the spare room is that step instead: 300 + 256 =
// 556.
TEST(MediaBuffer, GrowsByItsRuleUpToItsLimitAndKeepsItsBytes) {
    MediaBuffer video(kVideoBuffer);
    EXPECT_EQ(video.Data(), nullptr);
    video.GetBuffer(100)[99] = 42;
    EXPECT_EQ(video.Capacity(), 262144U);
    EXPECT_EQ(video.GetBuffer(300000).size(), 300000U);
    EXPECT_EQ(video.Capacity(), 315000U);
    EXPECT_EQ(video.GetBuffer(5000000).size(), 4194304U);
    EXPECT_EQ(video.Data()[99], 42);

    MediaBuffer stepped({.initialSize = 256, .maximumSize = 65536, .increment = 256});
    stepped.Grow(300);
    EXPECT_EQ(stepped.Capacity(), 556U);
}

// A released frame goes back to its own type only, and comes out again emptied.
TEST(FramePool, RecyclesFramesByType) {
    FramePool pool;
    KM::FramePtr frame = pool.Acquire(Intra);
    frame->AppendNal(AsBytes("unit"));
    const KM::IMediaFrame* const first = frame.get();
    pool.Release(std::move(frame));
    EXPECT_NE(pool.Acquire(Predicted).get(), first);
    frame = pool.Acquire(Intra);
    EXPECT_EQ(frame.get(), first);
    EXPECT_TRUE(frame->Data().empty());
}

// The feed holds a reference to the handler, so it is declared after it.
class H264Handler : public testing::Test {
protected:
    const std::string sps_ = h264::Sps();
    const std::string pps_ = h264::Pps();
    const std::string key_ = h264::Slice(h264::I);
    const std::string predicted_ = h264::Slice(h264::P);
    H264PacketHandler handler_;
    Feed feed_{handler_};
};

// The predicted picture at 10 has no key frame before it and is dropped. The two slices at 20 form
// one picture, which comes out only when the slice at 30 begins the next one. The access unit
// delimiter is left out of the result.
TEST_F(H264Handler, GathersSlicesIntoPicturesFromTheFirstKeyFrameOn) {
    const std::string second = h264::Slice(h264::I, 150);
    feed_(predicted_, 10)(sps_)(pps_)("\x09\x10")(key_, 20)(second, 20);
    EXPECT_THAT(feed_.pictures, IsEmpty());
    EXPECT_EQ(std::tuple(handler_.Width(), handler_.Height(), handler_.FrameRate()), std::tuple(320, 240, 30));

    feed_(predicted_, 30).Flush();
    EXPECT_THAT(feed_.pictures, ElementsAre(AnnexB({sps_, pps_, key_, second}), AnnexB({predicted_})));
    EXPECT_THAT(feed_.types, ElementsAre(Intra, Predicted));
    EXPECT_THAT(feed_.times, ElementsAre(20, 30));
}

// The broken middle entry must not cost the set behind it, as the first key frame gets pps_ from
// there alone. The SPS in the stream replaces the one from the SDP. Repeating a known set adds
// nothing to a predicted picture, whereas a changed one is put in front of it and takes the old
// one's place in later key frames.
TEST_F(H264Handler, EveryKeyFrameCarriesTheLatestParameterSetOfEachId) {
    const std::string other = h264::Pps(1);
    const std::string changed = h264::Pps(0, 7);
    handler_.SetSpropParameterSets(Base64Encode(h264::Sps(40, 30)) + ",???," + Base64Encode(pps_));
    feed_(sps_)(other)(other)(key_)(key_)(pps_)(predicted_)(changed)(predicted_)(key_).Flush();
    EXPECT_THAT(feed_.pictures,
                ElementsAre(AnnexB({sps_, pps_, other, key_}), AnnexB({sps_, pps_, other, key_}), AnnexB({predicted_}),
                            AnnexB({changed, predicted_}), AnnexB({sps_, changed, other, key_})));
    EXPECT_EQ(handler_.Width(), 320);
}

TEST_F(H264Handler, TakesSdpSetsWithoutPaddingOrWithStartCodes) {
    std::string unpadded = Base64Encode(pps_);
    // Without this check the test could pass on text that had no padding to begin with.
    ASSERT_GT(std::erase(unpadded, '='), 0U);
    handler_.SetSpropParameterSets(Base64Encode(AnnexB({sps_})) + "," + unpadded);
    feed_(key_).Flush();
    EXPECT_THAT(feed_.pictures, ElementsAre(AnnexB({sps_, pps_, key_})));
}

// The width stays -1 while no SPS has come. H.264 counts two ticks to a frame, so 1 and 50 give 50
// / (2 * 1) = 25. Taking the change clears it, and the same SPS again does not raise it.
TEST_F(H264Handler, ReportsAFormatOnlyWhenAnSpsHasToldItAndItChanges) {
    feed_(key_);
    EXPECT_EQ(handler_.Width(), -1);
    feed_(h264::TimedSps(1, 50))(key_);
    EXPECT_TRUE(handler_.TakeFormatChanged());
    EXPECT_EQ(handler_.FrameRate(), 25);
    feed_(h264::TimedSps(1, 50))(key_);
    EXPECT_FALSE(handler_.TakeFormatChanged());
}

// The pictures stay in the order fed, which is decoding order, and only their times are sorted.
// The predicted picture fed at 300 leaves with 200, and the bi-predictive one fed after it at 200
// leaves with 300. To do that the handler has to hold pictures back, so the first check finds just
// the key frame.
TEST_F(H264Handler, TimesKeepRisingOnceBiPredictivePicturesAppear) {
    const std::string bi = h264::Slice(h264::B);
    feed_(key_, 0)(bi, 100)(predicted_, 300);
    EXPECT_THAT(feed_.types, ElementsAre(Intra));
    feed_(bi, 200)(predicted_, 500)(bi, 400).Flush();
    EXPECT_THAT(feed_.types, ElementsAre(Intra, BiPredictive, Predicted, BiPredictive, Predicted, BiPredictive));
    EXPECT_THAT(feed_.times, ElementsAre(0, 100, 200, 300, 400, 500));
}

// The tail at 2 lacks its first slice. The picture at 3 has no marker when the loss is reported,
// so its end may be gone. The one at 4 also follows a loss but starts with its first slice and
// ends with a marker, so it is whole. The one at 5 never gets a marker, and Flush does not deliver
// it in this stream that has used them.
TEST_F(H264Handler, APictureThatLostASliceIsNeitherSplicedNorDelivered) {
    const std::string tail = h264::Slice(h264::P, 150);
    feed_(key_, 1, {.marker = true});
    feed_(tail, 2, {.marker = true, .afterLoss = true});
    feed_(predicted_, 3);
    feed_(predicted_, 4, {.afterLoss = true})(tail, 4, {.marker = true});
    feed_(predicted_, 5).Flush();
    EXPECT_THAT(feed_.pictures, ElementsAre(AnnexB({key_}), AnnexB({predicted_, tail})));
    EXPECT_THAT(feed_.times, ElementsAre(1, 4));
}

TEST_F(H264Handler, APictureAboveTheLimitIsDroppedWhole) {
    // Sized so that the slice and its start code together fill the limit exactly. The picture at 2
    // therefore still passes, and at 3 one more slice takes it over.
    const std::string filler(kMaxPictureBytes - AnnexB({h264::Slice(h264::P, 0, "")}).size(), 'x');
    feed_(key_, 1)(h264::Slice(h264::P, 0, filler), 2)(h264::Slice(h264::P, 0, filler), 3)(h264::Slice(h264::P, 9), 3);
    EXPECT_GT(handler_.OversizeBytes(), kMaxPictureBytes);
    // A further slice of the dropped picture must not start a new one. Delivery resumes with the
    // next first slice, at 4.
    feed_(h264::Slice(h264::P, 20), 3)(predicted_, 4).Flush();
    EXPECT_THAT(feed_.times, ElementsAre(1, 2, 4));
}

// Whole access units come out without a Flush. The copy that lacks its first byte and the unit
// with just a parameter set give no picture.
TEST_F(H264Handler, PassesOnWholeAccessUnitsAndUserData) {
    const std::string unit = AnnexB({sps_, pps_, key_});
    feed_(unit.substr(1))(AnnexB({sps_}))(unit)(AnnexB({predicted_}));
    EXPECT_THAT(feed_.pictures, ElementsAre(unit, AnnexB({predicted_})));
    EXPECT_THAT(feed_.types, ElementsAre(Intra, Predicted));

    EXPECT_FALSE(handler_.ProcessFrame({AsBytes("\x06note")}));
    EXPECT_EQ(AsText(handler_.UserData()), "\x06note");
    // User data belongs to the latest unit alone, so any other unit empties it.
    feed_(pps_);
    EXPECT_TRUE(handler_.UserData().empty());
}

// The three SDP sets arrive in separate calls and have to add up. The VPS gives 90000 / 3600 = 25
// frames per second. Sets that follow the predicted slice belong to the next picture, and of the
// two with id 0 the later one wins.
TEST(H265Handler, KeyFramesCarryAndShowTheLatestParameterSets) {
    using namespace h265;
    ipcam::H265PacketHandler handler;
    Feed feed(handler);
    const std::string vps = Vps(3600, 90000);
    for (const std::string& set : {vps, Sps(1280, 720), Pps()}) handler.SetSpropParameterSets(Base64Encode(set));

    feed(Sps(640, 480))(Slice(I))(LaterSlice())(Slice(P));
    EXPECT_EQ(std::tuple(handler.Width(), handler.Height(), handler.FrameRate()), std::tuple(640, 480, 25));
    feed(Pps(0, 2))(Pps(0, 0))(Pps(1, 3))(Sps(800, 600))(Slice(I, 1, 3)).Flush();
    EXPECT_EQ(handler.Width(), 800);
    EXPECT_THAT(feed.pictures,
                ElementsAre(AnnexB({vps, Sps(640, 480), Pps(), Slice(I), LaterSlice()}), AnnexB({Slice(P)}),
                            AnnexB({vps, Sps(800, 600), Pps(), Pps(1, 3), Slice(I, 1, 3)})));
    EXPECT_THAT(feed.types, ElementsAre(Intra, Predicted, Intra));
}

// A slice is readable only with its PPS, so the first slice and the one naming set 5 are dropped.
// Slice type 3 does not exist in H.265, and the later slice goes with the picture it belonged to.
// A single byte is shorter than the two-byte unit header.
TEST(H265Handler, DropsPicturesWhoseHeaderCannotBeRead) {
    using namespace h265;
    ipcam::H265PacketHandler handler;
    Feed feed(handler);
    feed(Slice(I))(Pps())(Slice(I))(Slice(3))(LaterSlice())(Slice(P, 5))("\x02")(Header(40).Finish())(Slice(B)).Flush();
    EXPECT_THAT(feed.pictures, ElementsAre(AnnexB({Pps(), Slice(I)}), AnnexB({Slice(B)})));

    const std::string sei = Header(39).Finish();
    handler.ProcessFrame({AsBytes(sei)});
    EXPECT_EQ(AsText(handler.UserData()), sei);
}

TEST(JpegHandler, FindsTheSizeInTheFrameHeaderAndReadsNothingBeyondThePicture) {
    // The table segment holds a false FF C0 followed by nines. A search for the bare marker would
    // read 0x0909 = 2313 for both sides, while stepping over segments by their lengths reaches the
    // real header with 0x01E0 = 480 and 0x0280 = 640. The picture ends on the last byte of the
    // width, so every shorter piece leaves the size unknown.
    const std::string picture = Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 7, 'J', 'F', 'I', 'F', 0}) +
                                Bytes({0xFF, 0xDB, 0, 11, 0xFF, 0xC0, 9, 9, 9, 9, 9, 9, 9}) +
                                Bytes({0xFF, 0xC0, 0, 7, 8, 0x01, 0xE0, 0x02, 0x80});
    JpegPacketHandler handler;
    Feed feed(handler);
    for (std::size_t size = 1; size < picture.size(); ++size) feed(picture.substr(0, size));
    EXPECT_EQ(handler.Width(), -1);

    feed(picture);
    EXPECT_EQ(std::pair(handler.Width(), handler.Height()), std::pair(640, 480));
    EXPECT_TRUE(handler.TakeFormatChanged());
    // The oversized copy must not be delivered, or it would be the last picture below.
    feed(picture)(picture + std::string(kMaxPictureBytes, 'x'));
    EXPECT_FALSE(handler.TakeFormatChanged());
    EXPECT_TRUE(feed.pictures.back() == picture);
    EXPECT_EQ(feed.types.back(), Intra);
}

class Mpeg4Handler : public testing::Test {
protected:
    static std::string Code(int code, const std::string& body) { return Bytes({0, 0, 1, code}) + body; }
    // Writes the layer header up to the height. 30000 ticks a second with 1001 to a frame is
    // 29.97, which the tests expect cut to 29.
    static std::string Layer(int code = 0x20) {
        BitWriter header = BitWriter().U(9, 1).U(1, 0).U(4, 1).U(3, 0);
        header.U(1, 1).U(16, 30000).U(2, 3).U(15, 1001).U(1, 1).U(13, 352).U(1, 1).U(13, 288);
        return Code(code, header.Finish(false));
    }

    const std::string sequence_ = Code(0xB0, "\xF5");
    const std::string layer_ = Layer();
    // The top two bits of the byte after the code give the picture type: 0x10 starts with 00 for
    // intra, 0x50 with 01 for predicted.
    const std::string key_ = Code(0xB6, "\x10key");
    const std::string predicted_ = Code(0xB6, "\x50next");
    MediaBuffer buffer_{kVideoBuffer};
    Mpeg4PacketHandler handler_{buffer_};
    Feed feed_{handler_};
};

// Nothing comes out before a configuration and a key frame are both there. The hex text may mix
// cases, and the invalid second text leaves the first in force. Headers sent alone replace the
// configuration without making a picture, and a key frame that already starts with them does not
// get them twice.
TEST_F(Mpeg4Handler, PutsTheConfigurationInFrontOfKeyFramesThatLackIt) {
    const std::string group = Code(0xB3, "gop");
    feed_(key_)(predicted_);
    handler_.SetConfig("000001b0F5");
    handler_.SetConfig("00zz");
    feed_(predicted_)(key_)(predicted_)(sequence_ + layer_)(group + key_)(group + predicted_);
    feed_(sequence_ + layer_ + key_)(Code(0xB2, "note"))(Code(0xB6, ""))("junk in front");
    EXPECT_THAT(feed_.pictures, ElementsAre(sequence_ + key_, predicted_, sequence_ + layer_ + group + key_,
                                            sequence_ + layer_ + key_));
    EXPECT_THAT(feed_.types, ElementsAre(Intra, Predicted, Intra, Intra));
    EXPECT_EQ(std::tuple(handler_.Width(), handler_.Height(), handler_.FrameRate()), std::tuple(352, 288, 29));
}

TEST_F(Mpeg4Handler, AKeyFrameLedByAVideoObjectOrALayerStartsTheStream) {
    const std::string object = Code(0x00, "");
    const std::string lastObject = Code(0x1F, "");
    const std::string lastLayer = Layer(0x2F);
    using Size = std::tuple<int, int, int>;
    // The codes 0x00 to 0x1F mark objects and 0x20 to 0x2F layers, so both ends of each range are
    // tried. A picture delivered without any layer header reports 640x480 at 30, while no picture
    // at all leaves -1.
    const struct {
        const char* name;
        std::vector<std::string> frames;
        std::vector<std::string> pictures;
        Size size;
    } cases[] = {
        {"object, layer, key", {object + layer_ + key_}, {object + layer_ + key_}, {352, 288, 29}},
        {"last object, layer, key", {lastObject + layer_ + key_}, {lastObject + layer_ + key_}, {352, 288, 29}},
        // Without a layer the object header is the configuration, and the frame no picture.
        {"object, key; key", {object + key_, key_}, {object + key_}, {640, 480, 30}},
        {"object, predicted; key", {object + predicted_, key_}, {object + key_}, {640, 480, 30}},
        // The header that leads the frame is kept and put in front of it like any other.
        {"layer, key", {layer_ + key_}, {layer_ + layer_ + key_}, {352, 288, 29}},
        {"last layer, key", {lastLayer + key_}, {lastLayer + lastLayer + key_}, {352, 288, 29}},
        {"layer, predicted; key", {layer_ + predicted_, key_}, {layer_ + key_}, {352, 288, 29}},
        {"layer alone; key", {layer_, key_}, {}, {-1, -1, -1}},
    };
    for (const auto& [name, frames, pictures, size] : cases) {
        MediaBuffer buffer(kVideoBuffer);
        Mpeg4PacketHandler handler(buffer);
        Feed feed(handler);
        for (const std::string& frame : frames) feed(frame);
        EXPECT_EQ(feed.pictures, pictures) << name;
        // Each also accepts an empty list, which the last case needs.
        EXPECT_THAT(feed.types, testing::Each(Intra)) << name;
        EXPECT_EQ(Size(handler.Width(), handler.Height(), handler.FrameRate()), size) << name;
    }
}

// The first key frame exceeds the initial 262144 bytes, so the buffer has to grow with the
// configuration in front. The second fills the limit by itself, and the added headers push it
// over.
TEST_F(Mpeg4Handler, MakesRoomForTheConfigurationOrDropsThePicture) {
    feed_(sequence_ + layer_)(key_ + std::string(300000, 'x'))(key_ + std::string(kMaxPictureBytes - key_.size(), 'x'));
    EXPECT_GT(handler_.OversizeBytes(), kMaxPictureBytes);
    EXPECT_THAT(feed_.pictures, ElementsAre(SizeIs((sequence_ + layer_ + key_).size() + 300000)));
}

}  // namespace
}  // namespace test
