/*
 * Produces synthetic clips with ffmpeg, keeps them as files and serves them from memory, cut into
 * frames. GetClip turns a format into a recipe, whose arguments determine the file name; Get has a
 * missing file generated and then loads it once per process. A file lock keeps processes from
 * generating the same clip together, and a mutex guards the loaded clips. The returned references
 * stay valid until the process ends.
 */
#include "camera/media/Clip.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <sys/file.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "camera/GlibPointers.h"
#include "camera/net/Socket.h"

namespace sim {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Load cuts this header off each AAC frame, leaving the bare audio data.
constexpr size_t kAdtsHeaderSize = 7;
// 41 and 360 have no common factor, so hues repeat only after 360 scenes; scene 9 gives 369
// degrees, which is 9.
constexpr int kHueDegreesPerScene = 41;

struct Recipe {
    std::string name;
    std::string extension;
    std::string arguments;
    std::chrono::nanoseconds frameDuration;
    // A fixed size must match the bytes that the encoder writes in one frame duration.
    size_t frameSize = 0;  ///< 0 when frames differ in size; ffprobe then finds them.
    size_t headerSize = 0;
};

std::string QualityArguments(const VideoFormat& format) {
    if (format.kilobitsPerSecond > 0) {
        // A bit rate takes precedence over `noisy`. The buffer holds one second at that rate,
        // which keeps the peaks close to the average.
        return fmt::format("-b:v {0}k -maxrate {0}k -bufsize {0}k", format.kilobitsPerSecond);
    }
    if (format.codec == VideoCodec::H264 || format.codec == VideoCodec::H265) {
        return format.noisy ? "-qp 10" : "-crf 30";
    }
    // These encoders use a scale on which lower is better, and ffmpeg stops at 2 unless qmin
    // allows 1.
    return format.noisy ? "-qmin 1 -q:v 1" : "-q:v 10";
}

Recipe MakeRecipe(const VideoFormat& format) {
    // No picture refers to a later one or across a key frame, so the loop has no seam. RFC 2435 carries neither
    // Huffman tables nor a shared quantisation table.
    static const std::map<VideoCodec, std::pair<const char*, const char*>> kEncoders = {
        {VideoCodec::H264, {"h264", "libx264 -preset veryfast -tune zerolatency -sc_threshold 0 -f h264"}},
        {VideoCodec::H265,
         {"hevc",
          "libx265 -preset ultrafast -tune zerolatency -f hevc "
          "-x265-params log-level=error:open-gop=0:repeat-headers=1:info=0:scenecut=0:pools=1"}},
        {VideoCodec::Jpeg, {"mjpeg", "mjpeg -pix_fmt yuvj420p -huffman default -force_duplicated_matrix 1 -f mjpeg"}},
        {VideoCodec::Mpeg4, {"m4v", "mpeg4 -sc_threshold 1000000000 -f m4v"}},
    };
    // Throws std::out_of_range for a codec that the table lacks.
    const auto& [extension, encoder] = kEncoders.at(format.codec);
    // Only where there are several, so that the clips of one slice keep their arguments, and so their files.
    const std::string slices =
        format.codec == VideoCodec::H264 && format.slices > 1 ? fmt::format(" -slices {}", format.slices) : "";
    // The name shows only the picture size; clips that differ otherwise are told apart by the hash
    // of their arguments. The frame duration is cut to whole nanoseconds: 30 frames a second give
    // 33333333.
    return {.name = fmt::format("{}x{}", format.width, format.height),
            .extension = extension,
            .arguments = fmt::format("-i testsrc2=size={}x{}:rate={},hue=h={}{} -frames:v {} -g {} -bf 0 {} -c:v {}{}",
                                     format.width, format.height, format.frameRate, format.scene * kHueDegreesPerScene,
                                     format.noisy ? ",noise=alls=60:allf=t" : "", format.frames, format.keyInterval,
                                     QualityArguments(format), encoder, slices),
            .frameDuration = std::chrono::nanoseconds(1s) / format.frameRate};
}

Recipe MakeRecipe(AudioCodec codec) {
    // A rising tone, so that no two frames are alike.
    const auto tone = [](int rate, std::string_view encoder) {
        // The frequency is the derivative of the phase, 300+400*t, so the tone climbs from 300 to
        // 700 Hz in its one second.
        return fmt::format("-i aevalsrc=0.5*sin(2*PI*(300+200*t)*t):s={}:d=1 -c:a {}", rate, encoder);
    };
    // At 8000 samples a second, 20 ms are 160 samples: 160 bytes in the G.711 codecs, 320 in L16
    // with two bytes each, and 80 in G.726 at 4 bits each. An AAC frame has 1024 samples, which
    // take 64 ms at 16000 a second, and its size varies.
    switch (codec) {
    case AudioCodec::Pcmu:
        return {"tone", "ul", tone(8000, "pcm_mulaw -f mulaw"), 20ms, 160};
    case AudioCodec::Pcma:
        return {"tone", "al", tone(8000, "pcm_alaw -f alaw"), 20ms, 160};
    case AudioCodec::L16:
        return {"tone", "s16be", tone(8000, "pcm_s16be -f s16be"), 20ms, 320};
    case AudioCodec::G726:
        return {"tone", "g726", tone(8000, "g726 -b:a 32k -f g726"), 20ms, 80};
    case AudioCodec::Aac:
        return {"tone", "aac", tone(16000, "aac -b:a 32k -f adts"), 64ms, 0, kAdtsHeaderSize};
    }
    throw std::invalid_argument("unknown audio codec");
}

/// Runs a command, without a shell, on one file and returns its output.
std::string Run(const std::string& command, const fs::path& file) {
    // GLib splits the line by shell quoting rules but expands nothing, so the parentheses and
    // asterisks in the arguments pass unchanged, while the path needs quoting.
    const std::string line = command + " " + TakeText(g_shell_quote(file.c_str()));
    gchar* output = nullptr;
    gchar* errors = nullptr;
    gint status = 0;
    const bool ran = g_spawn_command_line_sync(line.c_str(), &output, &errors, &status, nullptr);
    const std::string complaint = TakeText(errors);
    std::string result = TakeText(output);
    // A command that started may still have failed, so its exit status counts as well.
    if (!ran || status != 0) throw std::runtime_error(fmt::format("failed: {}\n{}", line, complaint));
    return result;
}

fs::path IndexPath(const fs::path& clip) {
    return clip.string() + ".index";
}

/// The clip takes its name last, so one that exists is whole and has its index.
void Generate(const Recipe& recipe, const fs::path& path) {
    fs::create_directories(path.parent_path());
    const Socket lock(open((path.string() + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644));
    // Waits while another process generates this clip; closing the descriptor on return releases
    // the lock.
    flock(lock.Get(), LOCK_EX);
    // Checked again, since the clip may have been finished during the wait.
    if (fs::exists(path)) return;

    const fs::path draft = path.parent_path() / ("draft-" + path.filename().string());
    Run("ffmpeg -nostdin -v error -y -f lavfi " + recipe.arguments + " -threads 1", draft);
    if (recipe.frameSize == 0) {
        // The index is written and closed before the rename. If ffprobe fails, the clip does not
        // get its name, and the next call starts over.
        std::ofstream(IndexPath(path)) << Run("ffprobe -v error -show_entries packet=size,flags -of csv=p=0", draft);
    }
    fs::rename(draft, path);
}

Clip Load(const Recipe& recipe, const fs::path& path) {
    std::ostringstream contents;
    contents << std::ifstream(path, std::ios::binary).rdbuf();
    const std::string bytes = std::move(contents).str();

    Clip clip{.path = path, .frameDuration = recipe.frameDuration};
    std::ifstream index(IndexPath(path));
    // With a fixed size each step is the same; otherwise each index line gives the next one. For
    // AAC, "187,K__" reads as size 187 and flags ",K__", which yields a key frame of 180 bytes
    // after the header and moves on by 187.
    for (size_t at = 0, size = recipe.frameSize; at < bytes.size(); at += size) {
        // Frames of a fixed size have no flags to read and all count as key frames.
        std::string flags = "K";
        if (recipe.frameSize == 0 && !(index >> size >> flags)) throw std::runtime_error("bad index: " + path.string());
        clip.frames.push_back(
            {bytes.substr(at + recipe.headerSize, size - recipe.headerSize), flags.find('K') != flags.npos});
    }
    return clip;
}

const Clip& Get(const Recipe& recipe) {
    // Changed arguments give another file name, so an outdated clip is not picked up.
    const size_t fingerprint = std::hash<std::string>()(recipe.arguments);
    const fs::path path = fmt::format("{}/{}-{:016x}.{}", SIM_CLIP_FOLDER, recipe.name, fingerprint, recipe.extension);
    if (!fs::exists(path)) Generate(recipe, path);

    // Never destroyed: pipelines send straight from this memory, also while the process exits.
    static auto& clips = *new std::map<fs::path, Clip>;
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    // Loading under the lock reads each file only once. A std::map does not move its elements, so
    // references given out earlier survive later insertions.
    if (!clips.contains(path)) clips.emplace(path, Load(recipe, path));
    return clips.at(path);
}

}  // namespace

const Clip& GetClip(const VideoFormat& format) {
    return Get(MakeRecipe(format));
}

const Clip& GetClip(AudioCodec codec) {
    return Get(MakeRecipe(codec));
}

}  // namespace sim
