/// Keeps an input's rules in step with the analytics that its camera runs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/rules/AnalyticRules.h"

namespace KORVELPI {

/// The rule that describes the attributes of detected objects, and under which they are sent.
inline constexpr std::string_view kAnalyticMetadataRule = "AnalyticMetadata";

/// AddOnly is for a list of names that may be incomplete: a removed rule loses its identifier and its styles.
enum class ERuleUpdate { AddAndRemove, AddOnly };

/// Gives the input a rule for each name but "MotionDetection", and the metadata rule when a name calls for it.
/// `inputKey` is the input's host address.
void UpdateAnalyticMetadataDefinition(SDeviceAnalyticRules& configuration, std::uint32_t inputKey,
                                      std::span<const std::string> analyticNames, ERuleUpdate update);

/// Edits the list so that it describes the attributes that those analytics deliver.
void BuildAnalyticAttributeDescriptors(std::vector<SEventMetadataDescriptor>& descriptors,
                                       std::span<const std::string> analyticNames, ERuleUpdate update);

/// Gives the colour attributes the colour type; true when one had another.
bool SetColorDescriptorTypes(std::vector<SEventMetadataDescriptor>& descriptors);

}  // namespace KORVELPI
