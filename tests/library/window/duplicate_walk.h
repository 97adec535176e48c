#pragma once
// The duplicate walks as first written, kept as the reference the faster marking is held to:
// from every listed book outwards in both directions, book after book, passing over pairs that
// are both marked already. Walk works on plain texts (the rules of the pair test written out
// again); WalkCollectionMatches on the listed books with the catalogue's comparison. And the
// seeded book lists both are tried on: shapes that made the walk slow and shapes full of texts
// that are prefixes of each other.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/text/char_tables.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "library/window/book_order.h"

namespace duplicate_walk {

// ---- the pair test and the walk on plain texts ----

struct Plain {
    std::u16string authors, title, series;
    int mark = 0;
    int32_t group = 0;
};

inline bool Letter(char16_t c) { return UpperMap[c] != LowerMap[c]; }

inline size_t Common(const std::u16string& a, const std::u16string& b) {
    size_t n = 0;
    while (n < a.size() && n < b.size() && UpperMap[a[n]] == UpperMap[b[n]]) n++;
    return n;
}

// The shared start; ok when one text is the other plus a tail whose first unit after the skipped
// ones is no letter (for titles no digit either).
inline size_t Prefix(const std::u16string& a, const std::u16string& b, bool title, bool& ok) {
    const size_t p = Common(a, b);
    ok = false;
    if (p < 1 || (p != a.size() && p != b.size())) return p;
    const std::u16string& longer = a.size() >= b.size() ? a : b;
    size_t k = p;
    while (k < longer.size() && (longer[k] == u' ' || (title && (longer[k] == u'-' || longer[k] == u':')))) k++;
    ok = k == longer.size() || !(Letter(longer[k]) || (title && longer[k] >= u'0' && longer[k] <= u'9'));
    return p;
}

inline size_t Pair(std::vector<Plain>& list, size_t i, size_t j, bool withAuthors) {
    Plain &a = list[i], &b = list[j];
    if (a.title.empty()) return 0;
    bool ok = false;
    if (withAuthors) {
        if (a.series.size() != b.series.size() || Common(a.series, b.series) != a.series.size()) return 0;
        const size_t p = Prefix(a.authors, b.authors, false, ok);
        if (!ok) return p;
    }
    const size_t q = Prefix(a.title, b.title, true, ok);
    if (!ok) return q;
    if (!a.mark)
        a.group = b.group;
    else if (!b.mark || i < j)
        b.group = a.group;
    else
        a.group = b.group;
    a.mark = b.mark = 1;
    return q;
}

inline void Walk(std::vector<Plain>& list, bool withAuthors) {
    for (size_t k = 0; k < list.size(); ++k) list[k].group = int32_t(k);
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].authors.empty()) continue;
        for (size_t j = i; j-- > 0;)
            if (!(list[i].mark && list[j].mark) && Pair(list, i, j, withAuthors) < 3) break;
        for (size_t j = i + 1; j < list.size(); ++j)
            if (!(list[i].mark && list[j].mark) && Pair(list, i, j, withAuthors) < 3) break;
    }
}

// The listed books in view order as plain texts, with their present marks.
inline std::vector<Plain> PlainList(const std::vector<QivLibraryFile*>& list) {
    std::vector<Plain> plain;
    plain.reserve(list.size());
    for (const QivLibraryFile* b : list)
        plain.push_back({b->displayAuthors.ToWideString(), b->title.ToWideString(), b->fullSeries.ToWideString(), b->jobMark});
    return plain;
}

// ---- the comparison's walk ----

// The marks the comparison's walk leaves on the list (sorted by order), from the present ones.
inline std::vector<int> WalkCollectionMatches(const std::vector<QivLibraryFile*>& list, const BookOrder& order,
                                              const QivLibraryCollection* chosen) {
    std::vector<int> marks;
    for (const QivLibraryFile* b : list) marks.push_back(b->jobMark);
    const auto visit = [&](size_t i, size_t j) {
        if (marks[i] && marks[j]) return true;
        if (CompareBooks(order, *list[i], *list[j]) != 0) return false;
        if (list[i]->CollectionKind() == QivLibraryCollection::kOwnLibrary && list[j]->collection == chosen)
            marks[i] = marks[j] = 1;
        return true;
    };
    for (size_t i = 0; i < list.size(); i++) {
        for (size_t j = i; j-- > 0 && visit(i, j);) {
        }
        for (size_t j = i + 1; j < list.size() && visit(i, j); j++) {
        }
    }
    return marks;
}

// ---- seeded book lists ----

struct Work {
    std::u16string authors, title, series;
};

enum class Shape {
    kTwinned,    // every work twice, authors and titles of made-up words
    kPrefix7,    // every author begins with the same 7 letters, one work in 8 twice
    kOneAuthor,  // one author, every title begins with "The ", a few works twice
    kTangled,    // few texts, prefixes of each other, with odd tails, case, empty texts and series
    kTails,      // authors and titles made of a few starts and tails that pass or fail the test
};

class Shapes {
public:
    explicit Shapes(uint32_t seed) : rng_(seed) {}

    std::vector<Work> Make(Shape shape, size_t count) {
        std::vector<Work> works;
        works.reserve(count);
        switch (shape) {
            case Shape::kTwinned:
                while (works.size() < count) {
                    Work w{Name() + u" " + Name(), Phrase(1 + rng_() % 4), rng_() % 3 == 0 ? Name() + u"\\1" : u""};
                    works.push_back(w);
                    if (works.size() < count) works.push_back(std::move(w));
                }
                break;
            case Shape::kPrefix7:
                while (works.size() < count) {
                    Work w{u"Alexand" + Lower(2 + rng_() % 4) + (rng_() % 4 == 0 ? u" " + Name() : u""), Phrase(1 + rng_() % 4), u""};
                    if (rng_() % 8 == 0 && works.size() + 1 < count) works.push_back(w);
                    works.push_back(std::move(w));
                }
                break;
            case Shape::kOneAuthor:
                while (works.size() < count) {
                    Work w{u"Ivan Petrov", u"The " + Phrase(1 + rng_() % 3), rng_() % 5 == 0 ? u"Cycle\\2" : u""};
                    if (rng_() % 8 == 0 && works.size() + 1 < count) works.push_back(w);
                    works.push_back(std::move(w));
                }
                break;
            case Shape::kTangled:
                while (works.size() < count) works.push_back({Pick(kAuthors), Pick(kTitles), Pick(kSeries)});
                break;
            case Shape::kTails:
                // Many authors of a book or two, so that scans go from one author to the next.
                while (works.size() < count) {
                    // A book without authors starts no scan: only the scans towards it find it.
                    std::u16string authors = rng_() % 8 ? Pick(kAuthorStarts) : u"";
                    const unsigned tail = rng_() % 4;
                    if (!authors.empty())
                        authors += tail == 0 ? std::u16string(Pick(kAuthorTails)) : (tail == 1 ? u", " : u" ") + Name();
                    works.push_back({authors, std::u16string(Pick(kTitleStarts)) + Pick(kTitleTails), rng_() % 50 ? u"" : u"S"});
                }
                break;
        }
        return works;
    }

private:
    static constexpr const char16_t* kAuthors[] = {
        u"",   u"Ann",       u"ann",  u"Ann ",     u"Ann Lee", u"ann lee ", u"Ann Leeds", u"Ann, B.", u"Ann-Lee",
        u"An", u"Ann\r\nBob", u"Bob", u"Boris",    u"Bo",      u"Li",       u"Li, Wang",  u"Li Wang", u"Война Мир"};
    static constexpr const char16_t* kTitles[] = {
        u"",       u"War",   u"war.",   u"War 2",  u"War - 2", u"Warden", u"Wa",   u"War: Peace", u"Peace", u"PEACE:",
        u"Peace!", u"Pea",   u"It",     u"It.",    u"It 2",    u"The",    u"The.", u"The Cat",    u"The Cat.",
        u"The Dog", u"THE",  u"Война", u"война 1", u"war (2)", u"war -"};
    static constexpr const char16_t* kSeries[] = {u"", u"", u"", u"S\\1", u"s\\1", u"T"};
    static constexpr const char16_t* kAuthorStarts[] = {u"Ann", u"ANN", u"Anna", u"Annet", u"Li", u"Lin", u"Bo"};
    static constexpr const char16_t* kAuthorTails[] = {u"", u" ", u", B.", u"-Lee", u" Lee", u"son", u", C.", u" Lee, D.", u"\r\nBo"};
    static constexpr const char16_t* kTitleStarts[] = {u"War", u"Ward", u"Warden", u"war", u"Wart", u"WARS", u"The", u"It"};
    static constexpr const char16_t* kTitleTails[] = {u"",     u".",      u" 2",       u" - 2", u"s",
                                                      u": Part", u" (Novel)", u"!",       u" Of", u" -:."};

    template <size_t N>
    std::u16string Pick(const char16_t* const (&texts)[N]) {
        return texts[rng_() % N];
    }
    std::u16string Lower(size_t letters) {
        std::u16string text;
        for (size_t k = 0; k < letters; k++) text += char16_t(u'a' + rng_() % 26);
        return text;
    }
    std::u16string Name() {
        static constexpr const char16_t* kSyllables[] = {u"ka", u"lo", u"mi", u"ren", u"tor", u"vel", u"an",
                                                        u"do", u"ris", u"sha", u"ne", u"gu", u"pol", u"zi"};
        std::u16string name;
        for (unsigned k = 0, n = 2 + rng_() % 3; k < n; k++) name += kSyllables[rng_() % 14];
        name[0] = char16_t(name[0] - 32);
        return name;
    }
    std::u16string Phrase(unsigned words) {
        std::u16string text;
        for (unsigned k = 0; k < words; k++) text += (k ? u" " : u"") + Name();
        return text;
    }

    std::mt19937 rng_;
};

}  // namespace duplicate_walk
