#include "plugin/ipManager.h"

#include <cerrno>
#include <filesystem>

#include "common/Files.h"
#include "plugin/HostCommands.h"
#include "plugin/LoopStatistics.h"
#include "plugin/StatusDocuments.h"
#include "plugin/host/HostRecords.h"
#include "plugin/host/Log.h"
#include "plugin/host/Xml.h"
#include "plugin/host/XmlFile.h"

using KORVELPI::Clock;

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kQueueLimit = 5000;
constexpr std::uint32_t kExecutorLimit = 4096;
constexpr std::size_t kRequestSlotsPerDevice = 2;
constexpr std::chrono::milliseconds kIdleSleep = 1ms;
constexpr std::chrono::milliseconds kEmptySleep = 1s;
constexpr auto kFullTimerRunInterval = 1s;
/// Passes begin at most this often. A busy network would otherwise have every pass wake up for one packet, and ask
/// every device and descriptor again for it.
constexpr std::chrono::milliseconds kShortestPass = 1ms;

/// Gives a message's buffer back to the host at the end of a scope, however that is reached.
using BorrowedBuffer = std::unique_ptr<const void, decltype(&ipPlugin::ReleaseHostBuffer)>;

std::size_t CountDeviceElements(const TiXmlElement& root) {
    std::size_t count = 0;
    for (const TiXmlElement* devices : KORVELPI::xml::Children(root, "Devices")) {
        count += KORVELPI::xml::Children(*devices, "Device").size();
    }
    return count;
}

}  // namespace

ipManager::ipManager(ipPluginInstance& instance)
    : instance_(instance),
      tasks_(ipcam::GetDelayedExecutor()),
      queue_(kQueueLimit),
      requests_(ipcam::CreateHttpRequestExecutor(tasks_)),
      configReader_(instance, devices_) {
    requests_->LogSink = [](std::string_view text) { ipPlugin::Log(LogLevel::Error, "%s", std::string(text).c_str()); };
}

ipManager::~ipManager() {
    while (const auto message = queue_.Take()) ipPlugin::ReleaseHostBuffer(message->data.data());
}

void ipManager::Open() {
    SendModuleInfo();
    instance_.Start();
    LoadSavedConfiguration();
    SendDelta();
}

void ipManager::Run() {
    if (running_.exchange(true)) return;
    LoopStatistics statistics(tasks_, *requests_);
    KORVELPI::SteadyTime start = Clock::Steady();
    while (!stop_) {
        try {
            Rest(start);
            start = Clock::Steady();
            ProcessMessages();
            const auto waited = NetworkPass();
            statistics.OnPassEnded(start, waited, hasHadDevices_);
        } catch (const std::exception& error) {
            ipPlugin::Log(LogLevel::Error, "Error '%s' in the I/O service loop. Attempting to continue processing.",
                          error.what());
        }
    }
    running_ = false;
}

void ipManager::Close() {
    stop_ = true;
    queue_.Close();
}

void ipManager::ProcessConfig(const TiXmlDocument& document, bool fromFile) {
    if (document.Error()) {
        ipPlugin::Log(LogLevel::Error, "config xml document error %s", document.ErrorDesc());
        return;
    }
    const TiXmlElement* root = document.FirstChildElement("eRCD");
    if (!root) return;
    // Before the devices are made, whose first request fixes the size of the table.
    if (fromFile) SizeExecutors(CountDeviceElements(*root));
    const bool changed = fromFile ? configReader_.ApplySaved(*root) : configReader_.ApplyFromHost(*root);
    SizeExecutors(devices_.All().size());
    if (changed) SendDelta();
}

void ipManager::ProcessCommand(const TiXmlDocument& document) {
    if (document.Error()) {
        ipPlugin::Log(LogLevel::Error, "write xml document error %s", document.ErrorDesc());
        return;
    }
    if (const TiXmlElement* root = document.FirstChildElement("eRCD")) RunHostCommands(*root, instance_, devices_);
}

void ipManager::SendModuleInfo() const {
    SendModuleDocument(instance_);
}

void ipManager::SendDelta() {
    changed_ = false;
    SendAndSaveStatus(instance_, devices_);
}

void ipManager::LoadSavedConfiguration() {
    const char* name = instance_.GetConfigFileName();
    TiXmlDocument saved;
    std::error_code ignored;
    if (KORVELPI::LoadFile(saved, name) && saved.FirstChildElement("eRCD")) {
        ProcessConfig(saved, true);
    } else if (std::filesystem::exists(name, ignored)) {
        ipPlugin::Log(LogLevel::Error, "%s is damaged; starting without saved devices.", name);
    }
}

// A full recorder needs more timers than the default allows, whether its devices were saved or have just been added.
void ipManager::SizeExecutors(std::size_t deviceCount) {
    if (deviceCount == 0) return;
    requests_->SetLimits(kRequestSlotsPerDevice * deviceCount, kExecutorLimit);
    tasks_.SetMaxQueued(kExecutorLimit);
}

void ipManager::ProcessMessages() {
    // Only those queued now: a host that posts without pause must not starve the streams.
    for (std::size_t count = queue_.Count(); count > 0 && !stop_; --count) {
        if (const auto message = queue_.Take()) HandleMessage(*message);
    }
}

void ipManager::HandleMessage(const Msg& message) {
    BorrowedBuffer buffer(message.data.data(), ipPlugin::ReleaseHostBuffer);
    if (const std::uint32_t number = message.address.Device(); number != 0) {
        if (ipDevice* device = devices_.Find(number)) {
            device->OnWrite(message.data, static_cast<std::uint8_t>(message.address.SubAddress()));
        }
        return;
    }

    TiXmlDocument document;
    KORVELPI::xml::Parse(document, KORVELPI::AsText(message.data));
    buffer.reset();
    switch (message.id) {
    case Msg::Id::Configuration:
        return ProcessConfig(document, false);
    case Msg::Id::Data:
        return ProcessCommand(document);
    case Msg::Id::StatusRequest:
        return SendDelta();
    }
}

std::chrono::nanoseconds ipManager::NetworkPass() {
    hasHadDevices_ |= !devices_.All().empty();

    descriptors_.Clear();
    instance_.FillFdSets(descriptors_);
    for (ipDevice* device : devices_.All()) device->FillFdSets(descriptors_);
    requests_->Perform();
    changed_ |= tasks_.RunPosted();
    requests_->FdSet(descriptors_);

    const auto waited = descriptors_.Empty() ? Idle() : WaitForDescriptors();

    const KORVELPI::WallTime now = Clock::Wall();
    for (ipDevice* device : devices_.All()) device->OnTimer(now);
    return waited;
}

std::chrono::nanoseconds ipManager::WaitForDescriptors() {
    const KORVELPI::SteadyTime before = Clock::Steady();
    const int ready = instance_.Select(descriptors_);
    const int error = KORVELPI::GetSocketError();
    const KORVELPI::SteadyTime after = Clock::Steady();

    if (ready < 0) {
        if (error != EINTR) {
            ipPlugin::Log(LogLevel::Error, "select error %d", error);
            tasks_.RunOneDue();
        }
        return after - before;
    }

    requests_->ProcessFdSets(descriptors_);
    changed_ |= instance_.ProcessFdSets(descriptors_);
    for (ipDevice* device : devices_.All()) changed_ |= device->ProcessFdSets(descriptors_);
    SendDeltaIfChanged();

    // Timers cannot starve a busy network, nor a busy network the timers.
    if (ready > 0 && after - lastFullTimerRun_ < kFullTimerRunInterval) {
        tasks_.RunOneDue();
    } else {
        lastFullTimerRun_ = after;
        tasks_.RunDue();
    }
    return after - before;
}

void ipManager::Rest(KORVELPI::SteadyTime previousStart) {
    // A message from the host ends the rest.
    const auto rest = previousStart + kShortestPass - Clock::Steady();
    if (rest > rest.zero()) queue_.WaitFor(rest);
}

std::chrono::nanoseconds ipManager::Idle() {
    SendDeltaIfChanged();
    tasks_.RunDue();
    const KORVELPI::SteadyTime before = Clock::Steady();
    queue_.WaitFor(devices_.All().empty() && !tasks_.HasScheduled() ? kEmptySleep : kIdleSleep);
    return Clock::Steady() - before;
}

void ipManager::SendDeltaIfChanged() {
    if (changed_) SendDelta();
}
