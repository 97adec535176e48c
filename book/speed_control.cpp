/*
 * Estimates the minutes of reading left from samples of text position against a performance
 * counter. Samples form a list in order of arrival, and each neighbouring pair shares a link whose
 * rate also sits in a sorted tree. Adding or removing a sample updates list, links and tree
 * together, so the tree holds one rate fewer than there are samples. Estimate averages the middle
 * rates and publishes a new average only when a period closes.
 */
#include "book/speed_control.h"

#include <algorithm>
#include <cmath>

#include "common/threads/timer.h"

QivSpeedControl::QivSpeedControl()
{
    if (CalibrationPending.load(std::memory_order_acquire))
        CalibrateTimer();
    Setup(CounterFrequency, ReadCounter());
}

void QivSpeedControl::Setup(int64_t counterFrequency, int64_t now)
{
    TickLength = 1.0L / counterFrequency;
    FrequencyLog = int32_t(std::ceil(std::log(double(counterFrequency))));
    Clear(now);
}

void QivSpeedControl::Clear()
{
    Clear(ReadCounter());
}

void QivSpeedControl::Clear(int64_t now)
{
    DeleteSamples();
    EstimateCount = 0;
    EstimateSum = 0;
    AverageEstimate = -1;
    PeriodStart = now;
    LastReading = now;
}

void QivSpeedControl::DeleteSamples()
{
    // The first sample has no preceding link, so removing it never creates a joining link.
    while (First)
        RemoveSample(First);
}

int QivSpeedControl::CompareLinks(void*, const void* a, const void* b)
{
    long double ra = static_cast<const QivSpeedControlLink*>(a)->Rate;
    long double rb = static_cast<const QivSpeedControlLink*>(b)->Rate;
    return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

void QivSpeedControl::Link(QivSpeedControlEvent* earlier, QivSpeedControlEvent* later)
{
    auto* link = new QivSpeedControlLink;
    link->Owner = this;
    link->Earlier = earlier;
    link->Later = later;
    // At least one tick, so that two samples with the same counter value do not divide by zero.
    link->TimeDiff = std::max<int64_t>(1, later->Time - earlier->Time);
    // Differences of two 64-bit positions may pass 64 bits: the rate is taken in long double.
    link->PositionDiff = int64_t(uint64_t(later->Position) - uint64_t(earlier->Position));
    link->Rate = (static_cast<long double>(later->Position) - earlier->Position) / link->TimeDiff;
    earlier->LinkNext = link;
    later->LinkPrev = link;
    Rates.Insert(link);
}

void QivSpeedControl::DeleteLink(QivSpeedControlLink* link)
{
    // The link leaves the tree while its Rate is still valid; it is freed last.
    Rates.Remove(link);
    link->Earlier->LinkNext = nullptr;
    link->Later->LinkPrev = nullptr;
    delete link;
}

void QivSpeedControl::AddSample(int64_t position)
{
    AddSample(position, ReadCounter());
}

void QivSpeedControl::AddSample(int64_t position, int64_t now)
{
    // A pause is not lost by this: it lengthens the next link. Position 100 at tick 0, again at
    // tick 50, then 150 at tick 100 gives one rate of 50 / 100 = 0.5.
    if (Last && Last->Position == position)
        return;
    auto* sample = new QivSpeedControlEvent;
    sample->Owner = this;
    sample->Position = position;
    sample->Time = now;
    sample->Prev = Last;
    (Last ? Last->Next : First) = sample;
    Last = sample;
    ++SampleCount;
    if (sample->Prev)
        Link(sample->Prev, sample);
    while (SampleCount > kMaxSamples)
        RemoveSample(First);
}

void QivSpeedControl::RemoveSample(QivSpeedControlEvent* sample)
{
    // The neighbours are read first because DeleteLink frees the links that lead to them.
    QivSpeedControlEvent* before = sample->LinkPrev ? sample->LinkPrev->Earlier : nullptr;
    QivSpeedControlEvent* after = sample->LinkNext ? sample->LinkNext->Later : nullptr;
    if (sample->LinkPrev)
        DeleteLink(sample->LinkPrev);
    if (sample->LinkNext)
        DeleteLink(sample->LinkNext);
    (sample->Prev ? sample->Prev->Next : First) = sample->Next;
    (sample->Next ? sample->Next->Prev : Last) = sample->Prev;
    --SampleCount;
    delete sample;
    if (before && after)
        Link(before, after);
}

long double QivSpeedControl::Estimate(int64_t position, int64_t endPosition)
{
    return Estimate(position, endPosition, ReadCounter());
}

long double QivSpeedControl::Estimate(int64_t position, int64_t endPosition, int64_t now)
{
    int n = SampleCount;
    if (n <= 4)
        return AverageEstimate;
    // The middle of the rates: 1-based ranks n/5 .. 4n/5 in ascending order.
    int firstRank = std::max(1, n / 5);
    // With 10 samples there are 9 rates and ranks 2 to 8 are averaged; with 5 samples, ranks 1 to
    // 4, which is all of them.
    int lastRank = std::max(firstRank, n * 4 / 5);
    auto* link = static_cast<QivSpeedControlLink*>(Rates.First());
    for (int rank = 1; link && rank < firstRank; ++rank)
        link = static_cast<QivSpeedControlLink*>(Rates.Next(link));
    long double sum = 0;
    int m = 0;
    for (int rank = firstRank; link && rank <= lastRank; ++rank) {
        sum += link->Rate;
        ++m;
        link = static_cast<QivSpeedControlLink*>(Rates.Next(link));
    }
    // Reading that stands still or goes backwards gives no speed to divide by.
    if (m == 0 || !(sum > 0))
        return AverageEstimate;
    // A mean of 0.02 positions per tick with ticks of 0.001 s is 1200 positions per minute, so
    // 6000 remaining positions take 5 minutes.
    long double perMinute = sum * 60 / (TickLength * m);
    long double minutes = (static_cast<long double>(endPosition) - position) / perMinute;
    // Nothing left to read gives no estimate (nor an endless one).
    if (!(minutes > 0) || !std::isfinite(minutes))
        return AverageEstimate;
    EstimateSum += minutes;
    ++EstimateCount;
    LastReading = now;
    // Until the first period closes the result stays -1; later it keeps the previous period's
    // average while new estimates collect.
    if ((LastReading - PeriodStart) * TickLength > kAveragingSeconds) {
        AverageEstimate = EstimateSum / EstimateCount;
        EstimateCount = 0;
        EstimateSum = 0;
        PeriodStart = LastReading;
    }
    return AverageEstimate;
}
