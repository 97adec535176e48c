#pragma once
// Calendar conversions in the forms the program stores: the date-time value (a TDateTime:
// days since 30 December 1899, the time of day as the fraction), FILETIME (100-ns units since 1 January
// 1601, UTC), the 32-bit DOS date-time stamp (date in the high 16 bits, time in the low 16 bits,
// local time, 2-second steps) and the broken-down SYSTEMTIME. All are pure functions of their
// arguments except FileTimeToLocalFileTime, which reads the time zone.

#include <cstdint>

// A broken-down date and time; dayOfWeek counts from Sunday = 0.
struct SYSTEMTIME {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t dayOfWeek = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;
};

namespace platform {

// FILETIME of 1 January 1970 00:00 UTC.
constexpr uint64_t kUnixEpochFileTime = 116444736000000000ull;

// The date-time value of a calendar date (proleptic Gregorian, years 1 to 9999); false when
// the date does not exist.
bool TryEncodeDate(int year, int month, int day, double& result);
// The fraction of a day of a time of day (hour < 24, minute < 60, second < 60, ms < 1000);
// false when a field is out of range.
bool TryEncodeTime(int hour, int minute, int second, int milliseconds, double& result);
// Date plus time of day; before 30 December 1899 the time is subtracted, as the date-time
// form keeps the time of day as the magnitude of the fraction. false when a field is invalid.
bool SystemTimeToDateTime(const SYSTEMTIME& st, double& result);

// The fields of a date-time value: the whole days give the date, the magnitude of the fraction
// the time of day, rounded to the microsecond (as Python's timedelta rounds: half to even) and
// then cut to the millisecond. false for a value that is not finite or names no time of the
// years 1 to 9999.
bool DateTimeToSystemTime(double value, SYSTEMTIME& st);
// The current local date and time; false when the system cannot say.
bool LocalTimeNow(SYSTEMTIME& st);

// false for values of 2^63 and above, as Windows' FileTimeToSystemTime rejects them.
bool FileTimeToSystemTime(uint64_t fileTime, SYSTEMTIME& st);
// false when the fields are out of range, before 1601 or past the last FILETIME.
bool SystemTimeToFileTime(const SYSTEMTIME& st, uint64_t& fileTime);

// The fields of a DOS stamp (milliseconds and day of week 0); false when the stamp names no
// valid date and time (month 0, day 31 of a 30-day month, hour 24, second 60 and the like).
bool DosDateTimeToSystemTime(uint32_t stamp, SYSTEMTIME& st);
// false outside the years 1980 to 2107 that the stamp can hold; seconds are rounded down to
// an even number.
bool SystemTimeToDosDateTime(const SYSTEMTIME& st, uint32_t& stamp);

// A UTC FILETIME shifted into local time by the zone offset in force at that instant.
// false when the instant is outside what the system's time functions cover.
bool FileTimeToLocalFileTime(uint64_t utc, uint64_t& local);

// FILETIME of a POSIX time (seconds and nanoseconds since 1970, UTC); 0 for times a FILETIME
// cannot hold (before 1601, or 2^63 units and more after it) and for nanoseconds outside 0 to
// 999,999,999.
uint64_t FileTimeFromUnix(int64_t seconds, int64_t nanoseconds);

}  // namespace platform
