#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "camera/api2/Api2.h"

namespace sim::api2 {

using Json = nlohmann::ordered_json;

/// Answers with one array, which has an element for each channel that the view lists.
inline void AddJsonView(Device& device, Router::Route route, std::string array, std::function<Json(int)> describe) {
    const auto view = [&device, array, describe](const HttpRequest& request) {
        Json document;
        for (const int channel : ChannelsOf(device, request)) document[array].push_back(describe(channel));
        return document.dump(2);
    };
    device.router.OnView(std::move(route), view, "application/json");
}

}  // namespace sim::api2
