/*
 * Checks the conversions between FILETIME values, calendar fields, DOS stamps, day-number doubles
 * and Unix times against tables worked out elsewhere. FILETIME and DOS rows are converted to
 * fields and back again, so both directions are held to one table. Further tests pin the ends of
 * each range and the refusal of impossible dates, and the local time test sets the time zone
 * itself, so its results do not depend on the machine.
 */
#include "platform/date_time.h"
#include "tests/support/date_time.h"

#include <gtest/gtest.h>

namespace {

using testsupport::Fields;
using testsupport::Make;
using testsupport::Of;

// Expected fields computed with Python's datetime (datetime(1601,1,1) + timedelta(microseconds=
// ft // 10), day of week isoweekday() % 7; the last rows shifted by 400-year cycles of 146097
// days to stay inside datetime's range).
TEST(DateTime, FileTimeToSystemTimeMatchesPython) {
    // The third field is the day of the week with Sunday as 0: {2024, 5, 4, 16, ...} is Thursday,
    // 16 May. The file time counts steps of 100 ns.
    struct Case {
        uint64_t fileTime;
        Fields fields;
    } cases[] = {
        {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
        {315359999999999ull, {1601, 12, 1, 31, 23, 59, 59, 999}},
        {116444736000000000ull, {1970, 1, 4, 1, 0, 0, 0, 0}},
        {125911584000000000ull, {2000, 1, 6, 1, 0, 0, 0, 0}},
        {133602912001234567ull, {2024, 5, 4, 16, 0, 0, 0, 123}},
        {0x7ffa65e8a41e3fffull, {30823, 9, 6, 16, 2, 48, 5, 477}},
        {0x7fffffffffffffffull, {30828, 9, 4, 14, 2, 48, 5, 477}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileTime);
        SYSTEMTIME st;
        ASSERT_TRUE(platform::FileTimeToSystemTime(c.fileTime, st));
        EXPECT_EQ(Of(st), c.fields);
        uint64_t back = 0;
        ASSERT_TRUE(platform::SystemTimeToFileTime(st, back));
        // A value ending in 1234567 therefore comes back ending in 1230000.
        EXPECT_EQ(back, c.fileTime / 10000 * 10000);  // milliseconds are the finest unit kept
    }
    SYSTEMTIME st;
    // The first value with the top bit set is refused; the last row of the table, one less, is the
    // highest accepted.
    EXPECT_FALSE(platform::FileTimeToSystemTime(0x8000000000000000ull, st));
}

TEST(DateTime, DosStampsMatchZipinfo) {
    for (const testsupport::DosStampRow& c : testsupport::kZipinfoStamps) {
        SCOPED_TRACE(c.stamp);
        SYSTEMTIME st;
        ASSERT_TRUE(platform::DosDateTimeToSystemTime(c.stamp, st));
        EXPECT_EQ(Of(st), c.fields);
        uint32_t back = 0;
        ASSERT_TRUE(platform::SystemTimeToDosDateTime(st, back));
        EXPECT_EQ(back, c.stamp);
    }
}

// The upper 16 bits hold the date: years since 1980 from bit 9, month from bit 5, day from bit 0.
// The lower 16 hold the time: hour from bit 11, minute from bit 5 and the seconds halved, so 30
// would mean second 60.
TEST(DateTime, InvalidDosStampsAreRefused) {
    SYSTEMTIME st;
    EXPECT_FALSE(platform::DosDateTimeToSystemTime(0, st));           // month 0, day 0
    EXPECT_FALSE(platform::DosDateTimeToSystemTime(0x00200000, st));  // day 0
    EXPECT_FALSE(platform::DosDateTimeToSystemTime(0x01a10000, st));  // month 13
    // 2001-02-29 does not exist; 2001-04-31 neither.
    EXPECT_FALSE(platform::DosDateTimeToSystemTime((21u << 9 | 2u << 5 | 29u) << 16, st));
    EXPECT_FALSE(platform::DosDateTimeToSystemTime((21u << 9 | 4u << 5 | 31u) << 16, st));
    // 1 January 2000 is a valid date, so only the time bits added below can cause a refusal.
    uint32_t date = (20u << 9 | 1u << 5 | 1u) << 16;
    EXPECT_FALSE(platform::DosDateTimeToSystemTime(date | 24u << 11, st));    // hour 24
    EXPECT_FALSE(platform::DosDateTimeToSystemTime(date | 60u << 5, st));     // minute 60
    EXPECT_FALSE(platform::DosDateTimeToSystemTime(date | 30u, st));          // second 60
    EXPECT_TRUE(platform::DosDateTimeToSystemTime(date | 29u, st));           // second 58
    EXPECT_EQ(st.second, 58);

    // Seven bits of year reach from 1980 to 1980 + 127 = 2107; these two dates lie just outside on
    // either side.
    SYSTEMTIME early = Make({1979, 12, 0, 31, 0, 0, 0, 0});
    uint32_t stamp = 0;
    EXPECT_FALSE(platform::SystemTimeToDosDateTime(early, stamp));
    SYSTEMTIME late = Make({2108, 1, 0, 1, 0, 0, 0, 0});
    EXPECT_FALSE(platform::SystemTimeToDosDateTime(late, stamp));
}

// Expected values computed with Python: days = (date(y,m,d) - date(1899,12,30)).days,
// frac = seconds of the day / 86400, value days + frac, or days - frac before the epoch.
TEST(DateTime, SystemTimeToDateTimeMatchesPython) {
    // Before the epoch the fraction still counts away from zero: 29 December 1899, 6:00 is day -1
    // with fraction 0.25, so -1 - 0.25 = -1.25. The day of the week is 0 in each row whatever the
    // date, so the result must not depend on it.
    struct Case {
        Fields fields;
        double value;
    } cases[] = {
        {{1899, 12, 0, 30, 0, 0, 0, 0}, 0.0},
        {{1899, 12, 0, 30, 18, 0, 0, 0}, 0.75},
        {{1899, 12, 0, 29, 6, 0, 0, 0}, -1.25},
        {{1601, 1, 0, 1, 12, 0, 0, 0}, -109205.5},
        {{1970, 1, 0, 1, 0, 0, 0, 0}, 25569.0},
        {{2000, 2, 0, 29, 12, 34, 56, 789}, 36585.5242683912},
        {{2024, 7, 0, 15, 8, 5, 6, 0}, 45488.336875},
        {{9999, 12, 0, 31, 23, 59, 59, 999}, 2958465.9999999884},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Far from any expected value, so a result that was not written fails the comparison.
        double value = -1e9;
        ASSERT_TRUE(platform::SystemTimeToDateTime(Make(c.fields), value));
        // A millisecond is about 1.2e-8 of a day, so this tolerance still catches an error of one.
        EXPECT_NEAR(value, c.value, 1e-9);
    }
    double value = 7;
    EXPECT_FALSE(platform::SystemTimeToDateTime(Make({2001, 2, 0, 29, 0, 0, 0, 0}), value));
    EXPECT_FALSE(platform::SystemTimeToDateTime(Make({2001, 1, 0, 1, 24, 0, 0, 0}), value));
    EXPECT_FALSE(platform::SystemTimeToDateTime(Make({2001, 1, 0, 1, 0, 0, 0, 1000}), value));
    EXPECT_FALSE(platform::SystemTimeToDateTime(Make({0, 1, 0, 1, 0, 0, 0, 0}), value));
    // A refused conversion leaves the caller's value alone.
    EXPECT_EQ(value, 7);
}

class LocalZone : public testsupport::ZoneTest {};

// The offset is the one in force at the instant: summer and winter differ in Berlin.
TEST_F(LocalZone, LocalFileTimeUsesTheOffsetOfTheInstant) {
    SetZone("Europe/Berlin");
    const uint64_t hour = 36000000000ull;
    uint64_t winter = 0, summer = 0;
    SYSTEMTIME st = Make({2024, 1, 0, 15, 12, 0, 0, 0});
    uint64_t utcWinter = 0, utcSummer = 0;
    ASSERT_TRUE(platform::SystemTimeToFileTime(st, utcWinter));
    // Only the month changes, so both instants are noon UTC on the 15th.
    st.month = 7;
    ASSERT_TRUE(platform::SystemTimeToFileTime(st, utcSummer));
    ASSERT_TRUE(platform::FileTimeToLocalFileTime(utcWinter, winter));
    ASSERT_TRUE(platform::FileTimeToLocalFileTime(utcSummer, summer));
    // Berlin is one hour ahead of UTC in January and two in July.
    EXPECT_EQ(winter - utcWinter, hour);
    EXPECT_EQ(summer - utcSummer, 2 * hour);

    SetZone("UTC");
    uint64_t same = 0;
    ASSERT_TRUE(platform::FileTimeToLocalFileTime(utcSummer, same));
    EXPECT_EQ(same, utcSummer);
    EXPECT_FALSE(platform::FileTimeToLocalFileTime(0x8000000000000000ull, same));

    // East of UTC the last instants would pass the top of the range.
    SetZone("Asia/Tokyo");
    EXPECT_FALSE(platform::FileTimeToLocalFileTime(0x7FFFFFFFFFFFFFFFull, same));
    // Tokyo is nine hours ahead, so this instant lands exactly on the highest value.
    ASSERT_TRUE(platform::FileTimeToLocalFileTime(0x7FFFFFFFFFFFFFFFull - 9 * hour, same));
    EXPECT_EQ(same, 0x7FFFFFFFFFFFFFFFull);
}

TEST(DateTime, FileTimeFromUnix) {
    EXPECT_EQ(platform::FileTimeFromUnix(0, 0), platform::kUnixEpochFileTime);
    // One second is 10000000 steps and 123456789 ns are 1234567, the remaining 89 ns being cut
    // off.
    EXPECT_EQ(platform::FileTimeFromUnix(1, 123456789), platform::kUnixEpochFileTime + 11234567);
    EXPECT_EQ(platform::FileTimeFromUnix(-11644473600, 0), 0u);
    // 1601 itself is truly 0 and the second before it is refused with 0, so the result alone does
    // not tell the two apart.
    EXPECT_EQ(platform::FileTimeFromUnix(-11644473601, 0), 0u);
    // A file system can stamp a file with any 64-bit time (tmpfs takes 2^63 - 1 seconds): what a
    // FILETIME cannot hold gives 0, as times before 1601 do.
    const int64_t last = INT64_MAX / 10000000 - 1 - 11644473600;
    // INT64_MAX / 10000000 is 922337203685 seconds. This is the last step of the second before
    // that, hence the - 1; the limit is drawn at a whole second.
    EXPECT_EQ(platform::FileTimeFromUnix(last, 999999999), uint64_t(INT64_MAX / 10000000) * 10000000 - 1);
    EXPECT_EQ(platform::FileTimeFromUnix(last + 1, 0), 0u);
    EXPECT_EQ(platform::FileTimeFromUnix(INT64_MAX - 1000, 0), 0u);
    EXPECT_EQ(platform::FileTimeFromUnix(INT64_MAX, 0), 0u);
    EXPECT_EQ(platform::FileTimeFromUnix(INT64_MIN, 0), 0u);
    // Nanoseconds outside 0 to 999999999 are refused and not carried into the seconds.
    EXPECT_EQ(platform::FileTimeFromUnix(0, -1), 0u);
    EXPECT_EQ(platform::FileTimeFromUnix(0, 1000000000), 0u);
}

}  // namespace
