#include "rimvault/download/SinkFeeder.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "rimvault/DiskWorker.h"

namespace ipcam {
namespace {

using KORVELPI::ByteSpan;
using KORVELPI::WallTime;

/// Little enough for Unload to wait on.
constexpr std::size_t kMaxBacklog = 2 << 20;

/// Pictures end to end. Emptying it keeps its storage.
struct Batch {
    struct Picture {
        std::size_t size = 0;
        WallTime time;
        psfile::FrameKind kind{};
    };

    /// Growing would copy megabytes in the middle of a pass; room that is never used costs nothing.
    Batch() { bytes.reserve(2 * kMaxBacklog); }

    std::vector<std::uint8_t> bytes;
    std::vector<Picture> pictures;
};

}  // namespace

/// What the two threads share. The Read thread fills one batch while the worker writes the other.
class SinkFeeder::Queue {
public:
    Queue(std::unique_ptr<IMediaDataSink> sink, std::vector<SMediaStreamInfo> streams)
        : sink_(std::move(sink)), streams_(std::move(streams)) {}

    /// True when the picture begins a batch, which then needs a WriteBatch.
    bool Add(ByteSpan picture, WallTime time, psfile::FrameKind kind) {
        const std::lock_guard lock(mutex_);
        filling_.bytes.insert(filling_.bytes.end(), picture.begin(), picture.end());
        filling_.pictures.push_back({picture.size(), time, kind});
        backlog = filling_.bytes.size();
        return filling_.pictures.size() == 1;
    }

    void WriteBatch() {
        {
            const std::lock_guard lock(mutex_);
            std::swap(filling_, writing_);
            backlog = 0;
        }
        KORVELPI::ByteReader bytes(writing_.bytes);
        for (const Batch::Picture& picture : writing_.pictures) {
            if (result == EDownloadResult::Completed) result = Write(picture, bytes.Take(picture.size));
        }
        writing_.bytes.clear();
        writing_.pictures.clear();
    }

    void Close() {
        if (open_ && !sink_->Close()) result = EDownloadResult::SinkWriteFailed;
        closed = true;
    }

    std::atomic<std::size_t> backlog = 0;
    std::atomic<EDownloadResult> result = EDownloadResult::Completed;
    std::atomic<bool> closed = false;

private:
    EDownloadResult Write(const Batch::Picture& picture, ByteSpan bytes) {
        try {
            open_ = open_ || sink_->Open(picture.time, streams_);
            if (!open_) return EDownloadResult::SinkOpenFailed;
            sink_->Write(bytes, picture.time, picture.kind);
            return EDownloadResult::Completed;
        } catch (const std::exception&) {
            return open_ ? EDownloadResult::SinkWriteFailed : EDownloadResult::SinkOpenFailed;
        }
    }

    std::mutex mutex_;
    Batch filling_;

    // The worker's own.
    const std::unique_ptr<IMediaDataSink> sink_;
    const std::vector<SMediaStreamInfo> streams_;
    Batch writing_;
    bool open_ = false;
};

SinkFeeder::SinkFeeder(std::unique_ptr<IMediaDataSink> sink, std::vector<SMediaStreamInfo> streams)
    : queue_(std::make_shared<Queue>(std::move(sink), std::move(streams))) {}

void SinkFeeder::Write(ByteSpan picture, WallTime time, psfile::FrameKind kind) {
    if (closing_) return;
    written_ = true;
    // The job of Close comes after these and holds the queue, so a plain pointer does, and saves an allocation.
    if (queue_->Add(picture, time, kind)) GetDiskWorker().Post([queue = queue_.get()] { queue->WriteBatch(); });
}

void SinkFeeder::Close() {
    if (!std::exchange(closing_, true) && written_) GetDiskWorker().Post([queue = queue_] { queue->Close(); });
}

bool SinkFeeder::IsBacklogged() const {
    return queue_->backlog > kMaxBacklog;
}

bool SinkFeeder::IsClosed() const {
    return written_ ? queue_->closed.load() : closing_;
}

EDownloadResult SinkFeeder::Result() const {
    return queue_->result;
}

}  // namespace ipcam
