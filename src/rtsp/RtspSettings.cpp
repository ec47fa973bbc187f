/*
 * Turns the options in a stream's address into connection settings, in two passes that can run in
 * either order because they write different fields. A missing option has one of two effects: the
 * track fields, the back-channel request and the time source go back to a default, while the other
 * fields keep what they held. Calling these readers again with a second address therefore does not
 * clear everything the first one set.
 */
#include "rtsp/RtspSettings.h"

#include <array>
#include <utility>

#include "common/Text.h"
#include "platform/rtsp/StreamUri.h"

using transport::ContentStreamFragmentUri;

namespace {

constexpr std::array<std::pair<std::string_view, EKeepAliveMethod>, 5> kKeepAliveMethods = {{
    {"Auto", EKeepAliveMethod::Auto},
    {"GET_PARAMETER", EKeepAliveMethod::GetParameter},
    {"SET_PARAMETER", EKeepAliveMethod::SetParameter},
    {"OPTIONS", EKeepAliveMethod::Options},
    {"None", EKeepAliveMethod::None},
}};

// Case does not matter here. An unknown word gives Unrecognised instead of Auto, so a caller can
// tell a typing error from a choice.
EKeepAliveMethod ParseKeepAliveMethod(std::string_view word) {
    for (const auto& [name, method] : kKeepAliveMethods) {
        if (KORVELPI::EqualsIgnoreCase(word, name)) return method;
    }
    return EKeepAliveMethod::Unrecognised;
}

// A missing option and one without a number both give 0, which stands for no choice.
int ReadIndex(const ContentStreamFragmentUri& uri, std::string_view key) {
    return KORVELPI::ParseLeadingInt(uri.GetOption(key).value_or("")).value_or(0);
}

void ReadU16(const ContentStreamFragmentUri& uri, std::string_view key, std::uint16_t fallback, std::uint16_t& field) {
    const std::optional<std::string> text = uri.GetOption(key);
    if (!text) return;
    // Parsed as an int so that the range check sees the whole number: 70000 for a rate gives the
    // fallback 8000, where a bare cast would give 4464.
    const int value = KORVELPI::ParseLeadingInt(*text).value_or(fallback);
    field = std::in_range<std::uint16_t>(value) ? static_cast<std::uint16_t>(value) : fallback;
}

/// Without the option the camera's clock is corrected for drift; a value that means nothing keeps the last choice.
ETimeSource ReadTimeSource(const ContentStreamFragmentUri& uri, ETimeSource last) {
    const std::optional<std::string> word = uri.GetOption("timestamp");
    if (!word) return ETimeSource::Corrected;
    if (word == "server") return ETimeSource::Local;
    if (word == "rtcp") return ETimeSource::LocalUntilRtcp;
    return word == "trusted" ? ETimeSource::Camera : last;
}

}  // namespace

void SRtspSettings::ReadStreamOptions(const ContentStreamFragmentUri& uri) {
    stream.streamIndex = ReadIndex(uri, "stream");
    stream.trackIndex = ReadIndex(uri, "track");
    stream.trackId = uri.GetOption("trackID").value_or("");
    timeSource = ReadTimeSource(uri, timeSource);
    // The option counts by being there, whatever its value. Nothing here sets the flag back to
    // false.
    if (uri.GetOption("http")) http10 = true;

    // A missing option compares unequal to the text, so it clears the request.
    stream.backchannelRequested = uri.GetOption("bc_audio") == "supported";
    ReadU16(uri, "bc_samplesize", SBackchannelParameters::kDefaultSampleSize, backchannel.sampleSize);
    ReadU16(uri, "bc_samplerate", SBackchannelParameters::kDefaultSampleRate, backchannel.sampleRate);
    if (uri.GetOption("bc_mode") == "ts") backchannel.arrivalTimes = true;
}

void SRtspSettings::ReadKeepAliveOptions(const ContentStreamFragmentUri& uri) {
    if (const auto off = uri.GetBoolOption("getparameter_override")) stream.keepAliveInVideoPathOff = *off;
    if (const auto off = uri.GetBoolOption("RR_override")) stream.noReceiverReports = *off;
    if (const auto word = uri.GetOption("tunnel_alive")) keepAlive = ParseKeepAliveMethod(*word);
}
