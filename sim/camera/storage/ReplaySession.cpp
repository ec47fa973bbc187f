/*
 * Serves one replay client on one thread, with a loop that either answers a request or sends the
 * next piece of the replay at the front of the queue. A PLAY queues a Playback, whose pictures
 * become packets one at a time, and the state kept in Storage under its number decides whether the
 * loop sends, repeats or just waits for the client. Interruptions are taken as a picture begins;
 * some strike in the middle of its packets, the others after the last one. Requests are read
 * through GStreamer's connection, while everything sent goes straight to the socket through Send.
 */
#include "camera/storage/ReplaySession.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

#include "camera/GlibPointers.h"
#include "camera/storage/UtcText.h"

namespace sim {
namespace {

constexpr char kSession[] = "recording";
constexpr gint64 kNoTimeout = 0;
constexpr int kWaitForever = -1;
constexpr size_t kWholePicture = std::numeric_limits<size_t>::max();
constexpr size_t kPicturesBeforeAnswer = 2;
/// Between the copies of a picture that a replay repeats: a few a second, as a camera whose reader is stuck.
constexpr std::chrono::milliseconds kRepeatPeriod{50};
/// Between looks at the clock for a replay that is sent in real time: a test moves that clock in steps.
constexpr std::chrono::milliseconds kPacingPoll{5};

// Starts zeroed and releases on leaving the scope whatever a receive has put in, on early returns
// too.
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
    // For an empty fraction this wraps round, but ends_with then fails before the value is used.
    const size_t digits = fraction.size() - kZone.size();
    // The digits must run up to the closing "Z", with nothing else between, and number 1 to 9.
    if (!whole || !fraction.ends_with(kZone) || digits == 0 || digits > 9 ||
        fraction.find_first_not_of("0123456789") != digits) {
        return std::nullopt;
    }
    // Filled up to nine digits: "467" becomes "467000000" nanoseconds.
    const std::string nanoseconds = fraction.substr(0, digits) + std::string(9 - digits, '0');
    return *whole + std::chrono::nanoseconds(std::stoll(nanoseconds));
}

/// "clock=20260102T030405Z-20260102T030905Z"
std::optional<Range> ReadRange(const std::string& header) {
    constexpr std::string_view kUnit = "clock=";
    // The first dash parts the two times, as neither has one inside. Equal times make a valid
    // range; an end before the start does not.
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

/// RFC 2326, 10.12.
std::string Interleaved(std::uint8_t channel, const std::string& packet) {
    // The size goes out as two bytes, high one first: 1400 is 0x05 0x78. A packet must therefore
    // not exceed 65535 bytes.
    const size_t size = packet.size();
    return std::string{'$', static_cast<char>(channel), static_cast<char>(size >> 8), static_cast<char>(size)} + packet;
}

// Those that strike within a picture, after half its packets. Repeat and Rewind wait for its end,
// in EndPicture.
bool CutsIn(Storage::Interruption interruption) {
    return interruption == Storage::Interruption::Cut || interruption == Storage::Interruption::Hold ||
           interruption == Storage::Interruption::Stall;
}

/// Not yet sent, nor given up.
bool IsUnfinished(Storage::Replay::State state) {
    using State = Storage::Replay::State;
    return state == State::Sending || state == State::Held || state == State::Repeating;
}

bool HasMore(const auto& replay) {
    return !replay.packets.empty() || !replay.pictures.empty();
}

}  // namespace

ReplaySession::ReplaySession(const Socket& socket, const Login& login, Storage& storage, int channel,
                             ClientWatch& watch)
    : socket_(socket), authenticator_(login), storage_(storage), channel_(channel), watch_(watch), session_(kSession) {
    MakeResponsive(socket);
    // A duplicate, since the GSocket closes the descriptor that it is given, while the original
    // stays with the caller.
    const Ref<GSocket> reader(g_socket_new_from_fd(fcntl(socket.Get(), F_DUPFD_CLOEXEC, 0), nullptr));
    if (reader) gst_rtsp_connection_create_from_socket(reader.get(), "0.0.0.0", 0, nullptr, &connection_);
}

ReplaySession::~ReplaySession() {
    EndReplays();
    // Takes back the one that CloseOurHalf counted.
    if (closed_) storage_.CountClosing(-1);
    if (connection_) gst_rtsp_connection_free(connection_);
}

void ReplaySession::Run() {
    for (bool open = connection_ != nullptr; open;) {
        DropEndedReplay();
        pollfd input{.fd = socket_.Get(), .events = POLLIN};
        // Requests come before pictures: while a picture is due, Wait gives 0 and poll merely
        // looks for input, so a TEARDOWN or a new PLAY gets in between two pictures.
        if (poll(&input, 1, Wait()) > 0) {
            open = AnswerRequest();
        } else if (Is(State::Sending)) {
            open = SendMore();
        } else if (Is(State::Repeating)) {
            open = SendCopy();
        }
    }
}

bool ReplaySession::AnswerRequest() {
    Message message;
    if (gst_rtsp_connection_receive_usec(connection_, &message, kNoTimeout) != GST_RTSP_OK) return false;
    // Other messages, such as data that the client sends on an interleaved channel, are read and
    // dropped.
    if (message.type != GST_RTSP_MESSAGE_REQUEST) return true;
    RtspRequest request = ReadRtspRequest(message);
    const HttpReply reply = Answer(request);
    request.status = reply.status;
    // Logged before the answer leaves, so that whoever has the answer also finds the request in
    // the log.
    watch_.Log().Add(request);
    // Once CloseOurHalf has been called this fails, so any further request ends the session.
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

    // Everything from here on needs a SETUP first, and the session name that it gave out.
    if (!interleavedChannel_ || request.Header("session") != session_ || Forgotten()) {
        return Status(GST_RTSP_STS_SESSION_NOT_FOUND);
    }
    if (request.method == "PLAY") return Play(request);
    if (request.method == "GET_PARAMETER") return {};
    if (request.method != "TEARDOWN") return Status(GST_RTSP_STS_NOT_IMPLEMENTED);
    EndReplays();
    // Makes later requests fail the check above until there is another SETUP.
    interleavedChannel_.reset();
    return {};
}

HttpReply ReplaySession::Describe(const RtspRequest& request) const {
    const auto recordings = storage_.Find(channel_);
    if (recordings.empty()) return Status(GST_RTSP_STS_NOT_FOUND);
    // The format of the first recording found stands for the whole channel. The slash after the
    // base makes the relative "track1" resolve to a URL below the request's.
    return {.body = DescribeReplay(recordings.front().video),
            .contentType = "application/sdp",
            .headers = {{"Content-Base", request.url + "/"}}};
}

HttpReply ReplaySession::Setup(const RtspRequest& request) {
    const std::string transport = request.Header("transport");
    std::uint8_t channel = 0;
    // Only the first channel is read: "interleaved=0-1" gives 0.
    if (std::sscanf(transport.c_str(), "RTP/AVP/TCP;unicast;interleaved=%hhu", &channel) != 1) {
        return Status(GST_RTSP_STS_UNSUPPORTED_TRANSPORT);
    }
    interleavedChannel_ = channel;
    // A camera that forgets sessions names each anew, so that a client that goes on in a forgotten one is refused.
    if (storage_.GetHabits().forgetsStoppedSessions) session_ = fmt::format("{}{}", kSession, ++sessions_);
    // The new session has played nothing yet, so Forgotten must not judge it by the replay of an
    // earlier one.
    sessionReplay_.reset();
    return {.headers = {{"Transport", transport}, {"Session", session_}}};
}

HttpReply ReplaySession::Play(const RtspRequest& request) {
    // With our half of the connection closed, no answer would reach the client, and nothing is replayed.
    if (closed_) return Status(GST_RTSP_STS_SESSION_NOT_FOUND);
    if (request.Header("require") != "onvif-replay" || request.Header("rate-control") != "no") {
        return Status(GST_RTSP_STS_NOT_IMPLEMENTED);
    }
    const Storage::Habits habits = storage_.GetHabits();
    const auto range = ReadRange(request.Header("range"));
    if (!range || (range->fractional && habits.refusesFractions)) return Status(GST_RTSP_STS_INVALID_RANGE);

    // Either the earlier replays stay in the queue and this one waits behind them, or they are
    // given up and it starts at once.
    habits.queuesPlays ? ResumeReplays() : EndReplays();
    auto pictures = storage_.Pictures(channel_, range->from, range->to);
    if (storage_.TakeEmptyReplay(channel_, range->from)) pictures.clear();
    // The packets carry the low eight bits of the CSeq, so 300 shows as 44. The channel is copied,
    // so a later SETUP does not move this replay to another one.
    replays_.push_back({
        .number = storage_.Begin({channel_, range->from, range->to}),
        .to = range->to,
        .interleavedChannel = *interleavedChannel_,
        .onlyRecording = habits.opensRecordingOfSecond && storage_.RecordingOfSecond(channel_, range->from),
        .packetizer = ReplayPacketizer(static_cast<std::uint8_t>(std::atoi(request.Header("cseq").c_str())), habits),
        .pictures = {pictures.begin(), pictures.end()},
        .paced = habits.sendsInRealTime,
    });
    sessionReplay_ = replays_.back().number;
    // Has to come before the check of the queue's size, which an ended replay at the front would
    // otherwise spoil.
    DropEndedReplay();
    if (habits.sendsBeforeAnswer && replays_.size() == 1) SendAhead();
    return {.headers = {{"Session", session_}, {"Range", request.Header("range")}}};
}

// Sends up to two whole pictures and half of a third before the answer to PLAY goes out, without
// regard to their due times. The state is looked at again after each picture, as an interruption
// or the end may have changed it.
void ReplaySession::SendAhead() {
    Playback& replay = replays_.front();
    const auto sending = [&] { return Is(State::Sending) && HasMore(replay); };
    for (size_t sent = 0; sent < kPicturesBeforeAnswer && sending(); ++sent) {
        if (!SendPicture(replay, kWholePicture)) return;
    }
    if (!sending()) return;
    // Cuts up the picture now, so that its packets can be counted: of 7, 3 go ahead and SendMore
    // sends the other 4.
    if (replay.packets.empty()) BeginPicture(replay);
    SendPicture(replay, std::max<size_t>(1, replay.packets.size() / 2));
}

bool ReplaySession::SendMore() {
    Playback& replay = replays_.front();
    // Also ends a replay that had no pictures from the start.
    if (!HasMore(replay)) {
        Finish(replay);
        return true;
    }
    if (!IsDue(replay)) return true;
    return SendPicture(replay, kWholePicture);
}

std::optional<Storage::Time> ReplaySession::DueAt(const Playback& replay) const {
    // Nothing to wait for in an unpaced replay, before its first picture, or with a picture half
    // sent: the rest of that one follows without a pause.
    if (!replay.clockOffset || !replay.packets.empty() || replay.pictures.empty()) return std::nullopt;
    // If the picture of 10:00:00 began at 12:00:00, the offset is two hours, and the one of
    // 10:00:01 is due at 12:00:01.
    return replay.pictures.front().time + *replay.clockOffset;
}

bool ReplaySession::IsDue(const Playback& replay) const {
    return Storage::IsDue(DueAt(replay), storage_.Now());
}

void ReplaySession::Finish(const Playback& replay) {
    // Such a camera ends every replay as it ends one at a recording's end; closed first, so that no one sees it
    // sent with the connection still open.
    if (storage_.GetHabits().atEnd == Storage::Habits::AtEnd::Closes) CloseOurHalf();
    storage_.SetState(replay.number, State::Sent);
}

bool ReplaySession::SendPicture(Playback& replay, size_t most) {
    if (replay.packets.empty()) BeginPicture(replay);
    const bool cuts = replay.interruption && CutsIn(*replay.interruption);
    // The smallest of what the caller allows, what is left of the picture, and what may still go
    // before the cut.
    const size_t count = std::min({most, replay.packets.size(), cuts ? replay.untilCut : kWholePicture});
    std::string bytes;
    for (size_t sent = 0; sent < count; ++sent, replay.packets.pop_front()) {
        bytes += Interleaved(replay.interleavedChannel, replay.packets.front());
    }
    if (!Send(bytes)) return false;
    if (cuts) {
        replay.untilCut -= count;
        // One that falls where the answer to a PLAY goes comes after the answer.
        if (replay.untilCut == 0 && count < most) Interrupt(replay);
    } else if (replay.packets.empty()) {
        EndPicture(replay);
    }
    // Whatever sent it, so that no one takes a replay that waits for the clock to be still sending.
    storage_.SetDue(replay.number, DueAt(replay));
    return true;
}

void ReplaySession::BeginPicture(Playback& replay) {
    replay.picture = replay.pictures.front();
    replay.pictures.pop_front();
    ++replay.begun;
    // Set once, at the first picture, and kept, so that delays in sending do not add up.
    if (replay.paced && !replay.clockOffset) replay.clockOffset = storage_.Now() - replay.picture.time;
    // Known before the packets are made, since a rewind here means that the last packet must not
    // be marked as the end of the range.
    replay.interruption = storage_.TakeInterruption(channel_, replay.picture.time);
    // Neither a replay that goes back nor one that stops with its recording has reached the range's end.
    const bool endsRange = replay.pictures.empty() && replay.interruption != Interruption::Rewind &&
                           !(replay.onlyRecording && replay.picture.last);
    const std::vector<std::string> packets = replay.packetizer.Packets(replay.picture, endsRange);
    replay.packets.assign(packets.begin(), packets.end());
    // Rounded down, so a picture of one packet is cut before anything of it is sent.
    replay.untilCut = packets.size() / 2;
    // Kept apart, as SendPicture empties the queue of packets while sending.
    if (replay.interruption == Interruption::Repeat) replay.copy = packets;
}

// Only a cut closes the connection's half. Hold and Stall both leave the replay held with its
// remaining packets, and differ in ResumeReplays.
void ReplaySession::Interrupt(Playback& replay) {
    const bool cut = *replay.interruption == Interruption::Cut;
    if (cut) CloseOurHalf();
    storage_.SetState(replay.number, cut ? State::Cut : State::Held);
}

void ReplaySession::EndPicture(Playback& replay) {
    // Cleared as it is read, so that it acts once.
    const auto interruption = std::exchange(replay.interruption, std::nullopt);
    if (interruption == Interruption::Repeat) {
        replay.nextCopy = std::chrono::steady_clock::now() + kRepeatPeriod;
        // The pictures still queued stay unsent: the loop now sends only copies, until the client
        // asks for something else or leaves.
        return storage_.SetState(replay.number, State::Repeating);
    }
    if (interruption == Interruption::Rewind) {
        // Back to a key picture, which is where a camera that goes back can play on from.
        const auto pictures = storage_.Recorded(channel_, replay.picture.time - Storage::kRewind, replay.to,
                                                Storage::Habits::Seek::KeyBefore);
        replay.pictures.assign(pictures.begin(), pictures.end());
    }
    // Ended at once, so that a client that tears it down as soon as it has the last picture finds it sent.
    if (replay.pictures.empty()) return Finish(replay);
    const auto limit = storage_.GetHabits().picturesPerReplay;
    // Pictures sent again after a rewind count too.
    if (limit && replay.begun >= *limit) return Stop(replay);
    // After a rewind the queue starts before this picture again, so the recording's end is not yet
    // reached.
    if (replay.picture.last && interruption != Interruption::Rewind) StopAtEnd(replay);
}

bool ReplaySession::SendCopy() {
    Playback& replay = replays_.front();
    // Changes the stored copy itself, so each repeat goes on from the numbers of the one before.
    replay.packetizer.Renumber(replay.copy);
    replay.nextCopy = std::chrono::steady_clock::now() + kRepeatPeriod;
    std::string bytes;
    for (const std::string& packet : replay.copy) bytes += Interleaved(replay.interleavedChannel, packet);
    return Send(bytes);
}

// Goes on into the next recording only if the camera plays on and this replay is not bound to a
// single recording.
void ReplaySession::StopAtEnd(Playback& replay) {
    using AtEnd = Storage::Habits::AtEnd;
    if (storage_.GetHabits().atEnd == AtEnd::PlaysOn && !replay.onlyRecording) return;
    Stop(replay);
}

void ReplaySession::Stop(Playback& replay) {
    replay.pictures.clear();
    Finish(replay);
}

void ReplaySession::CloseOurHalf() {
    // Only our half: a reset could take with it what the client has not read yet.
    shutdown(socket_.Get(), SHUT_WR);
    // Counted once however often this is called, to match the single decrement in the destructor.
    if (!std::exchange(closed_, true)) storage_.CountClosing(1);
}

void ReplaySession::ResumeReplays() {
    for (Playback& replay : replays_) {
        const State state = storage_.StateOf(replay.number);
        // A repeating or stalled replay does not recover, so it is abandoned and makes way for the
        // next in the queue.
        if (state == State::Repeating || (state == State::Held && replay.interruption == Interruption::Stall)) {
            storage_.SetState(replay.number, State::Abandoned);
        } else if (state == State::Held) {
            // With the interruption gone, the rest of the half-sent picture goes out from where it
            // stopped.
            replay.interruption.reset();
            storage_.SetState(replay.number, State::Sending);
        }
    }
}

void ReplaySession::EndReplays() {
    for (const Playback& replay : replays_) {
        // Replays that were sent or cut keep that state in Storage.
        if (IsUnfinished(storage_.StateOf(replay.number))) storage_.SetState(replay.number, State::Abandoned);
    }
    replays_.clear();
}

// Moves on to the next queued replay. The last one stays even when it has ended, and the loop then
// just waits for requests.
void ReplaySession::DropEndedReplay() {
    while (replays_.size() > 1 && !IsUnfinished(storage_.StateOf(replays_.front().number))) replays_.pop_front();
}

bool ReplaySession::Is(State state) const {
    return !replays_.empty() && storage_.StateOf(replays_.front().number) == state;
}

int ReplaySession::Wait() const {
    if (Is(State::Sending)) return IsDue(replays_.front()) ? 0 : static_cast<int>(kPacingPoll.count());
    if (!Is(State::Repeating)) return kWaitForever;
    // Rounded up, since the loop sends a copy whenever poll times out and would otherwise send it
    // early. Held at zero or above, since poll takes a negative time as no limit.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(replays_.front().nextCopy - std::chrono::steady_clock::now());
    return static_cast<int>(std::max(left, std::chrono::milliseconds::zero()).count());
}

// Judges the session by its latest PLAY: such a camera drops it once that replay is held,
// repeating, or sent with the connection still open.
bool ReplaySession::Forgotten() const {
    if (!storage_.GetHabits().forgetsStoppedSessions || !sessionReplay_) return false;
    const State state = storage_.StateOf(*sessionReplay_);
    return state == State::Held || state == State::Repeating || (state == State::Sent && !closed_);
}

// Sends everything before it returns, waiting without limit while the client does not read. No
// request is answered meanwhile, and only an error, such as after a shutdown of the socket, breaks
// the wait.
bool ReplaySession::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        pollfd output{.fd = socket_.Get(), .events = POLLOUT};
        poll(&output, 1, kWaitForever);
        // The flag turns a closed connection into an error here, where SIGPIPE would end the
        // process.
        const ssize_t sent = send(socket_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // EAGAIN just means that the buffer filled up again, so the loop goes back to poll.
        if (sent < 0 && errno != EAGAIN) return false;
        if (sent > 0) bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

}  // namespace sim
