#include "plugin/host/XmlFile.h"

#include <fmt/core.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>

#include "common/Files.h"
#include "plugin/host/Xml.h"

namespace KORVELPI {
namespace {

struct NamesInUse {
    std::mutex mutex;
    std::condition_variable released;
    std::set<std::string> names;
};

NamesInUse namesInUse;

std::string SideFileOf(const std::string& name) {
    return name + ".pending";
}

std::string DescribeErrno(std::string_view what) {
    const int error = errno;
    return fmt::format("{} {} - {}", what, error, ErrorText(error));
}

std::optional<std::string> WriteDurably(const std::string& name, std::string_view text) {
    std::FILE* file = std::fopen(name.c_str(), "wbe");
    if (!file) return DescribeErrno("create error");

    std::optional<std::string> error;
    const std::size_t written = std::fwrite(text.data(), 1, text.size(), file);
    if (std::ferror(file) || std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0) {
        error = DescribeErrno("write error");
    }
    if (std::fclose(file) != 0 && !error) error = DescribeErrno("close error");
    if (written != text.size() && !error) error = fmt::format("only wrote {} of {} bytes", written, text.size());
    return error;
}

std::optional<std::string> ReadWhole(const std::string& name) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(name.c_str(), "rbe"), std::fclose);
    if (!file) return std::nullopt;
    std::string text;
    std::array<char, 16384> block{};
    while (const std::size_t count = std::fread(block.data(), 1, block.size(), file.get())) {
        text.append(block.data(), count);
    }
    if (std::ferror(file.get())) return std::nullopt;
    return text;
}

}  // namespace

XmlFileLock::XmlFileLock(std::string name) : name_(std::move(name)) {
    std::unique_lock lock(namesInUse.mutex);
    namesInUse.released.wait(lock, [this] { return namesInUse.names.insert(name_).second; });
}

XmlFileLock::~XmlFileLock() {
    const std::lock_guard lock(namesInUse.mutex);
    namesInUse.names.erase(name_);
    namesInUse.released.notify_all();
}

std::optional<std::string> SaveTextFile(const std::string& name, std::string_view text) {
    const XmlFileLock lock(name);
    const std::string side = SideFileOf(name);
    if (auto error = WriteDurably(side, text)) {
        ::unlink(side.c_str());
        return error;
    }
    // A side file that has vanished was moved into place by another process's load.
    if (std::rename(side.c_str(), name.c_str()) != 0 && errno != ENOENT) {
        return DescribeErrno("Failed to rename .xml.pending to .xml file");
    }
    if (!SyncDirectoryOf(name)) return DescribeErrno("write error");
    return std::nullopt;
}

bool LoadTextFile(const std::string& name, const std::function<bool(std::string_view)>& parse) {
    const XmlFileLock lock(name);
    const std::string side = SideFileOf(name);
    if (const auto text = ReadWhole(side); text && parse(*text)) {
        // Should this fail, the side file wins again at the next load.
        std::rename(side.c_str(), name.c_str());
        return true;
    }
    const auto text = ReadWhole(name);
    return text && parse(*text);
}

std::optional<std::string> SaveFile(const TiXmlDocument& document, const std::string& name) {
    TiXmlPrinter printer;
    document.Accept(&printer);
    return SaveTextFile(name, printer.Str());
}

bool LoadFile(TiXmlDocument& document, const std::string& name) {
    return LoadTextFile(name,
                        [&](std::string_view text) { return xml::Parse(document, text) && document.RootElement(); });
}

}  // namespace KORVELPI
