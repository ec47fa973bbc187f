#include "e2e/recorder/Recorder.h"

#include <fmt/core.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>

#include "common/Text.h"

namespace test {
namespace {

using namespace std::chrono_literals;

void MoveClock(const sim::Host& host, std::chrono::nanoseconds step) {
    // The function is looked up by its unmangled name, so nothing but care keeps the signature
    // written here equal to the exported one.
    host.Exports().Find<void(std::int64_t)>("AdvanceClock")(step.count());
}

}  // namespace

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so it is evaluated at least once, and once more
    // after the last sleep.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::filesystem::path ProductLibrary() {
    return PRODUCT_LIBRARY;
}

Recorder::Recorder(Starts starts) {
    if (starts == Starts::Now) Start();
}

Recorder::~Recorder() {
    // Stop comes first: it adds the findings from the files, and with the driver gone the members
    // below can be read without the lock.
    Stop();
    if (!expectLoopErrors) {
        EXPECT_THAT(loopErrors_, testing::IsEmpty());
    }
    EXPECT_THAT(passwordsShownIn_, testing::IsEmpty());
    if (!testing::Test::HasFailure()) return;
    for (const std::string& line : Logs()) fmt::print("driver: {}\n", line);
}

void Recorder::Start() {
    records_.clear();
    host_ = std::make_unique<sim::Host>(CLOCKED_LIBRARY, [this](const SHostRecord& record) { Record(record); });
    // This precedes Open, so that after a reload the driver does not start at a time before the
    // one it had reached.
    MoveClock(*host_, ahead_.load());
    host_->Open();
    host_->StartReading();
}

void Recorder::Stop() {
    // Makes a second Stop do nothing, as when a test has stopped the host itself and the
    // destructor follows.
    if (!host_) return;
    host_->Close();
    host_->Unload();
    // Both counts are taken after Unload, when the driver has had its last chance to give a buffer
    // back, and before the host that holds them is destroyed.
    EXPECT_EQ(host_->LentBuffers(), 0U);
    EXPECT_EQ(host_->StrayReleases(), 0);
    // Whether or not dlclose unmaps the library, the next Start finds its clock unmoved.
    MoveClock(*host_, -ahead_.load());
    host_.reset();
    // Searched last, so that files written while the driver closes are included.
    SearchFilesForPasswords();
}

void Recorder::Reload() {
    Stop();
    Start();
}

void Recorder::Configure(std::string_view deviceElements) {
    const std::string configuration = sim::DevicesConfiguration(deviceElements);
    // Noted before the host gets them, because the driver may already log while it takes the
    // configuration.
    NotePasswords(configuration);
    EXPECT_TRUE(host_->Configure(configuration));
    Sync();
}

void Recorder::Command(std::string_view deviceElements) {
    EXPECT_TRUE(host_->Command(sim::DevicesCommand(deviceElements)));
    Sync();
}

void Recorder::Sync() {
    // A pass handles only the messages that were queued when it began, so the second comes back a pass later.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(host_->Command("<eRCD/>"));
        EXPECT_TRUE(WaitUntil([this] { return host_->LentBuffers() == 0; }));
    }
}

void Recorder::Advance(std::chrono::nanoseconds step) {
    // Load and store are separate steps, which is enough only while a single thread calls Advance.
    ahead_.store(ahead_.load() + step);
    MoveClock(*host_, step);
    Sync();
}

bool Recorder::AdvanceUntil(const std::function<bool()>& done, std::chrono::seconds total,
                            std::chrono::milliseconds step) {
    // With a total of 3 s and steps of 1 s the clock moves at most three times, at 0, 1 and 2 s
    // passed. The final wait has the default limit of 30 s in real time, so a condition that fails
    // costs that much more.
    for (auto passed = 0ms; passed < total; passed += step) {
        if (WaitUntil(done, 20ms)) return true;
        Advance(step);
    }
    return WaitUntil(done);
}

std::vector<std::string> Recorder::Logs() const {
    return Documents(EHostRecordKind::Log);
}

int Recorder::CountLogs(std::string_view text, std::optional<int> level) const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(std::ranges::count_if(records_, [&](const Frame& record) {
        // In a log record the level is in `media.value`; without a `level` argument, lines of
        // every level count.
        return record.kind == EHostRecordKind::Log && KORVELPI::Contains(record.data, text) &&
               (!level || *level == static_cast<int>(record.media.value));
    }));
}

std::optional<std::chrono::system_clock::time_point> Recorder::LoggedAt(std::string_view text) const {
    const std::lock_guard lock(mutex_);
    const auto line = std::ranges::find_if(records_, [&](const Frame& record) {
        return record.kind == EHostRecordKind::Log && KORVELPI::Contains(record.data, text);
    });
    return line == records_.end() ? std::nullopt : std::optional(line->heard);
}

std::vector<std::string> Recorder::Documents(EHostRecordKind kind) const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    for (const Frame& record : records_) {
        // Going through c_str() cuts the text at its first zero byte, so a terminator counted in
        // the record's length does not get into the document.
        if (record.kind == kind) texts.emplace_back(record.data.c_str());
    }
    return texts;
}

sim::Element Recorder::Status() const {
    const std::lock_guard lock(mutex_);
    // Searches from the newest record back. Before the first status has come, the result is an
    // empty element.
    const auto latest = std::find_if(records_.rbegin(), records_.rend(),
                                     [](const Frame& record) { return record.kind == EHostRecordKind::Status; });
    return latest == records_.rend() ? sim::Element() : sim::Element::Parse(latest->data);
}

sim::Element Recorder::Device(int number) const {
    return Status().Find(fmt::format("Devices/Device[Number={}]", number));
}

std::vector<sim::Element> Recorder::Events(std::string_view path) const {
    std::vector<sim::Element> events;
    for (const std::string& text : Documents(EHostRecordKind::Event)) {
        std::ranges::copy(sim::Element::Parse(text).FindAll(path), std::back_inserter(events));
    }
    return events;
}

std::vector<Recorder::Frame> Recorder::Frames(EHostRecordKind kind, std::uint32_t address) const {
    const std::lock_guard lock(mutex_);
    std::vector<Frame> frames;
    std::ranges::copy_if(records_, std::back_inserter(frames),
                         [&](const Frame& record) { return record.kind == kind && record.source == address; });
    return frames;
}

std::size_t Recorder::CountFrames(EHostRecordKind kind, std::uint32_t address) const {
    const std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::ranges::count_if(
        records_, [&](const Frame& record) { return record.kind == kind && record.source == address; }));
}

void Recorder::Clear() {
    const std::lock_guard lock(mutex_);
    std::erase_if(records_, [](const Frame& record) { return record.kind != EHostRecordKind::Status; });
    // Only statuses are left here, oldest first, so this keeps the last one. An empty vector has
    // no `end() - 1`, hence the test.
    if (!records_.empty()) records_.erase(records_.begin(), records_.end() - 1);
    records_.shrink_to_fit();
}

// Called on the driver's thread. The inner block releases the lock before the reservations and the
// listener hear the record, so a listener can use the queries above, which lock the same
// non-recursive mutex.
void Recorder::Record(const SHostRecord& record) {
    {
        const std::lock_guard lock(mutex_);
        const auto* payload = static_cast<const char*>(record.payload);
        const Frame& kept = records_.emplace_back(Frame{record, std::string(payload, payload + record.length), Now()});
        if (record.kind == EHostRecordKind::Log && KORVELPI::Contains(kept.data, "in the I/O service loop")) {
            loopErrors_.push_back(kept.data);
        }
        if (record.kind == EHostRecordKind::Log) SearchForPasswords(kept.data, kept.data);
    }
    if (const auto answer = disk_.Hear(record)) host_->Command(*answer);
    if (listener) listener(record);
}

void Recorder::NotePasswords(std::string_view configuration) {
    // A shorter one may be a word of some message.
    constexpr std::size_t kShortest = 8;
    // Record reads the set on the driver's thread, possibly while a test configures another
    // device.
    const std::lock_guard lock(mutex_);
    for (const sim::Element& device : sim::Element::Parse(configuration).FindAll("Devices/Device")) {
        if (device["password"].size() >= kShortest) passwords_.insert(device["password"]);
    }
}

// Takes no lock: Record calls it with the mutex already held, and the file search runs when the
// host is gone. What it stores is the place, which for a log line is the line itself.
void Recorder::SearchForPasswords(std::string_view text, std::string_view place) {
    for (const std::string& password : passwords_) {
        if (KORVELPI::Contains(text, password)) passwordsShownIn_.emplace(place);
    }
}

void Recorder::SearchFilesForPasswords() {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Directory())) {
        if (entry.is_regular_file()) SearchForPasswords(ReadFile(entry), entry.path().string());
    }
}

}  // namespace test
