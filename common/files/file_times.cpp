/*
 * Turns the two kinds of file stamp into SYSTEMTIME fields through the platform's conversions,
 * picking the kind by the high half, and orders the results. Each conversion works in a local
 * value that reaches the caller's only after success.
 */
#include "common/files/file_times.h"

void DosDateToSystemTime(SYSTEMTIME& st, int stamp) {
    st = SYSTEMTIME{};
    SYSTEMTIME converted;
    if (stamp != 0 && platform::DosDateTimeToSystemTime(uint32_t(stamp), converted))
        st = converted;
}

void FileTimeToLocalSystemTime(SYSTEMTIME& st, uint32_t low, uint32_t high) {
    st = SYSTEMTIME{};
    uint64_t local = 0;
    SYSTEMTIME converted;
    // The cast comes before the shift because shifting a 32-bit value by 32 is undefined; high 1
    // and low 2 join to 0x100000002.
    if (platform::FileTimeToLocalFileTime(uint64_t(high) << 32 | low, local) &&
        platform::FileTimeToSystemTime(local, converted))
        st = converted;
}

void FileStampToSystemTime(SYSTEMTIME& st, uint32_t low, uint32_t high) {
    if (high != 0)
        FileTimeToLocalSystemTime(st, low, high);
    else
        DosDateToSystemTime(st, int(low));
}

int CompareSystemTimes(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    const uint16_t SYSTEMTIME::*fields[] = {&SYSTEMTIME::year, &SYSTEMTIME::month,  &SYSTEMTIME::day,
                                            &SYSTEMTIME::hour, &SYSTEMTIME::minute, &SYSTEMTIME::second};
    // The first field that differs decides, so the list must run from year down to second.
    for (auto field : fields)
        if (a.*field != b.*field)
            return a.*field < b.*field ? -1 : 1;
    return 0;
}
