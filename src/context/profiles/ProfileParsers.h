/// The profile replies of both interface generations: one block of key/value lines for each profile.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "common/ReplyParsers.h"
#include "context/profiles/VideoProfile.h"

namespace KORVELPI {

/// The model's part: fills in the rate-control settings from the camera's bit-rate values.
using Ordex1ProfileCallback = std::function<void(VideoProfile&, const ReplyMap&)>;
using Ordex2ProfileCallback = std::function<void(VideoProfile&, int bitRate)>;
using ProfileParser = std::function<VideoProfile(const ReplyMap&)>;

/// A block for which `parser` throws std::invalid_argument or boost::bad_lexical_cast is skipped.
std::vector<VideoProfile> ParseVideoProfileList(bool usableOnly, std::string_view text, char separator,
                                                const ProfileParser& parser);

/// Profiles numbered up to `limit` are usable, unless the camera says otherwise. Both throw for a malformed block.
VideoProfile ParseOrdex1Profile(const ReplyMap& reply, int limit, const Ordex1ProfileCallback& callback);
VideoProfile ParseOrdex2Profile(const ReplyMap& reply, int limit, const Ordex2ProfileCallback& callback);

int CodecFromOrdex1Index(int index);
std::string_view Ordex1CodecKeyPrefix(int codec);
int CodecFromOrdex2Name(std::string_view name);
std::uint32_t ParseOrdex1ProfileRoles(const ReplyMap& reply);
/// Reads the size, its index and the frame rate under the keys of the profile's codec.
void ParseOrdex1ProfileGeometry(VideoProfile& profile, const ReplyMap& reply);
/// "1920x1080"; nothing for a text that does not give two whole numbers.
std::optional<IntPair> ParseResolutionText(std::string_view text);

}  // namespace KORVELPI
