/*
 * Measures how long short sleeps really take, then uses that to pace a thread that ticks on the
 * user-interface thread. Calibration fills the two global tick counts before a timer derives its
 * period from them. The timer thread compares the counter with a due base, hands due ticks over
 * synchronously, and otherwise sleeps or spins until the next one. Stopping relies on two flags:
 * the owner clears one, and the thread clears the other as it ends.
 */
#include "common/threads/timer.h"

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/ui_thread.h"

#include <cmath>
#include <mutex>

int64_t CounterFrequency = platform::kPerformanceFrequency;
int64_t ShortestWait = platform::kPerformanceFrequency / 1000;
std::atomic<bool> CalibrationPending{true};

namespace {

std::atomic<const QivCounterSource*> counterSource{nullptr};

void Calibrate() {
    const int64_t f = platform::kPerformanceFrequency;
    int64_t shortest = f;
    // This unmeasured wait makes the first measured interval start just after a wake-up.
    WaitTimerEvent(1);
    int64_t t = platform::PerformanceCounter();
    for (int i = 0; i < 10; ++i) {
        WaitTimerEvent(1);
        int64_t n = platform::PerformanceCounter();
        if (n - t < shortest)
            shortest = n - t;
        t = n;
    }
    ShortestWait = shortest;
    if (platform::kPerformanceFrequencyIsExact) {
        CounterFrequency = f;
        return;
    }
    int64_t w = f;
    for (int i = 0; i < 3; ++i) {
        // The first interval starts at the last reading of the loop above, so no extra aligning
        // wait is needed.
        WaitTimerEvent(50);
        int64_t n = platform::PerformanceCounter();
        if (n - t < w)
            w = n - t;
        t = n;
    }
    CounterFrequency = CalibratedFrequency(f, w);
}

}  // namespace

void CalibrateTimer() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Concurrent callers block here until the values are written; the release store then
        // publishes them to threads that load the flag with acquire.
        Calibrate();
        CalibrationPending.store(false, std::memory_order_release);
    });
}

int64_t CalibratedFrequency(int64_t reported, int64_t shortest50msWait) {
    if (shortest50msWait <= 0)
        return reported;
    const double f = double(reported);
    const double estimate = 20.0 * double(shortest50msWait);
    // With 10,000,000 reported, a shortest wait of 400,000 gives 8,000,000, which replaces it;
    // 480,000 gives 9,600,000, and the reported value stays.
    if (f > 1.1 * estimate || estimate > 1.1 * f)
        return 20 * shortest50msWait;
    return reported;
}

void WaitTimerEvent(int milliseconds) {
    platform::ShortSleep(milliseconds);
}

void SetCounterSource(const QivCounterSource* source) {
    counterSource.store(source);
}

int64_t ReadCounter() {
    const QivCounterSource* source = counterSource.load(std::memory_order_acquire);
    return source ? source->read(source->userData) : platform::PerformanceCounter();
}

// ---- QivTimer -----------------------------------------------------------------------------

QivTimer::QivTimer(int catchUpLimit, TickFn onTick, void* object)
    : CatchUpLimit(catchUpLimit), OnTick(onTick), OnTickObject(object) {
    if (CalibrationPending.load(std::memory_order_acquire))
        CalibrateTimer();
    SetRate(10);
    LateCount = 0;
    startBase_ = ReadCounter();
    thread_.Start(&QivTimer::Execute, this);
}

QivTimer::~QivTimer() {
    Stop();
    thread_.Join();
}

void QivTimer::SetRate(double rate) {
    // Written as a negation so that NaN is refused too.
    if (!(rate > 0))
        return;
    Rate = rate > 1000 ? 1000 : rate;
    RateRounded = int(std::floor(Rate + 0.5));
    int64_t period = int64_t(double(CounterFrequency) / Rate);
    // DueTick divides by the period, so it must not be 0.
    Period = period > 0 ? period : 1;
}

void QivTimer::Stop() {
    KeepRunning = false;
    if (!thread_.Started())
        return;
    // The thread may be blocked in Synchronize until this thread handles its tick, so joining
    // without processing messages could deadlock.
    while (Running) {
        platform::ProcessPendingMessages();
        WaitTimerEvent(1);
    }
}

bool QivTimer::DueTick(int64_t now, int64_t& base, int64_t period, int catchUpLimit, bool& late) {
    if (now < base + period)
        return false;
    late = now >= base + 2 * period;
    int64_t k = (now - base) / period;
    // With base 0, period 100 and limit 5, a reading of 350 moves the base to 100, leaving later
    // ticks to catch up; 720 moves it to 700 and drops the missed ones.
    base += k < catchUpLimit ? period : k * period;
    return true;
}

void QivTimer::RunTick(void* self) {
    auto* timer = static_cast<QivTimer*>(self);
    if (timer->OnTick)
        timer->OnTick(timer->OnTickObject);
}

void QivTimer::Execute(void* self) {
    auto* timer = static_cast<QivTimer*>(self);
    int64_t base = timer->startBase_;
    try {
        while (timer->KeepRunning) {
            if (timer->Enabled) {
                const int64_t now = ReadCounter();
                const int64_t period = timer->Period;
                bool late = false;
                if (DueTick(now, base, period, timer->CatchUpLimit, late)) {
                    if (late)
                        ++timer->LateCount;
                    platform::Synchronize(&QivTimer::RunTick, timer);
                    continue;
                }
                // Spins when even the shortest sleep would reach or pass the due time.
                if (timer->Precise && now + ShortestWait >= base + period)
                    continue;
            }
            WaitTimerEvent(1);
        }
    } catch (...) {
        // A tick routine that throws ends the thread, as a failed thread body does; the owner's
        // stop sequence must still see the thread end.
    }
    // Stop loops until this is cleared, so it must also be reached after an exception.
    timer->Running = false;
}
