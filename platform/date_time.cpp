/*
 * Converts calendar fields in SYSTEMTIME to and from day counts in a double, file times in 100-ns
 * ticks since 1601, and packed DOS stamps. Calendar arithmetic goes through std::chrono's days
 * since 1970, shifted by a constant to the other epochs. Fields are checked before they are
 * encoded, and a conversion that returns false leaves its output untouched. The current local time
 * chains these steps: Unix time to file time, shifted to local, then split into fields.
 */
#include "platform/date_time.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace platform {

namespace {

using namespace std::chrono;

constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kTicksPerDay = kTicksPerSecond * 86400;
// Days from 1 January 1601 to 1 January 1970, and from 30 December 1899 to 1 January 1970.
constexpr int64_t kFileTimeEpochDays = 134774;
constexpr int64_t kDateTimeEpochDays = 25569;

// The library's ok() settles month lengths and leap years, so 29 February 1900 fails; lastYear
// lets file times run beyond 9999.
bool ValidDate(int y, int m, int d, int lastYear = 9999) {
    if (y < 1 || y > lastYear || m < 1 || m > 12 || d < 1)
        return false;
    return year_month_day(year(y), month(unsigned(m)), day(unsigned(d))).ok();
}

// Days since 1 January 1970 of a valid date.
int64_t DaysSinceUnixEpoch(int y, int m, int d) {
    return sys_days(year_month_day(year(y), month(unsigned(m)), day(unsigned(d)))).time_since_epoch().count();
}

bool ValidTime(int h, int mi, int s, int ms) {
    return h >= 0 && h < 24 && mi >= 0 && mi < 60 && s >= 0 && s < 60 && ms >= 0 && ms < 1000;
}

}  // namespace

bool TryEncodeDate(int y, int m, int d, double& result) {
    if (!ValidDate(y, m, d))
        return false;
    result = double(DaysSinceUnixEpoch(y, m, d) + kDateTimeEpochDays);
    return true;
}

bool TryEncodeTime(int h, int mi, int s, int ms, double& result) {
    if (!ValidTime(h, mi, s, ms))
        return false;
    // The milliseconds of a day stay below 86400000, so they fit an int and the fraction stays
    // below 1: 18:00 gives 0.75.
    result = double(((h * 60 + mi) * 60 + s) * 1000 + ms) / 86400000.0;
    return true;
}

bool SystemTimeToDateTime(const SYSTEMTIME& st, double& result) {
    double date = 0, time = 0;
    if (!TryEncodeDate(st.year, st.month, st.day, date) ||
        !TryEncodeTime(st.hour, st.minute, st.second, st.milliseconds, time))
        return false;
    // The fraction counts away from zero on negative days: 06:00 on 29 December 1899, day -1, is
    // -1.25 and not -0.75.
    result = date >= 0 ? date + time : date - time;
    return true;
}

bool DateTimeToSystemTime(double value, SYSTEMTIME& st) {
    // Outside these bounds no day of the years 1 to 9999 can come out; inside them the casts
    // below are exact.
    if (!std::isfinite(value) || value <= -693595.0 || value >= 2958467.0)
        return false;
    int64_t days = int64_t(std::trunc(value));
    constexpr double kMicrosPerDay = 86400e6;
    // Doubles near 45000 lie about 0.6 microseconds apart, so an encoded millisecond may come back
    // slightly short; rounding to microseconds first keeps the later division from dropping it to
    // the one before.
    int64_t micros = int64_t(std::nearbyint(std::fabs(value - double(days)) * kMicrosPerDay));
    if (micros >= int64_t(kMicrosPerDay)) {  // rounded up to midnight: the next calendar day
        micros -= int64_t(kMicrosPerDay);
        days++;
    }
    const year_month_day ymd{sys_days{std::chrono::days(days - kDateTimeEpochDays)}};
    // The bounds above are a little wider than the calendar, because rounding can lift a value
    // just before year 1 onto its first midnight.
    if (!ValidDate(int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day()))))
        return false;
    const int64_t ms = micros / 1000;
    st = SYSTEMTIME{};
    st.year = uint16_t(int(ymd.year()));
    st.month = uint16_t(unsigned(ymd.month()));
    st.day = uint16_t(unsigned(ymd.day()));
    st.dayOfWeek = uint16_t(weekday(sys_days(ymd)).c_encoding());
    st.hour = uint16_t(ms / 3600000);
    st.minute = uint16_t(ms / 60000 % 60);
    st.second = uint16_t(ms / 1000 % 60);
    st.milliseconds = uint16_t(ms % 1000);
    return true;
}

bool LocalTimeNow(SYSTEMTIME& st) {
    timespec now{};
    uint64_t local = 0;
    return clock_gettime(CLOCK_REALTIME, &now) == 0 &&
           FileTimeToLocalFileTime(FileTimeFromUnix(now.tv_sec, now.tv_nsec), local) &&
           FileTimeToSystemTime(local, st);
}

bool FileTimeToSystemTime(uint64_t fileTime, SYSTEMTIME& st) {
    if (fileTime >= 0x8000000000000000ull)
        return false;
    int64_t days = int64_t(fileTime / kTicksPerDay);
    int64_t rest = int64_t(fileTime % kTicksPerDay);
    sys_days date{std::chrono::days(days - kFileTimeEpochDays)};
    year_month_day ymd(date);
    st.year = uint16_t(int(ymd.year()));
    st.month = uint16_t(unsigned(ymd.month()));
    st.day = uint16_t(unsigned(ymd.day()));
    st.dayOfWeek = uint16_t(weekday(date).c_encoding());
    int64_t ms = rest / 10000;
    st.milliseconds = uint16_t(ms % 1000);
    st.second = uint16_t(ms / 1000 % 60);
    st.minute = uint16_t(ms / 60000 % 60);
    st.hour = uint16_t(ms / 3600000);
    return true;
}

bool SystemTimeToFileTime(const SYSTEMTIME& st, uint64_t& fileTime) {
    if (st.year < 1601 || !ValidDate(st.year, st.month, st.day, 30828) ||
        !ValidTime(st.hour, st.minute, st.second, st.milliseconds))
        return false;
    int64_t days = DaysSinceUnixEpoch(st.year, st.month, st.day) + kFileTimeEpochDays;
    int64_t ms = ((int64_t(st.hour) * 60 + st.minute) * 60 + st.second) * 1000 + st.milliseconds;
    uint64_t value = uint64_t(days) * kTicksPerDay + uint64_t(ms) * 10000;
    // Year 30828 passes the date check whole, but 2^63 ticks end in September of it. The unsigned
    // product has room for the rest, so the excess can be compared instead of overflowing.
    if (value >= 0x8000000000000000ull)
        return false;
    fileTime = value;
    return true;
}

bool DosDateTimeToSystemTime(uint32_t stamp, SYSTEMTIME& st) {
    unsigned date = stamp >> 16, time = stamp & 0xFFFF;
    int y = int(date >> 9) + 1980, m = int(date >> 5 & 15), d = int(date & 31);
    // Seconds are stored halved in five bits, so fields 30 and 31 give 60 and 62, which ValidTime
    // refuses; a zero month or day fails ValidDate.
    int h = int(time >> 11), mi = int(time >> 5 & 63), s = int(time & 31) * 2;
    if (!ValidDate(y, m, d) || !ValidTime(h, mi, s, 0))
        return false;
    st = SYSTEMTIME{};
    st.year = uint16_t(y);
    st.month = uint16_t(m);
    st.day = uint16_t(d);
    st.hour = uint16_t(h);
    st.minute = uint16_t(mi);
    st.second = uint16_t(s);
    return true;
}

bool SystemTimeToDosDateTime(const SYSTEMTIME& st, uint32_t& stamp) {
    if (st.year < 1980 || st.year > 2107 || !ValidDate(st.year, st.month, st.day) ||
        !ValidTime(st.hour, st.minute, st.second, 0))
        return false;
    uint32_t date = uint32_t(st.year - 1980) << 9 | uint32_t(st.month) << 5 | st.day;
    // An odd second is rounded down: 59 is stored as 29 and reads back as 58.
    uint32_t time = uint32_t(st.hour) << 11 | uint32_t(st.minute) << 5 | st.second / 2u;
    stamp = date << 16 | time;
    return true;
}

bool FileTimeToLocalFileTime(uint64_t utc, uint64_t& local) {
    if (utc >= 0x8000000000000000ull)
        return false;
    int64_t unixSeconds = int64_t(utc / kTicksPerSecond) - int64_t(kUnixEpochFileTime / kTicksPerSecond);
    time_t t = time_t(unixSeconds);
    tm parts{};
    if (!localtime_r(&t, &parts))
        return false;
    // An east offset can carry the last instants past the top of the 63-bit range.
    int64_t shifted = 0;
    // The offset is the one in force at that instant. Adding it to the full tick count keeps the
    // fraction of a second: three hours east adds 108000000000. West of UTC the first hours of
    // 1601 would turn negative and are refused.
    if (__builtin_add_overflow(int64_t(utc), int64_t(parts.tm_gmtoff) * kTicksPerSecond, &shifted) || shifted < 0)
        return false;
    local = uint64_t(shifted);
    return true;
}

uint64_t FileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
    constexpr int64_t kEpochSeconds = int64_t(kUnixEpochFileTime / kTicksPerSecond);
    // The last second whose 100-ns units stay below 2^63; a file system may hold times up to
    // INT64_MAX seconds, far beyond.
    constexpr int64_t kLastSeconds = INT64_MAX / kTicksPerSecond - 1 - kEpochSeconds;
    // Checked before the sum below, so that it cannot overflow. The 0 for a refused time is also
    // the value of 1 January 1601 itself.
    if (seconds < -kEpochSeconds || seconds > kLastSeconds || nanoseconds < 0 || nanoseconds >= 1000000000)
        return 0;
    return uint64_t(seconds + kEpochSeconds) * kTicksPerSecond + uint64_t(nanoseconds / 100);
}

}  // namespace platform
