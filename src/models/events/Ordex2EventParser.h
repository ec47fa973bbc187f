#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/ChannelRecords.h"
#include "ipcam/http/ChannelObserver.h"
#include "models/IEventSink.h"
#include "models/events/MultipartSplitter.h"

namespace KORVELPI::ordex2 {

/// Reads the event-status stream and reports its events and alarm inputs to the sink. It also stands between the
/// stream and the device's observer, so that it learns when a half-received part is lost. Both must outlive it.
class CEventParser final : public ipcam::IChannelObserver {
public:
    /// `alarmInputCount` is how many alarm inputs the device has now, read at every part; it must outlive the parser.
    CEventParser(IEventSink& sink, std::vector<EnabledEventsByChannel> discovery, const std::uint32_t& alarmInputCount,
                 ipcam::IChannelObserver& observer);
    CEventParser(const CEventParser&) = delete;
    CEventParser& operator=(const CEventParser&) = delete;
    ~CEventParser() override;

    void OnStreamData(std::string_view bytes);

    void OnNetworkError(ipcam::EScheme scheme, std::string_view request, bool reopen, int code,
                        std::string_view text) override;
    void OnHeaders(const std::vector<std::string>& lines, std::string_view request) override;
    void OnConnected(ipcam::EScheme scheme, std::string_view request) override;
    void OnDisconnected() override;
    void Log(std::string_view text) override;
    void SetName(const std::string& name) override;

private:
    struct InputKey {
        std::uint32_t number;
        std::string key;  ///< With its "=".
    };

    void OnData(std::string_view part);
    void ReportInput(std::uint32_t number, std::string_view key, std::string_view part);
    void FollowInputCount();
    void ResetPart();

    IEventSink& sink_;
    std::vector<EnabledEventsByChannel> discovery_;
    const std::uint32_t& alarmInputCount_;
    ipcam::IChannelObserver& observer_;
    std::vector<InputKey> inputKeys_;  ///< Inputs 1 to the count, in order.
    CMultipartSplitter splitter_;
    bool reconnectPending_ = false;
    std::uint64_t chunkCount_ = 0;
    std::uint64_t partCount_ = 0;
};

}  // namespace KORVELPI::ordex2
