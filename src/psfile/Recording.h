#pragma once

#include "psfile/DiskFile.h"
#include "psfile/Index.h"
#include "psfile/ProgramMap.h"

namespace psfile {

/// What stands behind an open handle. The queries work on one that is being written too.
struct Recording {
    struct Writing {
        std::string path;  ///< Empty when the caller opened the files.
        std::uint64_t dataEnd = 0;
        bool preallocated = false;
        Result firstFailure = Result::Ok;
    };

    /// Where merged reading stands: how many frames of the file, and of each stream, it has passed.
    struct Cursor {
        std::uint32_t passed = 0;
        std::array<std::uint32_t, kStreamCount> passedOf{};
    };

    std::uint64_t OffsetOf(const _PSFILE_INDEX_ENTRY& entry) const {
        return dataBase + std::uint64_t{entry.position} * kFrameAlignment;
    }

    DiskFile data;
    DiskFile indexFile;  ///< Not open when the data file was scanned.
    std::uint64_t dataBase = 0;
    ProgramMap map;
    Index index;
    Cursor cursor;
    std::optional<Writing> writing;
};

inline std::string IndexPathOf(const std::string& dataPath) {
    return dataPath + "i";
}

}  // namespace psfile
