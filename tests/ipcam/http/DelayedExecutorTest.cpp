/*
 * Pins down the order in which the executor runs scheduled and posted work, and what a cancel, an
 * exception or a full queue does to it. The clock stands still unless a test advances it, and
 * tasks add their letter to `ran_`, so one string shows what ran and in which order. Handles are
 * kept in variables because a task is cancelled when its handle goes away.
 */
#include "ipcam/http/DelayedExecutor.h"

#include <gmock/gmock.h>

namespace ipcam {
namespace {

using namespace std::chrono_literals;
using KORVELPI::Clock;

class DelayedExecutor : public testing::Test {
protected:
    DelayedExecutor() { Clock::Freeze({}); }
    ~DelayedExecutor() override { Clock::Restore(); }

    IDelayedExecution::Work Note(char name) {
        return [this, name] { ran_ += name; };
    }

    CDelayedExecutor executor_;
    std::string ran_;
};

TEST_F(DelayedExecutor, TasksRunWhenDueInTimeThenSchedulingOrder) {
    const TaskHandle tasks[] = {executor_.ScheduleAfter(2s, Note('d')), executor_.ScheduleAfter(1s, Note('b')),
                                executor_.ScheduleAfter(1s, Note('c')), executor_.ScheduleNow(Note('a'))};
    // Now 'a' is due since 0 s, and 'b' and 'c' since 1 s, a tie that scheduling order settles.
    // 'd' is due at 2 s and stays pending.
    Clock::Advance(1s);
    executor_.RunOneDue();
    EXPECT_EQ(ran_, "a");
    executor_.RunDue();
    EXPECT_EQ(ran_, "abc");
    EXPECT_TRUE(tasks[0].Pending());
    EXPECT_FALSE(tasks[1].Pending());
}

TEST_F(DelayedExecutor, AHandleCancelsOnlyItsOwnTask) {
    TaskHandle finished = executor_.ScheduleNow(Note('a'));
    executor_.RunDue();
    const TaskHandle stranger = executor_.ScheduleNow(Note('b'));
    // The task of this handle has already run, so the cancel must not hit 'b', which was queued
    // after it.
    finished.Cancel();

    TaskHandle replaced = executor_.ScheduleNow(Note('x'));
    // Assigning over a handle cancels the task it held, here 'x'; discarding the returned handle
    // below does the same to 'y'.
    replaced = executor_.ScheduleNow(Note('c'));
    static_cast<void>(executor_.ScheduleNow(Note('y')));
    executor_.RunDue();

    EXPECT_EQ(ran_, "abc");
    // Five were queued, 'x' and 'y' cancelled and three performed. The peak is three because 'c'
    // is queued beside 'b' and 'x' before the assignment drops 'x'. Taking the statistics resets
    // the counts but not the peak.
    EXPECT_EQ(executor_.TakeStatistics(),
              (DelayedExecutionStatistics{.canceled = 2, .max = 3, .limit = 1024, .queued = 5, .performed = 3}));
    EXPECT_EQ(executor_.TakeStatistics(), (DelayedExecutionStatistics{.max = 3, .limit = 1024}));
}

TEST_F(DelayedExecutor, ATaskMayRescheduleItselfAndCancelTheNext) {
    TaskHandle self;
    TaskHandle next;
    std::function<void()> again = [&] {
        ran_ += 'a';
        next.Cancel();
        // Replaces the handle of the very task that is running. The new task waits for the next
        // RunDue, otherwise the first call would never end.
        self = executor_.ScheduleNow(again);
    };
    self = executor_.ScheduleNow(again);
    next = executor_.ScheduleNow(Note('x'));
    executor_.RunDue();
    executor_.RunDue();
    EXPECT_EQ(ran_, "aa");
}

TEST_F(DelayedExecutor, OnlyTheTaskThatThrowsIsDropped) {
    const auto fail = []() -> bool { throw std::runtime_error("broken"); };
    const auto posted = [this] {
        ran_ += 'p';
        return false;
    };
    const TaskHandle tasks[] = {executor_.ScheduleNow(fail), executor_.ScheduleNow(Note('s')),
                                executor_.Post([] { return true; }), executor_.Post(fail), executor_.Post(posted)};
    EXPECT_THROW(executor_.RunDue(), std::runtime_error);
    EXPECT_THROW(executor_.RunPosted(), std::runtime_error);
    executor_.RunDue();
    // The first posted task returned true, but the second threw before RunPosted could report it.
    // This call runs the remaining task, which returns false, and still delivers that earlier
    // true.
    EXPECT_TRUE(executor_.RunPosted()) << "the change reported before the exception";
    EXPECT_EQ(ran_, "sp");
    EXPECT_FALSE(executor_.RunPosted());
}

TEST_F(DelayedExecutor, AFullQueueRefusesUntilATaskHasRun) {
    executor_.SetMaxQueued(1);
    const TaskHandle first = executor_.ScheduleNow(Note('a'));
    // A refusal shows as a handle that is not pending, not as an exception.
    EXPECT_FALSE(executor_.ScheduleNow(Note('x')).Pending());
    executor_.RunDue();
    EXPECT_TRUE(executor_.ScheduleNow(Note('b')).Pending());
}

}  // namespace
}  // namespace ipcam
