#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "camera/cgi/Settings.h"
#include "camera/http/HttpMessages.h"

// The camera is strict, so that a wrong request shows: whatever reads a value here throws `Refusal` for a bad one.
namespace sim {

struct Range {
    int min;
    int max;
};

int ReadNumber(std::string_view text, Range range);
/// Numbers separated by commas.
std::vector<int> ReadNumbers(std::string_view text, Range range);

using Check = std::function<void(const std::string& value)>;
Check AnyText();
Check Within(Range range);
Check OneOf(std::vector<std::string> choices);
/// So many x,y pairs, none beyond the longer side of the picture, which may be turned.
Check Points(int count, int longerSide);

struct Parameter {
    std::string name;
    Check check;
    std::string initial;  ///< Empty for one that is absent until it is set.
};
using Parameters = std::vector<Parameter>;

/// The request's parameters, checked, without "msubmenu", "action" and "Channel". An unknown one is refused.
Fields ReadParameters(const HttpRequest& request, const Parameters& known);

void StoreInitial(Settings& settings, const Parameters& parameters, const std::string& keyPrefix = {});
void Store(Settings& settings, const Fields& fields, const std::string& keyPrefix = {});

}  // namespace sim
