#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace KORVELPI::ordex2 {

/// Cuts a multipart stream into the bodies of its parts. A body is complete when the boundary after it has come.
class CMultipartSplitter {
public:
    using PartHandler = std::function<void(std::string_view body)>;

    /// An unfinished part that grows beyond this is dropped.
    static constexpr std::size_t kMaxPart = 256 * 1024;

    /// `boundary` is the whole line and must outlive the splitter.
    CMultipartSplitter(std::string_view boundary, PartHandler onPart)
        : boundary_(boundary), onPart_(std::move(onPart)) {}

    void Feed(std::string_view bytes);
    /// Forgets the unfinished part.
    void Clear();

private:
    /// Where the marker next begins; the search then goes on behind it. No byte is searched twice for nothing.
    std::optional<std::size_t> Scan(std::string_view marker);

    std::string_view boundary_;
    PartHandler onPart_;
    std::string buffer_;
    std::size_t scanned_ = 0;
    std::optional<std::size_t> bodyStart_;
};

}  // namespace KORVELPI::ordex2
