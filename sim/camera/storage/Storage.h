#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "camera/media/Clip.h"

namespace sim {

/// A camera's memory card. It stores nothing: a recording is a clip that loops over a stretch of wall time, in the
/// past or the future, so that a test can work out every picture. Any thread.
class Storage {
public:
    using Time = std::chrono::system_clock::time_point;
    /// What paces a replay that is sent in real time. Called on the camera's threads.
    using Clock = std::function<Time()>;

    struct Recording {
        int channel = 0;
        Time start;         ///< The time of the clip's first picture. The timeline lists it truncated to its second.
        Time end;           ///< Exclusive.
        VideoFormat video;  ///< The recordings of a channel have one codec.
        /// Between two pictures; none takes the video's frame rate. A slow one makes a recording of few pictures.
        std::chrono::milliseconds period{};
        bool listsEnd = true;  ///< Without, the timeline gives it no EndTime, as for a recording still running.
        /// Stays a recording of its own where it continues the last one, as on a camera that begins a new one at
        /// every change of motion.
        bool separate = false;
    };

    /// What a camera that records all the time lists for an event: a recording inside the one that holds its
    /// pictures.
    struct Event {
        int channel = 0;
        std::chrono::sys_seconds start;
        std::chrono::sys_seconds end;
    };

    /// A recording or an event as the timeline lists it.
    struct Listed {
        Time start;
        std::optional<std::chrono::sys_seconds> end;
        const char* type = "Normal";
    };

    /// How the camera lists its recordings, and how it replays them: where it begins, where and how it stops, what
    /// it refuses, how it answers, and at what pace it sends.
    struct Habits {
        enum class Listing {
            Whole,      ///< The end of the last picture's interval.
            Truncated,  ///< The second of the last picture.
            RoundedUp,  ///< The whole second at or after the last picture.
            Late,       ///< The second 1.5 s after the last picture: the camera closes its file late.
        };
        enum class AtEnd {
            PlaysOn,      ///< Goes on with the next recording in the range, its first picture marked as a jump.
            Closes,       ///< Ends the replay there and closes the connection.
            FallsSilent,  ///< Ends the replay there and keeps the connection open.
        };

        /// Where a replay begins, for the time that it was asked from.
        enum class Seek {
            KeyBefore,  ///< At the key picture at or before it.
            KeyAfter,   ///< At the key picture at or after it.
            Exact,      ///< At the picture at or after it, key picture or not.
            /// At the start of the index block that holds it, at the key picture at or before that start: further
            /// back than KeyBefore, as a camera that finds a time only through an index of its recording.
            IndexPoint,
        };

        Listing listing = Listing::Whole;
        AtEnd atEnd = AtEnd::PlaysOn;
        bool marksEnd = true;  ///< Marks a recording's last picture as the end of its section.
        /// Answers a range of fractional seconds 457, as some cameras do that read only whole ones.
        bool refusesFractions = false;
        Seek seek = Seek::KeyBefore;
        /// Opens the recording that holds the second of the asked time, and replays only that one, stopping at its
        /// end as `atEnd` says (where playing on is falling silent): asked from just after a recording's last
        /// picture, it sends that recording's last pictures again. Without such a recording it replays as usual.
        bool opensRecordingOfSecond = false;
        /// Ends every replay after so many pictures, as it ends one at a recording's end; one that plays on falls
        /// silent.
        std::optional<size_t> picturesPerReplay;
        /// Sets the RTP marker on a picture's last packet.
        bool setsMarker = true;
        /// Sends the first pictures of a replay before it answers the PLAY, and answers inside a picture: after two
        /// pictures and half the packets of the third.
        bool sendsBeforeAnswer = false;
        /// Finishes the replay that it is sending, or holding, before it begins the one that a later PLAY asks
        /// for, as a camera does that ignores "Immediate: yes". That PLAY is answered at once; a stalled replay is
        /// given up.
        bool queuesPlays = false;
        /// Forgets a session once its replay has stopped (held, repeating, or sent with the connection left open),
        /// as if the session had timed out while the client waited: requests in it are then answered 454, and each
        /// SETUP names a new one.
        bool forgetsStoppedSessions = false;
        /// Sends each picture of a replay as long after its first as it was recorded after it, by the storage's
        /// clock, whatever Rate-Control asks for.
        bool sendsInRealTime = false;
        /// Lists its channels from the last to the first.
        bool listsLastChannelFirst = false;
        /// Lists a recording that goes on past the end of a search as ending there, with what it holds so far.
        bool listsUpToTheSearchsEnd = false;
    };

    struct Picture {
        Time time;
        VideoFormat video;
        size_t number = 0;  ///< In the clip of `video`.
        bool key = false;
        bool first = false;  ///< Of its recording.
        bool last = false;
    };

    /// What happens to a replay at a picture. The first three come in the middle of it.
    enum class Interruption {
        Cut,   ///< The connection is closed.
        Hold,  ///< Nothing more is sent, but requests are still answered.
        /// As Hold, for every replay that comes to that time until the test clears it: the card cannot be read there.
        Stall,
        /// The whole picture is sent again and again, with new sequence numbers, a few times a second, until the
        /// replay is asked for anew or torn down.
        Repeat,
        /// After the picture, the replay goes back by kRewind, to the key picture at or before that, and plays on.
        Rewind,
    };
    static constexpr std::chrono::seconds kRewind{2};
    /// Between the index points of a camera that seeks to them, from a recording's start on.
    static constexpr std::chrono::seconds kIndexBlock{20};

    struct Replay {
        enum class State { Sending, Held, Repeating, Sent, Cut, Abandoned };

        int channel = 0;
        Time from;
        Time to;
        State state = State::Sending;
    };

    /// A channel's recordings are added in the order of their times. One that continues the last lengthens it,
    /// unless it is `separate`.
    void Add(const Recording& recording);
    void Add(const Event& event);
    /// Those that reach into the range, whole.
    std::vector<Recording> Find(int channel, Time from = Time::min(), Time to = Time::max()) const;
    /// The pictures before `to` that a replay asked from `from` sends, by the habits' `seek` and
    /// `opensRecordingOfSecond`: by default, from the key picture at or before `from`, where a recording whose last
    /// picture lies before `from` has none of them.
    std::vector<Picture> Pictures(int channel, Time from, Time to) const;
    /// The pictures before `to` of every recording, from where `seek` begins for `from`: what a camera holds for
    /// the time, which one that opens the recording of the second asked for replays a recording at a time.
    std::vector<Picture> Recorded(int channel, Time from, Time to) const;
    std::vector<Picture> Recorded(int channel, Time from, Time to, Habits::Seek seek) const;
    /// What the timeline says of the recordings and events that reach into the range, in the order of their starts.
    std::vector<Listed> List(int channel, Time from, Time to) const;

    void SetHabits(const Habits& habits);
    Habits GetHabits() const;
    /// The system clock unless set; an empty one sets it back.
    void SetClock(Clock clock);
    Time Now() const;

    /// Happens once, to the first replay of the channel that comes to a picture of that time or later; a stall to
    /// each of them.
    void Interrupt(int channel, Time at, Interruption how);
    /// Once, to the first replay of the channel asked from that time or later: it is answered, sends nothing, and
    /// stops as a replay stops at a recording's end.
    void SendNothingFrom(int channel, Time from);
    void ClearInterruptions();
    /// Oldest first.
    std::vector<Replay> Replays() const;
    /// Some replay is in the state Sending and has something to send by the clock: one that is sent in real time
    /// and has sent all that is due waits only for the clock to move on.
    bool IsSending() const;
    /// Connections that the camera has closed and the client has not yet: it has still to see that they ended.
    int ClosingConnections() const;

    /// For the server. `Begin` returns the number by which the others know the replay.
    size_t Begin(const Replay& replay);
    /// The first recording that reaches into the whole second of the time.
    std::optional<Recording> RecordingOfSecond(int channel, Time time) const;
    Replay::State StateOf(size_t replay) const;
    void SetState(size_t replay, Replay::State state);
    /// When a replay that is sent in real time sends its next picture, by the clock; none once it sends at once.
    void SetDue(size_t replay, std::optional<Time> due);
    /// A picture due then may be sent now.
    static bool IsDue(const std::optional<Time>& due, Time now) { return !due || *due <= now; }
    std::optional<Interruption> TakeInterruption(int channel, Time reached);
    /// A replay asked from that time sends nothing.
    bool TakeEmptyReplay(int channel, Time from);
    void CountClosing(int change);

private:
    struct Planned {
        int channel;
        Time at;
        Interruption how;
    };

    mutable std::mutex mutex_;
    Habits habits_;
    Clock clock_;
    std::vector<Recording> recordings_;
    std::vector<Event> events_;
    std::vector<Planned> planned_;
    std::vector<std::pair<int, Time>> emptyFrom_;
    std::vector<Replay> replays_;
    std::vector<std::optional<Time>> dues_;  ///< Of the replays.
    int closing_ = 0;
};

}  // namespace sim
