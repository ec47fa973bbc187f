#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "common/ByteReader.h"
#include "ipcam/http/RequestExecutor.h"
#include "platform/MessageQueue.h"
#include "plugin/ConfigReader.h"
#include "plugin/DeviceTable.h"
#include "plugin/ipPluginInstance.h"

class TiXmlDocument;

/// One call of the host, on its way to the Read thread. The data stays the host's until the manager releases it.
struct Msg {
    enum class Id { Configuration, Data, StatusRequest };

    Id id;
    KORVELPI::ByteSpan data;
    HostAddress address;
};

/// Owns the devices and the request executor, and runs the main loop that serves them. The instance owns it.
/// Post and Close are safe on any thread; Open comes before Run; everything else belongs to the thread in Run.
class ipManager {
public:
    explicit ipManager(ipPluginInstance& instance);
    /// Releases the buffers of the messages that are still queued.
    ~ipManager();

    void Open();
    void Run();
    /// Ends Run after its current pass, for good.
    void Close();
    /// Waits while the queue is full. Returns the length of the queue, or nothing when the message is refused.
    std::optional<std::size_t> Post(const Msg& message) { return queue_.Post(message); }

    ipDevice* GetDevice(std::uint32_t number) const { return devices_.Find(number); }

    void ProcessConfig(const TiXmlDocument& document, bool fromFile);
    void ProcessCommand(const TiXmlDocument& document);
    void SendModuleInfo() const;
    /// Sends the status of all devices and saves it as the configuration file.
    void SendDelta();

private:
    void LoadSavedConfiguration();
    void SizeExecutors(std::size_t deviceCount);
    void ProcessMessages();
    void HandleMessage(const Msg& message);
    /// Until a millisecond after the previous pass began.
    void Rest(KORVELPI::SteadyTime previousStart);
    /// Each returns the time spent waiting.
    std::chrono::nanoseconds NetworkPass();
    std::chrono::nanoseconds WaitForDescriptors();
    std::chrono::nanoseconds Idle();
    void SendDeltaIfChanged();

    ipPluginInstance& instance_;
    ipcam::IDelayedExecution& tasks_;
    platform::MessageQueue<Msg> queue_;
    /// Outlives the devices, whose transfers it runs.
    const std::unique_ptr<ipcam::IHttpRequestExecutor> requests_;
    DeviceTable devices_;
    ConfigReader configReader_;
    KORVELPI::DescriptorSet descriptors_;

    std::atomic<bool> running_ = false;
    std::atomic<bool> stop_ = false;
    bool hasHadDevices_ = false;
    bool changed_ = false;  ///< A status delta is owed, even if an exception cuts this pass short.
    KORVELPI::SteadyTime lastFullTimerRun_;
};
