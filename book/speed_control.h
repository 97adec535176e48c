#pragma once
// Measurement of the actual reading speed from timed position samples, from which the tool
// bar shows the time left in the book. Rates between consecutive samples are kept ordered in a
// tree; the estimate takes the mean of the middle three fifths of them, so that single pauses
// and jumps do not move it, and the estimates are averaged over periods of 5 seconds.

#include <cstdint>

#include "common/records/balanced_tree.h"

class QivSpeedControl;
struct QivSpeedControlLink;

// One sample: a text position and the counter time at which the reading stood there.
struct QivSpeedControlEvent {
    QivSpeedControlEvent* Next = nullptr;
    QivSpeedControlEvent* Prev = nullptr;
    QivSpeedControl* Owner = nullptr;
    QivSpeedControlLink* LinkNext = nullptr;  // to the following sample
    QivSpeedControlLink* LinkPrev = nullptr;  // from the preceding sample
    int64_t Position = 0;
    int64_t Time = 0;  // performance-counter value
};

// The rate between two samples, an item of the owner's rate tree.
struct QivSpeedControlLink : TBTreeItem {
    QivSpeedControl* Owner = nullptr;
    QivSpeedControlEvent* Earlier = nullptr;
    QivSpeedControlEvent* Later = nullptr;
    int64_t TimeDiff = 1;      // counter ticks, at least 1
    int64_t PositionDiff = 0;
    long double Rate = 0;      // positions per tick
};

class QivSpeedControl {
public:
    static constexpr int kMaxSamples = 300;
    static constexpr long double kAveragingSeconds = 5;

    // Set up with the calibrated counter frequency, the stopwatch at the current counter.
    QivSpeedControl();
    // Set up with a given counter frequency and counter time.
    QivSpeedControl(int64_t counterFrequency, int64_t now) { Setup(counterFrequency, now); }
    ~QivSpeedControl() { DeleteSamples(); }
    QivSpeedControl(const QivSpeedControl&) = delete;
    QivSpeedControl& operator=(const QivSpeedControl&) = delete;

    // Forgets every sample and estimate; the stopwatch restarts at now.
    void Setup(int64_t counterFrequency, int64_t now);
    void Clear();
    void Clear(int64_t now);
    // Appends a sample (position, now) unless the newest sample already has this position; keeps
    // at most kMaxSamples, dropping the oldest.
    void AddSample(int64_t position);
    void AddSample(int64_t position, int64_t now);
    // With more than 4 samples, estimates the minutes from position to endPosition at the
    // measured speed and adds a positive estimate to the running average. Returns the average
    // estimate: minutes left, or -1 while there is none.
    long double Estimate(int64_t position, int64_t endPosition);
    long double Estimate(int64_t position, int64_t endPosition, int64_t now);
    // Takes a sample out; when it stood between two others, a new link joins them.
    void RemoveSample(QivSpeedControlEvent* sample);

    // Rate order for the tree: -1, 0 or 1.
    static int CompareLinks(void* userData, const void* a, const void* b);

    int32_t SampleCount = 0;
    QivSpeedControlEvent* First = nullptr;
    QivSpeedControlEvent* Last = nullptr;
    int64_t PeriodStart = 0;   // start of the current averaging period
    int64_t LastReading = 0;   // the stopwatch's last reading
    long double TickLength = 0;  // seconds per counter tick
    int32_t FrequencyLog = 0;    // ceil(ln(frequency))
    TBTree Rates{0, &QivSpeedControl::CompareLinks, nullptr};
    int32_t EstimateCount = 0;
    long double EstimateSum = 0;
    long double AverageEstimate = -1;

private:
    void Link(QivSpeedControlEvent* earlier, QivSpeedControlEvent* later);
    void DeleteLink(QivSpeedControlLink* link);
    void DeleteSamples();
};
