/*
 * Checks how the protocol and API generation of a camera are found, at two levels. The first tests
 * answer the discovery by hand through a scripted channel and look at which URLs it asks for, and
 * in which order. The others run a whole session against a simulated server with real logins,
 * certificates and redirects, and there the result callback ends the session, which is also what
 * the tests wait for.
 */
#include "ipcam/http/ProtocolDiscovery.h"

#include <optional>

#include "ipcam/http/HttpSession.h"
#include "ipcam/http/ScriptedChannel.h"
#include "ipcam/http/ServerTest.h"

namespace KORVELPI {
namespace {

using ipcam::EHttpConfig;
using ipcam::EScheme;
using testing::ElementsAre;
using testing::FieldsAre;

// A reply here with lines such as Model=KVX-9 identifies Ordex2, while Ordex1 is recognised at the
// path below by lines such as model:KVA-1.
const std::string kInfo = "/qvx-cgi/system.cgi?msubmenu=deviceinfo&action=view";
const std::string kAbout = "/cgi-bin/about.cgi?msubmenu=about&action=view2";

TEST(ProtocolDiscovery, ProbesFollowTheHttpConfig) {
    // The number after the host is the HTTP config. Config 1 stays with http and names the port
    // unless it is 80, so 443 appears in the URL. Config 2 ignores port 8080 and tries https
    // before http on the default ports, one path after the other. Configs 3 and 4 use https alone.
    // The numbers 0 and 5 give no probes.
    const struct {
        ipcam::SDeviceEndpoint endpoint;
        std::vector<std::string> probes;
    } cases[] = {
        {{"cam", 1, 80}, {"http://cam" + kInfo, "http://cam" + kAbout}},
        {{"cam", 1, 443}, {"http://cam:443" + kInfo, "http://cam:443" + kAbout}},
        {{"cam", 2, 8080},
         {"https://cam" + kInfo, "http://cam" + kInfo, "https://cam" + kAbout, "http://cam" + kAbout}},
        {{"cam", 3, 443}, {"https://cam" + kInfo, "https://cam" + kAbout}},
        {{"cam", 4, 8443}, {"https://cam:8443" + kInfo, "https://cam:8443" + kAbout}},
        {{"cam", 0, 80}, {}},
        {{"cam", 5, 80}, {}},
        {{"", 1, 80}, {}},
    };
    for (const auto& row : cases) {
        test::ScriptedChannel channel;
        std::optional<ConnectInfo> result;
        ProtocolDiscovery discovery(row.endpoint, channel, [&](const auto& info, const auto&) { result = info; });
        discovery.Start();
        // Each 404 makes the discovery send its next probe, which the following round answers.
        for (std::size_t i = 0; i < row.probes.size(); ++i) channel.Answer({.httpStatus = 404});

        EXPECT_EQ(channel.sent, row.probes);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->generation, EApiGeneration::None);
        // A result is reported even when there was nothing to probe, and -1 tells that case from
        // probes that were answered without success.
        EXPECT_EQ(result->hostStatus, row.probes.empty() ? -1 : 0);
    }
}

TEST(ProtocolDiscovery, AnAnswerUnderAnotherUrlCountsAsRedirected) {
    test::ScriptedChannel channel;
    ConnectInfo result;
    ProtocolDiscovery discovery({"cam", 1, 80}, channel, [&](const auto& info, const auto&) { result = info; });
    discovery.Start();
    // The URL is given explicitly because the channel would otherwise fill in the requested one,
    // and the check would find no difference.
    channel.Answer({.httpStatus = 200, .effectiveUrl = "https://cam/"});
    EXPECT_EQ(result.urlCheck, EUrlCheck::Redirected);
}

class DiscoveryTest : public test::ServerTest {
protected:
    void Start(EHttpConfig config) {
        ipcam::SDeviceEndpoint endpoint("127.0.0.1", 0, config == EHttpConfig::Http ? server.Port() : server.TlsPort());
        endpoint.SetHttpConfig(config);
        // A session that still exists is used again, so a second Start replaces the discovery of
        // the first instead of running beside it.
        if (!session) session.emplace(endpoint, login);
        session->StartDiscovery(
            [this](const ConnectInfo& connection, const DeviceInfo& identity) {
                // The session goes first and both arguments are read afterwards, so the discovery
                // must keep them alive beyond the session that started it. The empty session also
                // tells Discover that the result is in.
                session.reset();
                result = connection;
                device = identity;
            },
            endpoint);
    }

    void Discover(EHttpConfig config) {
        Start(config);
        ASSERT_TRUE(loop.RunUntil([this] { return !session; }));
    }

    void BeOrdex2() {
        server.Handle(
            kInfo,
            sim::HttpReply{.body = "Model=KVX-9\r\nSerialNumber=S1\r\nFirmwareVersion=1.2\r\nCGIVersion=2.5.6\r\n"});
    }

    std::optional<CHttpSession> session;
    ConnectInfo result;
    DeviceInfo device;
};

TEST_F(DiscoveryTest, TheSecondProbeFindsOrdex1AndIsNotTakenForARedirect) {
    server.Handle(kAbout, sim::HttpReply{.body = "model:KVA-1\r\nserial:S2\r\nversion:3.0\r\nbroadcasting:PAL\r\n"});
    Discover(EHttpConfig::Http);
    // Nothing is set up at the first path, so the second is asked too. The answer must be compared
    // with the URL of its own probe, or it would look redirected.
    EXPECT_THAT(server.Targets(), ElementsAre(kInfo, kAbout));
    EXPECT_THAT(result, FieldsAre(0, 200, EUrlCheck::Same, EApiGeneration::Ordex1, EScheme::Http, server.Url(kAbout)));
    EXPECT_THAT(device, FieldsAre("KVA-1", "S2", "3.0", "", "PAL"));
}

TEST_F(DiscoveryTest, ASelfSignedCertificatePassesOnlyUnverified) {
    BeOrdex2();
    Discover(EHttpConfig::Https);
    EXPECT_THAT(result,
                FieldsAre(0, 200, EUrlCheck::Same, EApiGeneration::Ordex2, EScheme::Https, server.TlsUrl(kInfo)));
    EXPECT_THAT(device, FieldsAre("KVX-9", "S1", "1.2", "2.5.6", ""));

    // Without this, entries from the successful discovery would remain. The verified one must
    // leave the log empty, because the TLS handshake fails before any request is made.
    server.ClearLog();
    Discover(EHttpConfig::HttpsVerified);
    EXPECT_THAT(result,
                FieldsAre(160, 0, EUrlCheck::Failed, EApiGeneration::None, EScheme::Https, server.TlsUrl(kAbout)));
    EXPECT_TRUE(server.Requests().empty() && server.Challenged().empty());
}

TEST_F(DiscoveryTest, ARefusedLoginEndsItAtOnce) {
    login.password = "wrong";
    Discover(EHttpConfig::Http);
    // The URL is still that of the first probe: after a 401 the second path is not tried.
    EXPECT_THAT(result, FieldsAre(0, 401, EUrlCheck::Failed, EApiGeneration::None, EScheme::Http, server.Url(kInfo)));
}

TEST_F(DiscoveryTest, RedirectsAreNotFollowed) {
    // Both probe paths get the redirect, and its target must not show up among the requests.
    server.Handle("cgi", sim::HttpReply::Redirect(server.TlsUrl("/elsewhere")));
    Discover(EHttpConfig::Http);
    EXPECT_THAT(server.Targets(), ElementsAre(kInfo, kAbout));
    EXPECT_EQ(result.httpStatus, 302);
    EXPECT_EQ(result.generation, EApiGeneration::None);
}

TEST_F(DiscoveryTest, AReplyCutOffBeforeTheModelIsAFailure) {
    server.Handle(kInfo, sim::HttpReply{.body = "Model=KVX-9\r\n"});
    // The second path has no answer to offer either, so None depends on the broken reply being
    // rejected although its body starts like a valid one.
    server.Fail(kInfo, sim::Fault::CutShort());
    Discover(EHttpConfig::Http);
    EXPECT_EQ(result.generation, EApiGeneration::None);
}

TEST_F(DiscoveryTest, ANewDiscoveryReplacesOneInFlight) {
    BeOrdex2();
    Start(EHttpConfig::Http);
    loop.Pass();
    Discover(EHttpConfig::Https);
    // The first result to arrive ends the session and is the one kept, so a TLS URL means the
    // plain discovery did not report before it.
    EXPECT_EQ(result.url, server.TlsUrl(kInfo));
}

}  // namespace
}  // namespace KORVELPI
