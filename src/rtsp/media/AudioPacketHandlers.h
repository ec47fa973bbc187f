/// The host takes audio in three forms: G.711 mu-law, G.726 in RFC 3551's packing, and AAC as one RFC 3640 payload.
#pragma once

#include "rtsp/media/PacketHandler.h"

class PcmMuLawAudioPacketHandler final : public AudioMediaSessionPacketHandler {
public:
    enum class Input { MuLaw, ALaw };

    PcmMuLawAudioPacketHandler(KMRTSP::IMediaBuffer& buffer, Input input);
    KORVELPI::ByteSpan ProcessFrame(KORVELPI::ByteSpan frame) override;

private:
    Input input_;
};

class L16AudioPacketHandler final : public AudioMediaSessionPacketHandler {
public:
    explicit L16AudioPacketHandler(KMRTSP::IMediaBuffer& buffer);
    KORVELPI::ByteSpan ProcessFrame(KORVELPI::ByteSpan frame) override;
};

/// The cameras pack code words from each byte's top bit down; the host expects them from the bottom bit up.
class G726AudioPacketHandler : public AudioMediaSessionPacketHandler {
public:
    KORVELPI::ByteSpan ProcessFrame(KORVELPI::ByteSpan frame) override;

protected:
    G726AudioPacketHandler(KMRTSP::IMediaBuffer& buffer, const char* description, unsigned codeWordBits);

private:
    unsigned codeWordBits_;
};

struct G726_16AudioPacketHandler final : G726AudioPacketHandler {
    explicit G726_16AudioPacketHandler(KMRTSP::IMediaBuffer& buffer)
        : G726AudioPacketHandler(buffer, "Generic G726-16 audio", 2) {}
};

struct G726_24AudioPacketHandler final : G726AudioPacketHandler {
    explicit G726_24AudioPacketHandler(KMRTSP::IMediaBuffer& buffer) : G726AudioPacketHandler(buffer, "G726-24", 3) {}
};

struct G726_32AudioPacketHandler final : G726AudioPacketHandler {
    explicit G726_32AudioPacketHandler(KMRTSP::IMediaBuffer& buffer) : G726AudioPacketHandler(buffer, "G726-32", 4) {}
};

struct G726_40AudioPacketHandler final : G726AudioPacketHandler {
    explicit G726_40AudioPacketHandler(KMRTSP::IMediaBuffer& buffer) : G726AudioPacketHandler(buffer, "G726-40", 5) {}
};

class AACAudioPacketHandler final : public AudioMediaSessionPacketHandler {
public:
    explicit AACAudioPacketHandler(KMRTSP::IMediaBuffer& buffer);
    KORVELPI::ByteSpan ProcessFrame(KORVELPI::ByteSpan frame) override;
};
