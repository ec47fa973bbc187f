#pragma once

#include "plugin/DeviceTable.h"
#include "plugin/ipPluginInstance.h"

/// Hands the parts of a command document to the devices and to the backfill engine. Throws at an invalid GUID.
void RunHostCommands(const TiXmlElement& root, ipPluginInstance& instance, const DeviceTable& devices);
