/*
 * The tests climb from plain arithmetic (frequency correction, the due-tick decision, rate to
 * period) to a running timer whose callback must arrive on the user-interface thread.
 * CounterFrequency is global and feeds each timer's Period, so a test that changes it has to
 * restore it. The threaded tests swap the real counter for a FakeClock through SetCounterSource;
 * real time then only bounds how long messages are pumped. The timer has to be gone before the
 * source is reset, because the source points into a local object.
 */
#include "common/threads/timer.h"

#include "platform/clock.h"
#include "platform/ui_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace {

TEST(TimerCalibration, KeepsTheReportedFrequencyWithinTenPercent) {
    struct Case {
        int64_t reported, shortest50ms, expected;
    };
    // Twenty 50 ms waits make one second, so 20 x shortest50ms is the measured frequency. It
    // replaces the reported one only when they disagree clearly: 20 x 50,030,000 = 1,000,600,000
    // is 0.06 % off and changes nothing. A measurement of 0 must not become a frequency of 0.
    const Case cases[] = {
        {3579545, 179000, 3579545},          // 20 x 179000 = 3,580,000: agrees
        {3579545, 150000, 3000000},          // the reported one is 19 % fast
        {3579545, 200000, 4000000},          // the wall clock says it is 12 % slow
        {1000000000, 50030000, 1000000000},  // a 50 ms wait that overslept 30 us
        {1000000000, 0, 1000000000},         // nothing measured
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalibratedFrequency(c.reported, c.shortest50ms), c.expected) << c.reported << " " << c.shortest50ms;
}

TEST(TimerCalibration, RunsOnceAndMeasuresTheShortWait) {
    CalibrateTimer();
    EXPECT_FALSE(CalibrationPending);
    EXPECT_EQ(CounterFrequency, platform::kPerformanceFrequency)
        << "the monotonic clock's frequency is exact; oversleeping on a busy machine must not change it";
    EXPECT_GE(ShortestWait, CounterFrequency / 1000) << "a 1 ms wait lasts at least 1 ms";
    const int64_t frequency = CounterFrequency;
    CalibrateTimer();
    EXPECT_EQ(CounterFrequency, frequency);
}

TEST(TimerCatchUp, BaseAdvancesByOnePeriodOrSkipsTheMissedOnes) {
    const int64_t p = 1000;
    struct Case {
        int64_t now;       // counter reading, base 0
        bool due, late;
        int64_t newBase;
    };
    // The base moves by whole periods only, so the schedule keeps its phase. From two elapsed
    // periods on, the tick counts as late.
    const Case limit2[] = {
        {999, false, false, 0},
        {1000, true, false, 1000},
        {1500, true, false, 1000},  // 1.5 periods: next due half a period later
        {2000, true, true, 2000},   // two periods: late, and k = 2 reaches the limit
        {3200, true, true, 3000},   // 3.2 periods: late, base to 3 periods, next due 0.8 later
        {100000, true, true, 100000},
    };
    for (const Case& c : limit2) {
        int64_t base = 0;
        bool late = false;
        EXPECT_EQ(QivTimer::DueTick(c.now, base, p, 2, late), c.due) << c.now;
        EXPECT_EQ(late, c.late) << c.now;
        EXPECT_EQ(base, c.newBase) << c.now;
    }
    // A high limit keeps the schedule: every missed tick is delivered, one period at a time.
    int64_t base = 0;
    // Same reading as the 3.2 row, but three elapsed periods stay below the limit of 100. The tick
    // is still late, yet the base moves by just one period, so a further call at 3200 would be due
    // again.
    bool late = false;
    EXPECT_TRUE(QivTimer::DueTick(3200, base, p, 100, late));
    EXPECT_TRUE(late);
    EXPECT_EQ(base, 1000);
}

TEST(TimerRate, IsHeldAtOneThousandAndSetsThePeriod) {
    QivTimer timer(2, nullptr, nullptr);
    EXPECT_EQ(timer.Rate, 10);
    EXPECT_EQ(timer.Period, CounterFrequency / 10);
    EXPECT_FALSE(timer.Enabled);
    EXPECT_TRUE(timer.Precise);

    // A round frequency makes the periods below exact. EXPECT failures do not leave the test, so
    // the restoring line at the end is reached.
    const int64_t saved = CounterFrequency;
    CounterFrequency = 10000000;
    timer.SetRate(5);
    EXPECT_EQ(timer.Period, 2000000);
    EXPECT_EQ(timer.RateRounded, 5);
    timer.SetRate(2500);
    EXPECT_EQ(timer.Rate, 1000);
    EXPECT_EQ(timer.Period, 10000);
    // The period comes from the exact rate: 10,000,000 / 2.5 = 4,000,000. The rounded rate of 3
    // would give 3,333,333.
    timer.SetRate(2.5);
    EXPECT_EQ(timer.RateRounded, 3);
    EXPECT_EQ(timer.Period, 4000000);
    timer.SetRate(0);
    timer.SetRate(-3);
    EXPECT_EQ(timer.Rate, 2.5) << "a rate that is not above 0 would divide by zero";
    CounterFrequency = saved;
}

// A fake counter that the test moves by hand.
struct FakeClock {
    // Atomic because the test writes it while the timer's thread reads it.
    std::atomic<int64_t> now{0};
    QivCounterSource source{[](void* p) { return static_cast<FakeClock*>(p)->now.load(); }, this};
};

struct TickLog {
    std::atomic<int> ticks{0};
    bool allOnUiThread = true;
};

void CountTick(void* p) {
    auto* log = static_cast<TickLog*>(p);
    // Written before the count is raised, so whoever sees the new count also sees this flag. Once
    // false it stays false.
    log->allOnUiThread = log->allOnUiThread && platform::IsUiThread();
    ++log->ticks;
}

// Processes messages for a while: ticks need the user-interface thread.
void Pump(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        platform::ProcessPendingMessages();
        WaitTimerEvent(1);
    }
}

bool PumpUntilTicks(TickLog& log, int ticks) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (log.ticks < ticks && std::chrono::steady_clock::now() < end) {
        platform::ProcessPendingMessages();
        WaitTimerEvent(1);
    }
    // Equality also catches a surplus: more ticks than asked for is a failure, like a timeout.
    return log.ticks == ticks;
}

TEST(TimerThread, TicksOnTheUiThreadWithCatchUpAgainstAFakeClock) {
    CalibrateTimer();
    FakeClock clock;
    // Installed before the timer is built, so its base starts at reading 0.
    SetCounterSource(&clock.source);
    TickLog log;
    {
        QivTimer timer(2, &CountTick, &log);
        timer.Precise = false;
        const int64_t p = timer.Period;
        Pump(20);
        EXPECT_EQ(log.ticks, 0) << "ticks are off after construction";

        timer.Enabled = true;
        clock.now = p + p / 2;
        EXPECT_TRUE(PumpUntilTicks(log, 1));
        Pump(20);
        EXPECT_EQ(log.ticks, 1) << "base moved by one period: the next tick is due at 2 periods";
        clock.now = 2 * p;
        EXPECT_TRUE(PumpUntilTicks(log, 2));
        EXPECT_EQ(timer.LateCount, 0);

        // The base stands at 2p. Three whole periods have passed, so it moves to 5p with a single
        // tick, and the next is due at 6p.
        clock.now = 5 * p + p / 5;  // 3.2 periods after the base
        EXPECT_TRUE(PumpUntilTicks(log, 3));
        Pump(20);
        EXPECT_EQ(log.ticks, 3) << "the missed ticks are dropped";
        EXPECT_EQ(timer.LateCount, 1);
        clock.now = 6 * p - 1;
        Pump(10);
        EXPECT_EQ(log.ticks, 3);
        clock.now = 6 * p;
        EXPECT_TRUE(PumpUntilTicks(log, 4));

        // Disabled, the base stays; the first tick after enabling comes at once and skips the rest.
        timer.Enabled = false;
        clock.now = 20 * p;
        Pump(20);
        EXPECT_EQ(log.ticks, 4);
        timer.Enabled = true;
        EXPECT_TRUE(PumpUntilTicks(log, 5));
        Pump(20);
        EXPECT_EQ(log.ticks, 5);
        EXPECT_EQ(timer.LateCount, 2);
        clock.now = 21 * p;
        EXPECT_TRUE(PumpUntilTicks(log, 6));
        EXPECT_TRUE(timer.Running);
    }
    SetCounterSource(nullptr);
    EXPECT_TRUE(log.allOnUiThread);
}

TEST(TimerThread, StopsWhileATickWaitsForTheUiThread) {
    FakeClock clock;
    SetCounterSource(&clock.source);
    TickLog log;
    auto timer = std::make_unique<QivTimer>(2, &CountTick, &log);
    timer->Enabled = true;
    clock.now = timer->Period * 3;
    WaitTimerEvent(20);  // the thread now waits in the synchronise call
    // This thread processes no messages here, so Stop() must release the waiting tick itself;
    // merely joining the timer's thread would hang.
    timer->Stop();
    EXPECT_FALSE(timer->Running);
    timer.reset();
    SetCounterSource(nullptr);
    // The tick in flight may be delivered or dropped; both are accepted.
    EXPECT_LE(log.ticks, 1);
}

}  // namespace
