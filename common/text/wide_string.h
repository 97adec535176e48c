#pragma once
// QivWideString, the text type of the data model.
//
// A QivWideString is one pointer. It is null for the empty string; otherwise it points at
// count UTF-16 units followed by a zero unit, with the signed 32-bit count stored just before
// the first unit in the same heap block. Copies allocate; nothing is shared.
//
// Null versus count 0: the operations here give null for an empty result, except the
// conversions from 8-bit text, which allocate first and may leave count 0 behind. Both read as
// empty (Length() 0, IsEmpty()); only IsNull() tells them apart.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/base/primitives.h"
#include "common/base/types.h"

class QivWideString {
public:
    QivWideString() noexcept = default;
    // The units up to the first zero unit; null or "" gives the null string.
    QivWideString(const char16_t* text);  // NOLINT: literals convert on purpose
    // The units up to the first zero unit of the view.
    explicit QivWideString(std::u16string_view text);
    QivWideString(const QivWideString& other);
    QivWideString(QivWideString&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    QivWideString& operator=(const QivWideString& other);
    QivWideString& operator=(QivWideString&& other) noexcept;
    ~QivWideString() { Free(); }

    // ---- constructors from outside text ----
    static QivWideString FromWChars(const char16_t* text);
    static QivWideString FromWideString(const std::u16string& text);
    // 8-bit text in the ANSI code page; FromAnsiChars reads up to the terminating zero.
    static QivWideString FromAnsiChars(const char* text);
    static QivWideString FromAnsiString(const std::string& text);
    static QivWideString FromAnsiBuffer(const char* bytes, int n);
    static QivWideString FromAnsiBytes(const char* bytes, int n) { return FromAnsiBuffer(bytes, n); }
    static QivWideString FromCodePage(const void* bytes, int n, unsigned codePage);
    void AssignAnsiString(const std::string& text);

    // ---- access ----
    int Length() const { return p_ ? Count() : 0; }
    bool IsEmpty() const { return Length() == 0; }
    bool IsNull() const { return p_ == nullptr; }
    // The stored pointer: null for the null string, else the units and their terminating zero.
    const char16_t* Data() const { return p_; }
    char16_t* Data() { return p_; }
    // Never null: u"" for the null string. For calls that want a C string.
    const char16_t* CStr() const { return p_ ? p_ : u""; }
    char16_t operator[](int i) const { return p_[i]; }
    char16_t& operator[](int i) { return p_[i]; }
    std::u16string_view View() const { return {CStr(), size_t(Length())}; }

    // ---- length changes in place ----
    // Longer: a new block with the old units first and the new ones zero. Shorter (at least 1):
    // the block stays. 0 or less: freed, the string becomes null.
    void SetLength(int n);
    void Grow(int delta);

    // ---- conversions out ----
    std::string ToAnsiString() const;
    std::u16string ToWideString() const { return std::u16string(View()); }

    // ---- parsing (positions are 0-based; each Read...Failed returns true when it failed, and
    // then leaves the position and the value as they were) ----
    // An optional "-" and decimal digits, nothing else; the fallback otherwise and when the
    // value does not fit in 32 bits.
    int ToInt(int fallback) const;
    // Consecutive decimal digits; fails when there is none or the value passes 32 bits.
    bool ReadNumberFailed(int& pos, unsigned& value) const;
    bool ReadCharFailed(int& pos, char16_t expected) const;
    // year-month-day with "-", "/" or "." (the same twice); adds the date's serial number.
    bool ReadDateFailed(int& pos, TDateTime& dateTime) const;
    // h:mm[:ss[.fraction]]; adds the time of day.
    bool ReadTimeFailed(int& pos, TDateTime& dateTime) const;
    // A date and a time in either order, separated by blanks; 0 and both flags false on error.
    TDateTime ToDateTime(bool& dateFound, bool& timeFound) const;

    // ---- copying edits (a negative start counts as 0) ----
    QivWideString SubString(int start, int count) const;
    QivWideString Delete(int start, int count) const;
    QivWideString Replace(int start, int count, const QivWideString& with) const;
    // Without the units at or below U+0020 at both ends.
    QivWideString Trim() const;

    friend bool operator==(const QivWideString& a, const QivWideString& b) { return a.View() == b.View(); }

private:
    static constexpr int kHeader = sizeof(int32_t);

    // Inline: every length and comparison reads it.
    int32_t Count() const {
        int32_t n;
        std::memcpy(&n, reinterpret_cast<const unsigned char*>(p_) - kHeader, sizeof n);
        return n;
    }
    void SetCount(int32_t n);
    // A new block of n units (n >= 0) with its zero written; the units are not filled.
    static char16_t* Allocate(int n);
    static void Release(char16_t* p);
    void Free();
    // The units and the count, or null for n < 1.
    static QivWideString FromUnits(const char16_t* units, int n);
    // Moves the count to the first zero unit, if any.
    void CutAtZero();
    static QivWideString Convert(const void* bytes, int n, unsigned codePage);

    char16_t* p_ = nullptr;
};
