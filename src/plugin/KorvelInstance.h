#pragma once

#include <memory>

#include "plugin/ipPluginInstance.h"

class ipManager;

/// The Korvel driver. Owns the manager, from Load to Unload, and the backfill engine, from Open to Unload.
class KorvelInstance : public ipPluginInstance {
public:
    KorvelInstance();
    ~KorvelInstance() override;

    ipManager& Initialize();
    ipManager* GetManager() const { return manager_.get(); }
    void DestroyManager();
    /// Ends the backfill engine, which saves its state. The devices report to it, so they go first.
    void Shutdown();

    std::uint32_t GetId() const override;
    const char* GetName() const override { return "KorvelPI"; }
    const char* GetDescription() const override { return "Korvel"; }
    const char* GetFileName() const override { return "KorvelPI.xml"; }
    std::uint32_t GetApiVersion() const override { return GetId(); }
    std::uint32_t GetInfoWord1() const override { return 0x1000068; }
    std::uint32_t GetInfoWord2() const override { return 0x3000080; }
    std::uint32_t GetInfoWord3() const override { return 0x2000010; }
    int GetFlag15() const override { return 1; }

    std::uint16_t GetDefaultPort() const override;
    const char* GetDefaultUsername() const override;
    const char* GetDefaultPassword() const override;
    int GetHttpConfigOptions() const override { return 2; }
    bool SupportsMetadata() const override { return true; }
    bool SupportsCertValidation() const override { return true; }
    std::uint32_t GetOemCount() const override;
    const char* GetOemDescription(std::uint32_t index) const override;

    std::unique_ptr<ipDevice> CreateDevice(std::uint32_t number) override;
    void OnDeviceRemoved(std::uint32_t number) override;
    void Start() override;
    int Select(KORVELPI::DescriptorSet& descriptors) override;

    ipcam::IRimVaultDevice* GetDevice(std::uint32_t number) override;
    void OnReservationGranted(const ipcam::Guid& guid, const std::string& tmpDir, const std::string& outDir) override;
    void OnReservationFailed(const ipcam::Guid& guid) override;

private:
    std::unique_ptr<ipcam::IRimVaultServer> rimVaultServer_;
    std::unique_ptr<ipcam::IPersistentStore> rimVaultState_;
    std::unique_ptr<ipcam::IRimVaultEventSink> rimVault_;
    std::unique_ptr<ipManager> manager_;
};
