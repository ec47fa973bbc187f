#include "plugin/HostCommands.h"

#include <stdexcept>

#include "plugin/HostElements.h"
#include "plugin/host/Log.h"

namespace xml = KORVELPI::xml;

namespace {

using DeviceOperation = void (ipDevice::*)(const TiXmlElement&);

void Dispatch(const std::vector<const TiXmlElement*>& groups, const DeviceTable& devices, DeviceOperation operation) {
    for (const TiXmlElement* group : groups) {
        for (const TiXmlElement* element : xml::Children(*group, "Device")) {
            ipDevice* device = devices.Find(xml::IntAttribute(*element, "Number").value_or(0));
            if (device) (device->*operation)(*element);
        }
    }
}

void AnswerReservation(const TiXmlElement& root, ipPluginInstance& instance) {
    const TiXmlElement* storage = root.FirstChildElement("Storage");
    const TiXmlElement* reservation = storage ? storage->FirstChildElement("Reservation") : nullptr;
    if (!reservation) return;
    const char* guidText = reservation->Attribute("GUID");
    const char* sizeText = reservation->Attribute("ReserveGB");
    if (!guidText || !sizeText) return;

    ipPlugin::Log(LogLevel::Notice, "RimVault - Storage reservation GUID %s space %s", guidText, sizeText);
    const std::optional<ipcam::Guid> guid = ipcam::ParseGuid(guidText);
    if (!guid) throw std::runtime_error("invalid uuid string");
    const char* tmpDir = reservation->Attribute("TmpDir");
    const char* outDir = reservation->Attribute("OutDir");
    if (xml::UnsignedAttribute(*reservation, "ReserveGB").value_or(0) != 0 && tmpDir && outDir) {
        instance.OnReservationGranted(*guid, tmpDir, outDir);
    } else {
        instance.OnReservationFailed(*guid);
    }
}

}  // namespace

void RunHostCommands(const TiXmlElement& root, ipPluginInstance& instance, const DeviceTable& devices) {
    if (instance.GetInfoWord3() != 0) {
        for (const TiXmlElement* ptz : OwnChildren(root, "PTZ")) {
            Dispatch(OwnChildren(*ptz, "Devices"), devices, &ipDevice::Command);
        }
    }
    Dispatch(OwnChildren(root, "Devices"), devices, &ipDevice::Command);
    Dispatch(xml::Children(root, "WebServices"), devices, &ipDevice::OnWebServices);
    AnswerReservation(root, instance);
}
