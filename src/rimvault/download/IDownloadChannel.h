#pragma once

#include <functional>
#include <optional>

#include "common/Clock.h"

#include "ipcam/http/NetworkChannel.h"
#include "rimvault/PieceStart.h"

namespace ipcam {

/// The numbers appear in the log.
enum class EDownloadResult { Completed = 0, SinkOpenFailed = 1, SinkWriteFailed = 2, RtspError = 4, NoFrames = 5 };

/// Fetches one stretch of a recording. Its handle is an OstraRtspCommandHandler*, which its owner runs in every pass.
/// Destroying it ends the download without a completion.
class IDownloadChannel : public INetworkChannel {
public:
    using Completion = std::function<void(EDownloadResult)>;

    /// Called once, from the delayed executor and with the file finished. It may destroy the channel.
    virtual void SetDataCallback(Completion completion) = 0;
    /// Once completed, of a range that meets the next piece: the key picture where that one begins or, when none
    /// came, just after the last picture filed. None when neither came.
    virtual std::optional<SPieceStart> NextPieceStart() const = 0;
};

}  // namespace ipcam
