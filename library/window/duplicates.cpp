#include "library/window/duplicates.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/text/char_tables.h"
#include "common/text/wide_text.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"

namespace {

using Text = std::u16string_view;

// A scan goes on while neighbours share at least this many leading units.
constexpr int32_t kScanPrefix = 3;

// A unit with case: its upper and lower forms differ.
bool IsCasedLetter(char16_t unit) { return UpperMap[unit] != LowerMap[unit]; }

int32_t CommonPrefixNoCase(Text a, Text b) {
    return WideCommonPrefixNoCase(a.data(), int(a.size()), b.data(), int(b.size()));
}

int CompareNoCase(Text a, Text b) { return WideCompareNoCase(a.data(), int(a.size()), b.data(), int(b.size())); }

bool SameNoCase(Text a, Text b) { return CompareNoCase(a, b) == 0; }

// a begins with the whole of start (without regard to case).
bool BeginsWithNoCase(Text a, Text start) {
    return WideStartsWithNoCase(a.data(), int(a.size()), start.data(), int(start.size())) != 0;
}

// The first three units of a and b are the same (without regard to case).
bool ShareScanPrefix(Text a, Text b) { return a.size() >= 3 && b.size() >= 3 && CommonPrefixNoCase(a, b) >= 3; }

// The rest of the longer text from p on, after the units skip allows, goes on with no further
// word: nothing, or a non-letter (and for titles no digit either).
bool TailIsNoWord(Text longer, size_t p, Text skip, bool digitsAreWords) {
    while (p < longer.size() && skip.find(longer[p]) != Text::npos) p++;
    if (p == longer.size()) return true;
    const char16_t unit = longer[p];
    if (digitsAreWords && unit >= u'0' && unit <= u'9') return false;
    return !IsCasedLetter(unit);
}

constexpr Text kAuthorSkip = u" ";
constexpr Text kTitleSkip = u" -:";

// The common prefix length p of a and b; passed is set when one is the other with a tail that
// is no further word.
int32_t PrefixTest(Text a, Text b, Text skip, bool digitsAreWords, bool& passed) {
    const int32_t p = CommonPrefixNoCase(a, b);
    passed = false;
    if (p < 1 || (size_t(p) != a.size() && size_t(p) != b.size())) return p;
    passed = a.size() == b.size() || TailIsNoWord(a.size() > b.size() ? a : b, size_t(p), skip, digitsAreWords);
    return p;
}

// What the pair test finds, before anything is marked.
struct PairTest {
    int32_t result = 0;         // the common start the scan goes on by
    bool duplicates = false;
    bool authorsPassed = true;  // with authors compared: they matched, so the titles decided
};

PairTest TestPair(const QivLibraryFile& a, const QivLibraryFile& b, bool withAuthors) {
    PairTest test;
    if (a.title.IsEmpty()) return test;
    bool passed = false;
    if (withAuthors) {
        if (!SameNoCase(a.fullSeries.View(), b.fullSeries.View())) return test;
        test.result = PrefixTest(a.displayAuthors.View(), b.displayAuthors.View(), kAuthorSkip, false, passed);
        test.authorsPassed = passed;
        if (!passed) return test;
    }
    test.result = PrefixTest(a.title.View(), b.title.View(), kTitleSkip, true, passed);
    test.duplicates = passed;
    return test;
}

// Marks both books of a duplicate pair (a at position i, b at j) and joins their groups.
void JoinPair(QivLibraryFile& a, QivLibraryFile& b, int32_t i, int32_t j) {
    if (!a.jobMark)
        a.duplicateGroup = b.duplicateGroup;
    else if (!b.jobMark || i < j)
        b.duplicateGroup = a.duplicateGroup;
    else
        a.duplicateGroup = b.duplicateGroup;
    a.jobMark = 1;
    b.jobMark = 1;
}

// The positions not yet marked, for finding the nearest one below or above a position in
// almost constant time: each marked position points past itself, paths are halved on the way.
class Unmarked {
public:
    explicit Unmarked(int32_t count) : down_(size_t(count) + 1), up_(size_t(count) + 1) {
        for (int32_t k = 0; k <= count; k++) down_[size_t(k)] = up_[size_t(k)] = k;
    }
    void Remove(int32_t k) {
        if (up_[size_t(k)] != k) return;  // removed before
        down_[size_t(k) + 1] = k;         // slot k + 1 stands for position k, slot 0 for "none"
        up_[size_t(k)] = k + 1;           // slot count stands for "none"
    }
    // The largest unmarked position up to k, -1 when there is none.
    int32_t AtOrBelow(int32_t k) { return Find(down_, k + 1) - 1; }
    // The smallest unmarked position from k on, count when there is none.
    int32_t AtOrAbove(int32_t k) { return Find(up_, k); }

private:
    static int32_t Find(std::vector<int32_t>& next, int32_t k) {
        while (next[size_t(k)] != k) {
            next[size_t(k)] = next[size_t(next[size_t(k)])];
            k = next[size_t(k)];
        }
        return k;
    }
    std::vector<int32_t> down_, up_;
};

// The first and last position of each run of neighbours that same() joins.
void FillRuns(int32_t count, const auto& same, std::vector<int32_t>& lo, std::vector<int32_t>& hi) {
    lo.assign(size_t(count), 0);
    hi.assign(size_t(count), 0);
    for (int32_t k = 0; k < count; k++) lo[size_t(k)] = k > 0 && same(k - 1, k) ? lo[size_t(k) - 1] : k;
    for (int32_t k = count - 1; k >= 0; k--) hi[size_t(k)] = k + 1 < count && same(k, k + 1) ? hi[size_t(k) + 1] : k;
}

// The scan of MarkDuplicates over the sorted list, book by book and pair by pair as the rules
// say, but without visiting the pairs that can change nothing. A scan from book i passes over
// the books it shares a marked pair with, and goes on past any book that is no duplicate of i
// and shares at least 3 leading units with it; such runs made the plain scan quadratic (every
// book of a large group walked the whole group again). Here the marked books are skipped
// through Unmarked, and a book that is no duplicate leads straight to the next book the sort
// lets be one, or that may end the scan: one of a different series, one whose authors share
// fewer than 3 units with i's, one whose authors begin i's or go on from them, one whose title
// begins i's or goes on from it. The pairs that are tested are tested and joined in the same
// order as by the plain scan, so the marks and groups are the same.
//
// The jumps rest on the sort: by authors, then title (or by title alone), each without regard
// to case. In a sorted list the texts between two that share a start share it too, and those
// between a text and a longer one that begins with it begin with it as well. Neighbours equal
// in their author texts (as stored) form runs, inside which the titles are sorted; a jump never
// leaves the run or the series of the book it starts from. A list in another order is scanned
// pair by pair.
class DuplicateScan {
public:
    DuplicateScan(const std::vector<QivLibraryFile*>& list, bool withAuthors)
        : list_(list), count_(int32_t(list.size())), withAuthors_(withAuthors), unmarked_(count_) {
        // The texts are gathered once: the passes below read them for every book, and read
        // through the books, scattered over the catalogue, they took longer than the scan.
        texts_.reserve(size_t(count_));
        for (int32_t k = 0; k < count_; k++) {
            const QivLibraryFile& book = Book(k);
            texts_.push_back({book.displayAuthors.View(), book.title.View(), book.fullSeries.View()});
            if (book.jobMark) unmarked_.Remove(k);
        }
        Index();
    }

    void Run() {
        for (int32_t k = 0; k < count_; ++k) Book(k).duplicateGroup = k;
        for (int32_t i = 0; i < count_; ++i) {
            if (Authors(i).empty()) continue;
            ScanDown(i);
            ScanUp(i);
        }
    }

private:
    QivLibraryFile& Book(int32_t k) const { return *list_[size_t(k)]; }
    Text Authors(int32_t k) const { return texts_[size_t(k)].authors; }
    Text Title(int32_t k) const { return texts_[size_t(k)].title; }
    Text Series(int32_t k) const { return texts_[size_t(k)].series; }
    bool Marked(int32_t k) const { return Book(k).jobMark != 0; }

    // What a book shares with the one before it.
    enum Join : uint8_t {
        kSameSeries = 1,
        kSameRun = 2,       // author texts equal as stored
        kSameFolded = 4,    // author texts equal without regard to case
        kAuthorBlock = 8,   // author texts sharing the first 3 units
        kTitleBlock = 16,   // in the same run, titles sharing the first 3 units
        kSameTitle = 32,    // in the same run, equal titles
    };

    // What each book shares with the one before it, in one pass over neighbours; false when the
    // list is not in the sort's order.
    bool JoinNeighbours(std::vector<uint8_t>& joins) const {
        joins.assign(size_t(count_), 0);
        for (int32_t k = 1; k < count_; k++) {
            uint8_t join = kSameSeries | kSameRun;
            int byTitle = 1;  // known only inside a run
            if (withAuthors_) {
                const int byAuthors = CompareNoCase(Authors(k - 1), Authors(k));
                if (byAuthors > 0) return false;
                join = 0;
                if (byAuthors == 0) {
                    byTitle = CompareNoCase(Title(k - 1), Title(k));
                    if (byTitle > 0) return false;
                    join |= kSameFolded;
                    if (Authors(k - 1) == Authors(k)) join |= kSameRun;
                }
                if (SameNoCase(Series(k - 1), Series(k))) join |= kSameSeries;
                if (ShareScanPrefix(Authors(k - 1), Authors(k))) join |= kAuthorBlock;
            } else {
                byTitle = CompareNoCase(Title(k - 1), Title(k));
                if (byTitle > 0) return false;
            }
            if (join & kSameRun) {
                if (ShareScanPrefix(Title(k - 1), Title(k))) join |= kTitleBlock;
                if (byTitle == 0) join |= kSameTitle;
            }
            joins[size_t(k)] = join;
        }
        return true;
    }

    // The runs and prefix chains the jumps use, when the list is sorted.
    void Index() {
        std::vector<uint8_t> joins;
        sorted_ = JoinNeighbours(joins);
        if (!sorted_) return;
        const auto runs = [&](uint8_t join, std::vector<int32_t>& lo, std::vector<int32_t>& hi) {
            FillRuns(count_, [&](int32_t, int32_t b) { return (joins[size_t(b)] & join) != 0; }, lo, hi);
        };
        runs(kSameSeries, seriesLo_, seriesHi_);
        runs(kSameRun, runLo_, runHi_);
        if (withAuthors_) {
            runs(kSameFolded, foldLo_, foldHi_);
            runs(kAuthorBlock, blockLo_, blockHi_);
            authorParent_.assign(size_t(count_), -1);
            PrefixParents([&](int32_t k) { return Authors(k); }, foldLo_, foldHi_, 0, count_ - 1, authorParent_);
        }
        runs(kTitleBlock, titleBlockLo_, titleBlockHi_);
        runs(kSameTitle, titleLo_, titleHi_);
        titleParent_.assign(size_t(count_), -1);
        for (int32_t lo = 0; lo < count_; lo = runHi_[size_t(lo)] + 1)
            PrefixParents([&](int32_t k) { return Title(k); }, titleLo_, titleHi_, lo, runHi_[size_t(lo)], titleParent_);
    }

    // For each position from first to last: the last position of the nearest run of equal texts
    // below it whose text is a shorter start of its own (-1 when none). In sorted order the
    // starts of a text are among the texts met before it that begin every text after them up to
    // it, which a stack holds.
    static void PrefixParents(const auto& text, const std::vector<int32_t>& lo, const std::vector<int32_t>& hi,
                              int32_t first, int32_t last, std::vector<int32_t>& parents) {
        std::vector<int32_t> stack;
        for (int32_t k = first; k <= last; k = hi[size_t(k)] + 1) {
            const Text own = text(k);
            while (!stack.empty()) {
                const Text start = text(stack.back());
                if (start.size() < own.size() && BeginsWithNoCase(own, start)) break;
                stack.pop_back();
            }
            const int32_t parent = stack.empty() ? -1 : stack.back();
            for (int32_t m = lo[size_t(k)]; m <= hi[size_t(k)]; m++) parents[size_t(m)] = parent;
            stack.push_back(hi[size_t(k)]);
        }
    }

    void Join(int32_t i, int32_t j) {
        JoinPair(Book(i), Book(j), i, j);
        unmarked_.Remove(i);
        unmarked_.Remove(j);
    }

    void ScanDown(int32_t i) {
        int32_t j = i - 1;
        while (j >= 0) {
            if (Marked(i) && Marked(j)) {
                j = unmarked_.AtOrBelow(j);
                continue;
            }
            const PairTest test = TestPair(Book(i), Book(j), withAuthors_);
            if (test.duplicates) Join(i, j);
            if (test.result < kScanPrefix) return;
            j = test.duplicates || !sorted_ ? j - 1 : NextDown(i, j, test);
        }
    }

    void ScanUp(int32_t i) {
        int32_t j = i + 1;
        while (j < count_) {
            if (Marked(i) && Marked(j)) {
                j = unmarked_.AtOrAbove(j);
                continue;
            }
            const PairTest test = TestPair(Book(i), Book(j), withAuthors_);
            if (test.duplicates) Join(i, j);
            if (test.result < kScanPrefix) return;
            j = test.duplicates || !sorted_ ? j + 1 : NextUp(i, j, test);
        }
    }

    // Book x below i is no duplicate of i and shares at least 3 units with it: the nearest
    // position below x whose book may be a duplicate of i or end the scan.
    int32_t NextDown(int32_t i, int32_t x, const PairTest& test) const {
        if (!test.authorsPassed) {
            // The authors differ. Below x, down to the end of x's series and of the authors
            // sharing i's first 3 units, only a run whose authors begin i's can pass.
            int32_t start = authorParent_[size_t(i)];
            while (start >= x) start = authorParent_[size_t(start)];
            return std::max({seriesLo_[size_t(x)] - 1, blockLo_[size_t(x)] - 1, start});
        }
        // The titles decide, inside x's run of equal authors and series, down to the end of the
        // titles sharing i's first 3 units.
        const int32_t floor = std::max({seriesLo_[size_t(x)], runLo_[size_t(x)], titleBlockLo_[size_t(x)]}) - 1;
        const Text title = Title(i), other = Title(x);
        const size_t common = size_t(test.result);
        if (common == title.size()) return x - 1;  // x's title goes on from i's: so may the next
        if (common == other.size() || UpperMap[other[common]] < UpperMap[title[common]]) {
            // x's title sorts before i's: below it only the starts of i's title, which are
            // starts of x's title no longer than what the two share.
            int32_t start = titleParent_[size_t(x)];
            while (start >= 0 && Title(start).size() > common) start = titleParent_[size_t(start)];
            return std::max(floor, start);
        }
        // x's title sorts after i's and does not go on from it: the next candidate is the last
        // title below x that sorts before i's or goes on from it.
        int32_t low = floor + 1, high = x;  // the answer is below high and at least floor
        while (low < high) {
            const int32_t middle = low + (high - low) / 2;
            if (ComparePrefix(Title(middle), title) <= 0)
                low = middle + 1;
            else
                high = middle;
        }
        return low - 1;
    }

    // The mirror of NextDown: the nearest position above x.
    int32_t NextUp(int32_t i, int32_t x, const PairTest& test) {
        if (!test.authorsPassed) {
            // Above x only authors that go on from i's can pass.
            const std::vector<int32_t>& passing = PassingExtensions(i);
            const auto next = std::upper_bound(passing.begin(), passing.end(), x);
            const int32_t candidate = next == passing.end() ? count_ : *next;
            return std::min({seriesHi_[size_t(x)] + 1, blockHi_[size_t(x)] + 1, candidate});
        }
        const int32_t ceiling = std::min({seriesHi_[size_t(x)], runHi_[size_t(x)], titleBlockHi_[size_t(x)]}) + 1;
        const Text title = Title(i), other = Title(x);
        const size_t common = size_t(test.result);
        if (common == title.size()) return x + 1;
        if (!(common == other.size() || UpperMap[other[common]] < UpperMap[title[common]]))
            return ceiling;  // x's title sorts after i's: nothing above it can match any more
        // x's title sorts before i's. Above it: the starts of i's title longer than what the two
        // share, then the titles equal to i's or going on from it.
        int32_t low = x + 1, high = ceiling;  // the first title not before i's
        while (low < high) {
            const int32_t middle = low + (high - low) / 2;
            if (CompareNoCase(Title(middle), title) < 0)
                low = middle + 1;
            else
                high = middle;
        }
        int32_t candidate = low < ceiling && BeginsWithNoCase(Title(low), title) ? low : ceiling;
        for (int32_t start = low - 1; start > x && Title(start).size() > common; start = titleParent_[size_t(start)])
            if (BeginsWithNoCase(title, Title(start))) candidate = titleLo_[size_t(start)];
        return candidate;
    }

    // The order of a's first units against the whole of b: 0 when a begins with b.
    static int ComparePrefix(Text a, Text b) { return CompareNoCase(a.substr(0, std::min(a.size(), b.size())), b); }

    // The positions above i's run of equal authors whose authors go on from i's and pass the
    // author test against them, found once for each such run.
    const std::vector<int32_t>& PassingExtensions(int32_t i) {
        const int32_t run = foldLo_[size_t(i)];
        const auto known = extensions_.find(run);
        if (known != extensions_.end()) return known->second;
        std::vector<int32_t>& passing = extensions_[run];
        const Text authors = Authors(i);
        for (int32_t k = foldHi_[size_t(i)] + 1; k < count_ && BeginsWithNoCase(Authors(k), authors); k++)
            if (TailIsNoWord(Authors(k), authors.size(), kAuthorSkip, false)) passing.push_back(k);
        return passing;
    }

    struct Texts {
        Text authors, title, series;
    };

    const std::vector<QivLibraryFile*>& list_;
    std::vector<Texts> texts_;  // of each position
    const int32_t count_;
    const bool withAuthors_;
    Unmarked unmarked_;
    bool sorted_ = false;
    // For each position: the first and last position of its run of equal series, of equal
    // author texts (as stored), of author texts equal without regard to case, of author texts
    // sharing the first 3 units, and inside its run of equal authors, of titles sharing the first
    // 3 units and of equal titles.
    std::vector<int32_t> seriesLo_, seriesHi_, runLo_, runHi_, foldLo_, foldHi_, blockLo_, blockHi_;
    std::vector<int32_t> titleBlockLo_, titleBlockHi_, titleLo_, titleHi_;
    std::vector<int32_t> authorParent_, titleParent_;
    std::unordered_map<int32_t, std::vector<int32_t>> extensions_;
};

}  // namespace

int32_t CompareDuplicatePair(QivLibrary& library, int32_t i, int32_t j, bool withAuthors) {
    QivLibraryFile& a = *library.viewIndex[size_t(i)];
    QivLibraryFile& b = *library.viewIndex[size_t(j)];
    const PairTest test = TestPair(a, b, withAuthors);
    if (test.duplicates) JoinPair(a, b, i, j);
    return test.result;
}

void MarkDuplicates(QivLibrary& library, bool withAuthors) {
    library.BuildViewIndex();
    DuplicateScan(library.viewIndex, withAuthors).Run();
}
