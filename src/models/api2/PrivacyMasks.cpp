/*
 * Converts rectangular privacy masks between the picture that the host draws on and the picture of
 * each channel, and builds and reads the camera's privacy commands. Inbound, a reply is grouped
 * into channel records, the first mask of each is reduced to its bounding box, and that box is
 * transformed and stored on the input. Outbound, MaskToCamera uses the same transformation with
 * the two frames exchanged and then clamps the result. Both directions must be given the same
 * rotation, or a mask does not come back where it was drawn.
 */
#include "models/api2/PrivacyMasks.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "analytics/VideoAnalysisRequests.h"
#include "common/Scaling.h"
#include "common/Text.h"
#include "models/Rectangles.h"
#include "models/api2/Ordex2Cgi.h"
#include "models/api2/ViewModes.h"

namespace KORVELPI::ordex2 {
namespace {

constexpr std::string_view kSubmenu = "privacy";
// Adding and removing share this index, so a removal hits the mask that was added here and names
// no other.
constexpr int kMaskIndex = 1;
constexpr int kHalfTurn = 180;

// Mirroring and host input can deliver the edges in either order. {300, 50, 100, 20} becomes {100,
// 20, 300, 50}.
SMaskRect Ordered(const SMaskRect& rect) {
    return {std::min(rect.x1, rect.x2), std::min(rect.y1, rect.y2), std::max(rect.x1, rect.x2),
            std::max(rect.y1, rect.y2)};
}

/// To the nearest pixel: a host may send back what it was told, and truncation would move the mask each time.
SMaskRect Scaled(const SMaskRect& rect, IntPair xRatio, IntPair yRatio) {
    // Each ratio is target size over source size, and the edge is a double, so the product cannot
    // overflow an int. From 1920 to 1280 wide, edge 101 becomes 67, and on the way back 100.5
    // rounds to 101 again; truncation would give 100.
    const auto scale = [](double edge, IntPair ratio) {
        return Saturate(std::llround(edge * ratio.first / ratio.second));
    };
    return Ordered({scale(rect.x1, xRatio), scale(rect.y1, yRatio), scale(rect.x2, xRatio), scale(rect.y2, yRatio)});
}

SMaskFrame HostFrame(const SStreamCapabilities& streams) {
    return {streams.maxResolution.width, streams.maxResolution.height, 0};
}

SMaskFrame ChannelFrame(const SViewModeCodecs& view, int rotation) {
    return {view.pictureWidth, view.pictureHeight, rotation};
}

/// A mask's lines follow its "MaskIndex" line, and only the next index or channel says that they have ended.
class PrivacyViewReader {
public:
    void Read(int channel, std::string_view name, std::string_view value) {
        if (channel != channel_) StartChannel(channel);
        if (name == "Enable") record_.enabled = value == kTrue;
        if (name == "MaskName") name_ = value;
        if (name == "MaskCoordinate") ReadMask(value);
        if (name == "MaskIndex") StartMask(ParseLeadingInt(value).value_or(0));
    }

    // Ends the last mask and hands over the last record, which no following line has closed. It
    // moves the results out, so call it once, after the last line.
    std::vector<SChannelPrivacy> Finish() {
        if (channel_ >= 0) EndMask();
        records_.push_back(std::move(record_));
        return std::move(records_);
    }

private:
    static constexpr int kNone = -1;

    void StartChannel(int channel) {
        if (channel_ >= 0) {
            EndMask();
            records_.push_back(std::move(record_));
        }
        // Nothing of one channel's masks is another's, not even of a mask numbered 0.
        record_ = {.channel = channel};
        mask_ = {};
        name_ = {};
        index_ = kNone;
        channel_ = channel;
    }

    void StartMask(int index) {
        // The old mask must be filed before the index changes. A repeated line with the same index
        // does not end the mask, while going from 1 to 2 files mask 1.
        if (index != index_) EndMask();
        index_ = index;
    }

    /// Files the mask that is being read, if any.
    void EndMask() {
        if (index_ >= 0) record_.masks.push_back(std::exchange(mask_, {}));
    }

    void ReadMask(std::string_view coordinates) {
        // The name is copied here because the mask outlives the reply. `name_` is only a view into
        // the text, so that text must stay alive while lines are read.
        mask_ = {.index = index_, .name = std::string(name_)};
        const auto numbers = Split(coordinates, ",");
        // Numbers are taken in pairs and an odd one at the end is dropped: "10,20,30" gives the
        // single point (10, 20).
        for (std::size_t at = 0; at + 1 < numbers.size(); at += 2) {
            mask_.points.push_back({ToInt(numbers[at]), ToInt(numbers[at + 1])});
        }
    }

    std::vector<SChannelPrivacy> records_;
    SChannelPrivacy record_;
    SPrivacyMask mask_;
    std::string_view name_;
    int channel_ = kNone;
    int index_ = kNone;
};

// Reduces a polygon to the rectangle that the host can hold: (10, 20), (50, 25) and (30, 60) give
// {10, 20, 50, 60}. A mask without points gives a box in the top left corner, not an empty
// rectangle.
SMaskRect BoundingBox(const std::vector<ipcam::SPointBase<int>>& points) {
    if (points.empty()) return {0, 0, 1, 1};
    SMaskRect box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const auto& point : points) {
        box = {std::min(box.x1, point.x), std::min(box.y1, point.y), std::max(box.x2, point.x),
               std::max(box.y2, point.y)};
    }
    return box;
}

// A channel without masks gives a default rectangle. If the channel has no known view mode, there
// is no picture size to scale by, and the box stays in camera coordinates.
SMaskRect MaskForHost(const SChannelPrivacy& record, const SStreamCapabilities& streams, int rotation) {
    if (record.masks.empty()) return {};
    const SMaskRect box = BoundingBox(record.masks.front().points);
    const SViewModeCodecs* view = FindChannelViewMode(streams, record.channel);
    return view ? TransformMaskRect(box, ChannelFrame(*view, rotation), HostFrame(streams)) : box;
}

bool ApplyPrivacyMasks(IKorvelDevice& device, std::string_view body) {
    bool changed = false;
    for (const SChannelPrivacy& record : ParsePrivacyMasks(body)) {
        const auto input = InputNumberOf(device, record.channel);
        // Channels outside this device's bank are skipped, so they are neither switched on nor
        // stored.
        if (!input) continue;
        if (!record.enabled) {
            device.MakeAlarmRequest(
                CgiQuery(kImageCgi, kSubmenu, "set").Add("Enable", kTrue).Add("Channel", record.channel).Text());
        }
        const SMaskRect mask = MaskForHost(record, device.GetStreamCapabilities(), device.GetInputRotation(*input));
        // `|=` does not short-circuit, so each input gets its mask even after an earlier one has
        // changed.
        changed |= device.SetInputMaskRect(*input, mask);
    }
    return changed;
}

}  // namespace

SMaskRect TransformMaskRect(const SMaskRect& rect, const SMaskFrame& from, const SMaskFrame& to) {
    if (from.width == 0 || from.height == 0 || to.width == 0 || to.height == 0) return rect;

    // The difference is widened first so that it cannot overflow. A quarter turn does not exchange
    // x and y; it scales x by the other frame's height and y by its width. From 1920x1080 upright
    // to 1280x720 turned by 90, x 960 becomes 960 * 720 / 1920 = 360, and the -90 case brings it
    // back with 360 * 1920 / 720 = 960.
    switch (std::int64_t{to.rotation} - from.rotation) {
    case 0:
        return Scaled(rect, {to.width, from.width}, {to.height, from.height});
    case 90:
    case 270:
        return Scaled(rect, {to.height, from.width}, {to.width, from.height});
    case -90:
    case -270:
        return Scaled(rect, {to.width, from.height}, {to.height, from.width});
    case kHalfTurn:
    case -kHalfTurn:
        // Mirroring uses the source frame's size, so it has to come before the scaling.
        return Scaled(MirroredY(MirroredX(rect, from.width), from.height), {to.width, from.width},
                      {to.height, from.height});
    default:
        return rect;
    }
}

SMaskRect MaskFromExtents(int left, int top, int width, int height) {
    // The far edge is inclusive: left 10 and width 5 end at 14. An extent of 0 ends at its own
    // start instead of one pixel before it. The sum is made in 64 bits and then saturated.
    const auto last = [](std::int64_t first, int extent) { return Saturate(extent == 0 ? first : first + extent - 1); };
    return {left, top, last(left, width), last(top, height)};
}

SMaskRect MaskToCamera(const SMaskRect& mask, const SStreamCapabilities& streams, int channel, int rotation) {
    const SViewModeCodecs* view = FindChannelViewMode(streams, channel);
    // Until the picture's size is known, any limit could uncover a part of the scene.
    if (!view) return Ordered(mask);
    // The limits belong to the channel's picture, so clamping follows the transformation. The last
    // argument is true for a picture turned sideways.
    return ClampToLimits(TransformMaskRect(mask, HostFrame(streams), ChannelFrame(*view, rotation)), *view,
                         rotation != 0 && rotation != kHalfTurn);
}

bool MasksNeedConversion(IKorvelDevice& device) {
    const SStreamCapabilities& streams = device.GetStreamCapabilities();
    for (int input = 0; input < device.GetBankChannelCount(); ++input) {
        const SViewModeCodecs* view = FindChannelViewMode(streams, ChannelOf(device, input));
        // The host's frame has rotation 0, so a turned picture needs conversion even when its size
        // is the same.
        if (view && ChannelFrame(*view, device.GetInputRotation(input)) != HostFrame(streams)) return true;
    }
    return false;
}

std::string BuildPrivacyAddRequest(int channel, const SMaskRect& mask, int pointCount) {
    return CgiQuery(kImageCgi, kSubmenu, "add")
        .Add("Channel", channel)
        .Add("MaskName", "Ostra")
        .Add("MaskIndex", kMaskIndex)
        .Add("MaskColor", "Black")
        .Add("MaskCoordinate", FormatCoordinateList(mask, pointCount))
        .Text();
}

std::string BuildPrivacyRemoveRequest(int channel) {
    return CgiQuery(kImageCgi, kSubmenu, "remove").Add("Channel", channel).Add("MaskIndex", kMaskIndex).Text();
}

std::vector<SChannelPrivacy> ParsePrivacyMasks(std::string_view text) {
    PrivacyViewReader reader;
    for (const std::string_view line : Tokenize(text, "\r\n")) {
        const auto sides = Split(line, "=");
        const auto key = Split(sides[0], ".");
        // Takes lines of the form "Channel.0.MaskIndex=1", which is read as channel 0, name
        // "MaskIndex", value "1". The order of the lines matters, since the reader ties
        // coordinates to the index before them.
        if (sides.size() == 2 && key.size() == 3) reader.Read(ParseLeadingInt(key[1]).value_or(0), key[2], sides[1]);
    }
    return reader.Finish();
}

void RequestPrivacyView(IKorvelDevice& device, std::string_view selection) {
    device.MakeRequest(ViewRequest(kImageCgi, kSubmenu, selection),
                       [&device](std::string_view body) { return ApplyPrivacyMasks(device, body); });
}

}  // namespace KORVELPI::ordex2
