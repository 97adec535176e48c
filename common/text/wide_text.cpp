/*
 * Compares, searches, recases, filters, splits and transliterates UTF-16 text, and repairs mixed
 * alphabets. Work goes unit by unit, through lookup tables where case or letter class matters. The
 * public functions are thin: plain and no-case variants share one worker through a flag, and the
 * std::u16string and QivWideString variants share one transformation or filter, applied to a copy
 * or a new buffer. Search positions start at 1 and 0 means not found, whereas WideGetLine counts
 * lines from 0.
 */
#include "common/text/wide_text.h"

#include <algorithm>

#include "common/text/char_tables.h"

namespace {

constexpr char16_t kCR = u'\r';
constexpr char16_t kLF = u'\n';

// A negative length is no text at all (read as unsigned it would run far past the buffer).
int Len(int n) {
    return n < 0 ? 0 : n;
}

// One unit folds to one unit, so positions in folded and source text agree. UpperMap is indexed
// with whatever 16-bit unit the text holds and needs an entry for each value.
char16_t Fold(char16_t c, bool noCase) {
    return noCase ? UpperMap[c] : c;
}

int Compare(const char16_t* a, int lenA, const char16_t* b, int lenB, bool noCase) {
    lenA = Len(lenA);
    lenB = Len(lenB);
    // The first differing unit decides by its number, not by a locale's order. If there is none,
    // the shorter text comes first: "ab" against "abc" gives -1.
    const int n = std::min(lenA, lenB);
    for (int i = 0; i < n; ++i) {
        const char16_t x = Fold(a[i], noCase), y = Fold(b[i], noCase);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return lenA < lenB ? -1 : (lenA > lenB ? 1 : 0);
}

int CommonPrefix(const char16_t* a, int lenA, const char16_t* b, int lenB, bool noCase) {
    const int n = std::min(Len(lenA), Len(lenB));
    int i = 0;
    while (i < n && Fold(a[i], noCase) == Fold(b[i], noCase))
        ++i;
    return i;
}

// Checks no lengths: callers make sure that both pointers have n units left.
bool Matches(const char16_t* a, const char16_t* b, int n, bool noCase) {
    for (int i = 0; i < n; ++i)
        if (Fold(a[i], noCase) != Fold(b[i], noCase))
            return false;
    return true;
}

int Find(const char16_t* a, int lenA, const char16_t* b, int lenB, int start, bool noCase) {
    lenA = Len(lenA);
    // An empty b counts as not found.
    if (lenB < 1 || lenB > lenA)
        return 0;
    // The last place where b still fits is lenA - lenB + 1: with lengths 5 and 2 that is position
    // 4. A start beyond it skips the loop.
    for (int pos = std::max(start, 1); pos <= lenA - lenB + 1; ++pos)
        if (Matches(a + pos - 1, b, lenB, noCase))
            return pos;
    return 0;
}

// ---- in-place case transformations (none changes the length) ----

void UpperInPlace(char16_t* p, int n) {
    for (int i = 0; i < n; ++i)
        p[i] = UpperMap[p[i]];
}

void LowerInPlace(char16_t* p, int n) {
    for (int i = 0; i < n; ++i)
        p[i] = LowerMap[p[i]];
}

void CapitalizeWordsInPlace(char16_t* p, int n) {
    // A digit continues a word, so "3RD" becomes "3rd".
    bool afterLetter = false;
    for (int i = 0; i < n; ++i) {
        p[i] = afterLetter ? LowerMap[p[i]] : UpperMap[p[i]];
        afterLetter = IsLetterOrDigit(p[i]);
    }
}

void SentenceCaseInPlace(char16_t* p, int n) {
    // upper stays set until a letter or digit uses it up, and only CR and LF set it again. So
    // "one. two" becomes "One. two", and in "3 Apples" the digit uses it and gives "3 apples".
    bool upper = true;
    for (int i = 0; i < n; ++i) {
        if (p[i] == kCR || p[i] == kLF) {
            upper = true;
        } else if (upper) {
            p[i] = UpperMap[p[i]];
            upper = !IsLetterOrDigit(p[i]);
        } else {
            p[i] = LowerMap[p[i]];
        }
    }
}

// Start of the last word in [begin, end): a letter or digit after a unit that is neither.
int LastWordStart(const char16_t* p, int begin, int end) {
    // Stays -1 when the range has no word, as for the empty range between CR and LF.
    int start = -1;
    for (int i = begin; i < end; ++i)
        if (IsLetterOrDigit(p[i]) && (i == begin || !IsLetterOrDigit(p[i - 1])))
            start = i;
    return start;
}

void CapitalizeLastUpperInPlace(char16_t* p, int n) {
    CapitalizeWordsInPlace(p, n);  // CR and LF are no letters, so each line starts afresh
    int lineStart = 0;
    // i runs up to n so that a last line without a break is handled too; testing i < n first keeps
    // p[n] unread. "john smith" becomes "John SMITH".
    for (int i = 0; i <= n; ++i) {
        if (i < n && p[i] != kCR && p[i] != kLF)
            continue;
        const int word = LastWordStart(p, lineStart, i);
        if (word >= 0)
            UpperInPlace(p + word, i - word);
        lineStart = i + 1;
    }
}

using InPlaceFn = void (*)(char16_t*, int);

std::u16string Transformed(const std::u16string& text, InPlaceFn fn) {
    std::u16string out = text;
    fn(out.data(), int(out.size()));
    return out;
}

QivWideString Transformed(const QivWideString& text, InPlaceFn fn) {
    // A string with count 0 comes back as null.
    if (text.IsEmpty())
        return {};
    QivWideString out = text;
    fn(out.Data(), out.Length());
    return out;
}

// ---- spans and filters ----

struct Span {
    int first, last;  // [first, last)
};

Span TrimSpan(const char16_t* p, int n) {
    Span s{0, n};
    while (s.first < s.last && p[s.first] <= u' ')
        ++s.first;
    while (s.last > s.first && p[s.last - 1] <= u' ')
        --s.last;
    return s;
}

// Only the ends are cut: "(a-b)!" gives "a-b".
Span LetterSpan(const char16_t* p, int n) {
    Span s{0, n};
    while (s.first < s.last && !IsLetterOrDigit(p[s.first]))
        ++s.first;
    while (s.last > s.first && !IsLetterOrDigit(p[s.last - 1]))
        --s.last;
    return s;
}

QivWideString StrFromUnits(const char16_t* p, int n) {
    QivWideString s;
    // After SetLength(0) Data() is null, but then the copied range is empty as well.
    s.SetLength(n);  // null for n < 1
    std::copy(p, p + std::max(n, 0), s.Data());
    return s;
}

// The filters write into out when it is given and return the length of the result.
int RemoveUnits(const char16_t* p, int n, char16_t unit, char16_t* out) {
    // Callers run each filter twice on the same input, first with out null to measure, then with a
    // buffer of that size. k has to advance alike in both passes, or the second would miss the
    // buffer's end.
    int k = 0;
    for (int i = 0; i < n; ++i)
        if (p[i] != unit) {
            if (out)
                out[k] = p[i];
            ++k;
        }
    return k;
}

int ReplaceUnits(const char16_t* p, int n, char16_t unit, const char16_t* rep, int repLen, char16_t* out) {
    // The result has n + hits * (repLen - 1) units: "a-b-c" with "-" replaced by 3 units gives 5 +
    // 2 * 2 = 9. Inserted units are not scanned again, so the replacement may contain unit itself.
    int k = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] != unit) {
            if (out)
                out[k] = p[i];
            ++k;
        } else {
            if (out)
                std::copy(rep, rep + repLen, out + k);
            k += repLen;
        }
    }
    return k;
}

int CollapseBlanks(const char16_t* p, int n, char16_t* out) {
    int k = 0;
    for (int i = 0; i < n; ++i) {
        // The test looks at the source, not at out, so it works in the measuring pass too. The
        // first blank of a run stays, even at the start of the text; tabs are left alone.
        if (p[i] == u' ' && i > 0 && p[i - 1] == u' ')
            continue;
        if (out)
            out[k] = p[i];
        ++k;
    }
    return k;
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}

}  // namespace

// ---- comparison and search ----

int WideCompare(const char16_t* a, int lenA, const char16_t* b, int lenB) {
    return Compare(a, lenA, b, lenB, false);
}

int WideCompareNoCase(const char16_t* a, int lenA, const char16_t* b, int lenB) {
    return Compare(a, lenA, b, lenB, true);
}

int WideCommonPrefix(const char16_t* a, int lenA, const char16_t* b, int lenB) {
    return CommonPrefix(a, lenA, b, lenB, false);
}

int WideCommonPrefixNoCase(const char16_t* a, int lenA, const char16_t* b, int lenB) {
    return CommonPrefix(a, lenA, b, lenB, true);
}

// An empty b gives 0. The two length tests together also refuse negative lengths before Matches
// runs.
int WideStartsWith(const char16_t* a, int lenA, const char16_t* b, int lenB) {
    return lenB >= 1 && lenB <= lenA && Matches(a, b, lenB, false);
}

int WideEndsWith(const char16_t* a, int lenA, const char16_t* b, int lenB) {
    return lenB >= 1 && lenB <= lenA && Matches(a + lenA - lenB, b, lenB, false);
}

int WideStartsWithNoCase(const char16_t* a, int lenA, const char16_t* b, int lenB) {
    return lenB >= 1 && lenB <= lenA && Matches(a, b, lenB, true);
}

int WideFind(const char16_t* a, int lenA, const char16_t* b, int lenB, int start) {
    return Find(a, lenA, b, lenB, start, false);
}

int WideFindNoCase(const char16_t* a, int lenA, const char16_t* b, int lenB, int start) {
    return Find(a, lenA, b, lenB, start, true);
}

int WideFindChar(const char16_t* a, int lenA, char16_t unit, int start) {
    start = std::max(start, 1);
    if (lenA <= 0 || start > lenA)
        return 0;
    for (int pos = start; pos <= lenA; ++pos)
        if (a[pos - 1] == unit)
            return pos;
    return 0;
}

int WideFindCharBack(const char16_t* a, int lenA, char16_t unit, int start) {
    // A start below 1 means the end of the text, while one past the end finds nothing. In "a.b.c"
    // the search for "." gives 4 from start 0 and 2 from start 3. A caller going on with the
    // result minus 1 must stop at result 1, since 0 begins at the end again.
    if (start < 1)
        start = lenA;
    if (lenA <= 0 || start > lenA)
        return 0;
    for (int pos = start; pos >= 1; --pos)
        if (a[pos - 1] == unit)
            return pos;
    return 0;
}

// ---- transformations ----

std::u16string WideUpperCase(const std::u16string& text) {
    return Transformed(text, UpperInPlace);
}

QivWideString StrUpperCase(const QivWideString& text) {
    return Transformed(text, UpperInPlace);
}

std::u16string WideLowerCase(const std::u16string& text) {
    return Transformed(text, LowerInPlace);
}

QivWideString StrLowerCase(const QivWideString& text) {
    return Transformed(text, LowerInPlace);
}

std::u16string WideCapitalizeWords(const std::u16string& text) {
    return Transformed(text, CapitalizeWordsInPlace);
}

QivWideString StrCapitalizeWords(const QivWideString& text) {
    return Transformed(text, CapitalizeWordsInPlace);
}

std::u16string WideSentenceCase(const std::u16string& text) {
    return Transformed(text, SentenceCaseInPlace);
}

QivWideString StrSentenceCase(const QivWideString& text) {
    return Transformed(text, SentenceCaseInPlace);
}

std::u16string WideCapitalizeLastUpper(const std::u16string& text) {
    return Transformed(text, CapitalizeLastUpperInPlace);
}

QivWideString StrCapitalizeLastUpper(const QivWideString& text) {
    return Transformed(text, CapitalizeLastUpperInPlace);
}

std::u16string WideTrim(const std::u16string& text) {
    const Span s = TrimSpan(text.data(), int(text.size()));
    return text.substr(size_t(s.first), size_t(s.last - s.first));
}

// Unlike QivWideString::Trim, this keeps the units after a zero unit inside the text.
QivWideString StrTrim(const QivWideString& text) {
    const Span s = TrimSpan(text.CStr(), text.Length());
    return StrFromUnits(text.CStr() + s.first, s.last - s.first);
}

std::u16string WideTrimToLetters(const std::u16string& text) {
    const Span s = LetterSpan(text.data(), int(text.size()));
    return text.substr(size_t(s.first), size_t(s.last - s.first));
}

QivWideString StrTrimToLetters(const QivWideString& text) {
    const Span s = LetterSpan(text.CStr(), text.Length());
    return StrFromUnits(text.CStr() + s.first, s.last - s.first);
}

std::u16string WideRemoveChar(const std::u16string& text, char16_t unit) {
    std::u16string out(size_t(RemoveUnits(text.data(), int(text.size()), unit, nullptr)), u'\0');
    RemoveUnits(text.data(), int(text.size()), unit, out.data());
    return out;
}

QivWideString StrRemoveChar(const QivWideString& text, char16_t unit) {
    QivWideString out;
    out.SetLength(RemoveUnits(text.CStr(), text.Length(), unit, nullptr));
    // When nothing is left, Data() is null and this pass merely measures again.
    RemoveUnits(text.CStr(), text.Length(), unit, out.Data());
    return out;
}

std::u16string WideReplaceChar(const std::u16string& text, char16_t unit, const std::u16string& replacement) {
    const int n = int(text.size()), repLen = int(replacement.size());
    std::u16string out(size_t(ReplaceUnits(text.data(), n, unit, replacement.data(), repLen, nullptr)), u'\0');
    ReplaceUnits(text.data(), n, unit, replacement.data(), repLen, out.data());
    return out;
}

QivWideString StrReplaceChar(const QivWideString& text, char16_t unit, const QivWideString& replacement) {
    const char16_t* rep = replacement.CStr();
    const int repLen = replacement.Length();
    QivWideString out;
    out.SetLength(ReplaceUnits(text.CStr(), text.Length(), unit, rep, repLen, nullptr));
    ReplaceUnits(text.CStr(), text.Length(), unit, rep, repLen, out.Data());
    return out;
}

QivWideString StrCollapseSpaces(const QivWideString& text) {
    QivWideString out;
    out.SetLength(CollapseBlanks(text.CStr(), text.Length(), nullptr));
    CollapseBlanks(text.CStr(), text.Length(), out.Data());
    return out;
}

int WideCountLines(const std::u16string& text) {
    // Only LF counts: an empty text has 1 line and "a\r\nb\n" has 3, the last one empty.
    // WideSplitLines gives 2 for the same text.
    return 1 + int(std::count(text.begin(), text.end(), kLF));
}

std::u16string WideGetLine(const std::u16string& text, int n) {
    if (n < 0)
        return {};
    // The loop steps over n line feeds. With fewer in the text the result is empty, just as for an
    // empty line, so a caller that must tell them apart compares n with WideCountLines.
    size_t begin = 0;
    for (int line = 0; line < n; ++line) {
        const size_t lf = text.find(kLF, begin);
        if (lf == std::u16string::npos)
            return {};
        begin = lf + 1;
    }
    size_t end = text.find(kLF, begin);
    if (end == std::u16string::npos)
        end = text.size();
    // CRs go at both ends, so a line break written LF CR leaves none behind either.
    while (begin < end && text[begin] == kCR)
        ++begin;
    while (end > begin && text[end - 1] == kCR)
        --end;
    return text.substr(begin, end - begin);
}

std::vector<std::u16string_view> WideSplitLines(std::u16string_view text) {
    // The views point into the caller's text, which has to outlive them. A lone CR ends a line
    // too, and a break at the very end adds no empty line.
    std::vector<std::u16string_view> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = begin;
        while (end < text.size() && text[end] != kCR && text[end] != kLF)
            ++end;
        lines.push_back(text.substr(begin, end - begin));
        // Steps onto the LF, so that CR LF counts as one break.
        if (end < text.size() && text[end] == kCR && end + 1 < text.size() && text[end + 1] == kLF)
            ++end;
        begin = end + 1;
    }
    return lines;
}

// ---- transliteration ----

std::string StrTransliterate(const QivWideString& text) {
    enum class Case { Upper, Lower, Neither };
    std::string out;
    const int n = text.Length();
    for (int i = 0; i < n; ++i) {
        const char16_t unit = text[i];
        if (unit <= 127) {
            out += char(unit);
            continue;
        }
        // Rows are numbered from 1; 0 means no row, and the unit is left out of the result. Each
        // half of a surrogate pair is looked up by itself.
        const uint16_t number = TranslitIndex[unit];
        if (number == 0)
            continue;
        const TranslitRow& row = TranslitTable[number - 1];
        const std::string_view spelling = row.spelling;
        // Without a lower-case partner the spelling is used as stored, whatever the neighbours
        // are.
        if (row.lower == 0) {
            out += spelling;
            continue;
        }
        const bool isLower = unit == row.lower;
        // For an upper-case unit only Lower changes the outcome: a spelling "ZH" gives "Zh" before
        // a lower-case unit, and "ZH" before anything else or at the end of the text.
        Case context = isLower ? Case::Lower : Case::Upper;  // the last unit: its own case
        if (i + 1 < n) {
            const uint8_t next = CharClassFlags[text[i + 1]];
            context = (next & kCharUpper) ? Case::Upper : (next & kCharLower) ? Case::Lower : Case::Neither;
        }
        if (isLower) {
            for (char c : spelling)
                out += AsciiLower(c);
        } else if (context == Case::Lower) {
            for (size_t k = 0; k < spelling.size(); ++k)
                out += k == 0 ? AsciiUpper(spelling[k]) : AsciiLower(spelling[k]);
        } else {
            out += spelling;
        }
    }
    return out;
}

// ---- Latin look-alikes in Cyrillic text ----

QivUnicode_ConvertCyrilic::QivUnicode_ConvertCyrilic() : map_(kMapSize) {
    for (int u = 0; u < kMapSize; ++u)
        map_[size_t(u)] = char16_t(u);
    static const char16_t kLatin[] = u"ABCEHKMOPTXYaceknopxy";
    static const char16_t kCyrillic[] = u"\u0410\u0412\u0421\u0415\u041D\u041A\u041C\u041E\u0420\u0422\u0425"
                                        u"\u0423\u0430\u0441\u0435\u043A\u043F\u043E\u0440\u0445\u0443";
    // The literals are paired by index. Equal sizes catch a missing unit but not a wrong order.
    // kMapSize has to be above the code of "y", the largest index written below.
    static_assert(sizeof kLatin == sizeof kCyrillic);
    for (size_t i = 0; kLatin[i]; ++i)
        map_[kLatin[i]] = kCyrillic[i];
}

QivWideString QivUnicode_ConvertCyrilic::FixLatinLookalikes(const QivWideString& text) const {
    const auto view = text.View();
    // One Cyrillic unit anywhere switches the repair on for the whole text; purely Latin text
    // stays as it is. There is no test per word, so a Latin "TOP" within Cyrillic text is changed
    // too.
    const bool cyrillic = std::any_of(view.begin(), view.end(), [](char16_t u) {
        return u == 0x0401 || (u >= 0x0410 && u <= 0x0451);
    });
    // Replacement is unit for unit, so the length stays. The bound in the loop keeps units beyond
    // the map from being used as an index.
    QivWideString out = text;
    if (cyrillic)
        for (int i = 0; i < out.Length(); ++i)
            if (out[i] < kMapSize)
                out[i] = map_[out[i]];
    return out;
}
