#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "models/IEventSink.h"
#include "models/events/EventStream.h"
#include "models/events/Ordex1EventParsers.h"

namespace KORVELPI::ordex1 {

/// Keeps a first-generation camera's motion and alarm-input streams open and reports their states to the sink, which
/// must outlive it. The model owns it.
class CEventNotify {
public:
    CEventNotify(IEventSink& sink, const ipcam::SDeviceEndpoint& connection,
                 const ipcam::SDeviceCredentials& credentials, ipcam::IDelayedExecution& executor);
    CEventNotify(const CEventNotify&) = delete;
    CEventNotify& operator=(const CEventNotify&) = delete;

private:
    /// Each stream has its own, so that an error in one leaves the other alone.
    class Observer final : public ipcam::IChannelObserver {
    public:
        Observer(CEventNotify& owner, std::function<void()> onError) : owner_(owner), onError_(std::move(onError)) {}

        void OnNetworkError(ipcam::EScheme, std::string_view, bool, int code, std::string_view) override;
        void OnHeaders(const std::vector<std::string>&, std::string_view) override {}
        void OnConnected(ipcam::EScheme, std::string_view) override {}
        void OnDisconnected() override { owner_.sink_.ResetStates(); }
        void Log(std::string_view) override {}
        void SetName(const std::string&) override {}

    private:
        CEventNotify& owner_;
        std::function<void()> onError_;
    };

    void OpenMotionChannel();
    void OnMotionData(std::string_view bytes);
    void OnInputData(std::string_view bytes) { inputParser_.Feed(bytes, sink_); }
    void OnMotionError();
    /// Closes the motion stream and opens it again after a while.
    void Restart();
    void Log(LogLevel level, std::string_view text);

    IEventSink& sink_;
    ipcam::SDeviceEndpoint connection_;
    ipcam::SDeviceCredentials credentials_;
    ipcam::IDelayedExecution& executor_;

    CMotionParser motionParser_;
    CInputParser inputParser_;
    std::uint64_t motionMessages_ = 0;
    Observer motionObserver_;
    Observer inputObserver_;
    std::optional<CEventStream> motionStream_;
    std::optional<CEventStream> inputStream_;
    ipcam::TaskHandle restart_;
};

}  // namespace KORVELPI::ordex1
