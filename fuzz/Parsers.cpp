/// The targets that call the parsers of text directly, a thousand times as often as the whole driver could.
#include <functional>
#include <stdexcept>

#include "analytics/ChannelText.h"
#include "analytics/Veltrix.h"
#include "analytics/discovery/DetectionParsers.h"
#include "analytics/discovery/VideoAnalysisParsers.h"
#include "analytics/metadata/ObjectAttributes.h"
#include "analytics/metadata/OnvifMetadataStream.h"
#include "common/Text.h"
#include "context/profiles/Ordex1Capabilities.h"
#include "context/profiles/Ordex2CodecInfo.h"
#include "context/profiles/ProfileParsers.h"
#include "device/records/CapabilityDocument.h"
#include "device/records/ReplyFormats.h"
#include "fuzz/Targets.h"
#include "models/api2/Alarms.h"
#include "models/api2/ImageSettings.h"
#include "models/api2/PrivacyMasks.h"
#include "models/api2/Ptz.h"
#include "models/events/Ordex1EventParsers.h"
#include "models/events/Ordex2EventParser.h"
#include "plugin/host/HostEvents.h"
#include "plugin/host/Xml.h"
#include "rimvault/ordex2/Timeline.h"
#include "support/FakeEventSink.h"

namespace fuzz {
namespace {

using namespace KORVELPI;
using namespace KORVELPI::ordex2;
using Text = std::string_view;

constexpr int kChannels = 4;
constexpr int kProfiles = 10;
constexpr std::uint32_t kAlarmInputs = 2;
constexpr std::size_t kMetadataLimit = 4096;

// `Parse` is a template argument, so each instance is a plain function from text to bool, which
// the table below can hold as a pointer.
template <auto Parse>
bool Lists(Text text) {
    return !Parse(text).empty();
}

template <auto Parse>
bool ListsOfChannels(Text text) {
    return !Parse(kChannels, text).empty();
}

template <auto Parse>
bool HasViewModes(Text text) {
    return !Parse(text).viewModes.empty();
}

// The generic callback takes whatever the profile parser passes and drops it, so one lambda serves
// both parsers. The separator is a template argument to keep the signature that the table needs.
template <auto Parse, char kSeparator>
bool ListsProfiles(Text text) {
    const auto parse = [](const ReplyMap& reply) { return Parse(reply, kProfiles, [](auto&&...) {}); };
    return !ParseVideoProfileList(false, text, kSeparator, parse).empty();
}

bool ListsTextRegions(Text text) {
    // There is no early return: `|=` goes on after the first hit, so the regions of later channels
    // are read too.
    bool found = false;
    for (const auto& channel : ParseVideoAnalysis1Text(text))
        found |= !RegionsOfTextChannel(channel, {24, 1920}).empty();
    return found;
}

bool HasPiece(Text text) {
    // Read once, so that the parser and the search get the same present, and the hour before it is
    // counted from there.
    const WallTime now = Clock::Wall();
    bool found = false;
    for (const auto& channel : ParseTimelineResponse(text, now)) {
        found |= NextPiece(channel.intervals, {now - std::chrono::hours(1)}, now).has_value();
    }
    return found;
}

/// By the letter that an input begins with, from "a".
constexpr bool (*kReplyParsers[])(Text) = {
    HasViewModes<ParseOrdex1Capabilities>,
    HasViewModes<ParseOrdex2CodecInfo>,
    ListsProfiles<ParseOrdex1Profile, ':'>,
    ListsProfiles<ParseOrdex2Profile, '='>,
    Lists<ParseImageEnhancements>,
    Lists<ParseChannelEnableLevelList>,
    Lists<ParseFlipRotateResponse>,
    Lists<ParsePrivacyMasks>,
    Lists<ParsePresetList>,
    ListsTextRegions,
    Lists<ParseVideoAnalysis2Json>,
    Lists<ParseAppIvaAreaJson>,
    Lists<ParseAppLineCrossingJson>,
    Lists<ParseQueueManagementJson>,
    ListsOfChannels<ParseObjectDetectionText>,
    ListsOfChannels<ParseAppObjectDetectionJson>,
    ListsOfChannels<ParseEnableList>,
    [](Text text) {
        ReplyMap reply;
        // Both functions of this name read the text, but only the second one's result counts; what
        // this one puts in `reply` is dropped.
        KORVELPI::ParseAudioAnalysisJson(text, reply);
        return !ordex2::ParseAudioAnalysisJson(text).empty();
    },
    [](Text text) { return ParseAlarmStatus(text, kAlarmInputs).has_value(); },
    HasPiece,
};

/// The first byte is the size of the pieces in which the others arrive.
void InPieces(Text input, const std::function<void(Text)>& take) {
    // The cast keeps a high byte from turning negative: 0 gives pieces of 1 byte, 255 gives pieces
    // of 256. Adding 1 makes sure that the loop advances. Empty input has no first byte to read,
    // and yields no pieces.
    const std::size_t size = input.empty() ? 1 : static_cast<std::uint8_t>(input.front()) + 1;
    for (std::size_t at = 1; at < input.size(); at += size) {
        const Text piece = input.substr(at, size);
        // A block of exactly the piece's length, freed after the call, so that a sanitizer can see
        // a read past its end or through a view kept from an earlier piece.
        const std::vector<char> copy(piece.begin(), piece.end());
        take({copy.data(), copy.size()});
    }
}

}  // namespace

bool ReadReply(Text input) {
    if (input.empty()) return false;
    try {
        // With 20 entries, 'a' picks entry 0, 't' entry 19, and 'u' wraps to 0. Bytes before 'a'
        // wrap too: 'A' gives -32, which the cast makes 224, so entry 4. Moving an entry changes
        // which parser an existing input reaches; adding one at the end still moves the bytes that
        // wrap.
        return kReplyParsers[static_cast<std::uint8_t>(input.front() - 'a') % std::size(kReplyParsers)](
            input.substr(1));
    } catch (const boost::bad_lexical_cast&) {
        // These two are how parsers refuse a reply.
    } catch (const std::invalid_argument&) {
    }
    return false;
}

bool ReadCapabilityDocument(Text input) {
    TiXmlDocument document;
    if (!xml::Parse(document, input)) return false;
    ReplyMap capabilities;
    ParseAttributesCgi(document.RootElement(), capabilities);
    return ReadChannelCount(document.RootElement()) > 0 && !capabilities.empty();
}

bool ReadEventStreams(Text input) {
    const std::vector<std::string> events = {std::string(kMotionDetection),
                                             "Tampering",
                                             "VideoAnalytics.Entering",
                                             VeltrixAreaEvent("Door", "Entering"),
                                             VeltrixLineEvent("Gate"),
                                             std::string(kVeltrixObjectDetection) + ".Person",
                                             std::string(kVeltrixObjectDetectionVehicle),
                                             std::string(kVeltrixObjectDetectionVehicle) + ".Car"};
    // One sink serves all three parsers, so a report from any of them makes the input a success.
    test::FakeEventSink sink;
    const auto observer = ipcam::CreateChannelObserver(ipcam::kConnectedStateObserver, 1);
    // The parsers are made once, outside the loop, so that whatever they hold of an unfinished
    // piece is there for the next.
    ordex1::CMotionParser motion;
    ordex1::CInputParser inputs;
    CEventParser status(sink, {{.Key = 0, .Events = events}, {.Key = 1, .Events = events}}, kAlarmInputs, *observer);
    InPieces(input, [&](Text piece) {
        motion.Feed(piece, sink);
        inputs.Feed(piece, sink);
        status.OnStreamData(piece);
    });
    return !sink.reports.empty();
}

bool ReadOnvifMetadata(Text input) {
    bool found = false;
    COnvifMetadataStream stream(kMetadataLimit, [&found](Text document) {
        const SOnvifMetadataFrame frame = ParseOnvifMetadataDocument(document);
        // Sent for a frame without objects too, so that empty lists are also tried; only `found`
        // depends on the objects.
        ipPlugin::SendAnalyticsEventAt(HostAddress::Make(1, 0), false, ObjectsToAttributeLists(frame), frame.Time);
        found |= !frame.Objects.empty();
    });
    InPieces(input, [&stream](Text piece) { stream.Append(AsBytes(piece)); });
    return found;
}

}  // namespace fuzz
