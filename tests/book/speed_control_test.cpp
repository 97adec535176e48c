#include "book/speed_control.h"

#include "common/threads/timer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A counter of 1000 ticks per second: one tick is a millisecond.
constexpr int64_t kFrequency = 1000;

struct Reader {
    QivSpeedControl s{kFrequency, 0};
    int64_t position = 0;
    int64_t time = 0;
    // Reads `letters` positions in `ms` milliseconds.
    void Read(int64_t letters, int64_t ms)
    {
        position += letters;
        time += ms;
        s.AddSample(position, time);
    }
};

std::vector<long double> RatesInOrder(QivSpeedControl& s)
{
    std::vector<long double> out;
    for (TBTreeItem* i = s.Rates.First(); i; i = s.Rates.Next(i))
        out.push_back(static_cast<QivSpeedControlLink*>(i)->Rate);
    return out;
}

TEST(SpeedControl, SamplesAreLinkedByRate) {
    Reader r;
    r.s.AddSample(0, 0);
    r.Read(300, 1000);
    r.Read(100, 1000);
    r.Read(0, 1000);  // the same position: no sample
    r.Read(200, 0);
    EXPECT_EQ(r.s.SampleCount, 4);
    EXPECT_EQ(RatesInOrder(r.s), (std::vector<long double>{0.1L, 0.2L, 0.3L}));
    const QivSpeedControlLink* last = r.s.Last->LinkPrev;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->TimeDiff, 1000);  // from the sample at 2000 to the one at 3000
    EXPECT_EQ(last->PositionDiff, 200);
    EXPECT_EQ(last->Earlier, r.s.Last->Prev);
    // Two samples at the same counter time are one tick apart.
    r.s.AddSample(700, 3000);
    EXPECT_EQ(r.s.Last->LinkPrev->TimeDiff, 1);
    EXPECT_EQ(RatesInOrder(r.s).back(), 100.0L);
}

TEST(SpeedControl, RemovingAMiddleSampleJoinsItsNeighbours) {
    Reader r;
    r.s.AddSample(0, 0);
    r.Read(100, 1000);
    r.Read(300, 1000);
    r.s.RemoveSample(r.s.First->Next);
    EXPECT_EQ(r.s.SampleCount, 2);
    const QivSpeedControlLink* link = r.s.First->LinkNext;
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link, r.s.Last->LinkPrev);
    EXPECT_EQ(link->TimeDiff, 2000);
    EXPECT_EQ(link->PositionDiff, 400);
    EXPECT_EQ(RatesInOrder(r.s), (std::vector<long double>{0.2L}));
    r.s.RemoveSample(r.s.First);
    EXPECT_EQ(r.s.Last->LinkPrev, nullptr);
    EXPECT_TRUE(r.s.Rates.Empty());
}

TEST(SpeedControl, KeepsTheNewestThreeHundredSamples) {
    Reader r;
    for (int i = 0; i < 350; ++i)
        r.Read(10, 100);
    EXPECT_EQ(r.s.SampleCount, 300);
    EXPECT_EQ(r.s.First->Position, 510);
    EXPECT_EQ(r.s.First->LinkPrev, nullptr);
    EXPECT_EQ(RatesInOrder(r.s).size(), 299u);
}

// Estimates with the given reading steps (letters per 1000 ms) and checks which links were
// averaged: minutes left for `remaining` positions at the trimmed mean speed.
long double FirstEstimate(const std::vector<int64_t>& steps, int64_t remaining)
{
    Reader r;
    r.s.AddSample(0, 0);
    for (int64_t letters : steps)
        r.Read(letters, 1000);
    // Past the averaging period: the first estimate becomes the average.
    return r.s.Estimate(r.position, r.position + remaining, r.time + 10000);
}

TEST(SpeedControl, EstimateTrimsTheSlowestAndFastestFifth) {
    // 5 samples, 4 links: ranks 1 to 4, all of them. Mean 25 letters/s = 1500 a minute.
    EXPECT_NEAR(double(FirstEstimate({10, 20, 30, 40}, 15000)), 10.0, 1e-9);
    // 10 samples, 9 links: ranks 2 to 8 (20..80, mean 50 a second); the jump and the crawl are
    // left out.
    EXPECT_NEAR(double(FirstEstimate({1000, 30, 80, 20, 1, 60, 40, 70, 50}, 30000)), 10.0, 1e-9);
    // 4 samples are too few.
    EXPECT_EQ(FirstEstimate({10, 20, 30}, 15000), -1);
}

TEST(SpeedControl, EstimatesAreAveragedOverFiveSeconds) {
    Reader r;
    r.s.AddSample(0, 0);
    for (int i = 0; i < 5; ++i)
        r.Read(100, 200);  // 500 letters a second
    // 30000 left at 30000 a minute: 1 minute; 60000 left: 2 minutes.
    EXPECT_EQ(r.s.Estimate(r.position, r.position + 30000, 1000), -1);
    EXPECT_EQ(r.s.Estimate(r.position, r.position + 60000, 3000), -1);
    EXPECT_EQ(r.s.EstimateCount, 2);
    EXPECT_NEAR(double(r.s.Estimate(r.position, r.position + 30000, 5001)), 4.0 / 3, 1e-9);
    EXPECT_EQ(r.s.EstimateCount, 0);
    EXPECT_EQ(r.s.PeriodStart, 5001);
    // The next period starts from there.
    EXPECT_NEAR(double(r.s.Estimate(r.position, r.position + 60000, 9000)), 4.0 / 3, 1e-9);
    EXPECT_NEAR(double(r.s.Estimate(r.position, r.position + 60000, 10002)), 2.0, 1e-9);
}

TEST(SpeedControl, NoEstimateWithoutForwardReading) {
    Reader r;
    r.s.AddSample(0, 0);
    for (int64_t letters : {100, -100, 100, -100, 100})
        r.Read(letters, 1000);
    // The middle rates cancel out: no speed, and no endless time left.
    EXPECT_EQ(r.s.Estimate(r.position, 100000, 10000), -1);
    EXPECT_EQ(r.s.EstimateCount, 0);
    // Past the end of the book: nothing left to estimate.
    Reader f;
    f.s.AddSample(0, 0);
    for (int i = 0; i < 6; ++i)
        f.Read(100, 1000);
    EXPECT_EQ(f.s.Estimate(f.position, f.position, 10000), -1);
    EXPECT_EQ(f.s.EstimateCount, 0);
    // Reading backwards from beyond the end: two negatives make no time left.
    Reader b;
    b.s.AddSample(5000, 0);
    b.position = 5000;
    for (int i = 0; i < 6; ++i)
        b.Read(-100, 1000);
    EXPECT_EQ(b.s.Estimate(b.position, 1000, 10000), -1);
    EXPECT_EQ(b.s.EstimateCount, 0);
}

TEST(SpeedControl, ClearForgetsSamplesAndEstimates) {
    Reader r;
    r.s.AddSample(0, 0);
    for (int i = 0; i < 6; ++i)
        r.Read(100, 1000);
    r.s.Estimate(r.position, r.position + 1000, r.time);
    ASSERT_GT(r.s.AverageEstimate, 0);
    r.s.Clear(777);
    EXPECT_EQ(r.s.SampleCount, 0);
    EXPECT_EQ(r.s.First, nullptr);
    EXPECT_TRUE(r.s.Rates.Empty());
    EXPECT_EQ(r.s.AverageEstimate, -1);
    EXPECT_EQ(r.s.PeriodStart, 777);
    EXPECT_EQ(r.s.LastReading, 777);
}

TEST(SpeedControl, SetUpUsesTheCalibratedFrequencyAndTheProgramsCounter) {
    static int64_t fakeNow = 123456;
    const QivCounterSource fake{[](void*) { return fakeNow; }, nullptr};
    SetCounterSource(&fake);
    QivSpeedControl s;
    EXPECT_FALSE(CalibrationPending.load());
    EXPECT_EQ(s.TickLength, 1.0L / CounterFrequency);
    EXPECT_EQ(s.PeriodStart, 123456);
    s.AddSample(10);
    fakeNow += 500;
    s.AddSample(20);
    EXPECT_EQ(s.Last->Time, 123956);
    EXPECT_EQ(s.Last->LinkPrev->TimeDiff, 500);
    SetCounterSource(nullptr);
}

}  // namespace
