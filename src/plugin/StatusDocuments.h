/// The documents that describe the driver and its devices to the host.
#pragma once

#include "plugin/DeviceTable.h"
#include "plugin/ipPluginInstance.h"

void SendModuleDocument(const ipPluginInstance& instance);

/// The status uses the configuration's vocabulary, so the same document, less its clear passwords, is saved for the
/// next Open to read.
void SendAndSaveStatus(const ipPluginInstance& instance, const DeviceTable& devices);
