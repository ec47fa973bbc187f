// The privacy mask. The plug-in keeps one on the camera, always as area 1.
#include <algorithm>

#include "models/api1/BaseModel.h"
#include "models/api1/Ordex1Cgi.h"

using namespace KORVELPI;
using namespace KORVELPI::ordex1;

namespace {

/// The last pixel of a stretch that has to end before `limit`.
int LastPixel(int start, int length, int limit) {
    return start + std::min(std::max(length, 0), limit - start) - 1;
}

}  // namespace

bool CBaseModel::RequestPrivacyMasks(std::uint32_t /*input*/) {
    return QueryPrivacyMasks({});
}

bool CBaseModel::QueryPrivacyMasks(std::string_view selection) {
    RequestForDevice(CgiQuery(kBasicCgi, "privacy", "view").Append(selection).Text(), &IKorvelDevice::ParsePrivacyMasks,
                     GetReplySeparator());
    return true;
}

std::string CBaseModel::GetPrivacyAddRequest(std::uint32_t input, int left, int top, int width, int height,
                                             FlipMode flip) {
    const SSensorGeometry& geometry = InitGeometry();
    if (left <= 0 && top <= 0 && width == 0 && height == 0) return GetPrivacyRemoveUrl(input);

    const int x = std::clamp(left, geometry.smallest.x1, geometry.largest.x2);
    const int y = std::clamp(top, geometry.smallest.y1, geometry.largest.y2);
    SRect area{x, y, LastPixel(x, width, geometry.largest.x1), LastPixel(y, height, geometry.largest.y2)};
    ScaleRectForRotation(area, owner_.GetInputRotation(0));
    MirrorRect(area, flip);
    return CgiQuery(kBasicCgi, "privacy", "add")
        .Add("area_name", 1)
        .Add("area_color", "black")
        .Append(FormatAreaPosition(area))
        .Text();
}

std::string CBaseModel::FormatAreaPosition(const SRect& area) const {
    const EAreaForm form = traits_.maskAreaForm;
    return CgiParameter(form == EAreaForm::TwoCorners ? "area_pos" : "area_quad_pos", FormatArea(area, form));
}

std::string CBaseModel::GetPrivacyRemoveUrl(std::uint32_t /*input*/) const {
    return ApplyRequest(kBasicCgi, "privacy", CgiParameter("delete_area", 1));
}

SPrivacyView CBaseModel::ParsePrivacyView(const ReplyMap& reply) const {
    SPrivacyView view;
    if (ValueContains(reply, "use", "0")) view.request = ApplyRequest(kBasicCgi, "privacy", CgiParameter("use", 1));

    if (const auto corners = FindValue(reply, "area1_pos")) {
        view.area = *corners;
    } else if (const auto box = LayoutMotionAreas(FindValue(reply, "area1_quad_pos").value_or(""))) {
        view.area = FormatArea(*box, EAreaForm::TwoCorners);
    }
    return view;
}
