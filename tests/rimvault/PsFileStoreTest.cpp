/// A retry's recording written beside an earlier one, through kills of the process that writes it.
#include <dlfcn.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "Partners.h"
#include "psfile/PsFile.h"
#include "rimvault/download/PsFileStore.h"
#include "support/TempDir.h"

namespace test {
namespace {

using KORVELPI::WallTime;
using testing::ElementsAre;
using testing::ElementsAreArray;

const WallTime kStart(1'767'225'600s);  // 2026-01-01 00:00 UTC
constexpr const char* kName = "out/2026/01/01/00/0000-00410180e.ps";
constexpr auto kPictureInterval = 250ms;
constexpr auto kChildLimit = 10s;

/// Where the child stops to be killed: after its first call of that kind on a path with that ending, or, with no
/// call, once it has written its pictures.
struct SStop {
    std::string_view call;
    std::string_view pathEnd;
};

// The child's own: the parent never sets them.
const SStop* stopAt = nullptr;
int stopSignal = -1;

[[noreturn]] void StopForTheKill() {
    const char stopped = 's';
    (void)!::write(stopSignal, &stopped, 1);
    for (;;) ::pause();
}

void StopIfAt(std::string_view call, const char* path) {
    if (stopAt && call == stopAt->call && std::string_view(path).ends_with(stopAt->pathEnd)) StopForTheKill();
}

template <typename Function>
Function* Real(const char* name) {
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

}  // namespace
}  // namespace test

// The library's own calls come here, so the child is killed between two of the real steps.
extern "C" int rename(const char* from, const char* to) {
    static auto* const real = test::Real<int(const char*, const char*)>("rename");
    const int result = real(from, to);
    test::StopIfAt("rename", from);
    return result;
}

extern "C" int remove(const char* path) {
    static auto* const real = test::Real<int(const char*)>("remove");
    const int result = real(path);
    test::StopIfAt("remove", path);
    return result;
}

namespace test {
namespace {

const std::vector<ipcam::SMediaStreamInfo> kStreams{{.name = "Gate", .width = 1920, .height = 1080}};

/// One attempt of a download: that many pictures from kStart, into the name of the whole device.
void WritePictures(ipcam::CPsFileStore& store, std::uint32_t pictures) {
    for (std::uint32_t number = 0; number < pictures; ++number) {
        const std::string body(1000, static_cast<char>('a' + number));
        store.Write(KORVELPI::AsBytes(body), kStart + number * kPictureInterval,
                    number == 0 ? psfile::FrameKind::Sync : psfile::FrameKind::Predicted);
    }
}

bool Attempt(std::uint32_t pictures) {
    ipcam::CPsFileStore store("out", kOwnId, 1);
    if (!store.Open(kStart, kStreams)) return false;
    WritePictures(store, pictures);
    return store.Close();
}

/// The attempt runs in a child, which is killed where it stops. False when it did not get there.
bool KilledAttempt(std::uint32_t pictures, const SStop& stop) {
    int pipe[2];
    if (::pipe(pipe) != 0) return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        stopAt = &stop;
        stopSignal = pipe[1];
        ipcam::CPsFileStore store("out", kOwnId, 1);
        if (!store.Open(kStart, kStreams)) ::_exit(1);
        WritePictures(store, pictures);
        if (stop.call.empty()) StopForTheKill();
        store.Close();
        ::_exit(2);
    }
    ::close(pipe[1]);
    pollfd stopped{.fd = pipe[0], .events = POLLIN};
    char byte = 0;
    const bool reached = ::poll(&stopped, 1, static_cast<int>(std::chrono::milliseconds(kChildLimit).count())) == 1 &&
                         ::read(pipe[0], &byte, 1) == 1;
    ::close(pipe[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return reached && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

/// The milliseconds of the name's pictures after kStart, as read with its index.
std::vector<std::int64_t> PicturesUnderTheName() {
    std::vector<std::int64_t> times;
    _PSFILE file;
    if (psfile_open(file, kName) != psfile::Result::Ok) return times;
    for (_PSFILE_PACKET packet; psfile_read_packet(file, packet) == psfile::Result::Ok; ++packet.frameNumber) {
        times.push_back(psfile_packet_time(packet, 1000) - KORVELPI::UnixSeconds(kStart) * 1000);
    }
    return times;
}

class PsFileStore : public testing::Test {
protected:
    PsFileStore() { ::setenv("TZ", "UTC", 1); }

    TempDir directory_;
};

TEST_F(PsFileStore, ARetryKilledAnywhereKeepsItsPicturesForTheNextAttempt) {
    const std::vector<std::int64_t> eight{0, 250, 500, 750, 1000, 1250, 1500, 1750};
    const std::vector<std::int64_t> two{0, 250};
    const struct {
        const char* where;
        std::uint32_t earlier;  ///< Pictures that an attempt before the killed one left under the name.
        SStop stop;
        std::vector<std::int64_t> kept;
    } kills[] = {
        {"while writing beside the name", 3, {}, eight},
        {"once the swap has removed the name's index", 3, {"remove", ".psi"}, eight},
        {"between the renames of the swap", 3, {"rename", ".pending"}, eight},
        {"as a first attempt gives its files their names", 0, {"rename", ".pendingi"}, two},
    };
    for (const auto& kill : kills) {
        SCOPED_TRACE(kill.where);
        std::filesystem::remove_all("out");
        if (kill.earlier != 0) {
            ASSERT_TRUE(Attempt(kill.earlier));
        }
        ASSERT_TRUE(KilledAttempt(8, kill.stop));

        EXPECT_TRUE(Attempt(2));
        EXPECT_THAT(PicturesUnderTheName(), ElementsAreArray(kill.kept));
        EXPECT_THAT(FindFiles("out"), ElementsAre(kName, std::string(kName) + "i"));
    }
}

}  // namespace
}  // namespace test
