/// Making containers and recordings, and judging them with the ffmpeg command line.
#pragma once

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

#include "psfile/convert/PSConvert.h"
#include "support/Ffmpeg.h"
#include "support/TempDir.h"

namespace test {

inline constexpr std::int64_t kStartMs = 1'709'622'489'000;  // 2024-03-05 07:08:09 UTC
inline constexpr std::uint16_t kAudio = 16;

/// ffmpeg's arguments for 50 pictures in 2 seconds, of a size that is no multiple of 16, and for a tone as long.
inline const std::string kPictures = "-f lavfi -i testsrc2=s=176x136:r=25:d=2 ";
inline const std::string kTone = "-f lavfi -i sine=f=440:r=44100:d=2 ";
inline constexpr double kToneHz = 440;
/// A key frame every second, and two B-frames between the others.
inline const std::string kH264 = "-c:v libx264 -preset veryfast -g 25 -bf 2 -b_strategy 0 -sc_threshold 0 ";
inline const std::string kH265 = "-c:v libx265 -preset ultrafast -x265-params log-level=none:keyint=25:pools=none ";

struct Frame {
    std::uint16_t stream = 0;
    psfile::FrameKind kind = psfile::FrameKind::Sync;
    std::int64_t time = 0;  ///< Milliseconds since kStartMs.
    std::string payload;
    int offset = 0;

    bool operator==(const Frame&) const = default;
};

struct Recording {
    static Recording Read(const std::string& path);
    void Write(const std::string& path) const;

    std::vector<Frame> Of(std::uint16_t stream) const;
    /// The payloads of one stream, end to end.
    std::string Bytes(std::uint16_t stream) const;

    std::vector<_PSFILE_STREAM_DESC> streams{psfile::kStreamCount};
    std::vector<Frame> frames;
};

/// What ffprobe shows of those entries ("stream=width,height") for those streams ("v"), a line for each.
std::vector<std::string> Probe(const std::string& file, const std::string& streams, const std::string& entries);
/// The presentation times of the video, in rising order, as milliseconds since the first.
std::vector<std::int64_t> PictureTimes(const std::string& file);
/// The audio as mono at 8 kHz; `input` is ffmpeg's arguments up to the file's name.
std::vector<std::int16_t> Samples(const std::string& input, std::string_view bytes = {});
/// By the zero crossings between those seconds: 0 for silence.
double Pitch(const std::vector<std::int16_t>& samples, double from, double to);

class Progress final : public ProgressIndicator {
public:
    bool IsCancelled() override { return updates == cancelAt; }
    void Update() override {
        ++updates;
        if (onUpdate) onUpdate();
    }

    int updates = 0;
    int cancelAt = -1;
    std::function<void()> onUpdate;
};

/// A converter in a fresh directory, which must not print anything.
class ConverterTest : public testing::Test {
protected:
    ConverterTest();
    ~ConverterTest() override;

    /// Has ffmpeg make the file that the arguments end with, and converts it into "in.ps".
    Recording Import(const std::string& arguments);
    /// Exports "in.ps".
    int Export(const std::string& pattern, const PSConvert::OverlayStyles& styles = {});

    TempDir directory_;
    Progress progress_;
    PSConvert converter_{progress_};
    PSConvertOptions& options_ = converter_.options;
};

}  // namespace test
