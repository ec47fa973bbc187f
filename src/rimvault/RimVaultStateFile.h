#pragma once

#include "rimvault/Interfaces.h"

namespace ipcam {

/// Keeps the engine's open gaps in "rimvault_<configuration file>", in the working directory. Times are stored in
/// whole seconds, and an operation without its progress through a search or a reservation.
class CRimVaultStateFile final : public IPersistentStore {
public:
    explicit CRimVaultStateFile(const IRimVaultPlugIn& plugIn);

    void Save(const std::vector<SDisconnectedDevice>& devices,
              const std::vector<RetrieveOperationPtr>& operations) override;
    /// A bad device ends the load; a bad operation is skipped.
    void Load(std::vector<SDisconnectedDevice>& devices, std::vector<RetrieveOperationPtr>& operations) override;
    KORVELPI::WallTime Now() const override { return KORVELPI::Clock::Wall(); }

private:
    const std::uint32_t pluginId_;
    const std::string name_;
};

}  // namespace ipcam
