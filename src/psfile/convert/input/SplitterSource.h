#pragma once

#include "psfile/convert/Bitstream.h"
#include "psfile/convert/Options.h"
#include "psfile/convert/input/Splitter.h"
#include "psfile/convert/input/TranscodingSource.h"

/// The frames of a recording in file order, its video re-encoded when the options ask for that.
/// Only re-encoding needs FFmpeg. The options must outlive it.
class PSConvertSplitterSource final : public psconvert::TranscodingSource {
public:
    PSConvertSplitterSource(const PSConvertOptions& options, IPSConvertSplitter& borrowed);
    PSConvertSplitterSource(const PSConvertOptions& options, std::unique_ptr<IPSConvertSplitter> splitter);

    std::uint32_t GetDuration() const override { return splitter_.GetFrameCount(psfile::kWholeFile); }
    bool HasDuration() const override { return false; }
    /// Also sets up the re-encoding.
    std::vector<_PSFILE_STREAM_DESC> GetStreams() override;
    void SeekToPacket(std::uint32_t number) override;

private:
    Read DoGetNextPacket(_PSFILE_PACKET& packet) override;
    Read Deliver(std::uint16_t stream, const AVPacket& encoded, _PSFILE_PACKET& packet) override;
    void PrepareTranscoding(std::uint16_t stream, _PSFILE_STREAM_DESC& description, psfile::StreamType target);

    const PSConvertOptions& options_;
    std::unique_ptr<IPSConvertSplitter> owned_;
    IPSConvertSplitter& splitter_;
    psconvert::Bytes buffer_ = psconvert::Bytes(psfile::kMaxFrameLength);
    /// The latest frame of each stream that is re-encoded, whose channel and flags the new frames keep.
    std::array<_PSFILE_PACKET, psfile::kFirstAudioStream> latest_;
    std::uint32_t next_ = 0;
};
