#include "psfile/CombinedFile.h"

#include <algorithm>
#include <vector>

#include "common/ByteWriter.h"

using psfile::ContainerParts;
using psfile::ContainerResult;

namespace {

constexpr std::uint32_t kShortHeaderSize = 80;
constexpr std::uint32_t kLongHeaderSize = 96;
constexpr std::uint64_t kMaxTotalSize = 0xEFFFFFFF;

/// Leaves the stream at its end.
std::uint64_t SizeOf(std::FILE* stream) {
    if (!stream || ::fseeko(stream, 0, SEEK_END) != 0) return 0;
    return static_cast<std::uint64_t>(std::max<off_t>(::ftello(stream), 0));
}

bool Copy(std::FILE* from, std::FILE* to) {
    if (!from || ::fseeko(from, 0, SEEK_SET) != 0) return false;
    std::array<char, 4096> block{};
    while (const std::size_t count = std::fread(block.data(), 1, block.size(), from)) {
        if (std::fwrite(block.data(), 1, count, to) != count) return false;
    }
    return std::ferror(from) == 0;
}

std::vector<std::uint8_t> EncodeHeader(const ContainerParts& parts, std::uint64_t at, std::uint32_t size,
                                       std::uint64_t value, std::uint8_t tag) {
    const std::uint64_t third = at + size;
    const std::uint64_t fourth = third + SizeOf(parts[2]);
    const std::uint64_t second = fourth + SizeOf(parts[3]);
    const std::array places = {third,           SizeOf(parts[2]), second, SizeOf(parts[1]), parts[3] ? fourth : 0,
                               SizeOf(parts[3])};

    std::vector<std::uint8_t> bytes;
    KORVELPI::ByteWriter out(bytes);
    for (const std::uint64_t place : places) out.U32Le(static_cast<std::uint32_t>(place));
    out.U32Le(size);
    out.U32Le(0);
    for (const std::uint64_t place : places) out.U64Le(place);
    if (size == kLongHeaderSize) {
        out.U8(tag);
        out.U8(1);
        out.Fill(6, 0);
        out.U64Le(value);
    }
    return bytes;
}

ContainerResult Join(const ContainerParts& parts, KORVELPI::ByteSpan header, std::FILE* out) {
    if (!Copy(parts[0], out) || std::fwrite(header.data(), 1, header.size(), out) != header.size()) {
        return ContainerResult::FirstPartFailed;
    }
    if (!Copy(parts[2], out)) return ContainerResult::ThirdPartFailed;
    if (parts[3] && !Copy(parts[3], out)) return ContainerResult::FourthPartFailed;
    return Copy(parts[1], out) ? ContainerResult::Ok : ContainerResult::SecondPartFailed;
}

}  // namespace

void psfile_container_set_parts(ContainerParts& parts, std::FILE* first, std::FILE* second, std::FILE* third,
                                std::FILE* fourth) {
    parts = {first, second, third, fourth};
}

void psfile_container_close_parts(ContainerParts& parts) {
    for (std::FILE*& part : parts) {
        if (part) std::fclose(part);
        part = nullptr;
    }
}

ContainerResult psfile_container_write(const ContainerParts& parts, std::FILE* out, bool longHeader,
                                       std::uint64_t value, std::uint8_t tag) {
    const std::uint32_t headerSize = longHeader ? kLongHeaderSize : kShortHeaderSize;
    std::uint64_t total = headerSize;
    for (std::FILE* part : parts) total += SizeOf(part);
    if (total > kMaxTotalSize) return ContainerResult::TooLarge;

    const auto header = EncodeHeader(parts, SizeOf(out) + SizeOf(parts[0]), headerSize, value, tag);
    const ContainerResult result = Join(parts, header, out);
    // The end of the last part is written only now.
    const bool closed = std::fclose(out) == 0;
    return result == ContainerResult::Ok && !closed ? ContainerResult::SecondPartFailed : result;
}
