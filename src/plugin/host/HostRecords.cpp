#include "plugin/host/HostRecords.h"

#include <algorithm>
#include <atomic>

#include "plugin/host/Xml.h"

namespace ipPlugin {
namespace {

std::atomic<HostCallbackFunction> hostCallback{nullptr};

SHostRecord MakeMediaRecord(EHostRecordKind kind, KORVELPI::ByteSpan frame, HostAddress address, ipcam::STimestamp time,
                            std::uint32_t mediaType) {
    const auto type = static_cast<EHostRecordType>(static_cast<std::uint64_t>(EHostRecordType::Media) | mediaType);
    SHostRecord record = MakeRecord(kind, type, frame.data(), frame.size());
    record.source = address.word;
    record.media.mark = kHostMediaHeaderMark;
    record.media.seconds = time.seconds;
    record.media.milliseconds = static_cast<std::uint16_t>(time.milliseconds);
    return record;
}

}  // namespace

void SetHostCallback(HostCallbackFunction callback) {
    hostCallback = callback;
}

std::int32_t HostCallback(SHostRecord& record) {
    const HostCallbackFunction callback = hostCallback;
    return callback ? callback(&record, 0) : -1;
}

SHostRecord MakeRecord(EHostRecordKind kind, EHostRecordType type, const void* payload, std::size_t length) {
    return {.header = kHostRecordHeader,
            .length = static_cast<std::uint32_t>(length),
            .payload = const_cast<void*>(payload),  // The host writes only into encryption requests.
            .source = kPluginId,
            .kind = kind,
            .type = type};
}

std::int32_t SendVideoFrame(KORVELPI::ByteSpan frame, HostAddress address, ipcam::STimestamp time,
                            std::uint32_t mediaType, std::uint8_t frameType, std::uint8_t flags,
                            KORVELPI::ByteSpan codecData) {
    SHostRecord record = MakeMediaRecord(EHostRecordKind::Video, frame, address, time, mediaType);
    record.media.frameType = frameType;
    record.media.flags = flags;
    record.media.codecDataLength = std::min(codecData.size(), sizeof record.media.codecData);
    std::copy_n(codecData.begin(), record.media.codecDataLength, record.media.codecData);
    return HostCallback(record);
}

std::int32_t SendAudioFrame(KORVELPI::ByteSpan frame, HostAddress address, ipcam::STimestamp time,
                            std::uint32_t mediaType) {
    SHostRecord record = MakeMediaRecord(EHostRecordKind::Audio, frame, address, time, mediaType);
    return HostCallback(record);
}

void ReleaseHostBuffer(const void* data) {
    SHostRecord record = MakeRecord(EHostRecordKind::Release, EHostRecordType::None, data, 0);
    HostCallback(record);
}

void SendXmlDocument(const TiXmlDocument& document, EHostRecordKind kind) {
    const std::string text = KORVELPI::xml::PrintCompact(document);
    SHostRecord record = MakeRecord(kind, EHostRecordType::Xml, text.c_str(), text.size());
    HostCallback(record);
}

}  // namespace ipPlugin
