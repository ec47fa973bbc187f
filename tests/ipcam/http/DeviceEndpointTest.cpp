/*
 * Checks how a device's address and login are read from XML attributes, compared and written back.
 * `Read` applies attributes to a given start value, which shows whether an attribute changes a
 * member or leaves it alone. The login tests also follow a password through its encrypted form,
 * using either the captured host or a pair of lambdas for the encryption.
 */
#include "ipcam/http/DeviceEndpoint.h"

#include <gtest/gtest.h>

#include "ipcam/http/DeviceCredentials.h"
#include "plugin/host/Xml.h"
#include "support/HostCapture.h"

namespace ipcam {
namespace {

// Works on a copy of the start value, so one `before` can serve a whole table of cases.
template <typename Value>
Value Read(Value value, const std::string& attributes) {
    TiXmlDocument document;
    EXPECT_TRUE(KORVELPI::xml::Parse(document, "<Device " + attributes + "/>"));
    value.ReadXml(*document.RootElement());
    return value;
}

TEST(DeviceEndpoint, TheBaseUrlFollowsWhatDiscoveryFound) {
    EXPECT_EQ(SDeviceEndpoint("cam", EScheme::Https, EHttpConfig::Https, 8443).ToUrl(), "https://cam:8443/");
    EXPECT_EQ(SDeviceEndpoint("cam", EScheme::Http, EHttpConfig::Http, 80).ToUrl(), "http://cam:80/");
    EXPECT_EQ(SDeviceEndpoint("cam", EScheme::Http, EHttpConfig::Http, 0).ToUrl(), "http://cam/");

    // With `Either` the given port does not count: 8080 becomes 443, the default of https, and the
    // URL leaves it out.
    const SDeviceEndpoint either("cam", EScheme::Https, EHttpConfig::Either, 8080);
    EXPECT_EQ(either.ToUrl(), "https://cam/");
    EXPECT_EQ(either.port, 443);
}

TEST(DeviceEndpoint, OptionsAreCheckedAndAnEchoOfThemIsNoChange) {
    const auto endpoint =
        Read(SDeviceEndpoint::Configured(), "ipAddress='cam#transport=udp&amp;bank=2#timezone=moon' HttpConfig='3'");
    TiXmlElement written("Device");
    endpoint.WriteXml(written);
    EXPECT_EQ(KORVELPI::xml::PrintCompact(written),
              R"(<Device ipAddress="cam#bank=2#transport=udp" Port="80" HttpConfig="3" />)");

    // Reading the written form into a fresh endpoint must give no difference, although its text is
    // not the text that was configured.
    auto echoed = SDeviceEndpoint::Configured();
    echoed.ReadXml(written);
    EXPECT_EQ(echoed.Difference(endpoint), 0u);
}

TEST(DeviceEndpoint, OnlyReadableAttributesChangeIt) {
    const auto before = Read(SDeviceEndpoint::Configured(), "ipAddress='cam#bank=2' Port='81'");
    // Each difference is a bit of its own: 0x1 for HttpConfig, 0x10 for the address, 0x100 for the
    // port and 0x1000 for the options. An attribute that is absent or unreadable keeps the old
    // value and gives 0.
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"", 0},
        {"Port='web' HttpConfig='x'", 0},
        {"Port='65617'", 0},
        {"Port='-1'", 0},
        {"HttpConfig='4'", 0x1},
        {"ipAddress='other#bank=2'", 0x10},
        {"Port='82'", 0x100},
        {"ipAddress='cam'", 0x1000},
    };
    for (const auto& [attributes, difference] : cases) {
        EXPECT_EQ(Read(before, attributes).Difference(before), difference) << attributes;
    }
}

TEST(DeviceCredentials, TheSavedFormHidesThePasswordAndBringsItBack) {
    test::HostCapture host;
    auto credentials = Read(SDeviceCredentials::EncryptedByHost(), "username='op' password='tulip-77'");
    TiXmlElement element("Device");
    credentials.WriteStatusXml(element);
    EXPECT_STREQ(element.Attribute("password"), "tulip-77");

    // Goes over the same element, so the saved form has to replace the plain password that the
    // status form left there.
    credentials.WriteSavedXml(element);
    EXPECT_EQ(KORVELPI::xml::PrintCompact(element).find("tulip"), std::string::npos);
    auto restored = SDeviceCredentials::EncryptedByHost();
    restored.ReadXml(element);
    EXPECT_EQ(restored, SDeviceCredentials("op", "tulip-77"));
}

TEST(DeviceCredentials, AFailedEncryptionNeverSavesThePreviousPassword) {
    bool answers = true;
    int requests = 0;
    SDeviceCredentials credentials;
    // This encryption returns its input or fails on demand, and the decryption always fails.
    // `requests` counts how often encryption is asked for; setting the same password again must
    // not ask.
    credentials.crypto = std::make_shared<Cryptographer>(
        [&](std::string_view plain) {
            ++requests;
            return answers ? std::optional<std::string>(plain) : std::nullopt;
        },
        [](std::string_view) { return std::nullopt; });
    credentials.SetPassword("old");
    credentials.SetPassword("old");
    EXPECT_EQ(requests, 1);

    // When encryption fails, an empty password is saved, not the encrypted form of "old" that is
    // still known.
    answers = false;
    credentials.SetPassword("new");
    TiXmlElement element("Device");
    credentials.WriteSavedXml(element);
    EXPECT_STREQ(element.Attribute("password"), "");

    // Saving tries the encryption again. As that returns the text unchanged, the result is "new"
    // in Base64, `bmV3`.
    answers = true;
    credentials.WriteSavedXml(element);
    EXPECT_STREQ(element.Attribute("password"), "bmV3");

    // This cannot be decrypted, so the password in use stays.
    credentials.SetEncryptedPassword("AAAA");
    EXPECT_EQ(credentials.password, "new");
}

}  // namespace
}  // namespace ipcam
