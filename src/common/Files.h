#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace KORVELPI {

/// Creates what is missing of the path with mode 0755. True when something exists there afterwards.
bool CreateDirectories(const std::filesystem::path& path);

/// Makes a file's creation or renaming durable. False, with errno set, on failure.
bool SyncDirectoryOf(const std::filesystem::path& file);

/// For log lines: in double quotes, with "&" before each quote and ampersand inside.
std::string QuotePath(std::string_view path);

int GetSocketError();
/// strerror, safe on any thread.
std::string ErrorText(int error);

}  // namespace KORVELPI
