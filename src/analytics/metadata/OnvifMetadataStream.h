#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "common/ByteReader.h"

namespace KORVELPI {

/// Cuts the bytes of an RTSP metadata track into XML documents. A primary context owns one for each opened stream.
class COnvifMetadataStream {
public:
    /// The text is valid until the callback returns, which must neither feed nor destroy the stream.
    using DocumentCallback = std::function<void(std::string_view document)>;

    /// More than `limit` bytes without a complete document are dropped.
    COnvifMetadataStream(std::size_t limit, DocumentCallback onDocument);

    /// Delivers every document that is now complete and returns the number of bytes still held.
    std::size_t Append(ByteSpan data);

private:
    void Scan();

    std::size_t limit_;
    DocumentCallback onDocument_;
    std::string buffer_;
    std::size_t begin_ = 0;    ///< What lies before it is done with.
    std::size_t scanned_ = 0;  ///< No marker that begins before it is still to be found.
    bool inDocument_ = false;  ///< A document starts at begin_.
};

}  // namespace KORVELPI
