/*
 * Holds the state of one export at a time; a non-null muxer_ is what counts as open.
 */
#pragma once

#include <map>

#include "psfile/convert/output/IPSConvertStream.h"
#include "psfile/convert/output/Timeline.h"
#include "psfile/convert/output/Track.h"

/// Writes the frames of a recording into a standard container, which the file's name chooses.
class PSConvertAVCodecStream final : public IPSConvertStream {
public:
    // The result of this Close is lost. A caller who must know whether the file is whole has to
    // call Close before.
    ~PSConvertAVCodecStream() override { Close(); }

    int Open(const PSConvertOptions& options, IPSConvertSplitter& source, const std::string& path) override;
    int WritePacket(const _PSFILE_PACKET& packet, std::string_view overlayText) override;
    int WriteHeader() override;
    int Close() override;

    bool IsOpen() const override { return muxer_ != nullptr; }
    bool IsFormatSupported(const std::string& path) const override;
    void SetFormatOptions(std::vector<FormatOption> options) override { formatOptions_ = std::move(options); }
    double GetFrameRate(std::uint16_t stream) const override;
    std::int64_t GetStreamTime(std::uint16_t stream) const override;

private:
    /// Returns how many streams were selected.
    std::size_t AddTracks(const PSConvertOptions& options, IPSConvertSplitter& source);
    void LayOutTime(IPSConvertSplitter& source);
    void AddFormatOptions(psconvert::Dictionary& dictionary) const;
    psconvert::Track* TrackOf(std::uint16_t stream) const;
    void Abandon();

    // Kept when an output closes, so they apply to the next one too.
    std::vector<FormatOption> formatOptions_;
    std::unique_ptr<psconvert::Muxer> muxer_;
    // By stream number of the recording. Declared after muxer_ so that the tracks, which refer to
    // it, are destroyed before it.
    std::map<std::uint16_t, std::unique_ptr<psconvert::Track>> tracks_;
    psconvert::Timeline timeline_;
    bool headerWritten_ = false;
};
