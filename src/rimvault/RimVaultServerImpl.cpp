#include "rimvault/RimVaultServerImpl.h"

#include <utility>

#include "plugin/host/Xml.h"

namespace ipcam {
namespace {

namespace xml = KORVELPI::xml;

/// The address of the host's storage service.
constexpr std::uint32_t kStorageId = 0x50000;

}  // namespace

CRimVaultServerImpl::CRimVaultServerImpl(SendFunction send, LogFunction log)
    : send_(std::move(send)), log_(std::move(log)) {}

void CRimVaultServerImpl::ReserveSpace(const Guid& guid, std::uint32_t gigabytes) {
    SendReservation(guid, ECommand::Reserve, gigabytes);
}

void CRimVaultServerImpl::ReleaseReservation(const Guid& guid) {
    SendReservation(guid, ECommand::Release, std::nullopt);
}

void CRimVaultServerImpl::SendReservation(const Guid& guid, ECommand command, std::optional<std::uint32_t> gigabytes) {
    TiXmlDocument document;
    TiXmlElement& storage = xml::AddChild(xml::StartHostDocument(document), "Storage");
    xml::SetNumber(storage, "ID", kStorageId);
    TiXmlElement& reservation = xml::AddChild(storage, "Reservation");
    reservation.SetAttribute("GUID", FormatGuid(guid).c_str());
    xml::SetNumber(reservation, "Command", static_cast<int>(command));
    if (gigabytes) xml::SetNumber(reservation, "ReserveGB", *gigabytes);
    send_(document, EHostRecordKind::Event);
}

}  // namespace ipcam
