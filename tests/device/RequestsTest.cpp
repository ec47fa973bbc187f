/*
 * Checks the wrappers between a finished HTTP request and the code that uses its reply.
 * CheckResponse turns the outcome into a call of either the success or the failure handler, and
 * ParseResponse turns a body into a map according to the model's format character.
 */
#include <gmock/gmock.h>

#include <stdexcept>

#include "device/DeviceRequests.h"
#include "support/HostCapture.h"

namespace KORVELPI {
namespace {

using ipcam::EConnectionStatus;

TEST(CheckResponse, AFailureIsLoggedOnceAndOnlyACancellationIsNotPassedOn) {
    // A status of 200 does not help if the connection broke while reading. Closed with a host
    // status of 0 is a cancellation and is logged without a call to the failure handler; with host
    // status 2 the handler gets 0.
    const struct {
        int status;
        EConnectionStatus connection;
        const char* text;
        std::vector<int> failures;
        int hostStatus = 0;
    } cases[] = {
        {404, EConnectionStatus::Ok, "Not Found", {404}},
        {200, EConnectionStatus::ReadError, "Read Error on Connection", {200}},
        {0, EConnectionStatus::Timeout, "Unknown HTTP status code", {0}},
        {0, EConnectionStatus::Closed, "Unknown HTTP status code", {}},
        {0, EConnectionStatus::Closed, "Unknown HTTP status code", {0}, 2},  // Refused by the executor.
    };
    for (const auto& c : cases) {
        const test::HostCapture host;
        std::vector<int> failures;
        const auto completion =
            CheckResponse([](std::string_view) { return true; }, [&](int status) { failures.push_back(status); });

        // The success handler would return true, so a false result shows that the failure path was
        // taken. The "%s" in the address must be logged literally.
        EXPECT_FALSE(completion({.httpStatus = c.status,
                                 .hostStatus = c.hostStatus,
                                 .connectionStatus = c.connection,
                                 .effectiveUrl = "u%s"}));
        EXPECT_EQ(failures, c.failures);
        EXPECT_THAT(host.Logs(LogLevel::Warning),
                    testing::ElementsAre(std::string("Network error '") + c.text + "' attempting to call 'u%s'."));
    }
}

TEST(CheckResponse, AHandlerThatThrowsCostsOnlyItsReply) {
    const test::HostCapture host;
    const auto completion = CheckResponse(
        [](std::string_view body) { return body == "good" ? true : throw std::invalid_argument("odd"); }, {});

    EXPECT_TRUE(completion({.httpStatus = 204, .body = "good"}));
    // The exception ends inside the completion: it becomes a log line and a false result, and the
    // caller sees no throw.
    EXPECT_FALSE(completion({.httpStatus = 200, .effectiveUrl = "u", .body = "bad"}));
    EXPECT_THAT(host.Logs(), testing::ElementsAre("Error 'odd' in response to 'u'."));
}

TEST(ParseResponse, TheFormatDecidesWhetherTheHandlerRuns) {
    // A line is split at the first separator of its format, so the other one stays in the text.
    // The JSON case drops the outer name and numbers the array entries from 0. Broken JSON still
    // runs the handler, with an empty map, while broken XML and an unknown format do not run it.
    const struct {
        char format;
        const char* body;
        std::optional<ReplyMap> reply;
    } cases[] = {
        {'=', "a=b:c", ReplyMap{{"a", "b:c"}}},
        {':', "a=b:c", ReplyMap{{"a=b", "c"}}},
        {'J', R"({"FogDetection": [{"Enable": true}]})", ReplyMap{{"Channel.0.Enable", "True"}}},
        {'J', "{", ReplyMap{}},
        {'X', "<a", std::nullopt},
        {'?', "a=b", std::nullopt},
    };
    const test::HostCapture host;
    for (const auto& c : cases) {
        std::optional<ReplyMap> seen;
        // Returns true whenever it runs, so the result of ParseResponse shows whether the handler
        // was called.
        const auto keep = [&](const ReplyMap& reply) { return (seen = reply).has_value(); };
        EXPECT_EQ(ParseResponse(c.body, c.format, keep, "cam"), c.reply.has_value()) << c.body;
        EXPECT_EQ(seen, c.reply) << c.body;
    }
    EXPECT_THAT(host.Logs(), testing::ElementsAre("cam - Error trying to parse JSON response"));
}

}  // namespace
}  // namespace KORVELPI
