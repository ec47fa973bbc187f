/// Replies of an RTSP server and the headers that a client reads, accepting stray blanks and semicolons.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace transport {

/// Views into the received text.
struct RtspReply {
    /// Reads the status line and the headers; nothing when the first line is no status line.
    static std::optional<RtspReply> Parse(std::string_view head);

    /// The trimmed values of the headers of that name, in any letter case.
    std::vector<std::string_view> Headers(std::string_view name) const;
    /// The first of them; empty when there is none.
    std::string_view Header(std::string_view name) const;

    int code = 0;
    std::string_view reason;
    std::string_view headerLines;
    std::string_view body;
};

struct SessionHeader {
    static SessionHeader Parse(std::string_view value);

    std::string id;
    std::chrono::seconds timeout{60};  ///< The default of RFC 2326, 12.37.
};

struct TransportHeader {
    /// Channels or ports.
    struct Pair {
        std::uint16_t rtp = 0;
        std::uint16_t rtcp = 0;

        bool operator==(const Pair&) const = default;
    };

    static TransportHeader Parse(std::string_view value);

    std::optional<Pair> interleaved;
    std::optional<Pair> serverPorts;
};

}  // namespace transport
