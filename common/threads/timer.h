#pragma once
// The program-wide timing state (the calibrated counter frequency, the shortest 1 ms wait, the
// short sleep) and QivTimer, a thread that calls a routine on the user-interface thread at a fixed
// rate measured against the performance counter.

#include "platform/thread.h"

#include <atomic>
#include <cstdint>

// Counter ticks per second as the program uses them; valid once CalibrateTimer has run.
extern int64_t CounterFrequency;
// The shortest measured duration of a 1 ms wait, in counter ticks.
extern int64_t ShortestWait;
// Set until the calibration has run.
extern std::atomic<bool> CalibrationPending;

// Measures the counter frequency and the shortest 1 ms wait, once per process (later calls return
// at once). Every user of CounterFrequency calls it first.
void CalibrateTimer();
// The calibration's rule: the reported frequency, unless 20 times the shortest 50 ms wait
// disagrees with it by more than 10 percent either way.
int64_t CalibratedFrequency(int64_t reported, int64_t shortest50msWait);

// Sleeps on the event that is never signalled.
void WaitTimerEvent(int milliseconds);

// The counter that the timer thread and the progress window read: the performance counter unless
// a source is set (tests drive them with a fake clock). The source must outlive its use.
struct QivCounterSource {
    int64_t (*read)(void* userData);
    void* userData;
};
void SetCounterSource(const QivCounterSource* source);
int64_t ReadCounter();

class QivTimer {
public:
    using TickFn = void (*)(void* object);

    // Starts the thread once construction is complete, with ticks disabled and a rate of 10.
    QivTimer(int catchUpLimit, TickFn onTick, void* object);
    // Stops the thread (Stop) and waits for it.
    ~QivTimer();
    QivTimer(const QivTimer&) = delete;
    QivTimer& operator=(const QivTimer&) = delete;

    // Ticks per second, held at most 1000; a rate that is not above 0 leaves the rate unchanged.
    void SetRate(double rate);
    // The owner's stop sequence, on the user-interface thread: ends the loop, processing pending
    // messages meanwhile (a due tick waits for this thread).
    void Stop();
    platform::Thread& Thread() { return thread_; }

    // One decision of the thread body at counter reading now with the due base: false when no tick
    // is due; otherwise advances the base (one period, or all whole missed periods once they reach
    // the catch-up limit), sets late when the tick is two or more periods late, and returns true.
    static bool DueTick(int64_t now, int64_t& base, int64_t period, int catchUpLimit, bool& late);

    std::atomic<int64_t> Period{0};
    int CatchUpLimit;
    std::atomic<int> LateCount{0};
    TickFn OnTick;
    void* OnTickObject;
    double Rate = 0;
    int RateRounded = 0;
    std::atomic<bool> Enabled{false};
    std::atomic<bool> Running{true};
    std::atomic<bool> KeepRunning{true};
    std::atomic<bool> Precise{true};

private:
    static void Execute(void* self);
    static void RunTick(void* self);

    // The due base starts as the counter when the timer is made, not when its thread first
    // runs, so that a late thread start cannot shift the schedule.
    int64_t startBase_ = 0;
    platform::Thread thread_;
};
