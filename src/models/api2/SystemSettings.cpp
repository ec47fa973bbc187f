#include "models/api2/SystemSettings.h"

#include "common/Text.h"
#include "models/api2/Ordex2Cgi.h"

namespace KORVELPI::ordex2 {
namespace {

constexpr std::string_view kSyncByNtp = "NTP";
constexpr std::string_view kTimeZoneIndex = "33";

CgiQuery DateSet() {
    return {kSystemCgi, "date", "set"};
}

}  // namespace

STimeSync BuildTimeSync(const ReplyMap& dateView, bool keepTimeZone) {
    const auto correction = [&dateView](std::string_view name, std::string_view wanted) {
        return FindValue(dateView, name).value_or(wanted) == wanted ? std::string() : CgiParameter(name, wanted);
    };
    const std::string corrections =
        (keepTimeZone ? "" : correction("TimeZoneIndex", kTimeZoneIndex)) + correction("SyncType", kSyncByNtp);

    STimeSync sync;
    if (!corrections.empty()) sync.request = DateSet().Append(corrections).Text();
    if (const auto list = FindValue(dateView, "NTPURLList")) {
        const auto servers = Tokenize(*list, ",");
        sync.ntpServer = servers.empty() ? "" : servers.front();
    }
    return sync;
}

std::string BuildNtpSetRequest(std::string_view server) {
    return DateSet().Add("SyncType", kSyncByNtp).Add("NTPURLList", server).Text();
}

void ApplyNetworkView(IKorvelDevice& device, const ReplyMap& view) {
    // Under the names that the device knows from the first generation.
    ReplyMap values;
    if (const auto mac = FindValue(view, "MACAddress")) values.emplace("MAC", *mac);
    if (const auto port = FindValue(view, "Port")) values.emplace("rtsp_port", *port);
    if (!values.empty()) device.GetNetworkInfo(values);
}

}  // namespace KORVELPI::ordex2
