#pragma once

#include <cstdint>
#include <memory>

#include "common/DescriptorSet.h"
#include "plugin/host/ipDevice.h"
#include "rimvault/Interfaces.h"

/// What the manager and the exports need to know of the driver that they run: its identity, what it tells the host
/// it can do, and its devices. The texts live as long as the instance.
class ipPluginInstance : public ipcam::IRimVaultPlugIn {
public:
    virtual const char* GetName() const = 0;
    virtual const char* GetDescription() const = 0;
    const char* GetConfigFileName() const { return GetFileName(); }
    virtual std::uint32_t GetApiVersion() const = 0;
    virtual std::uint32_t GetInfoWord1() const = 0;
    virtual std::uint32_t GetInfoWord2() const = 0;
    /// Not 0 when the driver takes PTZ commands.
    virtual std::uint32_t GetInfoWord3() const = 0;
    virtual int GetFlag15() const { return 0; }

    virtual std::uint16_t GetDefaultPort() const = 0;
    virtual const char* GetDefaultUsername() const = 0;
    virtual const char* GetDefaultPassword() const = 0;
    virtual const char* GetSupportsInitialInfo() const { return "-1"; }
    virtual const char* GetSupportsSerialPTZ() const { return "-1"; }
    /// The default HTTP setting, 1 to 4; below 1 the host is offered no choice.
    virtual int GetHttpConfigOptions() const { return -1; }
    void AddHttpConfigOptions(TiXmlElement& devices) const;
    virtual bool SupportsMetadata() const { return false; }
    virtual bool SupportsCertValidation() const { return false; }
    /// Whether the reconnect interval is kept with the devices instead of coming from the host's global settings.
    virtual bool UsesSecondsPerConnect() const { return false; }

    /// Further makers whose devices the driver serves.
    virtual std::uint32_t GetOemCount() const { return 0; }
    virtual const char* GetOemDescription(std::uint32_t /*index*/) const { return ""; }
    virtual const char* GetOemDefaultUsername(std::uint32_t /*index*/) const { return ""; }
    virtual const char* GetOemDefaultPassword(std::uint32_t /*index*/) const { return ""; }
    virtual const char* GetOemSupportsInitialInfo(std::uint32_t /*index*/) const { return "-1"; }

    virtual std::unique_ptr<ipDevice> CreateDevice(std::uint32_t number) = 0;
    /// Called before the device is destroyed.
    virtual void OnDeviceRemoved(std::uint32_t number) = 0;
    /// Called by Open, before the saved devices are created.
    virtual void Start() = 0;

    /// The instance's own part in the network pass, like a device's.
    virtual void FillFdSets(KORVELPI::DescriptorSet& /*descriptors*/) {}
    virtual bool ProcessFdSets(const KORVELPI::DescriptorSet& /*descriptors*/) { return false; }
    /// The pass's one wait; the result is DescriptorSet::Wait's. The default is too leisurely for live video.
    virtual int Select(KORVELPI::DescriptorSet& descriptors);
};
