// The converter's way from a recording into standard containers.
#include <algorithm>
#include <set>

#include "psfile/convert/Bitstream.h"
#include "psfile/convert/PSConvert.h"
#include "psfile/convert/output/ContainerStream.h"

using namespace psconvert;
using psfile::kFirstAudioStream;
using psfile::kStreamCount;

namespace {

/// A stream's name comes from the file; it must not lead into another directory.
std::string SafeFileName(std::string name) {
    // The unsigned parameter matters: as signed characters, the bytes of UTF-8 letters would be
    // negative, fall below the space and be replaced.
    const auto isUnsafe = [](unsigned char c) { return c == '/' || c == '\\' || c < ' '; };
    std::ranges::replace_if(name, isUnsafe, '_');
    // Leading dots go as well, so ".." becomes "__" and "../a", whose slash is replaced already,
    // becomes "___a". For a name of nothing but dots the search finds no end, and the minimum
    // limits the fill to the name's size.
    std::fill_n(name.begin(), std::min(name.find_first_not_of('.'), name.size()), '_');
    return name.empty() ? "_" : name;
}

_PSFILE_STREAM_DESC DescriptionOf(const IPSConvertSplitter& splitter, std::uint16_t stream) {
    // A stream without a description counts as one with default values rather than as an error.
    return splitter.GetStreamInfo(stream).value_or(_PSFILE_STREAM_DESC{});
}

}  // namespace

int PSConvert::ConvertFromSplitter(IPSConvertSplitter& splitter, const std::string& pattern,
                                   const OverlayStyles& styles) {
    // Comes before the check of the libraries, which a copy into another recording is not made to
    // wait for.
    if (IsRecordingName(pattern)) return SplitterToPS(splitter, pattern);
    if (!Av().AllLoaded()) return kFailed;

    std::vector<std::uint16_t> streams;
    std::uint32_t videoFrames = 0;
    for (std::uint16_t stream = 0; stream < kFirstAudioStream; ++stream) {
        // Streams without frames are left out here, so they get no file of their own.
        if (!options.SelectsVideo(stream) || splitter.GetFrameCount(stream) == 0) continue;
        streams.push_back(stream);
        videoFrames += splitter.GetFrameCount(stream);
    }
    const bool withAudio = options.AudioSelect >= kFirstAudioStream && options.AudioSelect < kStreamCount;
    const std::uint32_t audioFrames = withAudio ? splitter.GetFrameCount(options.AudioSelect) : 0;
    // Without video there is nothing to name separate files after, so audio alone goes into one
    // file.
    const bool oneFile = streams.empty() || (singleFileExport && options.VideoSelect == kAllStreams);
    // Each file gets its own copy of the audio. Three video streams with 300 frames in all and 50
    // audio frames make 300 + 50 * 3 = 450 steps, or 350 in a single file.
    progress_.Total = videoFrames + audioFrames * static_cast<std::uint32_t>(oneFile ? 1 : streams.size());
    progress_.Position = 0;

    // Nothing to export is a success, and no file is created.
    if (videoFrames == 0 && audioFrames == 0) return kOk;
    return oneFile ? ConvertToContainer(splitter, options.VideoSelect, pattern, styles)
                   : ExportEach(splitter, streams, pattern, styles);
}

int PSConvert::ExportEach(IPSConvertSplitter& splitter, const std::vector<std::uint16_t>& streams,
                          const std::string& pattern, const OverlayStyles& styles) {
    std::set<std::string> paths;
    std::set<int> results;
    for (const std::uint16_t stream : streams) {
        _PSFILE_STREAM_DESC description = DescriptionOf(splitter, stream);
        auto path = FormatOutputName(pattern, description, stream, streams.size() == 1);
        // Streams may share a name. If 0 and 1 are both "Cam", the pattern "out.mp4" gives
        // "out_Cam.mp4" and then "out_Cam_1.mp4". Each try lengthens the name again, and the
        // number of paths in use limits the tries, so an override that keeps returning the same
        // name cannot hold the loop.
        for (std::size_t tries = paths.size(); path && paths.contains(*path) && tries > 0; --tries) {
            description.name += "_" + std::to_string(stream);
            path = FormatOutputName(pattern, description, stream, false);
        }
        // Also fails when the path is still taken, as a second export would overwrite the first.
        // Files finished before this remain.
        if (!path || !paths.insert(*path).second) return kFailed;

        const int result = ConvertToContainer(splitter, stream, *path, styles);
        // A stream that could not be exported, or only in part, does not stop the others; any
        // other result ends the export.
        if (result != kOk && result != kNoStream && result != kStreamsLeftOut) return result;
        results.insert(result);
    }
    // One result shared by all files is passed on as it is. A mixture, such as kOk and kNoStream,
    // becomes kStreamsLeftOut.
    return results.size() == 1 ? *results.begin() : kStreamsLeftOut;
}

int PSConvert::ConvertToContainer(IPSConvertSplitter& splitter, std::uint16_t videoStream, const std::string& path,
                                  const OverlayStyles& styles) {
    // The selection is changed in a copy, so the converter's own options stay as they were for the
    // next file.
    PSConvertOptions selection = options;
    selection.VideoSelect = videoStream;
    selection.OverlayStyles = styles;
    PSConvertAVCodecStream container;
    const int opened = container.Open(selection, splitter, path);
    // Open may return something other than kOk and still have opened the container. IsOpen
    // therefore decides, and the code is kept for the end.
    if (!container.IsOpen()) return opened;

    // Allocated once for the largest frame and used again for each, so a packet's data lasts only
    // until the next read.
    Bytes buffer(psfile::kMaxFrameLength);
    for (std::uint32_t frame = 0; frame < splitter.GetFrameCount(psfile::kWholeFile); ++frame) {
        // The index alone tells whose frame it is, so the other streams' data is never read.
        _PSFILE_PACKET packet;
        if (!splitter.ReadPacket(packet, frame, psfile::kWholeFile)) return kUnreadableFrame;
        if (!selection.Exports(packet.stream)) continue;
        packet.frameBuffer = buffer;
        // The second read has a buffer and so brings the data of a frame that is wanted.
        if (!splitter.ReadPacket(packet, frame, psfile::kWholeFile)) return kUnreadableFrame;

        const auto* style = selection.OverlayOf(packet.stream);
        const std::string text = style ? BuildOverlayText(DescriptionOf(splitter, packet.stream), packet, *style) : "";
        if (const int written = container.WritePacket(packet, text); written != kOk) return written;
        // Only exported frames count, as in the total that ConvertFromSplitter works out.
        if (!Advance(progress_.Position + 1)) return kCancelled;
    }
    const int closed = container.Close();
    return closed != kOk ? closed : opened;
}

std::optional<std::string> PSConvert::FormatOutputName(const std::string& pattern,
                                                       const _PSFILE_STREAM_DESC& description, std::uint16_t /*stream*/,
                                                       bool literal) const {
    constexpr std::string_view kPlaceholder = "%s";
    if (literal) return pattern;
    std::string path = pattern;
    const std::string name = SafeFileName(description.name);
    // Only the first placeholder is replaced: "out/%s.mp4" with the name "Cam/1" gives
    // "out/Cam_1.mp4".
    if (const auto at = path.find(kPlaceholder); at != std::string::npos)
        return path.replace(at, kPlaceholder.size(), name);

    // Looking for the slash too keeps a dot in a directory's name from passing for an extension:
    // "a.b/out" has none and gives no name, while "a.b/out.mp4" becomes "a.b/out_Cam.mp4".
    const std::size_t extension = path.find_last_of("./");
    if (extension == std::string::npos || path[extension] != '.') return std::nullopt;
    return path.insert(extension, "_" + name);
}

std::string PSConvert::BuildOverlayText(const _PSFILE_STREAM_DESC& description, const _PSFILE_PACKET& packet,
                                        const quicktime::ITextOverlayInfo& style) const {
    return quicktime::FormatOverlayText(description.name, psfile_packet_utc_seconds(packet), packet.millisecond, style);
}
