#include "analytics/metadata/OnvifMetadataStream.h"

#include <utility>

namespace KORVELPI {
namespace {

constexpr std::string_view kStartMarker = R"(<?xml version="1.0" encoding="UTF-8"?>)";
constexpr std::string_view kEndMarker = "</tt:MetadataStream>";
constexpr std::size_t kInitialCapacity = 32768;

}  // namespace

COnvifMetadataStream::COnvifMetadataStream(std::size_t limit, DocumentCallback onDocument)
    : limit_(limit), onDocument_(std::move(onDocument)) {
    buffer_.reserve(kInitialCapacity);
}

std::size_t COnvifMetadataStream::Append(ByteSpan data) {
    buffer_.append(AsText(data));
    Scan();
    if (buffer_.size() - begin_ > limit_) {
        begin_ = scanned_ = buffer_.size();
        inDocument_ = false;
    }
    buffer_.erase(0, begin_);
    scanned_ -= std::exchange(begin_, 0);
    return buffer_.size();
}

void COnvifMetadataStream::Scan() {
    const std::string_view held = buffer_;
    while ((scanned_ = held.find('<', scanned_)) != std::string_view::npos) {
        const std::string_view rest = held.substr(scanned_);
        if (rest.starts_with(kStartMarker)) {
            // A document that was under way has lost its end.
            begin_ = scanned_;
            inDocument_ = true;
        } else if (inDocument_ && rest.starts_with(kEndMarker)) {
            scanned_ += kEndMarker.size();
            const std::size_t start = std::exchange(begin_, scanned_);
            inDocument_ = false;
            onDocument_(held.substr(start, scanned_ - start));
            continue;
        } else if (kStartMarker.starts_with(rest) || kEndMarker.starts_with(rest)) {
            return;  // The next payload may complete the marker.
        }
        ++scanned_;
    }
    scanned_ = held.size();
}

}  // namespace KORVELPI
