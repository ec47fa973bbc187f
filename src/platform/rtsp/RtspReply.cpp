/*
 * Parses the head of an RTSP reply and the values of its Session and Transport headers.
 * RtspReply::Parse checks the status line and keeps the header lines as one text, which Headers
 * searches at each call. Its results are views, so the received text must outlive them, while
 * SessionHeader and TransportHeader hold values of their own. Numbers out of range are refused,
 * capped or replaced by a default.
 */
#include "platform/rtsp/RtspReply.h"

#include <algorithm>
#include <limits>

#include "common/Text.h"

namespace transport {

using namespace KORVELPI;

namespace {

constexpr int kFirstStatus = 100;
constexpr int kLastStatus = 999;
constexpr std::chrono::seconds kMaxSessionTimeout = std::chrono::hours(1);

/// The value of "name=value" in a list with semicolons.
std::string_view FindParameter(std::string_view list, std::string_view name) {
    for (const std::string_view parameter : Split(list, ";")) {
        const auto [key, value] = SplitAt(parameter, '=');
        // The first match wins; a missing name and an empty value both give an empty text.
        if (EqualsIgnoreCase(Trim(key), name)) return Trim(value);
    }
    return {};
}

/// "4-5", or "4" for the same.
std::optional<TransportHeader::Pair> ParsePair(std::string_view text, int maximum) {
    const auto [firstText, secondText] = SplitAt(text, '-');
    const std::optional<int> first = ParseLeadingInt(firstText);
    if (!first || *first < 0 || *first > maximum) return std::nullopt;
    // "4" gives 4 and 5. The second number is checked as well, so a lone "255" with a maximum of
    // 255 is refused, because its partner would be 256.
    const int second = ParseLeadingInt(secondText).value_or(*first + 1);
    if (second < 0 || second > maximum) return std::nullopt;
    return TransportHeader::Pair{static_cast<std::uint16_t>(*first), static_cast<std::uint16_t>(second)};
}

}  // namespace

std::optional<RtspReply> RtspReply::Parse(std::string_view head) {
    const auto [statusLine, headerLines] = SplitAt(head, '\n');
    const auto [protocol, status] = SplitAt(statusLine, ' ');
    const auto [codeText, reason] = SplitAt(Trim(status), ' ');
    // Unreadable text becomes 0, which the range check below refuses.
    const int code = ParseInt(codeText).value_or(0);
    if (!protocol.starts_with("RTSP/") || code < kFirstStatus || code > kLastStatus) return std::nullopt;
    // The body stays empty here, as only the head is known.
    return RtspReply{.code = code, .reason = Trim(reason), .headerLines = headerLines};
}

std::vector<std::string_view> RtspReply::Headers(std::string_view name) const {
    std::vector<std::string_view> values;
    for (const std::string_view line : Tokenize(headerLines, "\r\n")) {
        const auto [key, value] = SplitAt(line, ':');
        if (EqualsIgnoreCase(Trim(key), name)) values.push_back(Trim(value));
    }
    return values;
}

std::string_view RtspReply::Header(std::string_view name) const {
    const std::vector<std::string_view> values = Headers(name);
    return values.empty() ? std::string_view() : values.front();
}

SessionHeader SessionHeader::Parse(std::string_view value) {
    const auto [id, parameters] = SplitAt(value, ';');
    SessionHeader header{.id = std::string(Trim(id))};
    // A missing, unreadable or zero timeout leaves the default in place. "timeout=30" gives 30
    // seconds, and "timeout=7200" is cut to 3600.
    if (const int seconds = ParseLeadingInt(FindParameter(parameters, "timeout")).value_or(0); seconds > 0) {
        header.timeout = std::min(std::chrono::seconds(seconds), kMaxSessionTimeout);
    }
    return header;
}

TransportHeader TransportHeader::Parse(std::string_view value) {
    // A channel number is one byte in an interleaved frame and a port has two, hence the two
    // limits.
    return {.interleaved = ParsePair(FindParameter(value, "interleaved"), std::numeric_limits<std::uint8_t>::max()),
            .serverPorts = ParsePair(FindParameter(value, "server_port"), std::numeric_limits<std::uint16_t>::max())};
}

}  // namespace transport
