/// How the backfill engine and its partners see each other. Calls are made on the Read thread unless noted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plugin/host/Log.h"
#include "rimvault/RetrieveOperation.h"

namespace ipcam {

struct SConvertRequest;

struct SDeviceKey {
    std::uint32_t device = 0;
    std::uint32_t pluginId = 0;

    bool operator==(const SDeviceKey&) const = default;
};

struct SDisconnectedDevice {
    KORVELPI::WallTime lossTime;
    SDeviceKey key;

    bool operator==(const SDisconnectedDevice&) const = default;
};

enum class EDeviceConnection { Connected, Disconnected };

/// The engine, as the devices, their storage protocols and the plug-in instance report to it.
class IRimVaultEventSink {
public:
    virtual ~IRimVaultEventSink() = default;

    /// The device records on its own storage.
    virtual bool OnDeviceRecording(const SDeviceKey& key) = 0;
    virtual bool IsDeviceRecording(std::uint32_t device) const = 0;
    virtual void OnDeviceConnectionChanged(const SDeviceKey& key, EDeviceConnection state, KORVELPI::WallTime when) = 0;
    virtual void OnDeviceDisabled(std::uint32_t device) = 0;
    virtual void OnDeviceDeleted(const SDeviceKey& key) = 0;

    /// A search found recordings in the gap.
    virtual void OnReservationRequest(const Guid& guid, std::uint32_t gigabytes) = 0;
    /// The host granted the reservation.
    virtual void DownloadGap(const Guid& guid, const std::string& tmpDir, const std::string& outDir) = 0;
    virtual void OnReservationFailed(const Guid& guid) = 0;

    virtual void OnFileDownloaded(const RetrieveOperationPtr& operation, const SConvertRequest& request) = 0;
    virtual void OnOperationCompleted(const RetrieveOperationPtr& operation) = 0;
    virtual void OnOperationFailed(const RetrieveOperationPtr& operation, const std::string& action, int error) = 0;
    /// What is left of the gap can never be fetched from the device, so the operation fails for good. `what` follows
    /// "RimVault - operation <GUID> " in the log line.
    virtual void OnOperationNotFilled(const RetrieveOperationPtr& operation, const std::string& what) = 0;
};

/// The host, as the engine sees it.
class IRimVaultServer {
public:
    virtual ~IRimVaultServer() = default;

    /// The answer reaches the engine later, as DownloadGap or OnReservationFailed.
    virtual void ReserveSpace(const Guid& guid, std::uint32_t gigabytes) = 0;
    virtual void ReleaseReservation(const Guid& guid) = 0;
    /// Converts in the background.
    virtual void ConvertFile(const SConvertRequest& request) = 0;
    /// No operation and no retry is left.
    virtual void OnAllOperationsCompleted() = 0;

    /// Any thread.
    virtual void LogInfo(const std::string& text) = 0;
    virtual void LogError(const std::string& text) = 0;
};

/// Keeps the engine's state from one run to the next. Failures are thrown as std::exception.
class IPersistentStore {
public:
    virtual ~IPersistentStore() = default;

    /// Called on the disk worker's thread.
    virtual void Save(const std::vector<SDisconnectedDevice>& devices,
                      const std::vector<RetrieveOperationPtr>& operations) = 0;
    /// Appends to both lists; what was read before an error stays.
    virtual void Load(std::vector<SDisconnectedDevice>& devices, std::vector<RetrieveOperationPtr>& operations) = 0;
    virtual KORVELPI::WallTime Now() const = 0;
};

/// A device, as the engine sees it.
class IRimVaultDevice {
public:
    virtual ~IRimVaultDevice() = default;

    virtual std::uint32_t GetNumber() const = 0;
    virtual bool IsDisabled() const = 0;
    /// Has the device's storage searched for the gap.
    virtual void StartRetrieve(const RetrieveOperationPtr& operation) = 0;
    /// Downloads what the search found into the operation's output directory.
    virtual void SetBackfillPath(const RetrieveOperationPtr& operation) = 0;

    /// Logs with the device's name in front.
    virtual void Log(LogLevel level, std::string_view text) = 0;
    void LogInfo(std::string_view text) { Log(LogLevel::Information, text); }
    void LogError(std::string_view text) { Log(LogLevel::Error, text); }
};

/// The plug-in, as the engine sees it.
class IRimVaultPlugIn {
public:
    virtual ~IRimVaultPlugIn() = default;

    virtual std::uint32_t GetId() const = 0;
    /// The name of the configuration file, from which the state file takes its own.
    virtual const char* GetFileName() const = 0;
    /// Null when there is no such device.
    virtual IRimVaultDevice* GetDevice(std::uint32_t number) = 0;
    virtual void OnReservationGranted(const Guid& guid, const std::string& tmpDir, const std::string& outDir) = 0;
    virtual void OnReservationFailed(const Guid& guid) = 0;
};

}  // namespace ipcam
