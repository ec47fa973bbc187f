#pragma once

#include <optional>
#include <string>

#include "psfile/PsFile.h"
#include "rimvault/download/IMediaDataSink.h"

namespace ipcam {

/// Writes one recording, in the host's format and under the name where the host looks for it.
class CPsFileStore final : public IMediaDataSink {
public:
    /// Without a stream number the file is named for the device as a whole.
    CPsFileStore(std::string directory, std::uint32_t pluginId, std::uint32_t deviceNumber,
                 std::optional<std::uint32_t> streamNumber = {});

    bool Open(KORVELPI::WallTime start, std::span<const SMediaStreamInfo> streams) override;
    void Write(KORVELPI::ByteSpan picture, KORVELPI::WallTime time, psfile::FrameKind kind) override;
    /// A retry's file replaces the earlier attempt's only when it holds all of that one's frames.
    bool Close() override;

    std::uint32_t GetDeviceNumber() const override { return deviceNumber_; }
    std::uint32_t GetStreamNumber() const override { return streamNumber_.value_or(0); }
    std::uint32_t GetStreamKind() const override { return 0; }

private:
    const std::string directory_;
    const std::uint32_t pluginId_;
    const std::uint32_t deviceNumber_;
    const std::optional<std::uint32_t> streamNumber_;
    std::uint32_t frameCount_ = 0;
    std::string path_;
    /// An earlier attempt's frames hold the name, so this one is written beside them.
    bool beside_ = false;
    _PSFILE file_;
};

}  // namespace ipcam
