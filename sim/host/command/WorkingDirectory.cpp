#include "host/command/WorkingDirectory.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace sim {

namespace fs = std::filesystem;

WorkingDirectory::WorkingDirectory(const fs::path& folder) {
    if (folder.empty()) {
        std::string name = fs::absolute(fs::temp_directory_path() / "korvel-host.XXXXXX");
        if (!::mkdtemp(name.data())) throw std::system_error(errno, std::generic_category(), name);
        temporary_ = name;
        // The driver logs an error when it finds no backfill state, which here would open every run.
        std::ofstream(temporary_ / "rimvault_KorvelPI.xml") << "<eRCD/>\n";
    } else {
        fs::create_directories(folder);
    }
    fs::current_path(folder.empty() ? temporary_ : folder);
}

WorkingDirectory::~WorkingDirectory() {
    std::error_code ignored;
    if (!temporary_.empty()) fs::remove_all(temporary_, ignored);
}

}  // namespace sim
