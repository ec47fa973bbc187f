#pragma once

struct SPictureSize {
    int width = 0;
    int height = 0;

    bool operator==(const SPictureSize&) const = default;
};
