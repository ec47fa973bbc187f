/// The boundary between a host recorder and the KorvelPI driver: seven exports and the records that cross them.
/// The layouts are fixed (x86-64, little-endian). Bytes called `reserved` are the host's: the driver neither reads
/// nor writes them in the host's records, and zeroes them in its own.
#pragma once

#include <cstddef>
#include <cstdint>

/// The host address of the plug-in itself. In other addresses bits 8-15 hold the device, bits 0-7 the sub-address
/// and, for video, bits 28-31 the stream.
inline constexpr std::uint32_t kPluginId = 0x410000;

enum class EHostRecordKind : std::uint64_t {
    Video = 1,
    Audio = 2,
    Event = 4,  ///< Device events, rule alarms and storage requests.
    Log = 64,
    Status = 256,  ///< Module information and the status delta.
    Release = 512,
    Encryption = 0x8000,
    Analytics = 0x10000,
};

enum class EHostRecordType : std::uint64_t {
    None = 0,
    Media = 0x1000000,  ///< The low bits carry the media type number.
    Text = 0x1000002,   ///< A log line, or a text to encrypt.
    Xml = 0x1000010,
    Decryption = 0x1000400,
};

inline constexpr std::uint64_t kHostRecordHeader = 0x1'000000E0;     ///< Version 1, 224 bytes.
inline constexpr std::uint64_t kHostMediaHeaderMark = 0x1'000000A8;  ///< Version 1, 168 bytes.

struct SHostMediaHeader {
    std::uint64_t mark;   ///< kHostMediaHeaderMark in media, encryption and analytics records, else 0.
    std::uint64_t value;  ///< A log line's level; the data length of an encryption request and of its answer.
    std::int64_t seconds;
    std::uint16_t milliseconds;
    std::uint8_t frameType;
    std::uint8_t flags;
    std::uint32_t reserved;
    std::uint64_t codecDataLength;
    std::uint8_t codecData[128];
};

/// Everything the driver tells the host. The record and its payload are valid only during the callback.
struct SHostRecord {
    std::uint64_t header;
    std::uint32_t length;
    std::uint32_t reserved0;
    void* payload;
    std::uint64_t source;  ///< kPluginId, or the stream's host address in a media record.
    std::uint64_t reserved1;
    EHostRecordKind kind;
    EHostRecordType type;
    SHostMediaHeader media;
};

/// Called from any of the host's threads that is inside an export. The second argument is always 0.
using HostCallbackFunction = std::int32_t (*)(SHostRecord* record, std::uint64_t unused);

struct SHostLoadInfo {
    std::byte reserved[0x10];
    HostCallbackFunction callback;
};

struct SPluginLoadInfo {
    std::byte reserved0[0x08];
    std::uint64_t id;
    std::uint64_t infoWord1;
    std::uint64_t infoWord2;
    std::uint64_t interfaceWord;
    std::uint64_t infoWord3;
    std::byte reserved1[0x32];
    std::uint16_t interfaceFlags;
};

/// The data of an accepted request must stay valid until a Release record returns its pointer.
struct SHostWriteRequest {
    std::byte reserved0[0x10];
    std::uint32_t length;
    std::uint32_t reserved1;
    void* data;
    std::uint64_t address;
};

struct SHostWriteResult {
    std::byte reserved[0x1C];
    std::uint32_t accepted;  ///< Set to 1 when the data was queued, else left alone.
};

inline constexpr std::uint32_t kIoctlConfiguration = 2;

struct SHostIoctlRequest {
    std::byte reserved0[0x08];
    std::uint32_t type;  ///< Only kIoctlConfiguration is handled.
    std::byte reserved1[0x0C];
    std::uint32_t length;
    std::uint32_t reserved2;
    void* data;
};

struct SHostIoctlResult {
    std::byte reserved[0x10];
    std::uint32_t accepted;  ///< Set to 1 when the document was queued, else left alone.
};

#pragma GCC visibility push(default)
extern "C" {
/// Stores the callback and fills in the driver's identity. Returns 0, or -1 when the driver cannot start.
std::int32_t Load(const SHostLoadInfo* host, SPluginLoadInfo* plugin) noexcept;
/// Stops the driver, waits for Read to return and releases every buffer still queued.
std::int32_t Unload() noexcept;
/// Sends the module information, restores the saved devices and sends the first status.
std::int32_t Open() noexcept;
/// Makes Read return and refuses further data.
std::int32_t Close() noexcept;
/// Runs the driver on the calling thread until Close.
std::int32_t Read() noexcept;
/// Queues a command document (device byte 0) or audio for a device. Waits while the queue is full.
std::int32_t Write(const SHostWriteRequest* request, SHostWriteResult* result) noexcept;
/// Queues a configuration document. Waits while the queue is full.
std::int32_t IOCTL(const SHostIoctlRequest* request, SHostIoctlResult* result) noexcept;
}
#pragma GCC visibility pop

static_assert(sizeof(SHostRecord) == 224 && sizeof(SHostMediaHeader) == 168);
static_assert(offsetof(SHostRecord, header) == 0x00 && offsetof(SHostRecord, length) == 0x08);
static_assert(offsetof(SHostRecord, payload) == 0x10 && offsetof(SHostRecord, source) == 0x18);
static_assert(offsetof(SHostRecord, kind) == 0x28 && offsetof(SHostRecord, type) == 0x30);
static_assert(offsetof(SHostRecord, media.mark) == 0x38 && offsetof(SHostRecord, media.value) == 0x40);
static_assert(offsetof(SHostRecord, media.seconds) == 0x48 && offsetof(SHostRecord, media.milliseconds) == 0x50);
static_assert(offsetof(SHostRecord, media.frameType) == 0x52 && offsetof(SHostRecord, media.flags) == 0x53);
static_assert(offsetof(SHostRecord, media.codecDataLength) == 0x58 && offsetof(SHostRecord, media.codecData) == 0x60);
static_assert(sizeof(SHostLoadInfo) == 0x18 && offsetof(SHostLoadInfo, callback) == 0x10);
static_assert(sizeof(SPluginLoadInfo) == 0x68 && offsetof(SPluginLoadInfo, id) == 0x08);
static_assert(offsetof(SPluginLoadInfo, infoWord1) == 0x10 && offsetof(SPluginLoadInfo, infoWord2) == 0x18);
static_assert(offsetof(SPluginLoadInfo, interfaceWord) == 0x20 && offsetof(SPluginLoadInfo, infoWord3) == 0x28);
static_assert(offsetof(SPluginLoadInfo, interfaceFlags) == 0x62);
static_assert(sizeof(SHostWriteRequest) == 0x28 && offsetof(SHostWriteRequest, length) == 0x10);
static_assert(offsetof(SHostWriteRequest, data) == 0x18 && offsetof(SHostWriteRequest, address) == 0x20);
static_assert(sizeof(SHostWriteResult) == 0x20 && offsetof(SHostWriteResult, accepted) == 0x1C);
static_assert(sizeof(SHostIoctlRequest) == 0x28 && offsetof(SHostIoctlRequest, type) == 0x08);
static_assert(offsetof(SHostIoctlRequest, length) == 0x18 && offsetof(SHostIoctlRequest, data) == 0x20);
static_assert(sizeof(SHostIoctlResult) == 0x14 && offsetof(SHostIoctlResult, accepted) == 0x10);
