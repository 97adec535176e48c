/*
 * Checks the conversion of packed DOS stamps and 64-bit file times to SYSTEMTIME, the comparison
 * of two such times, and the result of a shutdown request. Times are built with Make and read back
 * through Of, so all eight fields are compared at once. The local conversions depend on the zone
 * last set, so SetZone comes before them.
 */
#include "common/files/file_times.h"
#include "common/files/system_utils.h"
#include "platform/shutdown.h"
#include "tests/support/date_time.h"
#include "tests/support/shutdown_probe.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace {

using testsupport::Fields;
using testsupport::Make;
using testsupport::Of;

// Fields run year, month, day of week, day, hour, minute, second, milliseconds: the weekday stands
// before the day.
const Fields kZero = {0, 0, 0, 0, 0, 0, 0, 0};

class FileTimes : public testsupport::ZoneTest {};

// The stamps that zipinfo reads, and invalid ones, which give zero fields.
TEST_F(FileTimes, DosStamps) {
    std::vector<testsupport::DosStampRow> cases(std::begin(testsupport::kZipinfoStamps),
                                                std::end(testsupport::kZipinfoStamps));
    cases.push_back({0, kZero});
    cases.push_back({0x01a10000, kZero});       // month 13
    cases.push_back({0x00210000 | 30, kZero});  // second 60
    for (const testsupport::DosStampRow& c : cases) {
        SCOPED_TRACE(c.stamp);
        // Starting from ones shows that a bad stamp really clears the fields, rather than leaving
        // them as they were.
        SYSTEMTIME st = Make({1, 1, 1, 1, 1, 1, 1, 1});
        DosDateToSystemTime(st, int(c.stamp));
        EXPECT_EQ(Of(st), c.fields);
        st = Make({1, 1, 1, 1, 1, 1, 1, 1});
        // A zero high half marks the low half as a DOS stamp; the next test passes a nonzero one
        // and gets a file time conversion.
        FileStampToSystemTime(st, c.stamp, 0);
        EXPECT_EQ(Of(st), c.fields);
    }
}

// 133602912001234567 is 2024-05-16 00:00:00.123 UTC, a Thursday (Python's datetime); 09:30 in
// Adelaide ("TZ=Australia/Adelaide date -d @1715817600").
TEST_F(FileTimes, FileTimesInLocalTime) {
    const uint64_t stamp = 133602912001234567ull;
    uint32_t low = uint32_t(stamp), high = uint32_t(stamp >> 32);
    SYSTEMTIME st;
    SetZone("UTC");
    FileTimeToLocalSystemTime(st, low, high);
    EXPECT_EQ(Of(st), (Fields{2024, 5, 4, 16, 0, 0, 0, 123}));
    SetZone("Australia/Adelaide");
    FileTimeToLocalSystemTime(st, low, high);
    EXPECT_EQ(Of(st), (Fields{2024, 5, 4, 16, 9, 30, 0, 123}));
    FileStampToSystemTime(st, low, high);
    EXPECT_EQ(Of(st), (Fields{2024, 5, 4, 16, 9, 30, 0, 123}));
    // The top bit puts the value outside the valid file time range. st still holds the Adelaide
    // time, so zeros prove it was cleared.
    FileTimeToLocalSystemTime(st, 0, 0x80000000u);
    EXPECT_EQ(Of(st), kZero);
}

TEST(CompareSystemTimes, OrdersByDateAndTimeOnly) {
    const Fields base = {2012, 11, 4, 15, 10, 30, 20, 500};
    struct Case {
        Fields other;
        int result;
    } cases[] = {
        {{2012, 11, 4, 15, 10, 30, 20, 999}, 0},  // milliseconds ignored
        {{2012, 11, 0, 15, 10, 30, 20, 500}, 0},  // day of week ignored
        {{2011, 12, 4, 31, 23, 59, 59, 999}, 1},
        {{2013, 1, 4, 1, 0, 0, 0, 0}, -1},
        {{2012, 10, 4, 30, 10, 30, 20, 500}, 1},
        {{2012, 11, 4, 16, 0, 0, 0, 0}, -1},
        {{2012, 11, 4, 15, 9, 59, 59, 0}, 1},
        {{2012, 11, 4, 15, 10, 31, 0, 0}, -1},
        {{2012, 11, 4, 15, 10, 30, 19, 999}, 1},
        {{2012, 11, 4, 15, 10, 30, 21, 0}, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareSystemTimes(Make(base), Make(c.other)), c.result);
        // Swapping the arguments must flip the sign, and equal times stay 0.
        EXPECT_EQ(CompareSystemTimes(Make(c.other), Make(base)), -c.result);
    }
}

TEST(ShutDownWindowsFailed, FalseWhenStartedTrueWhenNot) {
    testsupport::ShutdownProbe probe;  // the answer: whether the shutdown started
    platform::SetShutdownHandler(testsupport::ProbeShutdown, &probe);
    EXPECT_FALSE(ShutDownWindowsFailed());
    probe.answer = false;
    EXPECT_TRUE(ShutDownWindowsFailed());
    EXPECT_EQ(probe.calls, 2);
    // The handler holds a pointer to the local probe, so it is removed before probe goes out of
    // scope.
    platform::SetShutdownHandler(nullptr, nullptr);
}

}  // namespace
