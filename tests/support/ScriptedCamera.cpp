/*
 * Plays the camera's side of an RTSP session without a thread: the test calls Serve, which answers
 * the requests that have arrived and then takes a waiting connection. SETUP requests build the
 * list of tracks, and sending looks there to choose between a datagram and a frame on the RTSP
 * connection. Requests and incoming frames are kept for the test to examine.
 */
#include "support/ScriptedCamera.h"

#include <fmt/core.h>

#include <algorithm>

#include "common/ByteReader.h"
#include "common/Text.h"

namespace test {
namespace {

// A thirtieth of a second on the 90 kHz clock that RTP uses for video.
constexpr std::uint32_t kTicksPerPicture = 3000;
/// Of a frame's header, and of the empty line that ends a request.
constexpr std::size_t kFramingSize = 4;

int NumberAfter(const std::string& text, std::string_view label) {
    const std::size_t at = text.find(label);
    // A missing label gives 0, which SetUp takes to mean that the client did not ask for UDP.
    // Blanks before the number are skipped.
    return at == text.npos ? 0 : std::stoi(text.substr(at + label.size()));
}

}  // namespace

std::string BigEndian(std::uint64_t value, int bytes) {
    std::string text;
    while (bytes-- > 0) text += static_cast<char>(value >> (8 * bytes));
    return text;
}

std::string Interleaved(int channel, std::string_view packet) {
    return "$" + BigEndian(channel, 1) + BigEndian(packet.size(), 2).append(packet);
}

std::string ScriptedCamera::Packet::Bytes() const {
    // The first byte is RTP version 2, with the extension bit added in 0x90. The four letters
    // simply fill the field of the source's id.
    return BigEndian(extension.empty() ? 0x80 : 0x90, 1) + BigEndian(kPayloadType | (marker ? 0x80 : 0), 1) +
           BigEndian(sequence, 2) + BigEndian(timestamp, 4) + "SSRC" + extension + payload;
}

void ScriptedCamera::Serve() {
    while (client_.Received().size() >= kFramingSize) {
        std::string& received = client_.Received();
        const bool interleaved = received[0] == '$';
        // In both cases the item is `end` plus four bytes long: the frame's payload behind its
        // header, or the request's text before its empty line.
        const std::size_t end = interleaved ? KORVELPI::ByteReader(KORVELPI::AsBytes(received).subspan(2)).U16Be()
                                            : received.find("\r\n\r\n");
        // Holds for an incomplete item and for npos, and leaves the bytes for the next call. The
        // loop's condition keeps the subtraction from wrapping.
        if (end > received.size() - kFramingSize) break;
        const std::string item = received.substr(0, end + kFramingSize);
        received.erase(0, item.size());
        interleaved ? frames_.push_back(item) : Answer(item);
    }

    if (auto next = listener_.Accept()) {
        // The new connection replaces the old one and starts without tracks, while the recorded
        // requests stay.
        client_ = std::move(*next);
        setUp_.clear();
    }
}

void ScriptedCamera::Answer(const std::string& request) {
    requests_.push_back(request);
    // The request is already recorded here, so it counts even when a test's own handler answers
    // it.
    if (intercept && intercept(request)) return;
    int status = 200;
    for (const auto& [text, planned] : statuses) {
        // No break, so the last match in the order of `statuses` wins.
        if (KORVELPI::Contains(request, text)) status = planned;
    }
    if (status == kSilence) return;

    const std::string headers = request.starts_with("SETUP") && status == 200 ? SetUp(request) : "";
    const std::string body = request.starts_with("DESCRIBE") ? "v=0\r\ns=Scripted\r\n" + tracks : "";
    Write(fmt::format("RTSP/1.0 {} Scripted\r\nCSeq: {}\r\nPublic: {}\r\n{}Content-Length: {}\r\n\r\n{}", status,
                      NumberAfter(request, "CSeq:"), methods, headers, body.size(), body));
}

std::string ScriptedCamera::SetUp(const std::string& request) {
    // Taken before the track is added: the first gets channels 0 and 1, the second 2 and 3, which
    // is the numbering that Send relies on.
    const std::size_t channel = 2 * setUp_.size();
    const auto port = static_cast<std::uint16_t>(NumberAfter(request, "client_port="));
    setUp_.push_back({port});
    return "Session: 1234;timeout=6\r\nTransport: " +
           (port != 0 ? fmt::format("RTP/AVP;unicast;client_port={}-{}\r\n", port, port + 1)
                      : fmt::format("RTP/AVP/TCP;unicast;interleaved={}-{}\r\n", channel, channel + 1));
}

void ScriptedCamera::Send(const Packet& packet, std::size_t track) {
    if (UdpPort(track) != 0) return SendDatagram(UdpPort(track), packet.Bytes());
    Write(Interleaved(2 * static_cast<int>(track), packet.Bytes()));
}

void ScriptedCamera::SendPayloads(const std::vector<std::string>& payloads, std::size_t track) {
    for (const std::string& payload : payloads) {
        // Sequence numbers run on across calls, separately for each track, and set the time:
        // number 2 is sent at 6000 ticks.
        const std::uint16_t sequence = setUp_.at(track).sequence++;
        Send({.sequence = sequence, .timestamp = sequence * kTicksPerPicture, .payload = payload}, track);
    }
}

int ScriptedCamera::Count(std::string_view text) const {
    const auto holdsText = [&](const std::string& request) { return KORVELPI::Contains(request, text); };
    return static_cast<int>(std::ranges::count_if(requests_, holdsText));
}

}  // namespace test
