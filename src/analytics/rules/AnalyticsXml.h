/// The `Analytics` element of the status document and of the saved file.
#pragma once

#include <optional>
#include <vector>

#include "analytics/rules/AnalyticRules.h"

class TiXmlElement;

namespace KORVELPI {

/// Reads the first `Analytics` child of `eRCD`. What is not acceptable is left out; a broken rule is also logged.
SAnalyticsConfig ReadAnalyticsXml(const TiXmlElement& root);
/// Leaves both identifiers 0. Throws std::invalid_argument.
SAnalyticRule ReadAnalyticRuleXml(const TiXmlElement& element);
/// The `OSD` children of a `Rule`, saved or sent by the host. Throws std::invalid_argument when one is incomplete.
std::vector<SAnalyticOsd> ReadOsdListXml(const TiXmlElement& rule);
std::optional<SEventMetadataDescriptor> ReadEventMetadataXml(const TiXmlElement& element);

/// Each appends one element. The rules must be sorted with CompareAnalyticRuleHostId.
void WriteAnalyticsXml(TiXmlElement& root, const SAnalyticsConfig& config);
void WriteRuleXml(const SAnalyticRule& rule, TiXmlElement& input);
void WriteEventMetadataXml(TiXmlElement& rule, const SEventMetadataDescriptor& descriptor);

}  // namespace KORVELPI
