/*
 * Turns recordings into plain values and back, and measures converted media with ffprobe and
 * ffmpeg so that tests can compare numbers. A fixture test usually calls Import, which leaves
 * "in.ps" in the current directory, then Export, which reads that file, and then judges the result
 * with Probe, PictureTimes, Samples or Pitch. Failing psfile calls go through Check, while Export
 * returns the converter's own code.
 */
#include "psfile/convert/Media.h"

#include <cmath>
#include <cstring>

#include "common/Text.h"
#include "psfile/convert/PacketTime.h"
#include "support/RecordingParser.h"

// x265 never frees one copy of its parameters, about a kilobyte for each encoder.
extern "C" [[gnu::visibility("default")]] const char* __lsan_default_suppressions() {
    return "leak:libx265";
}

namespace test {

using psconvert::Check;

Recording Recording::Read(const std::string& path) {
    _PSFILE file;
    Check(psfile_open(file, path));
    Recording recording;
    for (std::uint16_t i = 0; i < psfile::kStreamCount; ++i)
        Check(psfile_get_stream_info(file, i, recording.streams[i]));
    // One buffer serves every read, so the payload is copied into the frame's string before the
    // next packet overwrites it.
    std::vector<std::uint8_t> buffer(psfile::kMaxFrameLength);
    for (std::uint32_t i = 0; i < psfile_get_frame_count(file, psfile::kWholeFile); ++i) {
        _PSFILE_PACKET packet{.stream = psfile::kWholeFile, .frameNumber = i, .frameBuffer = buffer};
        Check(psfile_read_packet(file, packet));
        recording.frames.push_back({packet.stream, packet.kind, psconvert::MillisecondsOf(packet) - kStartMs,
                                    std::string(KORVELPI::AsText(packet.payload)), packet.presentationOffset});
    }
    return recording;
}

void Recording::Write(const std::string& path) const {
    _PSFILE file;
    Check(psfile_create(file, path, {}, streams));
    for (const Frame& frame : frames) {
        _PSFILE_PACKET packet{.stream = frame.stream,
                              .kind = frame.kind,
                              .presentationOffset = static_cast<std::uint16_t>(frame.offset),
                              .payload = KORVELPI::AsBytes(frame.payload)};
        psconvert::SetPacketDateTime(packet, kStartMs + frame.time);
        Check(psfile_write_packet(file, packet));
    }
    Check(psfile_close(file));
}

std::vector<Frame> Recording::Of(std::uint16_t stream) const {
    std::vector<Frame> own = frames;
    std::erase_if(own, [stream](const Frame& frame) { return frame.stream != stream; });
    return own;
}

std::string Recording::Bytes(std::uint16_t stream) const {
    std::string bytes;
    for (const Frame& frame : Of(stream)) bytes += frame.payload;
    return bytes;
}

std::vector<std::string> Probe(const std::string& file, const std::string& streams, const std::string& entries) {
    const std::string table = RunProgram(
        {"ffprobe", "-v", "error", "-select_streams", streams, "-show_entries", entries, "-of", "csv=p=0", file});
    const auto lines = KORVELPI::Tokenize(table, "\n");
    return {lines.begin(), lines.end()};
}

std::vector<std::int64_t> PictureTimes(const std::string& file) {
    std::vector<std::int64_t> times;
    for (const std::string& line : Probe(file, "v:0", "packet=pts_time")) {
        times.push_back(std::llround(KORVELPI::ParseLeadingDouble(line).value() * 1000));
    }
    // Packets come in decoding order, which with B-frames is not the order of presentation.
    std::ranges::sort(times);
    // Taken as a copy, because the loop sets the first element to 0 before it reaches the others:
    // 80, 120, 160 become 0, 40, 80. For a file without video packets at(0) throws.
    const std::int64_t first = times.at(0);
    for (std::int64_t& time : times) time -= first;
    return times;
}

std::vector<std::int16_t> Samples(const std::string& input, std::string_view bytes) {
    const std::string raw = RunFfmpeg("-xerror " + input + " -map 0:a:0 -ac 1 -ar 8000 -f s16le -", bytes);
    std::vector<std::int16_t> samples(raw.size() / 2);
    // An empty vector may give a null pointer, which memcpy must not get even for no bytes.
    if (!raw.empty()) std::memcpy(samples.data(), raw.data(), raw.size());
    return samples;
}

// Counts the rises above 500 that follow a fall below -500, so noise around zero adds nothing. The
// samples 600, 100, 700, -600, 600 make two periods: 100 leaves the state alone, and 700 finds it
// already high. The 8000 has to match the rate that Samples asks for, and a range past the last
// sample throws.
double Pitch(const std::vector<std::int16_t>& samples, double from, double to) {
    constexpr int kNoise = 500;
    int periods = 0;
    bool high = false;
    for (auto i = static_cast<std::size_t>(from * 8000); i < static_cast<std::size_t>(to * 8000); ++i) {
        if (!high && samples.at(i) > kNoise) ++periods;
        if (std::abs(samples.at(i)) > kNoise) high = samples[i] > 0;
    }
    return periods / (to - from);
}

ConverterTest::ConverterTest() {
    options_.StartTimeMs = kStartMs;
    // Only one capture of stderr can run at a time, so a test of this fixture cannot start its
    // own.
    testing::internal::CaptureStderr();
}

ConverterTest::~ConverterTest() {
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

Recording ConverterTest::Import(const std::string& arguments) {
    RunFfmpeg(arguments);
    // The file's name is what follows the last space, so the arguments must not end with a space.
    EXPECT_EQ(converter_.Convert(arguments.substr(arguments.rfind(' ') + 1), "in.ps"), 0);
    EXPECT_NO_THROW(ParseRecording("in.ps"));
    return Recording::Read("in.ps");
}

int ConverterTest::Export(const std::string& pattern, const PSConvert::OverlayStyles& styles) {
    _PSFILE file;
    Check(psfile_open(file, "in.ps"));
    // Declared after the file it reads from, and so destroyed before it.
    PSFileSplitter splitter(file);
    return converter_.ConvertFromSplitter(splitter, pattern, styles);
}

}  // namespace test
