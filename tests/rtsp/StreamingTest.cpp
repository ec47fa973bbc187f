/// The whole way from a server that we did not write to the host's records.
#include <sys/socket.h>

#include "Bitstreams.h"
#include "InputFixture.h"
#include "camera/http/HttpServer.h"
#include "camera/media/MediaServer.h"
#include "camera/net/Socket.h"
#include "platform/rtsp/RtspReply.h"
#include "support/Ffmpeg.h"
#include "support/TempDir.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using sim::AudioCodec;
using sim::VideoCodec;
using testing::ElementsAre;
using transport::ETransportKind;

struct Route {
    const char* name;
    ETransportKind kind;
};
constexpr Route kRoutes[] = {{"Tcp", ETransportKind::Tcp},
                             {"Udp", ETransportKind::Udp},
                             {"Http", ETransportKind::HttpTunnel},
                             {"Https", ETransportKind::HttpsTunnel}};

struct Codec {
    const char* format;
    VideoCodec codec;
    int number;
    std::uint64_t hostType;
};
constexpr Codec kCodecs[] = {{"h264", VideoCodec::H264, 5, 0x1000040},
                             {"hevc", VideoCodec::H265, 6, 0x1000040},
                             {"mjpeg", VideoCodec::Jpeg, 0, 0x1000008},
                             {"m4v", VideoCodec::Mpeg4, 4, 0x1000020}};

std::string Join(std::span<const HostCapture::Record> records) {
    std::string stream;
    for (const HostCapture::Record& record : records) stream += record.data;
    return stream;
}

/// Checks that the records decode to a run of the looped clip's pictures.
void ExpectPicturesOf(const std::vector<std::string>& clip, const char* format,
                      std::span<const HostCapture::Record> records) {
    const std::vector<std::string> decoded = FrameHashes(format, Join(records));
    ASSERT_EQ(decoded.size(), records.size());
    const auto first = static_cast<std::size_t>(std::ranges::find(clip, decoded[0]) - clip.begin());
    for (std::size_t i = 0; i < decoded.size(); ++i) EXPECT_EQ(decoded[i], clip[(first + i) % clip.size()]) << i;
}

class Streaming : public InputFixture {
protected:
    Streaming() { web_.TunnelTo(camera_.Port()); }
    /// The session ends while its server is still there.
    ~Streaming() override { input_.reset(); }

    void Open(const sim::StreamContent& content, ETransportKind kind, std::string_view options = {}) {
        // Made now, so that encoding does not count against the session's timeouts.
        if (content.video) sim::GetClip(*content.video);
        if (content.audio) sim::GetClip(*content.audio);
        camera_.Mount("/live", content);

        const bool plainTunnel = kind == ETransportKind::HttpTunnel;
        const bool tunnel = plainTunnel || kind == ETransportKind::HttpsTunnel;
        input_->Open(!tunnel ? camera_.Port() : plainTunnel ? web_.Port() : web_.TlsPort(), kind, options);
        input_->Uri().userName = sim::Login().user;
        input_->Uri().password = sim::Login().password;
    }

    sim::MediaServer camera_;
    sim::HttpServer web_;
};

class VideoStreaming : public Streaming, public testing::WithParamInterface<std::tuple<Codec, Route>> {};

TEST_P(VideoStreaming, DecodesToTheSourcesPicturesFromAnyKeyFrame) {
    const auto [codec, route] = GetParam();
    const sim::VideoFormat format{.codec = codec.codec};
    input_->expected_ = {.width = 64, .height = 48, .frameRate = 30, .codec = codec.number};
    Open({format}, route.kind);
    ASSERT_TRUE(AwaitVideo(25)) << testing::PrintToString(host_.Logs());
    input_->Stop();

    const std::vector<HostCapture::Record> frames = Video();
    const std::vector<std::string> source = FrameHashes(sim::GetClip(format).path);
    std::size_t keyFrames = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].source, 0x10410302U);
        EXPECT_EQ(static_cast<std::uint64_t>(frames[i].type), codec.hostType);
        // Every JPEG is a key frame, and three of them make the point.
        if (frames[i].media.frameType == 1 && ++keyFrames <= 3) {
            ExpectPicturesOf(source, codec.format, std::span(frames).subspan(i));
        }
    }
    EXPECT_EQ(frames[0].media.frameType, 1);
    EXPECT_EQ(keyFrames, codec.codec == VideoCodec::Jpeg ? frames.size() : (frames.size() + 9) / 10);
    EXPECT_THAT(States(), ElementsAre("1/0"));
    // The size was read from the stream, and adopted before any frame reached the host.
    EXPECT_EQ(formatChanges_, 1);
    EXPECT_EQ(std::pair(input_->Expected().width, input_->Expected().height), std::pair(format.width, format.height));
    EXPECT_THAT(camera_.Requests("PLAY").at(0).Header("authorization"), testing::StartsWith("Digest"));
    EXPECT_EQ(host_.CountLogs(sim::Login().password), 0);
}

INSTANTIATE_TEST_SUITE_P(, VideoStreaming, testing::Combine(testing::ValuesIn(kCodecs), testing::ValuesIn(kRoutes)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).format) + std::get<1>(test.param).name;
                         });

class EveryRoute : public Streaming, public testing::WithParamInterface<Route> {};

TEST_P(EveryRoute, HostAudioReachesTheCameraByteForByte) {
    input_->Settings().backchannelWanted = true;
    Open({.backchannel = AudioCodec::Pcmu}, GetParam().kind, "bc_audio=supported");
    ASSERT_TRUE(AwaitVideo(1));

    // The middle block takes several packets.
    const std::string speech = ReadFile(sim::GetClip(AudioCodec::Pcmu).path).substr(0, 5000);
    const KORVELPI::ByteSpan bytes = KORVELPI::AsBytes(speech);
    for (const KORVELPI::ByteSpan block : {bytes.first(800), bytes.subspan(800, 4000), bytes.subspan(4800)}) {
        input_->PushAudio(block);
    }
    ASSERT_TRUE(loop_.RunUntil([&] { return camera_.BackchannelAudio().size() >= speech.size(); }));
    EXPECT_EQ(camera_.BackchannelAudio(), speech);
}

TEST_P(EveryRoute, ADroppedConnectionIsReportedAndFramesComeAgain) {
    Open({}, GetParam().kind);
    ASSERT_TRUE(AwaitVideo(2));
    camera_.DropConnections();
    ASSERT_TRUE(loop_.RunUntil([&] { return !input_->IsConnected(); }, 8s));
    const std::size_t before = Video().size();

    ASSERT_TRUE(AwaitVideo(before + 2));
    EXPECT_EQ(Video()[before].media.frameType, 1);
    EXPECT_THAT(States(), ElementsAre("1/0", "0/1", "1/0"));
}

TEST_P(EveryRoute, StoppingSendsTeardown) {
    Open({}, GetParam().kind);
    ASSERT_TRUE(AwaitVideo(1));
    input_->Reset();
    EXPECT_TRUE(loop_.RunUntil([&] { return camera_.Count("TEARDOWN") == 1; }, 10s));
}

INSTANTIATE_TEST_SUITE_P(, EveryRoute, testing::ValuesIn(kRoutes), [](const auto& test) { return test.param.name; });

class LargePictures : public Streaming, public testing::WithParamInterface<Route> {};

TEST_P(LargePictures, AFrameOfAMebibyteArrivesWhole) {
    const sim::VideoFormat format{.width = 1920, .height = 1080, .frameRate = 5, .frames = 2, .noisy = true};
    input_->expected_ = {1920, 1080, 30};
    Open({format}, GetParam().kind);
    ASSERT_TRUE(AwaitVideo(2));
    input_->Stop();

    const std::vector<HostCapture::Record> frames = Video();
    EXPECT_GT(frames[0].data.size(), 1U << 20);
    ExpectPicturesOf(FrameHashes(sim::GetClip(format).path), "h264", std::span(frames).first(2));
}

INSTANTIATE_TEST_SUITE_P(, LargePictures, testing::Values(kRoutes[0], kRoutes[3]),
                         [](const auto& test) { return test.param.name; });

class AudioStreaming : public Streaming {
protected:
    /// Some frames of the camera's sound, as the host gets them.
    std::vector<HostCapture::Record> Receive(AudioCodec codec, std::string_view name, EAudioStandard standard) {
        Open({.video = std::nullopt, .audio = codec}, ETransportKind::Tcp);
        EXPECT_TRUE(loop_.RunUntil([&] { return Audio().size() >= 5; }));
        const SAudioFormat format = input_->AudioFormat() != nullptr ? *input_->AudioFormat() : SAudioFormat{};
        EXPECT_EQ(format.description, name);
        EXPECT_EQ(format.standard, standard);
        EXPECT_EQ(format.sampleRate, codec == AudioCodec::Aac ? 16000U : 8000U);
        EXPECT_EQ(Audio().at(0).source, 0x410312U);
        EXPECT_EQ(static_cast<std::uint64_t>(Audio().at(0).type), 0x1000080U);
        return Audio();
    }

    static std::string Source(AudioCodec codec) { return ReadFile(sim::GetClip(codec).path); }
    static std::string Decode(const std::string& format, const std::string& bytes) {
        return RunFfmpeg("-f " + format + " -i - -f s16le -", bytes);
    }

    /// Whether the mu-law sound is a stretch of the linear one, to within one step of its scale.
    static bool IsPartOf(const std::string& muLaw, const std::string& linear) {
        const auto samples = [](const std::string& bytes) {
            std::vector<int> values;
            for (KORVELPI::ByteReader reader(KORVELPI::AsBytes(bytes)); reader.Remaining() > 0;) {
                values.push_back(static_cast<std::int16_t>(reader.U16Le()));
            }
            return values;
        };
        const std::vector<int> whole = samples(linear + linear);
        const auto near = [](int a, int b) { return std::abs(a - b) <= std::abs(a) / 16 + 16; };
        const std::vector<int> part = samples(Decode("mulaw", muLaw));
        return !part.empty() && std::search(whole.begin(), whole.end(), part.begin(), part.end(), near) != whole.end();
    }
};

TEST_F(AudioStreaming, MuLawArrivesUnchanged) {
    const std::string sound = Join(Receive(AudioCodec::Pcmu, "PCM-MuLaw", EAudioStandard::G711MuLaw));
    EXPECT_NE((Source(AudioCodec::Pcmu) + Source(AudioCodec::Pcmu)).find(sound), std::string::npos);
}

TEST_F(AudioStreaming, ALawArrivesAsMuLaw) {
    const std::string sound = Join(Receive(AudioCodec::Pcma, "PCM-MuLaw", EAudioStandard::G711MuLaw));
    EXPECT_TRUE(IsPartOf(sound, Decode("alaw", Source(AudioCodec::Pcma))));
}

TEST_F(AudioStreaming, L16ArrivesAsMuLaw) {
    const std::string sound = Join(Receive(AudioCodec::L16, "L16", EAudioStandard::G711MuLaw));
    EXPECT_TRUE(IsPartOf(sound, Decode("s16be", Source(AudioCodec::L16))));
}

TEST_F(AudioStreaming, G726ArrivesWithTheFirstCodeWordInTheLowHalf) {
    const std::string sound = Join(Receive(AudioCodec::G726, "G726-32", EAudioStandard::G726));
    std::string expected = Source(AudioCodec::G726);
    for (char& byte : expected) byte = static_cast<char>(std::rotl(static_cast<std::uint8_t>(byte), 4));
    EXPECT_NE((expected + expected).find(sound), std::string::npos);
}

TEST_F(AudioStreaming, AacArrivesOneAccessUnitAtATimeBehindItsHeader) {
    std::vector<std::string> expected;
    for (const sim::Clip::Frame& frame : sim::GetClip(AudioCodec::Aac).frames) {
        const int size = static_cast<int>(frame.bytes.size());
        expected.push_back(Bytes({0, 16, size / 32, size % 32 * 8}) + frame.bytes);
    }
    for (const HostCapture::Record& record : Receive(AudioCodec::Aac, "AAC", EAudioStandard::Aac)) {
        EXPECT_THAT(expected, testing::Contains(record.data));
    }
}

TEST_F(Streaming, MetadataReachesTheDerivedClass) {
    Open({.metadata = true}, ETransportKind::Tcp);
    ASSERT_TRUE(AwaitVideo(1));
    const std::string document = "<Objects>" + std::string(4000, 'x') + "</Objects>";
    camera_.PushMetadata(document);
    EXPECT_TRUE(loop_.RunUntil([&] { return input_->metadata.ends_with(document); }));
}

TEST_F(Streaming, KeepAlivesOutlastAShortSessionTimeout) {
    camera_.SetSessionTimeout(2s);
    Open({}, ETransportKind::Udp, "RR_override=1");
    ASSERT_TRUE(loop_.RunUntil([&] { return camera_.Count("GET_PARAMETER") >= 4; }));
    ASSERT_TRUE(AwaitVideo(Video().size() + 3));
    EXPECT_THAT(camera_.Requests("GET_PARAMETER"), testing::Each(testing::Field(&sim::RtspRequest::status, 200)));
    EXPECT_THAT(States(), ElementsAre("1/0"));
}

TEST_F(Streaming, WithoutKeepAlivesThatSessionExpires) {
    camera_.SetSessionTimeout(2s);
    Open({}, ETransportKind::Udp, "RR_override=1&tunnel_alive=none");
    ASSERT_TRUE(AwaitVideo(1));
    EXPECT_TRUE(loop_.RunUntil([&] { return camera_.Playing() == 0; }));
}

TEST_F(Streaming, ATunnelFollowsARedirectToHttpsAtOnce) {
    sim::HttpServer plain({.login = {.scheme = sim::LoginScheme::None}});
    plain.Fail("/live", sim::Fault::Answer({.status = 301, .headers = {{"Location", web_.TlsUrl("/live")}}}));
    Open({}, ETransportKind::HttpTunnel, "tunnel_port=" + std::to_string(plain.Port()));
    ASSERT_TRUE(AwaitVideo(2)) << testing::PrintToString(host_.Logs());
    EXPECT_THAT(input_->attempts, ElementsAre(ETransportKind::HttpTunnel, ETransportKind::HttpsTunnel));
}

TEST_F(Streaming, AMissingTunnelFallsBackToPlainRtspUnlessTheUserChoseIt) {
    web_.Fail("/live", sim::Fault::Status(404));
    for (const auto& [options, second] :
         {std::pair("", ETransportKind::Rtsp), {"transport=rtsph", ETransportKind::HttpTunnel}}) {
        input_ = std::make_unique<TestInput>();
        Open({}, ETransportKind::HttpTunnel, options);
        ASSERT_TRUE(loop_.RunUntil([&] { return input_->attempts.size() == 2; }));
        EXPECT_EQ(input_->attempts[1], second);
        EXPECT_EQ(input_->errors.at(0).first, 404);
    }
}

TEST_F(Streaming, ATunnelThatRefusesThePasswordTellsTheListenerAndWaitsForTheRetry) {
    Open({}, ETransportKind::HttpTunnel);
    input_->Uri().password = "wrong";
    ASSERT_TRUE(loop_.RunUntil([&] { return !input_->errors.empty(); }));
    loop_.Pass();
    EXPECT_EQ(input_->errors[0].first, 401);
    EXPECT_FALSE(input_->HasClient());
}

TEST_F(Streaming, AVerifiedTunnelSendsNothingToACameraWithASelfSignedCertificate) {
    constexpr int kPeerFailedVerification = 3060;  // The tunnel's own code for libcurl's 60.
    Open({}, ETransportKind::HttpsTunnel);
    input_->Settings().stream.verifyCertificate = true;
    ASSERT_TRUE(loop_.RunUntil([&] { return !input_->errors.empty() || input_->IsConnected(); }));
    EXPECT_THAT(input_->errors, ElementsAre(testing::Key(kPeerFailedVerification)));
    EXPECT_THAT(camera_.Challenged(), testing::IsEmpty());
    EXPECT_FALSE(input_->HasClient());
}

TEST_F(Streaming, ARefusedSetupIsFollowedAtOnceByVideoOverUdp) {
    camera_.Fail("SETUP", "/live", 461, 1);
    Open({}, ETransportKind::Rtsp);
    ASSERT_TRUE(AwaitVideo(2));
    EXPECT_THAT(camera_.Requests("SETUP").back().Header("transport"), testing::HasSubstr("client_port="));
    EXPECT_THAT(States(), ElementsAre("0/461", "1/0"));
}

/// Sends a request on a blocking connection and returns the reply's head and body, or what came of them.
std::string Ask(const sim::Socket& connection, const std::string& request) {
    EXPECT_EQ(send(connection.Get(), request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    std::string reply;
    for (char byte = 0; !reply.ends_with("\r\n\r\n") && recv(connection.Get(), &byte, 1, 0) == 1;) reply += byte;
    const std::optional<transport::RtspReply> head = transport::RtspReply::Parse(reply);
    if (!head || head->Header("Content-Length").empty()) return reply;
    std::string body(std::stoul(std::string(head->Header("Content-Length"))), '\0');
    EXPECT_EQ(recv(connection.Get(), body.data(), body.size(), MSG_WAITALL), static_cast<ssize_t>(body.size()));
    return reply + body;
}

TEST_F(Streaming, ViewersThatVanishWhileTheyPlayLeaveTheCameraServing) {
    camera_.SetLogin({.scheme = sim::LoginScheme::None});
    camera_.Mount("/live");
    const std::string url = camera_.Url("/live");
    for (int viewers = 0; viewers < 30; ++viewers) {
        const sim::Socket viewer = sim::ConnectTo("127.0.0.1", camera_.Port());
        ASSERT_TRUE(viewer);
        const timeval patience{.tv_sec = 10, .tv_usec = 0};
        setsockopt(viewer.Get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        ASSERT_THAT(Ask(viewer, "DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 1\r\n\r\n"),
                    testing::StartsWith("RTSP/1.0 200"));
        const std::string setup = Ask(viewer, "SETUP " + url +
                                                  "/stream=0 RTSP/1.0\r\nCSeq: 2\r\n"
                                                  "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n");
        const std::optional<transport::RtspReply> reply = transport::RtspReply::Parse(setup);
        ASSERT_TRUE(reply) << setup;
        const std::string id = transport::SessionHeader::Parse(reply->Header("Session")).id;
        ASSERT_FALSE(id.empty()) << setup;
        ASSERT_THAT(Ask(viewer, "PLAY " + url + " RTSP/1.0\r\nCSeq: 3\r\nSession: " + id + "\r\n\r\n"),
                    testing::StartsWith("RTSP/1.0 200"));
        char first = 0;
        ASSERT_EQ(recv(viewer.Get(), &first, 1, 0), 1);
        // Gone at once, with a reset, while the camera is sending.
        const linger reset{.l_onoff = 1, .l_linger = 0};
        setsockopt(viewer.Get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    Open({}, ETransportKind::Tcp);
    EXPECT_TRUE(AwaitVideo(2));
}

TEST_F(Streaming, AWrongPasswordReachesTheHostAsItsStatus) {
    Open({}, ETransportKind::Tcp);
    input_->Uri().password = "wrong";
    ASSERT_TRUE(loop_.RunUntil([&] { return !States().empty(); }));
    EXPECT_THAT(States(), ElementsAre("0/401"));
}

}  // namespace
}  // namespace test
