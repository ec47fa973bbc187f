#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "psfile/convert/IPSFile.h"
#include "psfile/convert/Options.h"
#include "psfile/convert/ProgressIndicator.h"
#include "psfile/convert/Results.h"
#include "psfile/convert/input/IPSConvertSource.h"
#include "psfile/convert/input/Splitter.h"

struct PSConvertOverlayEntry {
    std::uint32_t Time = 0;  ///< Unix seconds.
    std::string Text;

    bool operator==(const PSConvertOverlayEntry&) const = default;
};

/// Collects the subtitles of one text stream of the input.
struct PSConvertOverlayTrack {
    std::string Name;
    std::int32_t Index = 0;  ///< Which of the text streams, from 0.
    std::vector<PSConvertOverlayEntry> Entries;
};

/// Converts standard containers into recordings and back. It blocks until it is done, so it is not for the Read
/// thread; several may run at once. The results are those of psfile/convert/Results.h.
class PSConvert {
public:
    using OverlayTracks = std::vector<PSConvertOverlayTrack>;
    using OverlayStyles = std::vector<quicktime::TextOverlayStyle>;

    explicit PSConvert(ProgressIndicator& progress) : progress_(progress) {}
    virtual ~PSConvert() = default;

    /// A container into a recording. Subtitles go to `overlays`, or nowhere.
    int Convert(const std::string& input, const std::string& output, OverlayTracks* overlays = nullptr);
    /// The same through the caller's own output object, which the converter keeps.
    int ConvertInto(std::unique_ptr<IPSFile> file, const std::string& input, const std::string& output,
                    OverlayTracks* overlays = nullptr);
    /// Any source into a recording, written through the object that ConvertInto was given; without one, nothing is.
    int DoConvert(IPSConvertSource& source, const std::string& output);
    /// A recording (".ps" or ".psx") or a container; null when it does not open. It must not outlive the converter.
    std::unique_ptr<IPSConvertSource> OpenSource(const std::string& path) const;

    /// A recording into a new one.
    int ConvertPSFile(_PSFILE& recording, const std::string& output);
    int SplitterToPS(IPSConvertSplitter& splitter, const std::string& output);

    /// A recording into one container for each video stream, named by FormatOutputName; or, when the pattern is the
    /// name of a recording, into that.
    int ConvertFromSplitter(IPSConvertSplitter& splitter, const std::string& pattern, const OverlayStyles& styles = {});
    /// `videoStream` may be psconvert::kAllStreams.
    int ConvertToContainer(IPSConvertSplitter& splitter, std::uint16_t videoStream, const std::string& path,
                           const OverlayStyles& styles = {});

    /// The pattern with the stream's name in place of its first "%s", or else before its extension; nothing when it
    /// has neither. With `literal`, the pattern itself.
    virtual std::optional<std::string> FormatOutputName(const std::string& pattern,
                                                        const _PSFILE_STREAM_DESC& description, std::uint16_t stream,
                                                        bool literal) const;
    virtual std::string BuildOverlayText(const _PSFILE_STREAM_DESC& description, const _PSFILE_PACKET& packet,
                                         const quicktime::ITextOverlayInfo& style) const;

    PSConvertOptions options;
    /// ConvertFromSplitter puts all video streams into one container.
    bool singleFileExport = false;

private:
    static bool IsRecordingName(std::string_view path);

    int Import(const std::string& input, IPSFile* file, const std::string& output, OverlayTracks* overlays);
    int WriteRecording(IPSConvertSource& source, IPSFile* file, const std::string& output, OverlayTracks* overlays);
    int CopyPackets(IPSConvertSource& source, IPSFile& file, OverlayTracks* overlays);
    int ExportEach(IPSConvertSplitter& splitter, const std::vector<std::uint16_t>& streams, const std::string& pattern,
                   const OverlayStyles& styles);
    /// False when the conversion is to end.
    bool Advance(std::uint32_t position);

    ProgressIndicator& progress_;
    std::unique_ptr<IPSFile> output_;
};
