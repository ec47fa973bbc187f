/*
 * Checks which event documents and log lines the channel observers make of connection callbacks.
 * Two tests feed an observer a sequence with repeated calls, and the exact list of events that
 * HostCapture gathered shows which of them were reported.
 */
#include "ipcam/http/ChannelObserver.h"

#include <gmock/gmock.h>

#include "support/HostCapture.h"

namespace ipcam {
namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;

TEST(ChannelObserver, ConnectionStatusReportsChangesUntilItIsNamedAgain) {
    test::HostCapture host;
    const auto observer = CreateChannelObserver("ConnectionStatus", 7);
    observer->SetName("cam");
    observer->OnConnected(EScheme::Https, "");
    // Code 60 appears as Status 160, in one event although it is reported twice, while the log
    // gets a line each time. The `%s` in the address must come through as plain text and not act
    // as a format directive.
    for (const int code : {60, 60}) observer->OnNetworkError(EScheme::Https, "a%sb", false, code, "");
    observer->OnConnected(EScheme::Https, "");
    observer->OnNetworkError(EScheme::Http, "", false, 2, "");
    observer->OnConnected(EScheme::Http, "");
    observer->SetName("cam");
    observer->OnNetworkError(EScheme::Http, "", false, 2, "");

    // The space in front of `Status` keeps the pattern from matching inside `HttpStatus`.
    EXPECT_THAT(host.Events(), ElementsAre(AllOf(HasSubstr(R"(Number="7")"), HasSubstr(R"(HttpStatus="2")")),
                                           HasSubstr(R"( Status="160")"), HasSubstr(R"( Status="2")"),
                                           HasSubstr(R"(HttpStatus="1")"), HasSubstr(R"( Status="2")")));
    EXPECT_EQ(host.CountLogs("cam Network error 60 from request a%sb using scheme https."), 2);
}

TEST(ChannelObserver, ConnectedStateReportsEachChangeOnce) {
    test::HostCapture host;
    const auto observer = CreateChannelObserver("ConnectedState", 7);
    observer->SetName("cam");
    // Nothing was connected yet, so this call adds no event; the first one expected is the error
    // 500.
    observer->OnDisconnected();
    for (int i = 0; i < 2; ++i) observer->OnNetworkError(EScheme::Http, "", true, 500, "");
    for (int i = 0; i < 2; ++i) observer->OnConnected(EScheme::Http, "");
    for (int i = 0; i < 2; ++i) observer->OnDisconnected();

    EXPECT_THAT(host.Events(), ElementsAre(AllOf(HasSubstr(R"(Connected="0")"), HasSubstr(R"(Status="500")")),
                                           HasSubstr(R"(Connected="1")"),
                                           AllOf(HasSubstr(R"(Connected="0")"), HasSubstr(R"(Status="0")"))));
    // The two equal errors give one line at each level, not two at the same one.
    for (const LogLevel level : {LogLevel::Error, LogLevel::Information}) {
        EXPECT_EQ(host.CountLogs("cam - network communication error 500 in the metadata stream", level), 1);
    }
}

TEST(ChannelObserver, AnUnknownTypeIsRefused) {
    // The name is the beginning of a known one, so only a comparison of the whole name refuses it.
    EXPECT_THROW(CreateChannelObserver("Connected", 1), std::invalid_argument);
}

}  // namespace
}  // namespace ipcam
