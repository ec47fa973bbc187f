/*
 * Works out which pictures and timeline entries a time range yields, and keeps the states and
 * planned interruptions of the replays. No picture is stored: index and time are converted into
 * each other by arithmetic from a recording's start, and the looping clip supplies the frame.
 * Range queries compute on copies of the recordings that Find takes under the mutex. That mutex is
 * not recursive, so a method that needs another locking one, such as Find or Now, calls it before
 * it locks.
 */
#include "camera/storage/Storage.h"

#include <algorithm>
#include <utility>

namespace sim {
namespace {

using namespace std::chrono_literals;

/// The picture at or before the time; the count of all of them at the recording's end.
size_t IndexAt(const Storage::Recording& recording, Storage::Time time) {
    // Also keeps a time before the start from becoming a negative quotient, which the cast would
    // turn into a huge index.
    if (time <= recording.start) return 0;
    const auto since = time - recording.start;
    return static_cast<size_t>(recording.period != 0s ? since / recording.period
                                                      : since * recording.video.frameRate / 1s);
}

/// Those before the end, which need not fall on a picture.
size_t CountPictures(const Storage::Recording& recording) {
    // The end is exclusive, so a picture exactly there does not count: at 25 a second, 1 s holds
    // 25 pictures and 1.01 s holds 26.
    return recording.end > recording.start ? IndexAt(recording, recording.end - 1ns) + 1 : 0;
}

/// Exact, which a period of a third of a second would not be.
Storage::Time TimeOf(const Storage::Recording& recording, size_t index) {
    if (recording.period != 0s) return recording.start + recording.period * static_cast<std::int64_t>(index);
    const auto rate = static_cast<size_t>(recording.video.frameRate);
    // Rounds down to the nanosecond: at 30 a second picture 1 lies at 33,333,333 ns, and IndexAt
    // of that very time gives 0.
    return recording.start + std::chrono::nanoseconds(index * std::nano::den / rate);
}

/// Where a replay asked from `from` begins in the recording; none when it has no such picture.
std::optional<size_t> FirstIndex(const Storage::Recording& recording, Storage::Time from, Storage::Habits::Seek seek) {
    using Seek = Storage::Habits::Seek;
    const Clip& clip = GetClip(recording.video);
    const size_t count = CountPictures(recording);
    const auto isKey = [&](size_t index) { return clip.frames[index % clip.frames.size()].key; };

    // The count is tested first, as count - 1 would wrap at zero.
    if (count == 0 || from > TimeOf(recording, count - 1)) return std::nullopt;
    // An index point begins each block, counted from the recording's start.
    const Storage::Time seekFrom =
        seek == Seek::IndexPoint
            ? recording.start + (from - recording.start) / Storage::kIndexBlock * Storage::kIndexBlock
            : from;
    size_t index = IndexAt(recording, seekFrom);
    // IndexAt falls one short of a picture whose time was rounded down.
    if (index + 1 < count && TimeOf(recording, index + 1) <= seekFrom) ++index;
    // From here on index is the last picture at or before seekFrom, or 0 if that lies before the
    // recording. For IndexPoint, a replay asked from 47 s after the start seeks from 40 s.
    switch (seek) {
    case Seek::IndexPoint:
    case Seek::KeyBefore:
        while (index > 0 && !isKey(index)) --index;
        return index;
    case Seek::KeyAfter:
    case Seek::Exact:
        // Turns "at or before" into "at or after"; a picture exactly at the time asked for is
        // kept.
        if (TimeOf(recording, index) < from) ++index;
        while (seek == Seek::KeyAfter && index < count && !isKey(index)) ++index;
        // KeyAfter runs off the end when no key picture follows. Exact cannot, since `from` is no
        // later than the last picture.
        return index < count ? std::optional(index) : std::nullopt;
    }
    return std::nullopt;
}

// The index goes on counting while the clip loops: with 50 frames, picture 120 is frame 20. The
// last picture is marked by the recording's end, not by `to`, so a range that stops earlier yields
// none marked last.
void AppendPictures(const Storage::Recording& recording, size_t index, Storage::Time to,
                    std::vector<Storage::Picture>& pictures) {
    const Clip& clip = GetClip(recording.video);
    const size_t count = CountPictures(recording);
    for (; index < count && TimeOf(recording, index) < to; ++index) {
        const size_t number = index % clip.frames.size();
        pictures.push_back({TimeOf(recording, index), recording.video, number, clip.frames[number].key, index == 0,
                            index + 1 == count});
    }
}

}  // namespace

void Storage::Add(const Recording& recording) {
    GetClip(recording.video);  // So that no client waits for ffmpeg.
    const std::lock_guard lock(mutex_);
    // Only a recording that begins exactly where the earlier one ends, with the same format and
    // period, is joined to it.
    const auto continued = std::ranges::find_if(recordings_, [&](const Recording& earlier) {
        return !recording.separate && earlier.channel == recording.channel && earlier.end == recording.start &&
               earlier.video == recording.video && earlier.period == recording.period;
    });
    if (continued == recordings_.end()) return recordings_.push_back(recording);
    // The earlier start and listsEnd stay, and pictures go on being counted from that start, so
    // the clip runs on across the join.
    continued->end = recording.end;
}

void Storage::Add(const Event& event) {
    const std::lock_guard lock(mutex_);
    events_.push_back(event);
}

std::vector<Storage::Recording> Storage::Find(int channel, Time from, Time to) const {
    const std::lock_guard lock(mutex_);
    std::vector<Recording> found;
    std::ranges::copy_if(recordings_, std::back_inserter(found), [&](const Recording& recording) {
        // Both ranges are half open: a recording that ends exactly at `from` or starts exactly at
        // `to` is left out.
        return recording.channel == channel && recording.start < to && recording.end > from;
    });
    return found;
}

std::vector<Storage::Picture> Storage::Pictures(int channel, Time from, Time to) const {
    const Habits habits = GetHabits();
    std::vector<Picture> pictures;
    if (const auto opened = habits.opensRecordingOfSecond ? RecordingOfSecond(channel, from) : std::nullopt) {
        const Time last = TimeOf(*opened, CountPictures(*opened) - 1);
        // Without the clamp FirstIndex would find nothing after the last picture. At 25 a second,
        // a recording from 0 s to 10.4 s has its last picture at 10.36 s; asked from 10.8 s, it is
        // sought from 10.36 s.
        if (const auto index = FirstIndex(*opened, std::min(from, last), habits.seek)) {
            AppendPictures(*opened, *index, to, pictures);
        }
        return pictures;
    }
    return Recorded(channel, from, to);
}

std::vector<Storage::Picture> Storage::Recorded(int channel, Time from, Time to) const {
    return Recorded(channel, from, to, GetHabits().seek);
}

std::vector<Storage::Picture> Storage::Recorded(int channel, Time from, Time to, Habits::Seek seek) const {
    std::vector<Picture> pictures;
    // The pictures come out in the order in which the recordings were added. `from` matters only
    // to a recording already running then; a later one begins at its first picture, or with
    // KeyAfter at its first key picture.
    for (const Recording& recording : Find(channel, from, to)) {
        if (const auto index = FirstIndex(recording, from, seek)) AppendPictures(recording, *index, to, pictures);
    }
    return pictures;
}

std::optional<Storage::Recording> Storage::RecordingOfSecond(int channel, Time time) const {
    const auto second = std::chrono::floor<std::chrono::seconds>(time);
    const auto found = Find(channel, second, second + 1s);
    return found.empty() ? std::nullopt : std::optional(found.front());
}

std::vector<Storage::Listed> Storage::List(int channel, Time from, Time to) const {
    using std::chrono::ceil;
    using std::chrono::floor;
    using std::chrono::seconds;
    const Habits::Listing listing = GetHabits().listing;
    const bool upToTheSearchsEnd = GetHabits().listsUpToTheSearchsEnd;
    const auto listedEnd = [&](const Recording& recording) {
        if (upToTheSearchsEnd && recording.end > to) return floor<seconds>(to);
        const Time last = TimeOf(recording, CountPictures(recording) - 1);
        // For a recording from 0 s to 10 s at 25 a second, whose last picture is at 9.96 s, Whole
        // gives 10, Truncated 9, RoundedUp 10 and Late 11.
        switch (listing) {
        case Habits::Listing::Whole:
            break;
        case Habits::Listing::Truncated:
            return floor<seconds>(last);
        case Habits::Listing::RoundedUp:
            return ceil<seconds>(last);
        case Habits::Listing::Late:
            return floor<seconds>(last + 1500ms);
        }
        return floor<seconds>(recording.end);
    };

    std::vector<Listed> listed;
    for (const Recording& recording : Find(channel, from, to)) {
        // listedEnd needs a last picture to work from.
        if (CountPictures(recording) == 0) continue;
        listed.push_back({recording.start, recording.listsEnd ? std::optional(listedEnd(recording)) : std::nullopt});
    }
    // Taken only now, because Find locks the same mutex.
    const std::lock_guard lock(mutex_);
    for (const Event& event : events_) {
        if (event.channel == channel && event.start < to && event.end > from) {
            listed.push_back({event.start, event.end, "Event"});
        }
    }
    // Stable, so a recording stays ahead of an event with the same start.
    std::ranges::stable_sort(listed, {}, &Listed::start);
    return listed;
}

void Storage::SetHabits(const Habits& habits) {
    const std::lock_guard lock(mutex_);
    habits_ = habits;
}

Storage::Habits Storage::GetHabits() const {
    const std::lock_guard lock(mutex_);
    return habits_;
}

void Storage::SetClock(Clock clock) {
    const std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

Storage::Time Storage::Now() const {
    std::unique_lock lock(mutex_);
    const Clock clock = clock_;
    // The clock is foreign code and runs unlocked, so it may itself call the storage without
    // deadlock.
    lock.unlock();
    return clock ? clock() : std::chrono::system_clock::now();
}

void Storage::Interrupt(int channel, Time at, Interruption how) {
    const std::lock_guard lock(mutex_);
    planned_.push_back({channel, at, how});
}

int Storage::ClosingConnections() const {
    const std::lock_guard lock(mutex_);
    return closing_;
}

void Storage::CountClosing(int change) {
    const std::lock_guard lock(mutex_);
    closing_ += change;
}

std::vector<Storage::Replay> Storage::Replays() const {
    const std::lock_guard lock(mutex_);
    return replays_;
}

bool Storage::IsSending() const {
    const Time now = Now();
    const std::lock_guard lock(mutex_);
    for (size_t replay = 0; replay < replays_.size(); ++replay) {
        if (replays_[replay].state == Replay::State::Sending && IsDue(dues_[replay], now)) return true;
    }
    return false;
}

size_t Storage::Begin(const Replay& replay) {
    const std::lock_guard lock(mutex_);
    replays_.push_back(replay);
    // Keeps dues_ in step with replays_. Neither ever shrinks, so a number stays valid; the empty
    // due means that the replay sends at once.
    dues_.emplace_back();
    return replays_.size() - 1;
}

Storage::Replay::State Storage::StateOf(size_t replay) const {
    const std::lock_guard lock(mutex_);
    return replays_.at(replay).state;
}

void Storage::SetState(size_t replay, Replay::State state) {
    const std::lock_guard lock(mutex_);
    replays_.at(replay).state = state;
}

void Storage::SetDue(size_t replay, std::optional<Time> due) {
    const std::lock_guard lock(mutex_);
    dues_.at(replay) = due;
}

void Storage::SendNothingFrom(int channel, Time from) {
    const std::lock_guard lock(mutex_);
    emptyFrom_.emplace_back(channel, from);
}

void Storage::ClearInterruptions() {
    const std::lock_guard lock(mutex_);
    planned_.clear();
    emptyFrom_.clear();
}

std::optional<Storage::Interruption> Storage::TakeInterruption(int channel, Time reached) {
    const std::lock_guard lock(mutex_);
    // The first planned wins, not the earliest in time; others that are due wait for a later call.
    const auto due = std::ranges::find_if(
        planned_, [&](const Planned& planned) { return planned.channel == channel && planned.at <= reached; });
    if (due == planned_.end()) return std::nullopt;
    const Interruption how = due->how;
    // A stall stays until ClearInterruptions, and so also hides those planned after it from
    // replays that have reached its time.
    if (how != Interruption::Stall) planned_.erase(due);
    return how;
}

bool Storage::TakeEmptyReplay(int channel, Time from) {
    const std::lock_guard lock(mutex_);
    const auto due = std::ranges::find_if(
        emptyFrom_, [&](const auto& planned) { return planned.first == channel && planned.second <= from; });
    if (due == emptyFrom_.end()) return false;
    emptyFrom_.erase(due);
    return true;
}

}  // namespace sim
