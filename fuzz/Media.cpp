/// The targets for what describes, carries and stores media.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <numeric>

#include "fuzz/Script.h"
#include "fuzz/Targets.h"
#include "platform/rtsp/Authenticator.h"
#include "platform/rtsp/RtspReply.h"
#include "platform/rtsp/StreamUri.h"
#include "platform/rtsp/rtp/RtpReceiver.h"
#include "psfile/DiskFile.h"
#include "psfile/PsFile.h"
#include "psfile/convert/Bitstream.h"
#include "psfile/convert/input/Splitter.h"
#include "rimvault/download/ReplayExtension.h"
#include "rtsp/session/FrameClock.h"
#include "rtsp/session/PacketHandlerFactory.h"

namespace fuzz {
namespace {

using namespace KORVELPI;
using namespace transport;

/// The packet handler that a track gets.
class Handlers {
public:
    // Both factories are asked about the track, and the pointers they return decide what Take and
    // Flush do.
    explicit Handlers(const MediaDescription& track)
        : video_(CreateVideoPacketHandler(track, videoBuffer_)),
          audio_(CreateAudioPacketHandler(track, audioBuffer_)) {}

    bool Exist() const { return video_ || audio_; }

    /// True when the frame completed something for the host.
    bool Take(const ReceivedFrame& frame, WallTime time) {
        const Bytes copy(frame.data.begin(), frame.data.end());
        // Without a handler the frame itself is the result. The span may point into the local
        // copy, so it must not leave this method.
        ByteSpan result = copy;
        if (audio_) result = audio_->ProcessFrame(copy);
        if (video_) {
            // A handler with no picture to give yet yields an empty frame, which makes the return
            // value false.
            result = video_->ProcessFrame({copy, time, frame.marker, frame.afterLoss}).value_or(SVideoFrame()).data;
            Touch(video_->UserData());
        }
        Touch(result);
        return !result.empty();
    }

    // Draws pictures until the handler has none left; without a video handler the loop ends at
    // once.
    void Flush() {
        while (const auto picture = video_ ? video_->Flush() : std::nullopt) Touch(picture->data);
    }

private:
    // The buffers are declared before the handlers, which are created with them: members are built
    // in this order and destroyed in reverse.
    MediaBuffer videoBuffer_{kVideoBuffer};
    MediaBuffer audioBuffer_{kAudioBuffer};
    std::unique_ptr<VideoMediaSessionPacketHandler> video_;
    std::unique_ptr<AudioMediaSessionPacketHandler> audio_;
};

// The recording exists in memory only. The caller gets a duplicate descriptor, which stays valid
// independently of the one that the DiskFile holds.
int FileInMemory(const Step& step) {
    psfile::DiskFile file(::memfd_create("recording", MFD_CLOEXEC));
    file.WriteAt(0, {AsBytes(step.Text())});
    return ::dup(file.Descriptor());
}

// Asks the questions for their own sake and drops the answers. Streams without a time range are
// skipped.
void AskAboutStreams(_PSFILE& file) {
    PSFileSplitter splitter(file);
    _PSFILE_PACKET first;
    _PSFILE_PACKET last;
    for (std::uint16_t stream = 0; stream < psfile::kStreamCount; ++stream) {
        if (psfile_get_time_range(file, stream, first, last) != psfile::Result::Ok) continue;
        splitter.GetStartTime(stream);
        splitter.GetFrameRate(stream);
        static_cast<void>(psfile_seek_frame(file, psfile_find_sync_frame(file, psfile_packet_utc_seconds(last))));
    }
    _PSFILE_RANGE_INFO range;
    // The increment is the loop's body, so the ranges are read from 0 up to the first that fails.
    for (std::uint64_t number = 0; psfile_read_range(file, number, range) == psfile::Result::Ok;) ++number;
}

/// Reads a frame of the merged streams, and looks into it as a conversion does.
bool ReadFrame(_PSFILE& file, std::span<const std::uint16_t> streams, std::uint32_t number) {
    // Static, so the large buffer is allocated once and not for each frame. Calls share it and
    // overwrite it, which rules out reading from two threads.
    static std::vector<std::uint8_t> buffer(psfile::kMaxFrameLength);
    std::array<std::uint8_t, 12> items{};
    _PSFILE_PACKET packet{.frameNumber = number, .frameBuffer = buffer, .items = items};
    if (psfile_read_next_packet(file, packet, streams) != psfile::Result::Ok) return false;
    psfile_packet_time(packet, std::milli::den);

    const Bytes payload(packet.payload.begin(), packet.payload.end());
    const psfile::StreamType type =
        PSFileSplitter(file).GetStreamInfo(packet.stream).value_or(_PSFILE_STREAM_DESC()).type;
    psconvert::KindOfPicture(type, payload, packet.kind == psfile::FrameKind::Sync);
    psconvert::ExtractParameterSets(type, payload);
    Bytes converted;
    const auto configuration = psconvert::VideoConfiguration::Parse(type, payload);
    // A length size of 0 skips the conversion to start codes. That case and a failed conversion
    // both go on to AppendWithAuHeader.
    if (configuration.lengthSize == 0 ||
        !psconvert::AppendWithStartCodes(converted, payload, configuration.lengthSize)) {
        psconvert::AppendWithAuHeader(converted, payload);
    }
    return true;
}

}  // namespace

/// A reply to DESCRIBE: the text is read both as a head and as a description.
bool ReadSdp(std::string_view input) {
    // With no blank line, find gives npos and the whole input is taken as the head.
    if (const auto reply = RtspReply::Parse(input.substr(0, input.find("\r\n\r\n")))) {
        SessionHeader::Parse(reply->Header("Session"));
        TransportHeader::Parse(reply->Header("Transport"));
        Authenticator authenticator("user", "secret");
        // An answer is computed only after a challenge was accepted.
        if (authenticator.Accept(reply->Headers("WWW-Authenticate"), 1)) authenticator.Authorization("PLAY", "/");
    }
    bool usable = false;
    const SessionDescription session = ParseSdp(input);
    for (const MediaDescription& track : session.media) {
        KmContentStreamUri uri;
        if (uri.ParseStreamAddress(ResolveControlUrl(session.controlPath, track.controlPath))) uri.BuildRequestUrl();
        // Building the receiver from the track is the whole exercise; no packet is pushed to it.
        const RtpReceiver receiver(track, false, 1);
        // The |= does not short-circuit, so handlers are built for the later tracks even when an
        // earlier one was usable.
        usable |= Handlers(track).Exist();
    }
    return usable;
}

/// A first step "udp" or "tcp" with the description, then "rtp" and "rtcp", each with its delay in milliseconds.
/// Their sequence numbers make the loss and the reordering.
bool ReadRtp(std::string_view input) {
    const Script script = ParseScript(input);
    const SessionDescription session = ParseSdp(script.empty() ? "" : script.front().Text());
    if (session.media.empty()) return false;
    // Only the first track is received, and a first step other than "udp" counts as TCP.
    RtpReceiver receiver(session.media.front(), script.front().verb == "udp", 1);
    Handlers handlers(session.media.front());
    FrameClock clock(ETimeSource::Corrected);

    bool delivered = false;
    // Skips the description. Any step that is not "rtcp" is pushed as RTP.
    for (const Step& step : std::span(script).subspan(1)) {
        // The clock moves before the time is taken, so the packet arrives after its delay, and the
        // whole step works with that one moment.
        Clock::Advance(step.Time());
        const Moment now = Moment::Now();
        step.verb == "rtcp" ? receiver.PushRtcp(AsBytes(step.Text()), now) : receiver.Push(AsBytes(step.Text()), now);
        while (const RtpPacket* packet = receiver.NextPacket(now)) {
            if (packet->extension) ParseOnvifReplayExtension(packet->extension->data, packet->extension->profile);
            // One packet may complete several frames, so they are drained before the next packet
            // is asked for.
            while (const auto frame = receiver.NextFrame()) {
                delivered |= handlers.Take(*frame, clock.Stamp(ETrackKind::Video, *frame, now.wall));
            }
        }
        Touch(receiver.DueReport(now));
    }
    // Touches what the handler still held back; this does not change the result.
    handlers.Flush();
    return delivered;
}

/// A step with the data file and, unless that is to be scanned, one with its index.
bool ReadRecording(std::string_view input) {
    const Script script = ParseScript(input);
    if (script.empty()) return false;
    _PSFILE file;
    std::FILE* index = script.size() > 1 ? ::fdopen(FileInMemory(script[1]), "rb") : nullptr;
    if (psfile_open_fd(file, FileInMemory(script[0]), index, 0, 0) != psfile::Result::Ok) return false;
    AskAboutStreams(file);

    // Numbers the merged streams from 0 to kStreamCount - 2, leaving out the last one, which
    // AskAboutStreams does cover.
    std::array<std::uint16_t, psfile::kStreamCount - 1> streams{};
    std::iota(streams.begin(), streams.end(), 0);
    // The counts are the file's own, but no input has room for more frames than this.
    const std::uint64_t count = std::min<std::uint64_t>(psfile_count_frames(file, streams), input.size() / 16);
    // An input of 1600 bytes reads at most 100 frames. A frame that fails does not stop the rest.
    for (std::uint32_t number = 0; number < count; ++number) ReadFrame(file, streams, number);
    // Going back to frame 0 after the others also tries a jump backwards, and its success is the
    // target's result.
    return ReadFrame(file, streams, 0);
}

}  // namespace fuzz
