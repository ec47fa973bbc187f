#pragma once

#include <korvelpi/korvelpi.h>

#include <functional>
#include <optional>

#include "rimvault/ConversionWorkers.h"
#include "rimvault/Interfaces.h"

class TiXmlDocument;

namespace ipcam {

/// The backfill engine's link to the host. The plug-in instance owns it, and keeps it for longer than the engine.
class CRimVaultServerImpl final : public IRimVaultServer {
public:
    using SendFunction = std::function<void(const TiXmlDocument& document, EHostRecordKind kind)>;
    /// Takes a finished line, on any thread.
    using LogFunction = std::function<void(LogLevel level, const std::string& text)>;

    CRimVaultServerImpl(SendFunction send, LogFunction log);

    void ReserveSpace(const Guid& guid, std::uint32_t gigabytes) override;
    void ReleaseReservation(const Guid& guid) override;
    void ConvertFile(const SConvertRequest& request) override { workers_.Start(request); }
    void OnAllOperationsCompleted() override {}
    void LogInfo(const std::string& text) override { log_(LogLevel::Information, text); }
    void LogError(const std::string& text) override { log_(LogLevel::Error, text); }

private:
    enum class ECommand { Release = 3, Reserve = 4 };

    void SendReservation(const Guid& guid, ECommand command, std::optional<std::uint32_t> gigabytes);

    SendFunction send_;
    LogFunction log_;
    /// Last, since its workers log until it has joined them.
    ConversionWorkers workers_{[this](const std::string& text) { LogError(text); }};
};

}  // namespace ipcam
