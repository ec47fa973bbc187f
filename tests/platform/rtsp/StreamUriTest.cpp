#include "platform/rtsp/StreamUri.h"

#include <gtest/gtest.h>

namespace transport {
namespace {

TEST(StreamUri, AnAddressGivesHostPortAndPathWithQuery) {
    const struct {
        const char *text, *host, *port, *path;
    } cases[] = {
        {"rtsp://10.0.0.7:8554/0/profile2/media.smp?a=b&c=d", "10.0.0.7", "8554", "0/profile2/media.smp?a=b&c=d"},
        {"rtsp://camera", "camera", "", ""},
        {"RTSP://joe:p@ss@camera/x@y#transport=udp", "camera", "", "x@y"},
        {"rtsp://[fe80::1]:555/a", "fe80::1", "555", "a"},
        {"rtsp://camera?profile=1", "camera", "", "?profile=1"},
    };
    for (const auto& [text, host, port, path] : cases) {
        ContentStreamUri uri;
        ASSERT_TRUE(uri.ParseStreamAddress(text)) << text;
        EXPECT_EQ(std::tie(uri.host, uri.port, uri.path), std::tie(host, port, path));
        EXPECT_EQ(uri.kind, ETransportKind::Rtsp);
    }
}

TEST(StreamUri, ABadAddressChangesNothing) {
    for (const char* text :
         {"", "camera/path", "://camera", "rtsp://", "rtsp://:554/a", "rtsp://camera:65536/", "rtsp://camera:x/",
          "rtsp://[::1/a", "rtsp://camera/a b", "rtsp://camera/a\r\nX: y", "URI=rtsp://camera/a"}) {
        ContentStreamUri uri{.host = "kept"};
        EXPECT_FALSE(uri.ParseStreamAddress(text)) << text;
        EXPECT_EQ(uri.host, "kept");
    }
}

TEST(StreamUri, ThePortInAUrlFollowsTheKindAndTheEmbedFlag) {
    using enum ETransportKind;
    const struct {
        ETransportKind kind;
        const char* port;
        std::uint16_t tunnelPort;
        bool embed;
        const char* url;
    } cases[] = {
        {Tcp, "554", 0, true, "rtsp://h/p"},           {Tcp, "80", 0, true, "rtsp://h/p"},
        {Tcp, "0", 0, true, "rtsp://h:554/p"},         {Tcp, "", 0, false, "rtsp://h/p"},
        {Udp, "8554", 81, false, "rtsp://h:8554/p"},   {HttpTunnel, "8080", 81, false, "rtsp://h/p"},
        {HttpTunnel, "80", 81, true, "rtsp://h:81/p"}, {HttpsTunnel, "8443", 0, true, "rtsp://h:554/p"},
    };
    for (const auto& [kind, port, tunnelPort, embed, url] : cases) {
        const KmContentStreamUri uri{
            {.scheme = "rtsp", .host = "h", .port = port, .path = "p", .kind = kind}, tunnelPort, embed};
        EXPECT_EQ(uri.BuildUrl(), url);
    }
}

TEST(StreamUri, NeitherRequestsNorLogsHoldCredentials) {
    KmContentStreamUri uri;
    ASSERT_TRUE(uri.ParseStreamAddress("rtspu://joe:secret@[::1]/a"));
    uri.embedCredentials = true;
    EXPECT_EQ(uri.BuildUrl(), "rtspu://joe:secret@[::1]/a");
    EXPECT_EQ(uri.BuildLogUrl(), "rtspu://[::1]/a");
    uri.path = "a b\r\nX:%20";
    EXPECT_EQ(uri.BuildRequestUrl(), "rtsp://[::1]/a%20b%0D%0AX:%20");
}

TEST(StreamUri, OptionsAreStoredAsWrittenAndTwoTakeEffectAtOnce) {
    ContentStreamFragmentUri uri;
    uri.SetOption("old", "1");
    uri.ParseFragmentOptions("#Transport=RTSPHS&a=b=c&bare#word= two words&yes=yes&on=ON");
    EXPECT_TRUE(uri.IsSecure() && uri.IsKindPinned() && uri.UsesTcpInterleaving());
    EXPECT_EQ(uri.GetPortOrDefault(), 443);
    EXPECT_EQ(uri.GetPortOrDefault(81), 81);
    EXPECT_EQ(uri.options.size(), 4);
    EXPECT_EQ(uri.GetOption("transport"), std::nullopt);
    EXPECT_EQ(uri.GetOption("word"), "two");
    EXPECT_EQ(uri.GetBoolOption("yes"), false);
    EXPECT_EQ(uri.GetBoolOption("on"), true);
    EXPECT_EQ(uri.GetBoolOption("old"), std::nullopt);

    uri.ParseFragmentOptions("TunnelPort=73616x");
    EXPECT_EQ(uri.GetPortOrDefault(81), 8080);
}

}  // namespace
}  // namespace transport
