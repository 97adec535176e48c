/*
 * Scores two texts by the units or by the substrings they share. CharOverlapPercent uses the mark
 * table as a set of a's units. TextSimilarity sorts the suffixes of both texts into one list,
 * which brings suffixes with a common beginning close together, then walks it with one cursor per
 * text and marks the units that the common prefixes cover. Short pairs take the same walk in stack
 * arrays, so a change to the matching rule must be made in both versions or scores will jump at
 * the length limit.
 */
#include "common/text/fuzzy.h"

#include <algorithm>

#include "common/base/primitives.h"
#include "common/text/wide_text.h"

namespace {

// One suffix of one of the two texts.
struct Suffix {
    const char16_t* text;
    int start;
    int length;
    bool fromA;
};

// Index of the next entry after i that comes from the given text, or the count.
int NextOf(const QivSort& sorted, int i, bool fromA) {
    // Steps before testing, so a start of -1 examines entry 0 first.
    do
        ++i;
    while (i < sorted.Count() && static_cast<const Suffix*>(sorted.entries[size_t(i)])->fromA != fromA);
    return i;
}

bool AnyUnmarked(const std::vector<int>& counters, int start, int length) {
    return std::any_of(counters.begin() + start, counters.begin() + start + length, [](int c) { return c == 0; });
}

void Mark(std::vector<int>& counters, int start, int length) {
    for (int k = start; k < start + length; ++k)
        ++counters[size_t(k)];
}

int CountMarked(const std::vector<int>& counters) {
    return int(std::count_if(counters.begin(), counters.end(), [](int c) { return c > 0; }));
}

// TextSimilarity of two short texts (kShortTexts units together), worked out the same way on
// the stack: the ranking of the author suggestions compares hundreds of thousands of word pairs,
// and for words the allocations took longer than the comparing.
constexpr int kShortTexts = 64;

int ShortTextSimilarity(const char16_t* a, int lenA, const char16_t* b, int lenB) {
    struct Entry {
        const char16_t* text;
        int start;
        int length;
        bool fromA;
    };
    // The caller's limit on lenA + lenB bounds this array and both mark arrays below.
    Entry sorted[kShortTexts];
    int count = 0;
    for (int k = 0; k < lenA; ++k) sorted[count++] = {a, k, lenA - k, true};
    for (int k = 0; k < lenB; ++k) sorted[count++] = {b, k, lenB - k, false};
    // Insertion sort: stable, as the merge sort of the long path, so equal suffixes keep the
    // order a's first.
    for (int i = 1; i < count; ++i) {
        // Copied because the shifting below overwrites sorted[i].
        const Entry item = sorted[i];
        int j = i;
        while (j > 0 && WideCompare(sorted[j - 1].text + sorted[j - 1].start, sorted[j - 1].length, item.text + item.start,
                                    item.length) > 0) {
            sorted[j] = sorted[j - 1];
            --j;
        }
        sorted[j] = item;
    }
    bool markedA[kShortTexts] = {}, markedB[kShortTexts] = {};
    const auto next = [&](int i, bool fromA) {
        do
            ++i;
        while (i < count && sorted[i].fromA != fromA);
        return i;
    };
    const auto anyUnmarked = [](const bool* marks, int start, int length) {
        return std::any_of(marks + start, marks + start + length, [](bool m) { return !m; });
    };
    int i = next(-1, true), j = next(-1, false);
    while (i < count && j < count) {
        const Entry& sa = sorted[i];
        const Entry& sb = sorted[j];
        const int d = WideCommonPrefix(sa.text + sa.start, sa.length, sb.text + sb.start, sb.length);
        // Both texts must gain a newly covered unit. With "abab" and "ab", the first match covers
        // all of b, so the other "ab" in a is passed over.
        if (d >= 2 && anyUnmarked(markedA, sa.start, d) && anyUnmarked(markedB, sb.start, d)) {
            std::fill(markedA + sa.start, markedA + sa.start + d, true);
            std::fill(markedB + sb.start, markedB + sb.start + d, true);
        }
        if (i < j)
            i = next(i, true);
        else
            j = next(j, false);
    }
    return int(std::min(std::count(markedA, markedA + lenA, true), std::count(markedB, markedB + lenB, true)));
}

}  // namespace

QivFuzzy::QivFuzzy() : marks_(65536, 0) {}

int QivFuzzy::CharOverlapPercent(const QivWideString& a, const QivWideString& b) {
    if (a.IsEmpty() || b.IsEmpty())
        return 0;
    // Set to 1 rather than counted, so a unit repeated in a still adds only one for each
    // occurrence in b.
    for (char16_t unit : a.View())
        marks_[unit] = 1;
    int count = 0;
    for (char16_t unit : b.View())
        count += marks_[unit];
    // Clearing just a's units restores the all-zero table without touching all 65536 entries.
    for (char16_t unit : a.View())
        marks_[unit] = 0;
    // Not symmetric: a "cat" with b "taxi" gives 2 * 100 / 4 = 50, the reverse 2 * 100 / 3 = 66.
    // The 64-bit product keeps counts above 21 million from overflowing.
    return int(int64_t(count) * 100 / b.Length());
}

int QivFuzzy::CompareSuffixes(void*, const void* x, const void* y) {
    const auto* s = static_cast<const Suffix*>(x);
    const auto* t = static_cast<const Suffix*>(y);
    return WideCompare(s->text + s->start, s->length, t->text + t->start, t->length);
}

int QivFuzzy::TextSimilarity(const QivWideString& a, const QivWideString& b) {
    int lenA = a.Length(), lenB = b.Length();
    if (lenA == 0 || lenB == 0)
        return 0;
    if (lenA + lenB <= kShortTexts)
        return ShortTextSimilarity(a.CStr(), lenA, b.CStr(), lenB);
    std::vector<Suffix> suffixes;
    suffixes.reserve(size_t(lenA) + size_t(lenB));
    for (int k = 0; k < lenA; ++k)
        suffixes.push_back({a.CStr(), k, lenA - k, true});
    for (int k = 0; k < lenB; ++k)
        suffixes.push_back({b.CStr(), k, lenB - k, false});
    QivSort sorted;
    // Pointers are taken only after the vector is full, as growth would move the suffixes and
    // leave them dangling.
    for (Suffix& s : suffixes)
        sorted.entries.push_back(&s);
    MergeSortPointers(sorted, CompareSuffixes, nullptr);

    std::vector<int> countersA(size_t(lenA), 0), countersB(size_t(lenB), 0);
    int i = NextOf(sorted, -1, true), j = NextOf(sorted, -1, false);
    // For "abcd" and "xbcd" the two "bcd" suffixes meet first and mark three units in each text;
    // "cd" then adds nothing new and "d" is too short, so the result is 3.
    while (i < sorted.Count() && j < sorted.Count()) {
        const auto* sa = static_cast<const Suffix*>(sorted.entries[size_t(i)]);
        const auto* sb = static_cast<const Suffix*>(sorted.entries[size_t(j)]);
        int d = WideCommonPrefix(sa->text + sa->start, sa->length, sb->text + sb->start, sb->length);
        if (d >= 2 && AnyUnmarked(countersA, sa->start, d) && AnyUnmarked(countersB, sb->start, d)) {
            Mark(countersA, sa->start, d);
            Mark(countersB, sb->start, d);
        }
        // The cursor standing earlier in the order moves on. The two are never equal, since an
        // entry belongs to one text.
        if (i < j)
            i = NextOf(sorted, i, true);
        else
            j = NextOf(sorted, j, false);
    }
    return std::min(CountMarked(countersA), CountMarked(countersB));
}
