#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "psfile/convert/Options.h"
#include "psfile/convert/input/Splitter.h"

/// Where an export goes. The results are those of psfile/convert/Results.h.
class IPSConvertStream {
public:
    /// With the flags of av_dict_set.
    struct FormatOption {
        std::string key;
        std::string value;
        int flags = 0;
    };

    virtual ~IPSConvertStream() = default;

    /// The output is open after kOk, and after kStreamsLeftOut unless all were. One that was open is closed first.
    virtual int Open(const PSConvertOptions& options, IPSConvertSplitter& source, const std::string& path) = 0;
    /// Takes a frame of that source; those of streams that the output does not have are ignored.
    virtual int WritePacket(const _PSFILE_PACKET& packet, std::string_view overlayText) = 0;
    /// Happens by itself before the first frame. A failure closes the output.
    virtual int WriteHeader() = 0;
    /// The file is whole only when this gives kOk.
    virtual int Close() = 0;

    virtual bool IsOpen() const = 0;
    virtual bool IsFormatSupported(const std::string& path) const = 0;
    /// They count until the header is written.
    virtual void SetFormatOptions(std::vector<FormatOption> options) = 0;
    /// 0 for a stream that the output does not have, and -1 for one without a frame rate.
    virtual double GetFrameRate(std::uint16_t stream) const = 0;
    /// How many milliseconds of the stream have been written.
    virtual std::int64_t GetStreamTime(std::uint16_t stream) const = 0;
};
