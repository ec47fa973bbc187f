/*
 * Reads a recording strictly from front to back and throws at the first value that breaks the
 * layout. A Cursor consumes the bytes, so the order of the calls is the layout itself. The head
 * comes first, since its stream table is needed to resolve the ids of the frames. For a whole
 * recording the ranges and the links between frames are then worked out from the data file, and
 * the index is compared with them; just the channel and tag of a stream are taken over from it.
 */
#include "support/RecordingParser.h"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "support/TempDir.h"

namespace test {
namespace {

namespace chrono = std::chrono;
using namespace std::chrono_literals;

constexpr int kStreams = 32;
// Where the frames begin, which is the size of the head: 122 bytes up to the stream entries, then
// 32 entries of 58 bytes, 122 + 1856 = 1978.
constexpr std::size_t kDataBase = 1978;
constexpr std::size_t kBlock = 32;
constexpr std::size_t kRangeSize = 16;
// Stands in the index for a missing link, before a stream's first frame and after its last.
constexpr std::uint32_t kNone = 0xFFFFFFFF;
// MPEG timestamps run at 90 kHz.
constexpr int kTicksPerMs = 90;

/// Walks through a file once, from its start.
class Cursor {
public:
    // Members are initialised in the order of their declaration, so `path_` already holds the path
    // when the file is read.
    explicit Cursor(std::filesystem::path path) : path_(std::move(path)), bytes_(ReadFile(path_)) {}

    std::size_t Offset() const { return at_; }
    std::size_t Left() const { return bytes_.size() - at_; }

    // Most checks run after the value was taken, so the offset named is the one just behind it.
    void Require(bool holds, std::string_view what) const {
        if (!holds) throw std::runtime_error(fmt::format("{}: before offset {}: {}", path_.string(), at_, what));
    }
    std::string Take(std::size_t count) {
        Require(count <= Left(), "the file ends too soon");
        at_ += count;
        return bytes_.substr(at_ - count, count);
    }
    // The field always takes 32 bytes, but the text ends at its first zero; what follows that zero
    // is not checked.
    std::string Text() { return Take(32).c_str(); }
    // Without the cast a byte from 0x80 up would become negative where char is signed.
    int Byte() { return static_cast<std::uint8_t>(Take(1)[0]); }
    std::uint64_t Big(int size) {
        std::uint64_t value = 0;
        while (size-- > 0) value = value << 8 | static_cast<std::uint64_t>(Byte());
        return value;
    }
    // For sizes from 1 to 8. The bytes 34 12 are first read as 0x3412; the swap moves them to the
    // top as 0x1234 and the shift by 48 brings them down.
    std::uint64_t Little(int size) { return __builtin_bswap64(Big(size)) >> (64 - 8 * size); }

    void ExpectBig(int size, std::uint64_t expected, std::string_view what) { Compare(Big(size), expected, what); }
    void ExpectLittle(int size, std::uint64_t expected, std::string_view what) {
        Compare(Little(size), expected, what);
    }
    void ExpectZeros(std::size_t count) { Require(Take(count) == std::string(count, '\0'), "zeros are expected"); }
    /// A byte without the marker bits that must be set in it.
    int Marked(int markers) {
        const int byte = Byte();
        Require((byte & markers) == markers, "a marker bit is missing");
        return byte & ~markers;
    }

private:
    void Compare(std::uint64_t found, std::uint64_t expected, std::string_view what) const {
        // The message is built on a mismatch alone, as this runs for nearly every field.
        if (found != expected) Require(false, fmt::format("{} is {:#x}, not {:#x}", what, found, expected));
    }

    std::filesystem::path path_;
    std::string bytes_;
    std::size_t at_ = 0;
};

// Packs year, month and day into 7, 4 and 5 bits: 2024-03-05 is 24 << 9 | 3 << 5 | 5 = 0x3065.
std::uint32_t DateWord(RecordedTime time) {
    const chrono::year_month_day date(chrono::floor<chrono::days>(time));
    return static_cast<unsigned>(int(date.year()) - 2000) << 9 | unsigned(date.month()) << 5 | unsigned(date.day());
}

// Milliseconds since midnight, below 86,400,000 and so within 32 bits.
std::uint32_t TimeOfDay(RecordedTime time) {
    return static_cast<std::uint32_t>((time - chrono::floor<chrono::days>(time)).count());
}

/// Video has the ids from 0xE0, or from 0xD0 for the converter's JPEG; audio those from 0xC0, or from 0 as the
/// converter keeps them.
bool IsIdOf(int id, int index) {
    const int family = id & 0xF0;
    const bool fits = index < 16 ? family == 0xE0 || family == 0xD0 : family == 0xC0 || family == 0x00;
    // The low digit repeats the position within the family: entry 18 accepts 0xC2 and 0x02.
    return fits && (id & 0x0F) == index % 16;
}

void ReadStreamEntry(Cursor& data, int index, ParsedRecording& recording) {
    // Initialisers in braces are evaluated from left to right, so the type is read before the id.
    RecordedStream stream{.type = data.Byte(), .id = data.Byte()};
    // Either form of a used entry fills the 54 bytes: 4 for the size or the audio format, 18 for
    // the descriptor and 32 for the name.
    data.ExpectBig(2, 54, "the stream info length");
    if (stream.type == 0) {
        data.Require(stream.id == 0, "an unused stream has an id");
        return data.ExpectZeros(54);
    }
    data.Require(IsIdOf(stream.id, index), "the stream id is not that of its entry");
    if (index < 16) {
        stream.width = data.Byte() * 16;
        stream.height = data.Byte() * 16;
        data.ExpectBig(2, 0xFFFF, "the filler behind the size");
    } else {
        stream.audioFrameSize = static_cast<int>(data.Big(2));
        const auto rate = static_cast<int>(data.Big(2));
        // Bit 3 of the rate is the stereo mark, so 8008 means 8000 Hz in stereo.
        stream.sampleRate = rate & ~8;
        stream.stereo = (rate & 8) != 0;
    }
    stream.descriptor = data.Take(18);
    stream.name = data.Text();
    // Unused entries never get here, so a frame that carries an id outside the map is refused
    // later.
    recording.streams[index] = stream;
}

ParsedRecording ReadHead(Cursor& data) {
    data.ExpectBig(8, 0x000001BA'44000400, "the pack header");
    data.ExpectBig(8, 0x04010000'03FAFFFF, "the pack header");
    data.ExpectBig(4, 0x000001BC, "the map's start code");
    // The first word, 1956, counts the bytes from there to the end of the head: 1978 - 22. The
    // last, 94, counts those up to the length of the stream entries: 8 + 20 + 32 + 2 + 32.
    data.ExpectBig(6, 0x07A4'E2FF'005E, "the map's header");
    data.ExpectBig(8, ~std::uint64_t{0}, "the start of the program descriptor");
    ParsedRecording recording;
    recording.information = data.Take(20);
    recording.name = data.Text();
    data.ExpectBig(2, 0x0200, "the information flag");
    data.ExpectZeros(32);
    data.ExpectBig(2, 0x0740, "the length of the stream entries");
    for (int index = 0; index < kStreams; ++index) ReadStreamEntry(data, index, recording);
    return recording;
}

chrono::milliseconds ReadTimestamp(Cursor& data) {
    const std::uint64_t bits = data.Big(5);
    data.Require((bits & 0xF1'0001'0001) == 0x31'0001'0001, "a timestamp's markers are wrong");
    // The 33 bits lie in groups of 3, 15 and 15 with a marker bit behind each. One second is 90000
    // ticks, groups 0, 2 and 24464, stored as 31 0005 BF21.
    const std::uint64_t ticks = (bits >> 33 & 7) << 30 | (bits >> 17 & 0x7FFF) << 15 | (bits >> 1 & 0x7FFF);
    data.Require(ticks % kTicksPerMs == 0, "a timestamp is no whole millisecond");
    return chrono::milliseconds(ticks / kTicksPerMs);
}

/// The 22 bits of a length, with a marker above them and another between bits 11 and 10.
std::size_t ReadLength(Cursor& data) {
    const std::uint64_t bits = data.Big(3);
    data.Require((bits & 0x800800) == 0x800800, "a length's markers are missing");
    // A length of 4096 has 2 in its upper eleven bits and 0 in the lower, and is stored as
    // 0x802800.
    return (bits >> 12 & 0x7FF) << 11 | (bits & 0x7FF);
}

RecordedTime ReadDate(Cursor& data) {
    // The inverse of DateWord, and little-endian although the fields around it are big-endian.
    const auto word = static_cast<unsigned>(data.Little(2));
    const chrono::year_month_day date(chrono::year(2000 + static_cast<int>(word >> 9)), chrono::month(word >> 5 & 15),
                                      chrono::day(word & 31));
    data.Require(date.ok(), "there is no such day");
    return chrono::sys_days(date);
}

RecordedFrame ReadFrame(Cursor& data, const ParsedRecording& recording) {
    RecordedFrame frame{.offset = data.Offset()};
    data.ExpectBig(3, 1, "the frame's start code");
    const int id = data.Byte();
    const auto stream = std::ranges::find(recording.streams, id, [](const auto& entry) { return entry.second.id; });
    data.Require(stream != recording.streams.end(), "the frame's stream is not in use");
    frame.stream = stream->first;
    const std::uint64_t shortLength = data.Big(2);
    data.ExpectBig(2, 0x80C1, "the PES flags");
    // 23 bytes of the header are fixed: two timestamps of 5, the extension word of 2, two lengths
    // of 3, three single bytes and the date of 2. The rest are items.
    const int itemBytes = data.Byte() - 23;
    // The limit of 116 follows from the extension's length, which has 7 bits and counts 11 fixed
    // bytes as well: 11 + 116 = 127.
    data.Require(itemBytes >= 0 && itemBytes <= 116 && itemBytes % 4 == 0, "the header length is impossible");
    const auto presentation = ReadTimestamp(data);
    const auto timeOfDay = ReadTimestamp(data);
    data.Require(timeOfDay < 24h && presentation >= timeOfDay, "the times are impossible");
    // The presentation time counts from the same midnight, so it may pass 24 hours for a frame
    // late in the day.
    frame.presentationOffset = presentation - timeOfDay;
    data.ExpectBig(2, 0x0F80 + 11 + static_cast<unsigned>(itemBytes), "the PES extension");

    // The first frame has no predecessor and carries all 22 bits set instead.
    const std::size_t previous = recording.frames.empty() ? 0x3FFFFF : recording.frames.back().length;
    data.Require(ReadLength(data) == previous, "the previous frame's length is wrong");
    frame.length = ReadLength(data);
    data.Require(frame.length % kBlock == 0, "the length is no multiple of 32");
    // The short length leaves out the 6 bytes up to its own end and keeps 16 bits: a frame of
    // 65568 bytes has 65562, stored as 0x001A.
    data.Require(shortLength == ((frame.length - 6) & 0xFFFF), "the two lengths differ");
    const int flagsAndKind = data.Marked(0x1C);
    frame.flags = flagsAndKind & 0xE0;
    frame.kind = flagsAndKind & 3;
    const int tagAndChannel = data.Marked(0xC0);
    // The markers are gone by now, so the tag is the two bits above the channel, 0 to 3.
    frame.tag = tagAndChannel >> 4;
    frame.channel = tagAndChannel & 15;
    const auto padding = static_cast<std::size_t>(data.Marked(0xC0));
    frame.time = ReadDate(data) + timeOfDay;

    frame.items = data.Take(static_cast<std::size_t>(itemBytes));
    const std::size_t overhead = kBlock + frame.items.size() + padding;
    // Checked before the subtraction below, which is unsigned and would wrap. A payload of 100
    // bytes without items needs 28 of padding: 32 + 100 + 28 = 160.
    data.Require(padding < kBlock && overhead <= frame.length, "the padding is impossible");
    frame.payload = data.Take(frame.length - overhead);
    data.ExpectZeros(padding);
    return frame;
}

/// Ranges end at a pause of more than a second, at a change of flags and with the month. They are listed as they
/// end, and then the open ones by stream.
std::vector<RecordedRange> RangesOf(const std::vector<RecordedFrame>& frames) {
    std::vector<RecordedRange> ranges;
    std::map<int, RecordedRange> open;
    // Using the date word as a day count makes the month end a gap: 31 January is 63 in its low
    // bits and 1 February 65, two days apart. Within a month neighbouring days differ by one, so
    // midnight alone ends no range.
    const auto packed = [](RecordedTime time) { return chrono::days(DateWord(time)) + 1ms * TimeOfDay(time); };
    for (const RecordedFrame& frame : frames) {
        const RecordedRange fresh{frame.stream, frame.flags, frame.time, frame.time};
        // A stream's first frame opens its range; later ones find the open range unchanged.
        RecordedRange& range = open.try_emplace(frame.stream, fresh).first->second;
        if (packed(frame.time) - packed(range.last) > 1s || frame.flags != range.flags) {
            ranges.push_back(std::exchange(range, fresh));
        }
        // A frame that is earlier than its predecessor does not pull the end back.
        range.last = std::max(range.last, frame.time);
    }
    for (const auto& entry : open) ranges.push_back(entry.second);
    return ranges;
}

// Both dates stand before both times, 12 bytes in all, which is what the callers replace with
// zeros when there are no frames.
void ExpectSpan(Cursor& index, RecordedTime first, RecordedTime last) {
    index.ExpectLittle(2, DateWord(first), "the first date");
    index.ExpectLittle(2, DateWord(last), "the last date");
    index.ExpectLittle(4, TimeOfDay(first), "the first time");
    index.ExpectLittle(4, TimeOfDay(last), "the last time");
}

void CheckIndexHeader(Cursor& index, const ParsedRecording& recording) {
    const auto& frames = recording.frames;
    for (const unsigned value : {1U, 64U, 32U, 32U, 32U}) index.ExpectLittle(4, value, "a fixed word of the header");
    index.ExpectLittle(4, frames.size(), "the frame count");
    frames.empty() ? index.ExpectZeros(12) : ExpectSpan(index, frames.front().time, frames.back().time);
    index.ExpectLittle(4, kRangeSize, "the size of a range");
    index.ExpectLittle(4, recording.ranges.size(), "the range count");
    index.ExpectZeros(20);
}

/// `numbers` are those of the stream's frames in the file.
void CheckStreamEntry(Cursor& index, int stream, const std::vector<std::uint32_t>& numbers,
                      ParsedRecording& recording) {
    index.ExpectLittle(4, numbers.size(), "a stream's frame count");
    if (numbers.empty()) {
        index.ExpectZeros(20);
    } else {
        index.ExpectLittle(4, numbers.front(), "a stream's first frame");
        index.ExpectLittle(4, numbers.back(), "a stream's last frame");
        ExpectSpan(index, recording.frames[numbers.front()].time, recording.frames[numbers.back()].time);
    }
    // Asked before the map is subscripted, which would add an entry for an unused stream.
    if (!recording.streams.contains(stream)) return index.ExpectZeros(8);

    unsigned flags = 0;
    // The entry carries the union of the flags of all the stream's frames.
    for (const std::uint32_t number : numbers) flags |= static_cast<unsigned>(recording.frames[number].flags);
    recording.streams[stream].channel = index.Byte();
    index.ExpectLittle(1, flags, "a stream's flags");
    recording.streams[stream].tag = index.Byte();
    index.ExpectZeros(5);
}

// One stream's frames: their numbers in the file, how many entries have been checked, and the
// running distance from the last sync frame.
struct Chain {
    std::vector<std::uint32_t> numbers;
    std::size_t checked = 0;
    std::uint16_t sinceSync = 0;
};

void CheckFrameEntry(Cursor& index, const RecordedFrame& frame, Chain& chain) {
    // The position within the stream, while the links hold numbers in the file. With frames 0, 3
    // and 5 in a stream, the entry of frame 3 links back to 0 and on to 5.
    const std::size_t at = chain.checked++;
    // A kind without bit 1 restarts the count at 0; the others add one, wrapping at 16 bits.
    chain.sinceSync = (frame.kind & 2) != 0 ? static_cast<std::uint16_t>(chain.sinceSync + 1) : 0;
    index.ExpectLittle(2, static_cast<unsigned>(frame.stream), "a frame's stream");
    index.ExpectLittle(1, static_cast<unsigned>(frame.flags | 0x1C | frame.kind), "a frame's kind");
    index.ExpectLittle(1, static_cast<unsigned>(0xC0 | frame.tag << 4 | frame.channel), "a frame's channel");
    // Counted in blocks of 32 bytes, of which 16 bits fit here. Bit 21 of the length follows near
    // the end of the entry: 2097184 bytes are 65537 blocks, stored as 1 here and 1 there.
    index.ExpectLittle(2, frame.length >> 5 & 0xFFFF, "a frame's length");
    index.ExpectLittle(2, DateWord(frame.time), "a frame's date");
    index.ExpectLittle(4, TimeOfDay(frame.time), "a frame's time");
    // The division is exact, as the frames start at the base and their lengths are multiples of a
    // block.
    index.ExpectLittle(4, (frame.offset - kDataBase) / kBlock, "a frame's offset");
    index.ExpectLittle(4, at == 0 ? kNone : chain.numbers[at - 1], "the link to the previous frame");
    index.ExpectLittle(4, at + 1 == chain.numbers.size() ? kNone : chain.numbers[at + 1], "the link to the next frame");
    index.ExpectLittle(2, chain.sinceSync, "the count since the sync frame");
    index.ExpectLittle(1, frame.length >> 21, "the top bit of a frame's length");
    index.ExpectZeros(5);
}

}  // namespace

ParsedRecording ParseDataFile(const std::filesystem::path& path) {
    Cursor data(path);
    ParsedRecording recording = ReadHead(data);
    while (data.Left() > 0) recording.frames.push_back(ReadFrame(data, recording));
    return recording;
}

ParsedRecording ParseRecording(const std::filesystem::path& path) {
    ParsedRecording recording = ParseDataFile(path);
    // Worked out from the frames before the index is opened, so the index is tested against them
    // and not the reverse.
    recording.ranges = RangesOf(recording.frames);
    std::array<Chain, kStreams> chains;
    for (std::uint32_t number = 0; number < recording.frames.size(); ++number) {
        chains.at(recording.frames[number].stream).numbers.push_back(number);
    }

    // The index has the data file's name with an "i" added: a.ps has a.psi.
    Cursor index(path.string() + "i");
    CheckIndexHeader(index, recording);
    for (int stream = 0; stream < kStreams; ++stream) {
        CheckStreamEntry(index, stream, chains.at(stream).numbers, recording);
    }
    // Goes in file order, which advances each stream's chain by one entry at a time.
    for (const RecordedFrame& frame : recording.frames) CheckFrameEntry(index, frame, chains.at(frame.stream));
    for (const RecordedRange& range : recording.ranges) {
        index.ExpectLittle(4, static_cast<unsigned>(range.stream | range.flags << 8), "a range's stream and flags");
        ExpectSpan(index, range.first, range.last);
    }
    index.Require(index.Left() == 0, "the index goes on behind its ranges");
    return recording;
}

std::vector<std::filesystem::path> FindRecordings(const std::filesystem::path& directory) {
    std::vector<std::filesystem::path> files;
    // With the error code a missing directory gives an empty walk instead of an exception.
    std::error_code absent;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory, absent)) {
        if (entry.path().extension() == ".ps") files.push_back(entry.path());
    }
    std::ranges::sort(files);
    return files;
}

}  // namespace test
