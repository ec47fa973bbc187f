#include "models/events/MultipartSplitter.h"

#include <algorithm>

namespace KORVELPI::ordex2 {

namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";

}  // namespace

void CMultipartSplitter::Feed(std::string_view bytes) {
    buffer_ += bytes;
    for (;;) {
        if (!bodyStart_) {
            if (!Scan(kHeaderEnd)) break;
            bodyStart_ = scanned_;
        }
        const auto bodyEnd = Scan(boundary_);
        if (!bodyEnd) break;

        const std::size_t start = *bodyStart_;
        bodyStart_.reset();
        onPart_(std::string_view(buffer_).substr(start, *bodyEnd - start));
        buffer_.erase(0, scanned_);
        scanned_ = 0;
    }
    if (buffer_.size() > kMaxPart) Clear();
}

void CMultipartSplitter::Clear() {
    buffer_.clear();
    buffer_.shrink_to_fit();
    scanned_ = 0;
    bodyStart_.reset();
}

std::optional<std::size_t> CMultipartSplitter::Scan(std::string_view marker) {
    const std::size_t found = buffer_.find(marker, scanned_);
    if (found == std::string::npos) {
        // The last bytes may be the marker's beginning.
        scanned_ = std::max(scanned_, buffer_.size() - std::min(buffer_.size(), marker.size() - 1));
        return std::nullopt;
    }
    scanned_ = found + marker.size();
    return found;
}

}  // namespace KORVELPI::ordex2
