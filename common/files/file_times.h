#pragma once
// File-date conversions of the books-folder scan: DOS date-time stamps and FILETIME values into
// SYSTEMTIME fields, and their comparison. Every conversion starts from all fields 0 and leaves
// them 0 when the stamp cannot be converted.

#include <cstdint>

#include "platform/date_time.h"

// The fields of a DOS date-time stamp (day of week and milliseconds 0); a stamp of 0 or one that
// holds no valid date leaves them 0. Stamps with the top bit set (years 2044 to 2107) convert too.
void DosDateToSystemTime(SYSTEMTIME& st, int stamp);
// The FILETIME (low and high halves, UTC) in local time.
void FileTimeToLocalSystemTime(SYSTEMTIME& st, uint32_t low, uint32_t high);
// Callers keep both kinds of stamp in one 64-bit field: a FILETIME when the high half is not 0,
// else a DOS stamp in the low half.
void FileStampToSystemTime(SYSTEMTIME& st, uint32_t low, uint32_t high);
// -1, 0 or 1 by year, month, day, hour, minute and second; day of week and milliseconds are
// ignored.
int CompareSystemTimes(const SYSTEMTIME& a, const SYSTEMTIME& b);
