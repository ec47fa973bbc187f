/*
 * Keeps motion windows and the privacy mask as flat settings, filled from requests that are
 * checked against parameter tables. The areas have no structure of their own: they are entries
 * whose keys share a beginning, and deleting them means removing by that beginning. The motion
 * table depends on the camera's options, so it is built once for the initial values and again for
 * each command.
 */
#include "camera/api1/Api1.h"

namespace sim::api1 {
namespace {

constexpr int kMotionAreas = 4;
/// The "object_size" that says that the size is given in another form than a level.
constexpr char kNoSizeLevel[] = "5";

Parameters MotionParameters(const CameraOptions& options) {
    // The first resolution's width bounds both axes: with 1920x1080 in front, "min_height" may
    // also go up to 1921.
    const int longerSide = options.resolutions.front().width;
    Parameters parameters = {{"mode", Within({0, 3}), "0"},
                             {"device", Within({0, 1}), "1"},
                             {"active", OneOf({"always", "schedule"}), "always"},
                             {"mask_mode", Within({0, 1}), "1"},
                             {"sens", Within({1, 5}), "3"},
                             {"object_size", Within({0, 4}), "2"},
                             {"delete_area", OneOf({"all"})}};
    for (const char* name : {"HSL", "HSH", "VSL", "VSH"}) parameters.push_back({name, Within({1, 100})});
    for (const char* name : {"min_width", "max_width", "min_height", "max_height"}) {
        parameters.push_back({name, Within({0, longerSide + 1})});
    }
    for (int number = 1; number <= kMotionAreas; ++number) {
        parameters.push_back({"area" + std::to_string(number), Points(options.corners, longerSide)});
    }
    return parameters;
}

void ApplyMotion(Device& device, const HttpRequest& request) {
    Settings& settings = device.settings["motion"];
    for (const auto& [name, value] : ReadParameters(request, MotionParameters(device.options))) {
        // "delete_area" is an order and not a setting, so it is never stored itself.
        name == "delete_area" ? settings.RemoveAll("area") : settings.Set(name, value);
        // Either key shows that the size came as measurements, so the level gives way to "5",
        // which lies outside the 0 to 4 that a client may send.
        if (name == "HSH" || name == "max_width") settings.Set("object_size", kNoSizeLevel);
    }
}

void ApplyPrivacy(Settings& settings, const HttpRequest& request) {
    for (const auto& [name, value] :
         ReadParameters(request, {{"use", Within({0, 1})}, {"delete_area", OneOf({"1"})}})) {
        // Only the mask's entries go; "use" stays as it was.
        name == "delete_area" ? settings.RemoveAll("area1_") : settings.Set(name, value);
    }
}

// Some series with two-corner motion windows take four corners here, so both forms are accepted.
void AddMask(Device& device, const HttpRequest& request) {
    const int longerSide = device.options.resolutions.front().width;
    const Parameters known = {{"area_name", AnyText()},
                              {"area_color", OneOf({"black", "gray", "white"})},
                              {"area_pos", Points(2, longerSide)},
                              {"area_quad_pos", Points(4, longerSide)}};
    // Read before the old mask is removed, so that a request refused here leaves that mask in
    // place.
    const Fields fields = ReadParameters(request, known);
    Settings& settings = device.settings["privacy"];
    settings.RemoveAll("area1_");
    // Puts the mask's number before the first underscore: "area_pos" becomes "area1_pos" and
    // "area_quad_pos" becomes "area1_quad_pos". The result must begin with "area1_", or the
    // removals would miss it.
    for (const auto& [name, value] : fields) settings.Set("area1" + name.substr(name.find('_')), value);
}

}  // namespace

void AddMotionWindows(Device& device) {
    StoreInitial(device.settings["motion"], MotionParameters(device.options));
    device.router.OnView(Cgi("event", "motion", "view"), View(device, "motion"));
    // Without std::ref, bind_front would store a copy of the device and the command would change
    // that copy.
    device.router.OnCommand(Cgi("event", "motion", "apply"), std::bind_front(ApplyMotion, std::ref(device)));
}

void AddPrivacy(Device& device) {
    Settings& settings = device.settings["privacy"];
    settings.Set("use", "0");
    device.router.OnView(Cgi("basic", "privacy", "view"), View(device, "privacy"));
    device.router.OnCommand(Cgi("basic", "privacy", "apply"), std::bind_front(ApplyPrivacy, std::ref(settings)));
    device.router.OnCommand(Cgi("basic", "privacy", "add"), std::bind_front(AddMask, std::ref(device)));
}

}  // namespace sim::api1
