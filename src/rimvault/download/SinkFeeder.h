#pragma once

#include <memory>
#include <vector>

#include "rimvault/download/IDownloadChannel.h"
#include "rimvault/download/IMediaDataSink.h"

namespace ipcam {

/// Carries a download's pictures from the Read thread to its sink, which the disk worker runs. No call waits for the
/// disk: what is left to do when the feeder is destroyed, the closing of the sink included, is still done.
class SinkFeeder {
public:
    SinkFeeder(std::unique_ptr<IMediaDataSink> sink, std::vector<SMediaStreamInfo> streams);
    ~SinkFeeder() { Close(); }
    SinkFeeder(const SinkFeeder&) = delete;
    SinkFeeder& operator=(const SinkFeeder&) = delete;

    /// The first picture opens the sink. Pictures after a failure or after Close are dropped.
    void Write(KORVELPI::ByteSpan picture, KORVELPI::WallTime time, psfile::FrameKind kind);
    void Close();

    /// The disk is behind, and the download should pause.
    bool IsBacklogged() const;
    bool IsClosed() const;
    /// Completed as long as the sink has not failed.
    EDownloadResult Result() const;

private:
    class Queue;

    std::shared_ptr<Queue> queue_;
    bool written_ = false;
    bool closing_ = false;
};

}  // namespace ipcam
