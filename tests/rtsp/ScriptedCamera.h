#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "camera/net/Socket.h"

namespace test {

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
        std::uint16_t sequence = 0;
        std::uint32_t timestamp = 0;
        bool marker = true;
        std::string payload;
        std::string extension;  ///< With its header.
    };

    ScriptedCamera();

    std::uint16_t Port() const { return port_.Number(); }
    /// Accepts and answers whatever has come; for every pass.
    void Serve();
    void Hangup() { client_ = sim::Socket(); }

    /// `track` counts the SETUPs of the connection from 0.
    void Send(const Packet& packet, std::size_t track = 0);
    /// Each payload in a packet of its own, in sequence and a picture's time apart.
    void SendPayloads(const std::vector<std::string>& payloads, std::size_t track = 0);

    /// How many requests so far contain the text.
    int Count(std::string_view text) const;

    std::string tracks = kVideoTrack;
    std::string methods = "DESCRIBE, SETUP, PLAY, GET_PARAMETER";
    /// Requests that contain a key get its status.
    std::map<std::string, int> statuses;

private:
    struct Track {
        std::uint16_t udpPort = 0;
        std::uint16_t sequence = 0;
    };

    void Answer(const std::string& request);
    std::string SetUp(const std::string& request);
    void Write(const std::string& bytes);

    sim::ReservedPort port_{"127.0.0.1", 0};
    sim::Socket listener_;
    sim::Socket client_;
    sim::Socket udp_;
    std::string received_;
    std::vector<std::string> requests_;
    std::vector<Track> setUp_;
};

}  // namespace test
