#include "host/command/Streams.h"

#include <fmt/core.h>

#include <algorithm>
#include <vector>

#include "host/command/Console.h"

namespace sim {
namespace {

constexpr std::uint64_t kFirstAudioSubAddress = 16;

struct Codec {
    const char* name;
    const char* extension = "";  ///< By which players know the bare stream.
};

/// By the "Standard" of a channel.
const std::map<long long, Codec> kVideoCodecs = {
    {0, {"MJPEG", ".mjpeg"}}, {4, {"MPEG-4", ".m4v"}}, {5, {"H.264", ".h264"}}, {6, {"H.265", ".h265"}}};
const std::map<long long, Codec> kAudioCodecs = {{0, {"G.711"}}, {4, {"AAC"}}, {5, {"G.726"}}};

Codec CodecOf(const Element& channel, const std::map<long long, Codec>& codecs) {
    const auto found = codecs.find(channel.Number("Standard"));
    return found == codecs.end() ? Codec{"unknown"} : found->second;
}

/// The `Channel` or `AudioChannel` that the status gives this address.
Element FindChannel(const Element& status, std::uint64_t address) {
    const Element primary = status.Find(fmt::format("Devices/Device/Codec/Encoder/*[ID={}]", address));
    return primary ? primary : status.Find(fmt::format("Devices/Device/Context/Codec/Encoder/*[ID={}]", address));
}

std::string NameOf(std::uint64_t address, char separator = ' ') {
    const std::uint64_t device = address >> 8 & 0xFF;
    const std::uint64_t input = address & 0xFF;
    std::string name = input >= kFirstAudioSubAddress
                           ? fmt::format("device {} input {} audio", device, input - kFirstAudioSubAddress)
                           : fmt::format("device {} input {} stream {}", device, input, address >> 28);
    std::ranges::replace(name, ' ', separator);
    return name;
}

std::string DescribeVideo(const Element& channel, double frameRate) {
    return fmt::format("{:<6} {:>4}x{:<4} {:5.1f} fps", CodecOf(channel, kVideoCodecs).name, channel["Width"],
                       channel["Height"], frameRate);
}

std::string DescribeAudio(const Element& channel) {
    return fmt::format("{:<6} {:>6} Hz", CodecOf(channel, kAudioCodecs).name, channel["SampleRate"]);
}

}  // namespace

Streams::Streams(std::filesystem::path clipFolder) : clipFolder_(std::move(clipFolder)) {
    if (!clipFolder_.empty()) std::filesystem::create_directories(clipFolder_);
}

void Streams::Hear(const SHostRecord& record) {
    if (record.kind != EHostRecordKind::Video && record.kind != EHostRecordKind::Audio) return;
    const std::lock_guard lock(mutex_);
    const auto [entry, first] = streams_.try_emplace(record.source);
    Stream& stream = entry->second;

    stream.latest = std::chrono::seconds(record.media.seconds) + std::chrono::milliseconds(record.media.milliseconds);
    if (first) {
        stream.video = record.kind == EHostRecordKind::Video;
        stream.since = stream.latest;
        if (stream.video && !clipFolder_.empty()) stream.clip.open(ClipPath(record.source), std::ios::binary);
        Say(NameOf(record.source) + ": first frame");
    } else {
        ++stream.frames;
        stream.bytes += record.length;
    }
    if (stream.clip.is_open()) stream.clip.write(static_cast<const char*>(record.payload), record.length);
}

void Streams::Report(const Element& status) {
    struct Rates {
        std::uint64_t address;
        bool video;
        double frames;
        double bytes;
    };
    std::vector<Rates> rates;
    {
        // The driver waits for this lock to deliver its next frame, so nothing slow happens under it.
        const std::lock_guard lock(mutex_);
        for (auto& [address, stream] : streams_) {
            const double seconds = std::chrono::duration<double>(stream.latest - stream.since).count();
            const auto perSecond = [seconds](std::size_t count) {
                return seconds > 0 ? static_cast<double>(count) / seconds : 0;
            };
            rates.push_back({address, stream.video, perSecond(stream.frames), perSecond(stream.bytes)});
            stream.since = stream.latest;
            stream.frames = stream.bytes = 0;
        }
    }
    for (const Rates& stream : rates) {
        const Element channel = FindChannel(status, stream.address);
        Say(fmt::format("{:<27}{:<26} {:6.0f} kbit/s", NameOf(stream.address) + ':',
                        stream.video ? DescribeVideo(channel, stream.frames) : DescribeAudio(channel),
                        stream.bytes * 8 / 1000));
    }
}

bool Streams::HadVideo() const {
    const std::lock_guard lock(mutex_);
    return std::ranges::any_of(streams_, [](const auto& entry) { return entry.second.video; });
}

void Streams::CloseClips(const Element& status) {
    const std::lock_guard lock(mutex_);
    for (auto& [address, stream] : streams_) {
        if (!stream.video || clipFolder_.empty()) continue;
        std::filesystem::path path = ClipPath(address);
        stream.clip.close();
        if (!stream.clip) throw std::runtime_error("cannot write " + path.string());
        // Only the status tells H.264 from H.265.
        path += CodecOf(FindChannel(status, address), kVideoCodecs).extension;
        std::filesystem::rename(ClipPath(address), path);
        Say("wrote " + path.string());
    }
}

std::filesystem::path Streams::ClipPath(std::uint64_t address) const {
    return clipFolder_ / NameOf(address, '-');
}

}  // namespace sim
