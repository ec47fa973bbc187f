#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/ScriptedSockets.h"

namespace test {

/// The low `bytes` bytes of the value.
std::string BigEndian(std::uint64_t value, int bytes);
/// A packet as it travels on an RTSP connection.
std::string Interleaved(int channel, std::string_view packet);

/// An RTSP server for one client at a time, served on the test's thread, whose answers and packets the test chooses.
class ScriptedCamera {
public:
    static constexpr std::uint8_t kPayloadType = 96;
    static constexpr const char* kVideoTrack = "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:video\r\n";
    static constexpr const char* kAudioTrack = "m=audio 0 RTP/AVP 96\r\na=rtpmap:96 PCMU/8000\r\na=control:audio\r\n";
    static constexpr const char* kTalkTrack = "m=audio 0 RTP/AVP 0\r\na=sendonly\r\na=control:talk\r\n";
    /// As a status: no answer at all.
    static constexpr int kSilence = 0;

    struct Packet {
        std::string Bytes() const;

        std::uint16_t sequence = 0;
        std::uint32_t timestamp = 0;
        bool marker = true;
        std::string payload;
        std::string extension;  ///< With its header.
    };

    std::uint16_t Port() const { return listener_.Port(); }
    /// Accepts and answers whatever has come; for every pass.
    void Serve();
    void Hangup() { client_ = ScriptedConnection(); }
    void Write(std::string_view bytes) { client_.Write(bytes); }

    /// `track` counts the SETUPs of the connection from 0.
    void Send(const Packet& packet, std::size_t track = 0);
    /// Each payload in a packet of its own, in sequence and a picture's time apart.
    void SendPayloads(const std::vector<std::string>& payloads, std::size_t track = 0);
    std::uint16_t UdpPort(std::size_t track = 0) const { return setUp_.at(track).udpPort; }

    const std::vector<std::string>& Requests() const { return requests_; }
    void ForgetRequests() { requests_.clear(); }
    /// How many requests so far contain the text.
    int Count(std::string_view text) const;
    /// The client's interleaved frames, each with its header.
    const std::vector<std::string>& Frames() const { return frames_; }

    std::string tracks = kVideoTrack;
    std::string methods = "DESCRIBE, SETUP, PLAY, GET_PARAMETER";
    /// Requests that contain a key get its status.
    std::map<std::string, int> statuses;
    /// Asked first about each request; true when it has dealt with it.
    std::function<bool(const std::string& request)> intercept;

private:
    struct Track {
        std::uint16_t udpPort = 0;
        std::uint16_t sequence = 0;
    };

    void Answer(const std::string& request);
    std::string SetUp(const std::string& request);

    ScriptedListener listener_;
    ScriptedConnection client_;
    std::vector<std::string> requests_;
    std::vector<std::string> frames_;
    std::vector<Track> setUp_;
};

}  // namespace test
