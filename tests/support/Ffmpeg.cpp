/*
 * Runs command line programs with their three standard streams tied to files in memory, and builds
 * the ffmpeg helpers on that. The input is written in full before the program starts, and output
 * and errors are read after it has ended, so neither side waits for the other. The frame hashes
 * come from ffmpeg's framemd5 table, cut down to its hash column.
 */
#include "support/Ffmpeg.h"

#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>

#include <stdexcept>

#include "common/Text.h"
#include "common/UniqueFd.h"
#include "support/TempDir.h"

namespace test {
namespace {

/// Unlike a pipe it never fills, so nobody has to read while the program runs.
class MemoryFile {
public:
    int Descriptor() const { return fd_.Get(); }
    // Opening this path gives a file description with its own offset, so writing the input does
    // not move the position from which the child reads, and reading the output starts at its
    // beginning.
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_.Get()); }

private:
    KORVELPI::UniqueFd fd_{memfd_create("program", MFD_CLOEXEC)};
};

std::vector<std::string> FfmpegCommand(std::string_view arguments) {
    std::vector<std::string> command = {"ffmpeg", "-v", "error", "-y", "-threads", "1"};
    for (const std::string_view word : KORVELPI::Tokenize(arguments, " ")) command.emplace_back(word);
    return command;
}

std::vector<std::string> Hashes(const std::vector<std::string>& source, std::string_view input) {
    std::vector<std::string> command = FfmpegCommand("-xerror -err_detect explode");
    command.insert(command.end(), source.begin(), source.end());
    // Without passthrough ffmpeg may repeat or drop pictures to suit a frame rate, and the hashes
    // would no longer match the decoded pictures one to one.
    command.insert(command.end(), {"-map", "0:v:0", "-fps_mode", "passthrough", "-f", "framemd5", "-"});

    const std::string table = RunProgram(command, input);
    std::vector<std::string> hashes;
    for (const std::string_view line : KORVELPI::Tokenize(table, "\n")) {
        // A row holds stream, dts, pts, duration, size and hash, so the hash is number 5 counted
        // from 0. Lines with '#' are the table's head.
        if (!line.starts_with('#')) hashes.emplace_back(KORVELPI::Tokenize(line, ", ").at(5));
    }
    return hashes;
}

}  // namespace

std::string RunProgram(const std::vector<std::string>& command, std::string_view input) {
    const MemoryFile in;
    const MemoryFile out;
    const MemoryFile errors;
    WriteFile(in.Path(), input);

    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 lack the close-on-exec flag, so the child keeps these three while
    // the originals close.
    posix_spawn_file_actions_adddup2(&actions, in.Descriptor(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.Descriptor(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors.Descriptor(), STDERR_FILENO);
    pid_t child = 0;
    const int refused = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);

    int status = 0;
    // The order matters: a refused spawn leaves no child to wait for. A status other than 0 covers
    // both a failing exit code and death by a signal.
    if (refused != 0 || TEMP_FAILURE_RETRY(waitpid(child, &status, 0)) != child || status != 0) {
        throw std::runtime_error(command[0] + " failed: " + ReadFile(errors.Path()));
    }
    return ReadFile(out.Path());
}

std::string RunFfmpeg(std::string_view arguments, std::string_view input) {
    return RunProgram(FfmpegCommand(arguments), input);
}

std::vector<std::string> FrameHashes(const std::filesystem::path& file) {
    return Hashes({"-i", file.string()}, {});
}

std::vector<std::string> FrameHashes(std::string_view format, std::string_view stream) {
    return Hashes({"-f", std::string(format), "-i", "-"}, stream);
}

}  // namespace test
