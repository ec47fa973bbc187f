#include "camera/storage/ReplaySession.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdio>
#include <utility>

#include "camera/GlibPointers.h"
#include "camera/storage/UtcText.h"

namespace sim {
namespace {

constexpr char kSession[] = "recording";
constexpr gint64 kNoTimeout = 0;

struct Message : GstRTSPMessage {
    Message() : GstRTSPMessage{} {}
    ~Message() { gst_rtsp_message_unset(this); }
};

HttpReply Status(GstRTSPStatusCode status) {
    return {.status = status};
}

struct Range {
    Storage::Time from;
    Storage::Time to;
    bool fractional = false;
};

/// "20260102T030405Z" or "20260102T030405.467Z" (RFC 2326, 3.7).
std::optional<Storage::Time> ReadClockTime(const std::string& text) {
    constexpr std::string_view kZone = "Z";
    const size_t point = text.find('.');
    if (point == text.npos) return ReadUtc(text, "%Y%m%dT%H%M%SZ");
    const auto whole = ReadUtc(text.substr(0, point), "%Y%m%dT%H%M%S");
    const std::string fraction = text.substr(point + 1);
    const size_t digits = fraction.size() - kZone.size();
    if (!whole || !fraction.ends_with(kZone) || digits == 0 || digits > 9 ||
        fraction.find_first_not_of("0123456789") != digits) {
        return std::nullopt;
    }
    const std::string nanoseconds = fraction.substr(0, digits) + std::string(9 - digits, '0');
    return *whole + std::chrono::nanoseconds(std::stoll(nanoseconds));
}

/// "clock=20260102T030405Z-20260102T030905Z"
std::optional<Range> ReadRange(const std::string& header) {
    constexpr std::string_view kUnit = "clock=";
    const size_t dash = header.find('-');
    if (!header.starts_with(kUnit) || dash == header.npos) return std::nullopt;
    const std::string fromText = header.substr(kUnit.size(), dash - kUnit.size());
    const std::string toText = header.substr(dash + 1);
    const auto from = ReadClockTime(fromText);
    const auto to = ReadClockTime(toText);
    if (!from || !to || *to < *from) return std::nullopt;
    return Range{*from, *to, fromText.find('.') != fromText.npos || toText.find('.') != toText.npos};
}

std::string FormatReply(const RtspRequest& request, const HttpReply& reply) {
    std::string text =
        fmt::format("RTSP/1.0 {} {}\r\nCSeq: {}\r\n", reply.status,
                    gst_rtsp_status_as_text(static_cast<GstRTSPStatusCode>(reply.status)), request.Header("cseq"));
    for (const auto& [name, value] : reply.headers) text += fmt::format("{}: {}\r\n", name, value);
    if (!reply.body.empty()) {
        text += fmt::format("Content-Type: {}\r\nContent-Length: {}\r\n", reply.contentType, reply.body.size());
    }
    return text + "\r\n" + reply.body;
}

}  // namespace

ReplaySession::ReplaySession(const Socket& socket, const Login& login, Storage& storage, int channel,
                             ClientWatch& watch)
    : socket_(socket), authenticator_(login), storage_(storage), channel_(channel), watch_(watch) {
    MakeResponsive(socket);
    const Ref<GSocket> reader(g_socket_new_from_fd(fcntl(socket.Get(), F_DUPFD_CLOEXEC, 0), nullptr));
    if (reader) gst_rtsp_connection_create_from_socket(reader.get(), "0.0.0.0", 0, nullptr, &connection_);
}

ReplaySession::~ReplaySession() {
    EndReplay();
    if (connection_) gst_rtsp_connection_free(connection_);
}

void ReplaySession::Run() {
    for (bool open = connection_ != nullptr; open;) {
        pollfd input{.fd = socket_.Get(), .events = POLLIN};
        if (poll(&input, 1, Is(State::Sending) ? 0 : -1) > 0) {
            open = AnswerRequest();
        } else if (Is(State::Sending)) {
            open = SendMore();
        }
    }
}

bool ReplaySession::AnswerRequest() {
    Message message;
    if (gst_rtsp_connection_receive_usec(connection_, &message, kNoTimeout) != GST_RTSP_OK) return false;
    if (message.type != GST_RTSP_MESSAGE_REQUEST) return true;
    RtspRequest request = ReadRtspRequest(message);
    const HttpReply reply = Answer(request);
    request.status = reply.status;
    watch_.Log().Add(request);
    return Send(FormatReply(request, reply));
}

HttpReply ReplaySession::Answer(const RtspRequest& request) {
    if (!authenticator_.Accepts({.method = request.method, .target = request.url, .headers = request.headers})) {
        return authenticator_.Challenge();
    }
    if (const GstRTSPStatusCode fault = watch_.TakeFault(request); fault != GST_RTSP_STS_OK) return Status(fault);
    if (request.method == "OPTIONS") {
        return {.headers = {{"Public", "OPTIONS, DESCRIBE, SETUP, PLAY, GET_PARAMETER, TEARDOWN"}}};
    }
    if (request.method == "DESCRIBE") return Describe(request);
    if (request.method == "SETUP") return Setup(request);

    if (!interleavedChannel_ || request.Header("session") != kSession) return Status(GST_RTSP_STS_SESSION_NOT_FOUND);
    if (request.method == "PLAY") return Play(request);
    if (request.method == "GET_PARAMETER") return {};
    if (request.method != "TEARDOWN") return Status(GST_RTSP_STS_NOT_IMPLEMENTED);
    EndReplay();
    interleavedChannel_.reset();
    return {};
}

HttpReply ReplaySession::Describe(const RtspRequest& request) const {
    const auto recordings = storage_.Find(channel_);
    if (recordings.empty()) return Status(GST_RTSP_STS_NOT_FOUND);
    return {.body = DescribeReplay(recordings.front().video),
            .contentType = "application/sdp",
            .headers = {{"Content-Base", request.url + "/"}}};
}

HttpReply ReplaySession::Setup(const RtspRequest& request) {
    const std::string transport = request.Header("transport");
    std::uint8_t channel = 0;
    if (std::sscanf(transport.c_str(), "RTP/AVP/TCP;unicast;interleaved=%hhu", &channel) != 1) {
        return Status(GST_RTSP_STS_UNSUPPORTED_TRANSPORT);
    }
    interleavedChannel_ = channel;
    return {.headers = {{"Transport", transport}, {"Session", kSession}}};
}

HttpReply ReplaySession::Play(const RtspRequest& request) {
    if (request.Header("require") != "onvif-replay" || request.Header("rate-control") != "no") {
        return Status(GST_RTSP_STS_NOT_IMPLEMENTED);
    }
    const auto range = ReadRange(request.Header("range"));
    if (!range || (range->fractional && storage_.GetHabits().refusesFractions)) {
        return Status(GST_RTSP_STS_INVALID_RANGE);
    }

    EndReplay();
    const auto pictures = storage_.Pictures(channel_, range->from, range->to);
    pictures_.assign(pictures.begin(), pictures.end());
    packetizer_.emplace(static_cast<std::uint8_t>(std::atoi(request.Header("cseq").c_str())), storage_.GetHabits());
    replay_ = storage_.Begin({channel_, range->from, range->to});
    return {.headers = {{"Session", kSession}, {"Range", request.Header("range")}}};
}

bool ReplaySession::SendMore() {
    if (pictures_.empty()) {
        storage_.SetState(*replay_, State::Sent);
        // Such a camera ends every replay as it ends one at a recording's end.
        if (storage_.GetHabits().atEnd == Storage::Habits::AtEnd::Closes) CloseOurHalf();
        return true;
    }
    const Storage::Picture picture = pictures_.front();
    pictures_.pop_front();
    auto packets = packetizer_->Packets(picture, pictures_.empty());
    const auto interruption = storage_.TakeInterruption(channel_, picture.time);
    if (interruption) packets.resize(packets.size() / 2);

    std::string bytes;
    for (const std::string& packet : packets) {
        const size_t size = packet.size();
        bytes += {'$', static_cast<char>(*interleavedChannel_), static_cast<char>(size >> 8), static_cast<char>(size)};
        bytes += packet;
    }
    if (!Send(bytes)) return false;
    if (interruption) {
        const bool cut = *interruption == Storage::Interruption::Cut;
        if (cut) CloseOurHalf();
        storage_.SetState(*replay_, cut ? State::Cut : State::Held);
    } else if (picture.last && !pictures_.empty()) {
        StopAtEnd();
    }
    return true;
}

void ReplaySession::StopAtEnd() {
    using AtEnd = Storage::Habits::AtEnd;
    const AtEnd atEnd = storage_.GetHabits().atEnd;
    if (atEnd == AtEnd::PlaysOn) return;
    pictures_.clear();
    if (atEnd == AtEnd::Closes) CloseOurHalf();
    storage_.SetState(*replay_, State::Sent);
}

void ReplaySession::CloseOurHalf() {
    // Only our half: a reset could take with it what the client has not read yet.
    shutdown(socket_.Get(), SHUT_WR);
}

void ReplaySession::EndReplay() {
    if (Is(State::Sending) || Is(State::Held)) storage_.SetState(*replay_, State::Abandoned);
}

bool ReplaySession::Is(State state) const {
    return replay_ && storage_.StateOf(*replay_) == state;
}

bool ReplaySession::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        pollfd output{.fd = socket_.Get(), .events = POLLOUT};
        poll(&output, 1, -1);
        const ssize_t sent = send(socket_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno != EAGAIN) return false;
        if (sent > 0) bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

}  // namespace sim
