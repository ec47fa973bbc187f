#include "rtsp/codecs/StartCodes.h"

#include <string_view>

using KORVELPI::ByteSpan;

std::optional<std::size_t> FindStartCodePrefix(ByteSpan data, std::size_t from) {
    // Looking for the last byte lets memchr do nearly all the work.
    const std::string_view text = KORVELPI::AsText(data);
    for (std::size_t one = text.find('\1', from + 2); one != text.npos; one = text.find('\1', one + 1)) {
        if (data[one - 1] == 0 && data[one - 2] == 0) return one - 2;
    }
    return std::nullopt;
}

std::optional<ByteSpan> NalUnitScanner::Next() {
    while (next_) {
        const std::size_t begin = *next_ + kStartCodePrefixSize;
        next_ = FindStartCodePrefix(stream_, begin);
        std::size_t end = next_.value_or(stream_.size());
        while (end > begin && stream_[end - 1] == 0) --end;
        if (end > begin) return stream_.subspan(begin, end - begin);
    }
    return std::nullopt;
}
