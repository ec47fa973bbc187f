/*
 * Answers state queries straight from the handle's recording pointer, so a handle without a
 * recording gives false or 0.
 */
#include "psfile/convert/PsFileWrapper.h"

#include <algorithm>

#include "psfile/Recording.h"

bool psfilewrapper::IsOpen() const {
    return file_.recording != nullptr;
}

bool psfilewrapper::IsWriting() const {
    return file_.recording && file_.recording->writing;
}

bool psfilewrapper::HasRangeRecords() const {
    return file_.recording && file_.recording->indexFile;
}

std::size_t psfilewrapper::GetRangeCount() const {
    return HasRangeRecords() ? file_.recording->index.ranges.size() : 0;
}

std::size_t psfilewrapper::GetRangeCountWithOpen() const {
    if (!HasRangeRecords()) return 0;
    const auto isOpen = [](const auto& range) { return range.has_value(); };
    // Only slots that hold a value count: three entries in ranges and one filled slot give 4.
    return GetRangeCount() + static_cast<std::size_t>(std::ranges::count_if(file_.recording->index.openRanges, isOpen));
}
