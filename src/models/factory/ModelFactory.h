#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "models/api1/BaseModel.h"

/// Whether an entry of the list occurs anywhere in the name, in the same case.
bool MatchModelName(std::span<const std::string_view> list, std::string_view modelName);

/// The model of the first series whose list matches the name. Any other camera gets the general model of the
/// interface generation that it answered discovery in. The capability record must already hold the CGI version.
std::unique_ptr<CBaseModel> CreateModel(std::string_view modelName, bool foundAsOrdex1,
                                        KORVELPI::SDeviceCapabilities& capabilities, IKorvelDevice& owner);
