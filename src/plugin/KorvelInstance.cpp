#include "plugin/KorvelInstance.h"

#include <array>

#include "device/Device.h"
#include "plugin/host/HostRecords.h"
#include "plugin/host/PluginSettings.h"
#include "plugin/ipManager.h"
#include "rimvault/RimVault.h"
#include "rimvault/RimVaultServerImpl.h"
#include "rimvault/RimVaultStateFile.h"

namespace {

constexpr std::array kOemDescriptions = {"Marlo HD encoder", "Brenmar Vision"};
constexpr std::chrono::milliseconds kLongestWait{1};

}  // namespace

KorvelInstance::KorvelInstance() = default;

KorvelInstance::~KorvelInstance() {
    DestroyManager();
    Shutdown();
}

ipManager& KorvelInstance::Initialize() {
    manager_ = std::make_unique<ipManager>(*this);
    return *manager_;
}

void KorvelInstance::DestroyManager() {
    manager_.reset();
}

void KorvelInstance::Shutdown() {
    rimVault_.reset();
    rimVaultState_.reset();
    rimVaultServer_.reset();
}

std::uint32_t KorvelInstance::GetId() const {
    return kPluginId;
}

std::uint16_t KorvelInstance::GetDefaultPort() const {
    return SPluginSettings::kDefaultPort;
}

const char* KorvelInstance::GetDefaultUsername() const {
    return SPluginSettings::kDefaultUsername;
}

const char* KorvelInstance::GetDefaultPassword() const {
    return ipPlugin::Settings().defaultPassword.c_str();
}

std::uint32_t KorvelInstance::GetOemCount() const {
    return kOemDescriptions.size();
}

const char* KorvelInstance::GetOemDescription(std::uint32_t index) const {
    return index < kOemDescriptions.size() ? kOemDescriptions[index] : "";
}

std::unique_ptr<ipDevice> KorvelInstance::CreateDevice(std::uint32_t number) {
    return std::make_unique<CDevice>(number, rimVault_.get());
}

void KorvelInstance::OnDeviceRemoved(std::uint32_t number) {
    if (rimVault_) rimVault_->OnDeviceDeleted({.device = number, .pluginId = GetId()});
}

void KorvelInstance::Start() {
    // The devices of an earlier Open point to the engine.
    if (rimVault_) return;
    rimVaultServer_ = std::make_unique<ipcam::CRimVaultServerImpl>(
        ipPlugin::SendXmlDocument,
        [](LogLevel level, const std::string& text) { ipPlugin::Log(level, "%s", text.c_str()); });
    rimVaultState_ = std::make_unique<ipcam::CRimVaultStateFile>(*this);
    rimVault_ =
        std::make_unique<ipcam::CRimVault>(*rimVaultServer_, *rimVaultState_, *this, ipcam::GetDelayedExecutor());
}

int KorvelInstance::Select(KORVELPI::DescriptorSet& descriptors) {
    return descriptors.Wait(kLongestWait);
}

ipcam::IRimVaultDevice* KorvelInstance::GetDevice(std::uint32_t number) {
    return manager_ ? dynamic_cast<ipcam::IRimVaultDevice*>(manager_->GetDevice(number)) : nullptr;
}

void KorvelInstance::OnReservationGranted(const ipcam::Guid& guid, const std::string& tmpDir,
                                          const std::string& outDir) {
    if (rimVault_) rimVault_->DownloadGap(guid, tmpDir, outDir);
}

void KorvelInstance::OnReservationFailed(const ipcam::Guid& guid) {
    if (rimVault_) rimVault_->OnReservationFailed(guid);
}
