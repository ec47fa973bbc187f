/*
 * Plays an RTSP server without a thread of its own: work is done only when a test calls it.
 * Serving reads what has come, cuts it into requests and answers them, and a successful SETUP
 * records a track. Sending then looks the track up to choose between a UDP port and the RTSP
 * connection, so a track must be set up before packets are sent on it.
 */
#include "ScriptedCamera.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "Bitstreams.h"
#include "common/ByteReader.h"
#include "common/Text.h"

namespace test {
namespace {

// At the video track's clock of 90000 this makes 30 pictures a second.
constexpr std::uint32_t kTicksPerPicture = 3000;
// The blank line that ends a request is four bytes long too, so Serve uses this length for both
// kinds of message.
constexpr std::size_t kInterleavedHeaderSize = 4;

int NumberAfter(const std::string& text, std::string_view label) {
    const std::size_t at = text.find(label);
    // Gives 0 when the label is absent, which SetUp reads as no UDP port. stoi skips leading
    // spaces and stops at the dash in "5000-5001".
    return at == text.npos ? 0 : std::stoi(text.substr(at + label.size()));
}

std::string BigEndian(std::uint32_t value, int bytes) {
    return BitWriter().U(8 * bytes, value).Finish(false).substr(0, static_cast<std::size_t>(bytes));
}

}  // namespace

ScriptedCamera::ScriptedCamera() : listener_(port_.Listen()), udp_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    // With nobody waiting, accept4 would otherwise block the only thread there is.
    fcntl(listener_.Get(), F_SETFL, O_NONBLOCK);
}

void ScriptedCamera::Serve() {
    std::array<char, 4096> block;
    for (ssize_t size = 0; (size = recv(client_.Get(), block.data(), block.size(), MSG_DONTWAIT)) > 0;) {
        received_.append(block.data(), static_cast<std::size_t>(size));
    }
    while (received_.size() >= kInterleavedHeaderSize) {
        const bool interleaved = received_[0] == '$';
        const std::size_t end = interleaved ? KORVELPI::ByteReader(KORVELPI::AsBytes(received_).subspan(2)).U16Be()
                                            : received_.find("\r\n\r\n");
        // An incomplete request gives npos and stops here as well. A frame with 10 bytes of
        // payload has to wait until 14 are there; the loop condition keeps the subtraction from
        // going below zero.
        if (end > received_.size() - kInterleavedHeaderSize) break;
        if (!interleaved) Answer(received_.substr(0, end));
        received_.erase(0, end + kInterleavedHeaderSize);
    }

    // Accepting comes after reading, so the old client's last requests are still answered. Tracks
    // start again from 0, but the list of requests is kept.
    if (sim::Socket next{accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC)}) {
        client_ = std::move(next);
        sim::MakeResponsive(client_);
        received_.clear();
        setUp_.clear();
    }
}

void ScriptedCamera::Answer(const std::string& request) {
    // Recorded before the status is chosen, so requests left unanswered are counted too.
    requests_.push_back(request);
    int status = 200;
    for (const auto& [text, planned] : statuses) {
        // With several matching keys, the last in the map's order decides.
        if (KORVELPI::Contains(request, text)) status = planned;
    }
    if (status == kSilence) return;

    const std::string headers = request.starts_with("SETUP") && status == 200 ? SetUp(request) : "";
    const std::string body = request.starts_with("DESCRIBE") ? "v=0\r\ns=Scripted\r\n" + tracks : "";
    Write(fmt::format("RTSP/1.0 {} Scripted\r\nCSeq: {}\r\nPublic: {}\r\n{}Content-Length: {}\r\n\r\n{}", status,
                      NumberAfter(request, "CSeq:"), methods, headers, body.size(), body));
}

std::string ScriptedCamera::SetUp(const std::string& request) {
    // Taken before the track is added: the first gets channels 0 and 1, the second 2 and 3,
    // matching the channel Send uses.
    const std::size_t channel = 2 * setUp_.size();
    const auto port = static_cast<std::uint16_t>(NumberAfter(request, "client_port="));
    setUp_.push_back({port});
    return "Session: 1234;timeout=6\r\nTransport: " +
           (port != 0 ? fmt::format("RTP/AVP;unicast;client_port={}-{}\r\n", port, port + 1)
                      : fmt::format("RTP/AVP/TCP;unicast;interleaved={}-{}\r\n", channel, channel + 1));
}

void ScriptedCamera::Write(const std::string& bytes) {
    // The flag makes a write to a closed connection fail instead of raising SIGPIPE.
    send(client_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void ScriptedCamera::Send(const Packet& packet, std::size_t track) {
    // 0x90 is 0x80 with the extension bit set, and the four letters fill the field for the source.
    const std::string rtp = Bytes({packet.extension.empty() ? 0x80 : 0x90, kPayloadType | (packet.marker ? 0x80 : 0)}) +
                            BigEndian(packet.sequence, 2) + BigEndian(packet.timestamp, 4) + "SSRC" + packet.extension +
                            packet.payload;
    const std::uint16_t port = setUp_.at(track).udpPort;
    if (port == 0) {
        // The length field has 16 bits, so a packet may have at most 65535 bytes.
        return Write(Bytes({'$', 2 * static_cast<int>(track)}) + BigEndian(static_cast<std::uint32_t>(rtp.size()), 2) +
                     rtp);
    }
    const sockaddr_in to{.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
    EXPECT_GT(sendto(udp_.Get(), rtp.data(), rtp.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
}

void ScriptedCamera::SendPayloads(const std::vector<std::string>& payloads, std::size_t track) {
    for (const std::string& payload : payloads) {
        // Only this method moves the counter. Its value also sets the time, so packet 2 is stamped
        // 6000.
        const std::uint16_t sequence = setUp_.at(track).sequence++;
        Send({.sequence = sequence, .timestamp = sequence * kTicksPerPicture, .payload = payload}, track);
    }
}

int ScriptedCamera::Count(std::string_view text) const {
    // Searches whole requests from every connection so far, so a short text may match in a header
    // as well.
    return static_cast<int>(std::ranges::count_if(
        requests_, [&](const std::string& request) { return KORVELPI::Contains(request, text); }));
}

}  // namespace test
