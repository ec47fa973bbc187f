/*
 * Writes containers, other recordings and any other source into a new recording. The importing
 * methods differ in where the source and the output object come from, and all end in
 * WriteRecording, which creates the file, has CopyPackets fill it and closes it. CopyPackets sends
 * subtitles to the overlay tracks, predicted frames through FrameQueues and the rest straight to
 * the file. Inside the copy a failure travels as an exception; ResultOf turns it into the number
 * that the public methods return.
 */
#include "psfile/convert/PSConvert.h"

#include "common/Text.h"
#include "psfile/convert/FrameQueues.h"
#include "psfile/convert/PacketTime.h"
#include "psfile/convert/PsFileWrapper.h"
#include "psfile/convert/input/ContainerSource.h"
#include "psfile/convert/input/SplitterSource.h"

using namespace psconvert;
using psfile::FrameKind;

namespace {

// Outlives every other static object, and so the workers that those join.
[[gnu::init_priority(101)]] NullProgressIndicator nullIndicator;

void CollectText(PSConvert::OverlayTracks& tracks, const _PSFILE_PACKET& packet) {
    const int index = packet.stream - kFirstTextStream;
    // Text of a stream for which the caller gave no track is dropped.
    const auto track = std::ranges::find(tracks, index, &PSConvertOverlayTrack::Index);
    if (index >= std::ssize(tracks) || track == tracks.end()) return;
    track->Entries.push_back(
        {static_cast<std::uint32_t>(psfile_packet_utc_seconds(packet)), std::string(KORVELPI::AsText(packet.payload))});
}

void WriteFrame(IPSFile& file, FrameQueues& queues, const _PSFILE_PACKET& packet) {
    if (packet.kind == FrameKind::Predicted || packet.kind == FrameKind::BiPredicted) return queues.QueuePacket(packet);
    // The held frames precede this key frame and must be in the file before it. Of K P B K, the
    // first K is written at once, P and B wait, and the second K releases them before it is
    // written itself.
    if (packet.kind == FrameKind::Sync) queues.FlushStreamQueue(packet.stream);
    Check(file.WritePacket(packet));
}

}  // namespace

ProgressIndicator& GetNullProgressIndicator() {
    return nullIndicator;
}

int PSConvert::Convert(const std::string& input, const std::string& output, OverlayTracks* overlays) {
    _PSFILE recording;
    psfilewrapper file(recording);
    return Import(input, &file, output, overlays);
}

int PSConvert::ConvertInto(std::unique_ptr<IPSFile> file, const std::string& input, const std::string& output,
                           OverlayTracks* overlays) {
    // Stays here after the import, whatever its result, so that DoConvert can write through the
    // same object.
    output_ = std::move(file);
    return Import(input, output_.get(), output, overlays);
}

int PSConvert::DoConvert(IPSConvertSource& source, const std::string& output) {
    return WriteRecording(source, output_.get(), output, nullptr);
}

int PSConvert::ConvertPSFile(_PSFILE& recording, const std::string& output) {
    PSFileSplitter splitter(recording);
    return SplitterToPS(splitter, output);
}

int PSConvert::SplitterToPS(IPSConvertSplitter& splitter, const std::string& output) {
    PSConvertSplitterSource source(options, splitter);
    _PSFILE recording;
    psfilewrapper file(recording);
    return WriteRecording(source, &file, output, nullptr);
}

std::unique_ptr<IPSConvertSource> PSConvert::OpenSource(const std::string& path) const {
    if (!IsRecordingName(path)) return PSConvertContainerSource::Open(options, path);
    auto recording = std::make_unique<_PSFILE>();
    if (psfile_open(*recording, path) != psfile::Result::Ok) return nullptr;
    // The source owns the splitter and the splitter the recording, so the caller has one object to
    // keep. ConvertPSFile instead lends the splitter a recording that stays its caller's.
    return std::make_unique<PSConvertSplitterSource>(options, std::make_unique<PSFileSplitter>(std::move(recording)));
}

bool PSConvert::IsRecordingName(std::string_view path) {
    const std::string name = KORVELPI::ToLower(path);
    return name.ends_with(".ps") || name.ends_with(".psx");
}

int PSConvert::Import(const std::string& input, IPSFile* file, const std::string& output, OverlayTracks* overlays) {
    // The source is opened before the output is created, so an input that does not open leaves the
    // output path untouched.
    const auto source = PSConvertContainerSource::Open(options, input);
    return source ? WriteRecording(*source, file, output, overlays) : kFailed;
}

int PSConvert::WriteRecording(IPSConvertSource& source, IPSFile* file, const std::string& output,
                              OverlayTracks* overlays) {
    progress_.Total = source.GetDuration();
    progress_.Position = 0;
    const std::vector<_PSFILE_STREAM_DESC> streams = source.GetStreams();
    // The recording takes exactly this many descriptions. A source may give more, and those are
    // left out of the file.
    if (streams.size() < psfile::kStreamCount) return kFailed;
    if (!file) {
        progress_.Position = progress_.Total.load();
        return kOk;
    }

    if (file->Create(output, {}, std::span(streams).first(psfile::kStreamCount), 0) != psfile::Result::Ok)
        return kFailed;
    const int result = CopyPackets(source, *file, overlays);
    // Runs after a failed or cancelled copy too, so that the frames already written end in a
    // closed file.
    const psfile::Result closed = file->Close();
    // A failed close outweighs the results that promise a file with all that was read.
    return closed == psfile::Result::Ok || (result < 0 && result != kCancelled) ? result : static_cast<int>(closed);
}

int PSConvert::CopyPackets(IPSConvertSource& source, IPSFile& file, OverlayTracks* overlays) {
    // Stands outside the guarded copy, so that the frames it holds survive a failure there and can
    // still be flushed.
    FrameQueues queues(file);
    const int copied = ResultOf([&] {
        std::optional<std::int64_t> start;
        _PSFILE_PACKET packet;
        int error = kOk;
        while (source.GetNextPacket(packet, error) && error == kOk) {
            if (packet.kind != kTextFrame) {
                WriteFrame(file, queues, packet);
            } else if (overlays) {
                CollectText(*overlays, packet);
            }
            // The first packet of any kind sets the zero point of the progress.
            if (!start) start = MillisecondsOf(packet);
            // With a start at 5000 ms, a packet at 12500 ms gives 7 seconds. Frames may come with
            // times before the first one or beyond the stated duration, hence the limits. A source
            // without a duration counts packets instead.
            const auto seconds =
                std::clamp<std::int64_t>((MillisecondsOf(packet) - *start) / std::milli::den, 0, progress_.Total);
            if (!Advance(source.HasDuration() ? static_cast<std::uint32_t>(seconds) : progress_.Position + 1)) {
                throw Failure(kCancelled);
            }
        }
        progress_.Position = progress_.Total.load();
        // An error after at least one packet leaves a usable beginning, which kIncomplete tells
        // apart from an input that gave nothing.
        if (error != kOk) throw Failure(start ? kIncomplete : kNothingRead);
    });
    // Also done after an error or a cancellation, so the frames read until then reach the file. A
    // failure here outranks the result of the copy.
    const int flushed = ResultOf([&] { queues.FlushAll(); });
    return flushed != kOk ? flushed : copied;
}

bool PSConvert::Advance(std::uint32_t position) {
    // The position is set before Update, so that the indicator sees the new value, and a
    // cancellation made during Update counts at once.
    progress_.Position = position;
    progress_.Update();
    return !progress_.IsCancelled();
}
