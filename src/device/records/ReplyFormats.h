/// The readers that flatten a camera's reply into a reply map. They only add to it.
#pragma once

#include <string_view>

#include "common/ReplyParsers.h"

namespace KORVELPI {

/// Reads "name<separator>value" lines that end in CR LF. Unlike ParseKeyValueLines it also takes an unterminated
/// last line.
void ParseKeyValueResponse(std::string_view body, char separator, ReplyMap& reply);

/// The enabled sound types and fog detectors of a JSON reply. False when the text is no JSON object.
bool ParseAudioAnalysisJson(std::string_view text, ReplyMap& reply);

}  // namespace KORVELPI
