#include "common/Files.h"

#include <fcntl.h>

#include <cerrno>
#include <system_error>

#include "common/UniqueFd.h"

namespace KORVELPI {

namespace fs = std::filesystem;

bool CreateDirectories(const fs::path& path) {
    constexpr auto kMode = static_cast<fs::perms>(0755);
    std::error_code error;
    if (fs::exists(path, error)) return true;
    if (path.has_parent_path() && !CreateDirectories(path.parent_path())) return false;
    // "a/b/" is made with its parent "a/b", and another thread may have been faster.
    if (!fs::create_directory(path, error)) return fs::is_directory(path, error);
    fs::permissions(path, kMode, error);
    return true;
}

bool SyncDirectoryOf(const fs::path& file) {
    const fs::path directory = file.has_parent_path() ? file.parent_path() : ".";
    const UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Some network file systems cannot sync a directory.
    return fd && (::fsync(fd.Get()) == 0 || errno == EINVAL);
}

std::string QuotePath(std::string_view path) {
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '&') quoted += '&';
        quoted += c;
    }
    return quoted + '"';
}

int GetSocketError() {
    return errno;
}

std::string ErrorText(int error) {
    return std::generic_category().message(error);
}

}  // namespace KORVELPI
