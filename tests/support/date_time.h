#pragma once
// Date-time tests: SYSTEMTIME fields as a comparable table row, and time zones set for a test
// and put back afterwards.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <ostream>
#include <string>

#include "platform/date_time.h"

namespace testsupport {

struct Fields {
    int year, month, dayOfWeek, day, hour, minute, second, ms;
};

inline bool operator==(const Fields& a, const Fields& b) {
    return a.year == b.year && a.month == b.month && a.dayOfWeek == b.dayOfWeek && a.day == b.day &&
           a.hour == b.hour && a.minute == b.minute && a.second == b.second && a.ms == b.ms;
}

inline void PrintTo(const Fields& f, std::ostream* os) {
    *os << f.year << "-" << f.month << "-" << f.day << " (" << f.dayOfWeek << ") " << f.hour << ":" << f.minute
        << ":" << f.second << "." << f.ms;
}

// DOS stamps and their fields from a Debian zip archive: files touched at these UTC times, then
// "TZ=UTC zip -X a.zip f*"; the stamp read from the central directory (offset 12, time and date
// words), the fields as "zipinfo -T a.zip" prints them (yyyymmdd.hhmmss).
struct DosStampRow {
    uint32_t stamp;
    Fields fields;
};
inline constexpr DosStampRow kZipinfoStamps[] = {
    {0x00210000, {1980, 1, 0, 1, 0, 0, 0, 0}},
    {0x279fbf7d, {1999, 12, 0, 31, 23, 59, 58, 0}},
    {0x285d645c, {2000, 2, 0, 29, 12, 34, 56, 0}},
    {0x58ef40a3, {2024, 7, 0, 15, 8, 5, 6, 0}},
    {0x8cde8daf, {2050, 6, 0, 30, 17, 45, 30, 0}},  // top bit set: a negative int
    {0xff9fbf7d, {2107, 12, 0, 31, 23, 59, 58, 0}},
};

inline Fields Of(const SYSTEMTIME& st) {
    return {st.year, st.month, st.dayOfWeek, st.day, st.hour, st.minute, st.second, st.milliseconds};
}

inline SYSTEMTIME Make(const Fields& f) {
    SYSTEMTIME st;
    st.year = uint16_t(f.year);
    st.month = uint16_t(f.month);
    st.dayOfWeek = uint16_t(f.dayOfWeek);
    st.day = uint16_t(f.day);
    st.hour = uint16_t(f.hour);
    st.minute = uint16_t(f.minute);
    st.second = uint16_t(f.second);
    st.milliseconds = uint16_t(f.ms);
    return st;
}

// Sets the time zone (TZ) and puts the caller's zone back when it goes.
class ZoneSetting {
public:
    ZoneSetting() = default;
    explicit ZoneSetting(const char* zone) { Set(zone); }
    ~ZoneSetting() {
        if (saved_.empty())
            unsetenv("TZ");
        else
            setenv("TZ", saved_.c_str(), 1);
        tzset();
    }
    ZoneSetting(const ZoneSetting&) = delete;
    ZoneSetting& operator=(const ZoneSetting&) = delete;

    void Set(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    std::string saved_ = getenv("TZ") ? getenv("TZ") : "";
};

// A test that sets time zones; the caller's zone comes back afterwards.
class ZoneTest : public ::testing::Test {
protected:
    void SetZone(const char* zone) { zone_.Set(zone); }

private:
    ZoneSetting zone_;
};

}  // namespace testsupport
