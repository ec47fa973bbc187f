#include "rimvault/RimVaultStateFile.h"

#include <tinyxml2.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "common/Text.h"
#include "plugin/host/HostAddress.h"
#include "plugin/host/XmlFile.h"

namespace ipcam {
namespace {

using KORVELPI::UnixSeconds;
using KORVELPI::WallTime;
using tinyxml2::XMLElement;

constexpr std::int64_t kLargestInt = std::numeric_limits<std::int32_t>::max();
/// In the year 2255, a little short of what a WallTime holds.
constexpr std::int64_t kLatestSecond = 9'000'000'000;
/// Far above any attempt limit.
constexpr std::int64_t kMaxAttempts = 1000;
/// Far above the time between two pictures of any camera.
constexpr std::int64_t kLongestInterval = std::chrono::nanoseconds(std::chrono::hours(1)).count();
constexpr std::int64_t kSecond = std::chrono::nanoseconds(std::chrono::seconds(1)).count();

using Seam = SRetrieveOperation::SSeam;
constexpr std::pair<EPieceStart, const char*> kSeamKinds[] = {
    {EPieceStart::Plain, "Plain"},
    {EPieceStart::Meeting, "Meeting"},
    {EPieceStart::AfterLastPicture, "AfterLastPicture"},
};

/// Nothing unless it lies from `min` to `max`.
std::optional<std::int64_t> AttributeIn(const XMLElement& element, const char* name, std::int64_t min,
                                        std::int64_t max) {
    const char* text = element.Attribute(name);
    const auto value = KORVELPI::ParseLeadingInt64(text ? text : "");
    return value && *value >= min && *value <= max ? value : std::nullopt;
}

std::optional<std::int64_t> PositiveAttribute(const XMLElement& element, const char* name, std::int64_t max) {
    return AttributeIn(element, name, 1, max);
}

std::optional<WallTime> TimeAttribute(const XMLElement& element, const char* name) {
    const auto seconds = PositiveAttribute(element, name, kLatestSecond);
    if (!seconds) return std::nullopt;
    return WallTime(std::chrono::seconds(*seconds));
}

template <typename T>
T Require(const std::optional<T>& value, const char* what) {
    if (!value) throw std::invalid_argument(std::string("invalid or missing ") + what);
    return *value;
}

void ReadDevices(const XMLElement& group, std::vector<SDisconnectedDevice>& devices) {
    const auto id = static_cast<std::uint32_t>(Require(PositiveAttribute(group, "ID", kLargestInt), "plug-in id"));
    for (const XMLElement* device = group.FirstChildElement("Device"); device; device = device->NextSiblingElement()) {
        const std::int64_t number = Require(PositiveAttribute(*device, "Number", kLargestInt), "device number");
        const WallTime lossTime = Require(TimeAttribute(*device, "DisconnectTime"), "disconnect time");
        devices.push_back({lossTime, {static_cast<std::uint32_t>(number), id}});
    }
}

/// A state saved before seams were kept had the channel that the search lists last begin at a moved gap start as
/// after its stretch's last picture, in whole seconds and without an interval, which it still does.
std::optional<Seam> ReadSeam(const XMLElement& element, WallTime gapStart, bool moved) {
    const Seam legacy{std::nullopt, {gapStart, EPieceStart::AfterLastPicture}};
    const char* kindText = element.Attribute("SeamKind");
    const auto kind = std::ranges::find_if(
        kSeamKinds, [&](const auto& known) { return kindText && std::string_view(kindText) == known.second; });
    if (kind == std::end(kSeamKinds)) return moved ? std::optional(legacy) : std::nullopt;
    if (kind->first == EPieceStart::Plain) return std::nullopt;
    const auto channel = AttributeIn(element, "SeamChannel", 0, std::numeric_limits<std::uint32_t>::max());
    const auto fraction = element.Attribute("SeamFraction") ? AttributeIn(element, "SeamFraction", 0, kSecond - 1)
                                                            : std::optional<std::int64_t>(0);
    // Without its channel or its very time, which no other picture has, the seam reads as one saved before they were
    // kept, which is judged no more strictly.
    if (!channel || !fraction) return legacy;
    const auto interval = PositiveAttribute(element, "SeamInterval", kLongestInterval);
    return Seam{static_cast<std::uint32_t>(*channel),
                {gapStart + std::chrono::nanoseconds(*fraction), kind->first,
                 interval ? std::optional(std::chrono::nanoseconds(*interval)) : std::nullopt}};
}

void WriteSeam(XMLElement& element, const SRetrieveOperation& operation) {
    const auto kind = std::ranges::find(kSeamKinds, operation.seam ? operation.seam->start.kind : EPieceStart::Plain,
                                        &std::pair<EPieceStart, const char*>::first);
    element.SetAttribute("SeamKind", kind->second);
    if (!operation.seam) return;
    const Seam& seam = *operation.seam;
    if (seam.channel) element.SetAttribute("SeamChannel", *seam.channel);
    const auto fraction = std::chrono::duration_cast<std::chrono::nanoseconds>(
        seam.start.time - std::chrono::floor<std::chrono::seconds>(operation.gapStart));
    if (fraction > fraction.zero() && fraction < std::chrono::seconds(1)) {
        element.SetAttribute("SeamFraction", static_cast<std::int64_t>(fraction.count()));
    }
    if (seam.start.interval) {
        element.SetAttribute("SeamInterval", static_cast<std::int64_t>(seam.start.interval->count()));
    }
}

/// Null for an element that names no gap of a device.
RetrieveOperationPtr ReadOperation(const XMLElement& element) {
    const char* guidText = element.Attribute("GUID");
    const auto guid = ParseGuid(guidText ? guidText : "");
    const auto device = PositiveAttribute(element, "Device", kMaxDevices);
    const auto start = TimeAttribute(element, "StartTime");
    const auto end = TimeAttribute(element, "EndTime");
    if (!guid || !device || !start || !end) return nullptr;
    const char* directory = element.Attribute("RecordingDirectory");
    const std::optional<WallTime> firstStart = TimeAttribute(element, "FirstStartTime");
    return std::make_shared<SRetrieveOperation>(SRetrieveOperation{
        .device = static_cast<std::uint32_t>(*device),
        .guid = *guid,
        .gapStart = *start,
        .gapEnd = *end,
        .firstGapStart = firstStart,
        .seam = ReadSeam(element, *start, firstStart && *firstStart < *start),
        .attempts = static_cast<int>(PositiveAttribute(element, "Attempts", kMaxAttempts).value_or(0)),
        .recordingDirectory = directory ? directory : ""});
}

void WriteDevices(XMLElement& root, std::vector<SDisconnectedDevice> devices) {
    std::ranges::stable_sort(devices, {}, [](const SDisconnectedDevice& device) {
        return std::tuple(device.key.pluginId, device.key.device);
    });
    XMLElement* group = nullptr;
    for (const SDisconnectedDevice& device : devices) {
        if (!group || group->UnsignedAttribute("ID") != device.key.pluginId) {
            group = root.InsertNewChildElement("Devices");
            group->SetAttribute("ID", device.key.pluginId);
        }
        XMLElement& element = *group->InsertNewChildElement("Device");
        element.SetAttribute("Number", device.key.device);
        element.SetAttribute("DisconnectTime", UnixSeconds(device.lossTime));
    }
}

void WriteOperations(XMLElement& root, const std::vector<RetrieveOperationPtr>& operations, std::uint32_t pluginId) {
    if (operations.empty()) return;
    XMLElement& group = *root.InsertNewChildElement("Operations");
    for (const RetrieveOperationPtr& operation : operations) {
        XMLElement& element = *group.InsertNewChildElement("Operation");
        element.SetAttribute("Devices", pluginId);
        element.SetAttribute("Device", operation->device);
        element.SetAttribute("GUID", FormatGuid(operation->guid).c_str());
        element.SetAttribute("StartTime", UnixSeconds(operation->gapStart));
        element.SetAttribute("EndTime", UnixSeconds(operation->gapEnd));
        element.SetAttribute("Attempts", operation->attempts);
        if (operation->firstGapStart && *operation->firstGapStart < operation->gapStart) {
            element.SetAttribute("FirstStartTime", UnixSeconds(*operation->firstGapStart));
            WriteSeam(element, *operation);
        }
        if (!operation->recordingDirectory.empty()) {
            element.SetAttribute("RecordingDirectory", operation->recordingDirectory.c_str());
        }
    }
}

}  // namespace

CRimVaultStateFile::CRimVaultStateFile(const IRimVaultPlugIn& plugIn)
    : pluginId_(plugIn.GetId()), name_(std::string("rimvault_") + plugIn.GetFileName()) {}

void CRimVaultStateFile::Save(const std::vector<SDisconnectedDevice>& devices,
                              const std::vector<RetrieveOperationPtr>& operations) {
    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewDeclaration());
    XMLElement& root = *document.InsertEndChild(document.NewElement("eRCD"))->ToElement();
    WriteDevices(root, devices);
    WriteOperations(root, operations, pluginId_);

    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    if (const auto error = KORVELPI::SaveTextFile(name_, printer.CStr())) throw std::runtime_error(*error);
}

void CRimVaultStateFile::Load(std::vector<SDisconnectedDevice>& devices,
                              std::vector<RetrieveOperationPtr>& operations) {
    tinyxml2::XMLDocument document;
    // A save that was cut short behind the declaration is well-formed too.
    const auto parse = [&](std::string_view text) {
        return document.Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS && document.RootElement();
    };
    if (!KORVELPI::LoadTextFile(name_, parse)) throw std::invalid_argument("error opening or parsing " + name_);
    const XMLElement* root = document.FirstChildElement("eRCD");
    if (!root) return;

    for (auto* group = root->FirstChildElement("Devices"); group; group = group->NextSiblingElement("Devices")) {
        ReadDevices(*group, devices);
    }
    const XMLElement* group = root->FirstChildElement("Operations");
    if (!group) return;
    for (auto* entry = group->FirstChildElement("Operation"); entry; entry = entry->NextSiblingElement("Operation")) {
        if (RetrieveOperationPtr operation = ReadOperation(*entry)) operations.push_back(std::move(operation));
    }
}

}  // namespace ipcam
