/*
 * Implements a string held as one pointer: its heap blocks, length changes, conversions, parsing
 * and copying edits. Blocks come from Allocate and go back through Release, which steps back over
 * the count in front of the units, so a pointer from elsewhere must not be stored in p_. The
 * factories fill a local string and hand it over by move. The date and time readers work on a
 * private position and commit it on success, which lets ToDateTime try both at the same place.
 */
#include "common/text/wide_string.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "platform/codepage.h"

// ---- storage --------------------------------------------------------------------------------

void QivWideString::SetCount(int32_t n) {
    std::memcpy(reinterpret_cast<unsigned char*>(p_) - kHeader, &n, sizeof n);
}

// For n = 3 the block has 12 bytes: 4 for the count, 6 for the units, 2 for the zero. The result
// points past the count, so only Release can free it.
char16_t* QivWideString::Allocate(int n) {
    // count, units, zero: n * 2 + 6 bytes in one block
    auto* block = new unsigned char[size_t(n) * 2 + kHeader + 2];
    const int32_t count = n;
    std::memcpy(block, &count, sizeof count);
    auto* units = reinterpret_cast<char16_t*>(block + kHeader);
    units[n] = 0;
    return units;
}

void QivWideString::Release(char16_t* p) {
    if (p)
        delete[] (reinterpret_cast<unsigned char*>(p) - kHeader);
}

void QivWideString::Free() {
    Release(p_);
    p_ = nullptr;
}

QivWideString QivWideString::FromUnits(const char16_t* units, int n) {
    QivWideString s;
    if (n < 1)
        return s;
    s.p_ = Allocate(n);
    CopyBlock(s.p_, units, unsigned(n) * 2);
    return s;
}

void QivWideString::CutAtZero() {
    if (!p_)
        return;
    const int n = Count();
    // The search covers the counted units, not the terminator. When the first unit is zero the
    // count becomes 0 but the block stays, so a caller that wants null has to free it.
    const auto* zero = std::char_traits<char16_t>::find(p_, size_t(n), u'\0');
    if (zero) {
        SetCount(int32_t(zero - p_));
        p_[zero - p_] = 0;
    }
}

// ---- construction and assignment ------------------------------------------------------------

QivWideString::QivWideString(const char16_t* text) {
    if (text)
        *this = FromUnits(text, int(std::char_traits<char16_t>::length(text)));
}

QivWideString::QivWideString(std::u16string_view text) {
    const size_t zero = text.find(u'\0');
    *this = FromUnits(text.data(), int(zero == text.npos ? text.size() : zero));
}

// A source with a block but count 0 gets a block too, so IsNull() answers the same for the copy.
QivWideString::QivWideString(const QivWideString& other) {
    if (other.p_) {
        const int n = other.Count();
        p_ = Allocate(n);
        CopyBlock(p_, other.p_, unsigned(n) * 2);
    }
}

QivWideString& QivWideString::operator=(const QivWideString& other) {
    if (this != &other) {
        // The copy is made before the old block goes: if the allocation throws, this string still
        // has its text.
        QivWideString copy(other);
        *this = std::move(copy);
    }
    return *this;
}

QivWideString& QivWideString::operator=(QivWideString&& other) noexcept {
    // Without this test a self-move would free the block and leave the string null.
    if (this != &other) {
        Free();
        p_ = other.p_;
        other.p_ = nullptr;
    }
    return *this;
}

QivWideString QivWideString::FromWChars(const char16_t* text) {
    return QivWideString(text);
}

QivWideString QivWideString::FromWideString(const std::u16string& text) {
    return QivWideString(std::u16string_view(text));
}

// 8-bit text: the block is sized one unit per byte (the most a single- or double-byte code
// page gives) before converting, so a conversion that yields nothing leaves count 0.
QivWideString QivWideString::Convert(const void* bytes, int n, unsigned codePage) {
    QivWideString s;
    if (!bytes || n < 1)
        return s;
    s.p_ = Allocate(n);
    // n is both the byte count and the room in units. The block has n + 1 units, so the zero at
    // index got fits even when got equals n.
    const int got = platform::MultiByteToWideChar(codePage, static_cast<const char*>(bytes), n, s.p_, n);
    s.SetCount(got);
    s.p_[got] = 0;
    s.CutAtZero();
    return s;
}

QivWideString QivWideString::FromAnsiChars(const char* text) {
    return text ? Convert(text, int(std::strlen(text)), platform::CP_ACP) : QivWideString();
}

QivWideString QivWideString::FromAnsiString(const std::string& text) {
    return Convert(text.data(), int(text.size()), platform::CP_ACP);
}

QivWideString QivWideString::FromAnsiBuffer(const char* bytes, int n) {
    return Convert(bytes, n, platform::CP_ACP);
}

QivWideString QivWideString::FromCodePage(const void* bytes, int n, unsigned codePage) {
    return Convert(bytes, n, codePage);
}

void QivWideString::AssignAnsiString(const std::string& text) {
    Free();
    if (!text.empty())
        *this = FromAnsiString(text);
}

// ---- length changes -------------------------------------------------------------------------

void QivWideString::SetLength(int n) {
    if (n <= 0) {
        Free();
        return;
    }
    const int old = Length();
    if (n <= old) {
        // The spare room is not remembered: growing again allocates a new block, even if this one
        // would be big enough.
        SetCount(n);
        p_[n] = 0;
        return;
    }
    // A failed allocation leaves the string as it was. From 3 to 5 units, CopyBlock moves 6 bytes
    // and FillWords clears 2 units: one counts bytes, the other units.
    char16_t* grown = Allocate(n);
    if (old > 0)
        CopyBlock(grown, p_, unsigned(old) * 2);
    FillWords(grown + old, 0, unsigned(n - old));
    Release(p_);
    p_ = grown;
}

void QivWideString::Grow(int delta) {
    const int64_t n = int64_t(Length()) + delta;
    if (n > std::numeric_limits<int32_t>::max())
        throw std::bad_alloc();
    SetLength(int(n));
}

// ---- conversions out ------------------------------------------------------------------------

std::string QivWideString::ToAnsiString() const {
    const int n = Length();
    if (n == 0)
        return {};
    // One byte per unit; a code page that needs more makes the call fail and gives "".
    std::string out(size_t(n), '\0');
    const int got = platform::WideCharToMultiByte(platform::CP_ACP, p_, n, out.data(), n);
    out.resize(size_t(got));
    return out;
}

// ---- parsing --------------------------------------------------------------------------------

namespace {

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Days from 30 December 1899 to the given day of the proleptic Gregorian calendar.
int DaySerial(int year, int month, int day) {
    // Years are counted from March, so a leap day comes last and January and February belong to
    // the year before. For 1 January 1900: year 1899, era 4, yearOfEra 299, dayOfYear 306,
    // dayOfEra 109513, daysFrom1970 -25567, result 2.
    year -= month <= 2;
    const int era = year / 400;  // years here are positive
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const int daysFrom1970 = era * 146097 + dayOfEra - 719468;
    return daysFrom1970 + 25569;
}

bool IsLeapYear(unsigned year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

bool IsValidDate(unsigned year, unsigned month, unsigned day) {
    // The year range also keeps DaySerial in the positive years it relies on.
    if (year < 1900 || year > 2999 || month < 1 || month > 12 || day < 1)
        return false;
    static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    unsigned last = kDays[month - 1];
    if (month == 2 && IsLeapYear(year))
        last = 29;
    return day <= last;
}

}  // namespace

int QivWideString::ToInt(int fallback) const {
    const int n = Length();
    int i = 0;
    const bool negative = n > 0 && p_[0] == u'-';
    if (negative)
        i = 1;
    if (i >= n)
        return fallback;
    // A value that does not fit gives the fallback rather than a wrapped number.
    const int64_t limit = negative ? int64_t(1) << 31 : (int64_t(1) << 31) - 1;
    // The limit is tested after each digit, so value stays small enough for the next
    // multiplication. "-2147483648" passes with limit 2147483648, while "2147483648" gives the
    // fallback.
    int64_t value = 0;
    for (; i < n; ++i) {
        if (!IsDigit(p_[i]))
            return fallback;
        value = value * 10 + (p_[i] - u'0');
        if (value > limit)
            return fallback;
    }
    return int(negative ? -value : value);
}

bool QivWideString::ReadNumberFailed(int& pos, unsigned& value) const {
    const int n = Length();
    if (pos < 0 || pos >= n || !IsDigit(p_[pos]))
        return true;
    uint64_t v = 0;
    int i = pos;
    for (; i < n && IsDigit(p_[i]); ++i) {
        v = v * 10 + unsigned(p_[i] - u'0');
        if (v > std::numeric_limits<uint32_t>::max())
            return true;  // a wrapped number would pass the range checks of the callers
    }
    value = unsigned(v);
    pos = i;
    return false;
}

bool QivWideString::ReadCharFailed(int& pos, char16_t expected) const {
    if (pos < 0 || pos >= Length() || p_[pos] != expected)
        return true;
    ++pos;
    return false;
}

bool QivWideString::ReadDateFailed(int& pos, TDateTime& dateTime) const {
    int p = pos;
    unsigned year, month, day;
    if (ReadNumberFailed(p, year))
        return true;
    char16_t separator = 0;
    // A failed ReadCharFailed leaves p alone, so the separators can be tried in turn. The one
    // found must also follow the month: "2024-05/06" fails.
    for (char16_t c : {u'-', u'/', u'.'}) {
        if (!ReadCharFailed(p, c)) {
            separator = c;
            break;
        }
    }
    if (!separator || ReadNumberFailed(p, month) || ReadCharFailed(p, separator) || ReadNumberFailed(p, day))
        return true;
    if (!IsValidDate(year, month, day))
        return true;
    dateTime += DaySerial(int(year), int(month), int(day));
    pos = p;
    return false;
}

bool QivWideString::ReadTimeFailed(int& pos, TDateTime& dateTime) const {
    int p = pos;
    unsigned hours, minutes, seconds = 0, millis = 0;
    if (ReadNumberFailed(p, hours) || ReadCharFailed(p, u':') || ReadNumberFailed(p, minutes))
        return true;
    // Seconds are optional, but a colon after the minutes commits to them: "12:30:" fails as a
    // whole.
    if (!ReadCharFailed(p, u':')) {
        if (ReadNumberFailed(p, seconds))
            return true;
        if (!ReadCharFailed(p, u'.')) {
            // The fraction's first three digits are the milliseconds; further digits are
            // dropped, however many there are.
            if (p >= Length() || !IsDigit(p_[p]))
                return true;
            // scale runs 100, 10, 1 and then 0, so ".5" gives 500 and ".1239" gives 123.
            for (unsigned scale = 100; p < Length() && IsDigit(p_[p]); ++p, scale /= 10)
                millis += unsigned(p_[p] - u'0') * scale;
        }
    }
    if (hours > 23 || minutes > 59 || seconds > 59)
        return true;
    // 06:00 gives 21600000 ms and adds 0.25. After the range checks ms is below 86400000, so the
    // time cannot carry into the next day.
    const double ms = ((hours * 60.0 + minutes) * 60.0 + seconds) * 1000.0 + millis;
    dateTime += ms / 86400000.0;
    pos = p;
    return false;
}

TDateTime QivWideString::ToDateTime(bool& dateFound, bool& timeFound) const {
    dateFound = timeFound = false;
    bool haveDate = false, haveTime = false;
    TDateTime value = 0;
    int pos = 0;
    const int n = Length();
    while (pos < n) {
        // For "12:30" the date reader takes 12, finds no date separator and leaves pos and value
        // alone, so the time reader starts at the same unit. Numbers take all the digits they can,
        // so a date and a time need a blank between them.
        if (!haveDate && !ReadDateFailed(pos, value)) {
            haveDate = true;
            continue;
        }
        if (!haveTime && !ReadTimeFailed(pos, value)) {
            haveTime = true;
            continue;
        }
        // A second date or time also ends here, since its reader is no longer called.
        if (p_[pos] != u' ')
            return 0;
        ++pos;
    }
    // Set only once the whole text is read. The flags tell midnight, value 0 with timeFound true,
    // from a blank text or an error.
    dateFound = haveDate;
    timeFound = haveTime;
    return value;
}

// ---- copying edits --------------------------------------------------------------------------

QivWideString QivWideString::SubString(int start, int count) const {
    start = std::max(start, 0);
    const int n = Length();
    if (start >= n || count < 1)
        return {};
    // start was raised to 0 without shortening count: SubString(-2, 3) gives the first three
    // units.
    const int take = int(std::min<int64_t>(count, n - start));
    QivWideString s = FromUnits(p_ + start, take);
    s.CutAtZero();
    if (s.IsEmpty())
        s.Free();
    return s;
}

QivWideString QivWideString::Delete(int start, int count) const {
    start = std::max(start, 0);
    count = std::max(count, 0);
    const int n = Length();
    if (start >= n)
        return FromUnits(p_, n);
    const int64_t end = int64_t(start) + count;
    if (end >= n)
        return FromUnits(p_, start);
    // FromUnits sizes the result and copies too many leading units; the tail then overwrites the
    // surplus. "abcdef" with start 1 and count 2: end is 3, the block starts as "abcd", and
    // copying "def" to index 1 gives "adef".
    QivWideString s = FromUnits(p_, start + (n - int(end)));
    CopyBlock(s.p_ + start, p_ + end, unsigned(n - end) * 2);
    return s;
}

QivWideString QivWideString::Replace(int start, int count, const QivWideString& with) const {
    start = std::max(start, 0);
    count = std::max(count, 0);
    const int n = Length();
    // A start past the end appends. "abcdef" with start 2, count 3 and "XY" has head 2, end 5,
    // tail 1 and total 5, which gives "abXYf".
    const int head = std::min(start, n);
    const int64_t end = int64_t(start) + count;
    const int tail = end < n ? n - int(end) : 0;
    const int total = head + with.Length() + tail;
    QivWideString s;
    if (total < 1)
        return s;
    s.p_ = Allocate(total);
    CopyBlock(s.p_, p_, unsigned(head) * 2);
    CopyBlock(s.p_ + head, with.p_, unsigned(with.Length()) * 2);
    CopyBlock(s.p_ + head + with.Length(), p_ + (n - tail), unsigned(tail) * 2);
    return s;
}

QivWideString QivWideString::Trim() const {
    int first = 0, last = Length();
    // In a text of blanks first meets last and the result is null. Zero units at the ends count as
    // blanks; CutAtZero deals with one further in.
    while (first < last && p_[first] <= u' ')
        ++first;
    while (last > first && p_[last - 1] <= u' ')
        --last;
    QivWideString s = FromUnits(p_ + first, last - first);
    s.CutAtZero();
    if (s.IsEmpty())
        s.Free();
    return s;
}
