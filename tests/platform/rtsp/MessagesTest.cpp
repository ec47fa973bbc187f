/*
 * Feeds hand-written RTSP traffic to the parsing and login code and compares the outcome with
 * exact text. Raw bytes go through the de-interleaver, which separates replies from binary frames;
 * other tests parse single header values, session descriptions and control addresses, and build
 * the Authorization value for given challenges. Much of the input is deliberately irregular, with
 * stray spaces, missing values or false lengths, and the tests fix what is still accepted and what
 * is dropped.
 */
#include <fmt/core.h>
#include <gmock/gmock.h>

#include "platform/rtsp/Authenticator.h"
#include "platform/rtsp/Interleaving.h"
#include "platform/rtsp/Sdp.h"
#include "support/ScriptedCamera.h"

namespace transport {
namespace {

using namespace std::literals;
using namespace testing;
using KORVELPI::AsBytes;
using KORVELPI::AsText;
using test::Interleaved;

/// Each piece lives only until its items have been pulled.
std::vector<std::string> Items(std::string_view stream, std::size_t pieceSize) {
    RtpDeInterleave reader;
    std::vector<std::string> items;
    // One reader serves all pieces, so whatever a piece leaves incomplete must be kept by the
    // reader until the next push.
    for (std::size_t at = 0; at < stream.size(); at += pieceSize) {
        const std::string piece(stream.substr(at, pieceSize));
        reader.Push(AsBytes(piece));
        // A piece can complete several items, or none. Each is copied into text here, before the
        // piece it may point into is destroyed.
        while (const auto item = reader.Pull()) {
            if (const auto* frame = std::get_if<InterleavedFrame>(&*item)) {
                items.push_back(fmt::format("{}:{}", frame->channel, AsText(frame->packet)));
            } else {
                const auto& reply = std::get<RtspReply>(*item);
                items.push_back(
                    fmt::format("{} {} #{} {}", reply.code, reply.reason, reply.Header("CSeq"), reply.body));
            }
        }
    }
    return items;
}

TEST(DeInterleave, RepliesAndFramesComeOutWholeWhereverTheyAreSplitAndJunkIsSkipped) {
    // The first body looks like a frame header but belongs to the reply, since its length is 6.
    // Two false headers claim 65535 bytes and must not swallow the real frames after them. An
    // empty frame and a request yield no item. Bare line feeds, extra spaces and a lower-case
    // header name are accepted, and a negative length means no body.
    const std::string stream = "\r\nRTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: 6\r\n\r\n$\0\0\1\x80!"s +
                               Interleaved(0, "\x80 RTSP/1.0 200 OK\r\n\r\n") + "junk $\0\xff\xff and R RTSP"s +
                               "$\xC8\xff\xff\x80" + Interleaved(1, "\x81 report") + Interleaved(4, "") +
                               "OPTIONS * RTSP/1.0\r\nCSeq: 9\r\n\r\n" + "RTSP/1.0  404  Not Found \n cseq : 2 \n\n" +
                               Interleaved(200, "\x80 far") + "RTSP/1.0 200\r\nContent-Length: -5\r\n\r\n";
    // Runs from single bytes up to the whole stream in one piece, so that a split falls at every
    // position.
    for (std::size_t size = 1; size <= stream.size(); ++size) {
        ASSERT_THAT(Items(stream, size), ElementsAre("200 OK #1 $\0\0\1\x80!"s, "0:\x80 RTSP/1.0 200 OK\r\n\r\n",
                                                     "1:\x81 report", "404 Not Found #2 ", "200:\x80 far", "200  # "))
            << size;
    }
}

TEST(DeInterleave, AnEndlessHeadOrAHugeBodyDoesNotSwallowWhatFollows) {
    // One byte plus 65534 makes 65535, the largest length that the two-byte field of a frame can
    // hold.
    const std::string frame = Interleaved(0, "\x80" + std::string(65534, 'x'));
    // Drops the dollar sign, the channel byte and the two length bytes.
    const std::string item = "0:" + frame.substr(4);
    // The head never reaches its blank line, so it is given up without an item. With the oversized
    // length below, the reply is still delivered, but with an empty body.
    EXPECT_THAT(Items("RTSP/1.0 200 OK\r\nX: " + std::string(20000, 'y') + frame, 1400), ElementsAre(item));
    EXPECT_THAT(Items("RTSP/1.0 200 OK\r\nContent-Length: 4000000000\r\n\r\n" + frame, 1400),
                ElementsAre("200 OK # ", item));
}

TEST(ReplyHeaders, StraySpacesAndSemicolonsAreAccepted) {
    using Pair = TransportHeader::Pair;
    EXPECT_EQ(SessionHeader::Parse("ab12 ;; Timeout = 30 ;").id, "ab12");
    EXPECT_EQ(SessionHeader::Parse("ab12 ;; Timeout = 30 ;").timeout, 30s);
    // A timeout that is missing, zero, negative or empty falls back to 60 seconds.
    for (const char* text : {"ab12", "ab12;timeout=0", "ab12;timeout=-4", "ab12;timeout="}) {
        EXPECT_EQ(SessionHeader::Parse(text).timeout, 60s) << text;
    }
    EXPECT_EQ(TransportHeader::Parse("RTP/AVP/TCP; ;interleaved = 4 - 7 ;").interleaved, (Pair{4, 7}));
    // A single port stands for a pair with the next one, here 6971. Channel numbers have to fit
    // one byte, so 256 leaves the pair unset.
    EXPECT_EQ(TransportHeader::Parse("RTP/AVP;server_port=6970").serverPorts, (Pair{6970, 6971}));
    EXPECT_EQ(TransportHeader::Parse("RTP/AVP/TCP;interleaved=256-257").interleaved, std::nullopt);
}

TEST(Sdp, BrokenTracksAreLeftOutAndTheRestIsRead) {
    // The first payload type of a media line describes the track, and further ones go to its other
    // formats. The track with the port "banana" is left out, as is type 98, which has no rtpmap to
    // name it. Type 8 needs none, being PCMA at 8000 Hz by standard. A clock rate of 0 becomes
    // 90000, and the closing zero byte is ignored.
    const SessionDescription session = ParseSdp(
        "v=0\na=control:*\n"
        "m=video 0 RTP/AVP 96 97\r\na=rtpmap:96  h264/90000 \r\na=rtpmap:97 H265/90000\r\n"
        "a=fmtp:96 ; Sprop-Parameter-Sets = Z0I=,aM4= ;; config=;\r\na=control: track1 \r\na=framesize:96 2560-1440\r\n"
        "m=video banana\r\na=control:lost\r\n"
        "m=video 0 RTP/AVP 98\r\na=control:nameless\r\n"
        "m=audio 0 RTP/AVP 8\r\na=fmtp:8\r\na=recvonly\r\n"
        "m=audio 0 RTP/AVP 99\r\na=sendonly\r\na=rtpmap:99 L16/16000/2\r\n"
        "m=application 0 RTP/AVP 107\r\na=rtpmap:107 vnd.onvif.metadata/0\0"sv);
    std::vector<std::string> tracks;
    for (const MediaDescription& media : session.media) {
        tracks.push_back(fmt::format("{} {}/{}/{} {}", media.medium, media.codecName, media.clockRate, media.channels,
                                     media.controlPath));
    }
    ASSERT_THAT(tracks, ElementsAre("video H264/90000/1 track1", "audio PCMA/8000/1 ", "audio_sendonly L16/16000/2 ",
                                    "application VND.ONVIF.METADATA/90000/1 "));
    EXPECT_EQ(session.controlPath, "*");
    // Names match in any case, and only the first equals sign separates name from value, so the
    // padding of the base64 text survives. An empty value counts as absent.
    EXPECT_EQ(session.media[0].Parameter("sprop-parameter-sets"), "Z0I=,aM4=");
    EXPECT_EQ(session.media[0].Parameter("config"), std::nullopt);
    EXPECT_EQ(session.media[0].width, 2560);
    ASSERT_EQ(session.media[0].otherFormats.size(), 1U);
    EXPECT_EQ(session.media[0].otherFormats[0].payloadType, 97);
    EXPECT_EQ(session.media[0].otherFormats[0].codecName, "H265");
}

TEST(Sdp, ControlPathsAreRelativeAbsoluteOrTheBase) {
    EXPECT_EQ(ResolveControlUrl("rtsp://h/a/", "*"), "rtsp://h/a/");
    EXPECT_EQ(ResolveControlUrl("rtsp://h/a/", "t1"), "rtsp://h/a/t1");
    // The path is added at the very end, after the query, and its space is escaped.
    EXPECT_EQ(ResolveControlUrl("rtsp://h/a?x=1", "t 1"), "rtsp://h/a?x=1/t%201");
    EXPECT_EQ(ResolveControlUrl("rtsp://h/a", "RTSP://other/b"), "RTSP://other/b");
}

// The fixed number 0xAB becomes the client nonce, which makes the digests repeatable.
std::string Answer(std::vector<std::string_view> challenges, const std::string& user = "joe") {
    Authenticator authenticator(user, "secret");
    if (!authenticator.Accept(challenges, 0xAB)) return "refused";
    return authenticator.Authorization("PLAY", "rtsp://h/a");
}

// The responses were computed with Python's hashlib.
TEST(Authenticator, DigestIsPreferredAndComputedForEachVariant) {
    // Digest wins although Basic is offered first. Without a qop, neither a count nor a client
    // nonce is sent.
    EXPECT_EQ(Answer({"Basic realm=\"r\"", "Digest realm=\"r\", nonce=\"n\""}),
              "Digest username=\"joe\", realm=\"r\", nonce=\"n\", uri=\"rtsp://h/a\", "
              "response=\"f980a79b2099fabb6d4d4429a16033be\"");
    EXPECT_THAT(
        Answer({"Basic realm=\"x\", digest  realm = \"r\" ,nonce=n; qop=\"auth-int, auth\", opaque=\"a,\\\"b\""}),
        EndsWith("\"c108fdc6d88856b162dd3d87aa4342b8\", qop=auth, nc=00000001, cnonce=\"00000000000000ab\", "
                 "opaque=\"a,\\\"b\""));
    // The challenge with an unknown algorithm is passed over for the next one.
    EXPECT_THAT(
        Answer({"Digest realm=r, nonce=z, algorithm=Other", "Digest realm=r, nonce=n, qop=auth, algorithm=SHA-256"}),
        HasSubstr("\"0b5ffb215922c254c46efe8b88f648f7ecf59174fe22db04a85a1205b6323739\", algorithm=SHA-256"));
    EXPECT_THAT(Answer({"Digest realm=r, nonce=n, qop=auth, algorithm=MD5-sess"}),
                HasSubstr("af97e666d76b94535e281b3a323a9b51"));
    EXPECT_EQ(Answer({"Basic realm=\"r\""}), "Basic am9lOnNlY3JldA==");
    EXPECT_EQ(Answer({"Negotiate", "Digest", "= \""}), "refused");
    // The quote is escaped and the line break removed, so a user name cannot end its header line
    // early.
    EXPECT_THAT(Answer({"Digest nonce=n"}, "a\"\r\nX: y"), StartsWith("Digest username=\"a\\\"X: y\""));
}

TEST(Authenticator, TheCountRisesWithEachRequestAndRestartsWithANewNonce) {
    Authenticator authenticator("joe", "secret");
    const auto challengeAndAsk = [&](std::string_view challenge) {
        authenticator.Accept({&challenge, 1}, 1);
        return authenticator.Authorization("PLAY", "u");
    };
    EXPECT_THAT(challengeAndAsk("Digest nonce=a, qop=auth"), HasSubstr("nc=00000001"));
    // Accepting the same nonce again must not reset the count, since a server may refuse a
    // repeated count as a replay.
    EXPECT_THAT(challengeAndAsk("Digest nonce=a, qop=auth"), HasSubstr("nc=00000002"));
    EXPECT_THAT(challengeAndAsk("Digest nonce=b, qop=auth"), HasSubstr("nc=00000001"));
}

}  // namespace
}  // namespace transport
