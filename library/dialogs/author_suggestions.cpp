#include "library/dialogs/author_suggestions.h"

#include <algorithm>
#include <bit>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/text/char_tables.h"
#include "common/text/fuzzy.h"
#include "common/text/wide_text.h"
#include "common/threads/timer.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_options.h"
#include "catalogue/name_index.h"

// ---- the sorted list ------------------------------------------------------------------------

QivCategorySortItem::QivCategorySortItem(QivCategorySort* owner) : list(owner) {
    list->LinkLast(this);
    list->DropSorted();
}

QivCategorySortItem::~QivCategorySortItem() {
    list->Unlink(this);
    list->DropSorted();
}

void QivCategorySortItem::SetName(const QivWideString& text) {
    name = text;
    if (list->mode == QivCategorySort::kByScore) return;
    int32_t depth = 0;
    for (char16_t unit : name.View()) depth += unit == u'\t';
    firstKey = depth;
}

QivCategorySortItem* QivCategorySort::Add(const QivWideString& text) {
    auto* item = new QivCategorySortItem(this);
    item->SetName(text);
    return item;
}

int QivCategorySort::CompareNames(void*, const void* a, const void* b) {
    const auto& x = static_cast<const QivCategorySortItem*>(a)->name;
    const auto& y = static_cast<const QivCategorySortItem*>(b)->name;
    return WideCompareNoCase(x.CStr(), x.Length(), y.CStr(), y.Length());
}

int QivCategorySort::CompareDepths(void* userData, const void* a, const void* b) {
    const int32_t x = static_cast<const QivCategorySortItem*>(a)->firstKey;
    const int32_t y = static_cast<const QivCategorySortItem*>(b)->firstKey;
    if (x != y) return x < y ? -1 : 1;
    return CompareNames(userData, a, b);
}

int QivCategorySort::CompareScores(void* userData, const void* a, const void* b) {
    const auto* x = static_cast<const QivCategorySortItem*>(a);
    const auto* y = static_cast<const QivCategorySortItem*>(b);
    if (x->firstKey != y->firstKey) return x->firstKey > y->firstKey ? -1 : 1;
    if (x->secondKey != y->secondKey) return x->secondKey > y->secondKey ? -1 : 1;
    return CompareNames(userData, a, b);
}

void QivCategorySort::Sort() {
    sorted_.entries.clear();
    sorted_.entries.reserve(size_t(count));
    for (QivCategorySortItem* item = first; item; item = item->next) sorted_.entries.push_back(item);
    switch (mode) {
        case kByName: MergeSortPointers(sorted_, &CompareNames, nullptr); break;
        case kByDepth: MergeSortPointers(sorted_, &CompareDepths, nullptr); break;
        case kByScore: MergeSortPointers(sorted_, &CompareScores, nullptr); break;
        default: break;
    }
}

// ---- author candidates ----------------------------------------------------------------------

namespace {

// A word of a text: where it starts and how long it is.
struct WordSpan {
    uint32_t start, length;
};

// The runs of letters and digits of at least two units.
void CutWords(std::u16string_view text, std::vector<WordSpan>& words) {
    words.clear();
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && !IsLetterOrDigit(text[i])) i++;
        const size_t start = i;
        while (i < text.size() && IsLetterOrDigit(text[i])) i++;
        if (i - start >= 2) words.push_back({uint32_t(start), uint32_t(i - start)});
    }
}

void UpperInto(std::u16string_view text, std::u16string& out) {
    out.resize(text.size());
    for (size_t i = 0; i < text.size(); i++) out[i] = UpperMap[text[i]];
}

// The time budget from the counter reading at its start; once run out, it stays out.
class Budget {
public:
    Budget() {
        CalibrateTimer();
        start_ = ReadCounter();
        limit_ = int64_t(kAuthorRankingBudget * double(CounterFrequency));
    }
    bool RunOut() {
        if (!out_) out_ = ReadCounter() - start_ > limit_;
        return out_;
    }

private:
    int64_t start_ = 0;
    int64_t limit_ = 0;
    bool out_ = false;
};

// The words of the counted preview lines (those of 3 units or more), each distinct word once
// with the lines that hold it; and for every unit that occurs in them, which words hold it, as
// bit sets over the words.
class LineWords {
public:
    explicit LineWords(const std::vector<QivWideString>& preview) : unitId_(65536, -1) {
        std::u16string upper;
        std::vector<WordSpan> spans;
        std::unordered_map<std::u16string, int32_t> ids;
        for (const QivWideString& line : preview) {
            if (line.Length() < 3) continue;
            UpperInto(line.View(), upper);
            CutWords(upper, spans);
            for (const WordSpan& span : spans) {
                const auto [at, added] = ids.emplace(upper.substr(span.start, span.length), int32_t(words_.size()));
                if (added) {
                    words_.emplace_back(std::u16string_view(at->first));
                    lines_.emplace_back();
                }
                std::vector<int32_t>& holding = lines_[size_t(at->second)];
                if (holding.empty() || holding.back() != lineCount_) holding.push_back(lineCount_);
            }
            lineCount_++;
        }
        blocks_ = (words_.size() + 63) / 64;
        for (size_t w = 0; w < words_.size(); w++)
            for (char16_t unit : words_[w].View()) {
                int32_t& id = unitId_[unit];
                if (id < 0) {
                    id = int32_t(holders_.size() / std::max<size_t>(blocks_, 1));
                    holders_.resize(holders_.size() + blocks_, 0);
                }
                holders_[size_t(id) * blocks_ + w / 64] |= uint64_t(1) << (w % 64);
            }
    }

    int32_t LineCount() const { return lineCount_; }
    size_t WordCount() const { return words_.size(); }
    const QivWideString& Word(size_t w) const { return words_[w]; }
    const std::vector<int32_t>& LinesOf(size_t w) const { return lines_[w]; }

    // The line words that hold at least three quarters of the units of word (repeats
    // counted), as CharOverlapPercent (line word, word) >= 75 says, put into found.
    void Overlapping(std::u16string_view word, std::vector<uint32_t>& found) const {
        found.clear();
        ids_.clear();
        for (char16_t unit : word)
            if (unitId_[unit] >= 0) ids_.push_back(unitId_[unit]);
        const size_t needed = (3 * word.size() + 3) / 4;
        if (ids_.size() < needed) return;
        // Per block of 64 line words, a counter per word kept as bit planes.
        const int planes = std::bit_width(ids_.size());
        for (size_t block = 0; block < blocks_; block++) {
            uint64_t plane[32] = {};
            for (int32_t id : ids_) {
                uint64_t carry = holders_[size_t(id) * blocks_ + block];
                for (int p = 0; carry && p < planes; p++) {
                    const uint64_t next = plane[p] & carry;
                    plane[p] ^= carry;
                    carry = next;
                }
            }
            // The counters that are at least needed: greater at the first differing plane, or
            // equal.
            uint64_t greater = 0, equal = ~uint64_t(0);
            for (int p = planes - 1; p >= 0; p--) {
                if ((needed >> p) & 1)
                    equal &= plane[p];
                else {
                    greater |= equal & plane[p];
                    equal &= ~plane[p];
                }
            }
            for (uint64_t bits = greater | equal; bits; bits &= bits - 1) {
                const size_t w = block * 64 + size_t(std::countr_zero(bits));
                if (w < words_.size()) found.push_back(uint32_t(w));
            }
        }
    }

private:
    std::vector<QivWideString> words_;
    std::vector<std::vector<int32_t>> lines_;
    int32_t lineCount_ = 0;
    std::vector<int32_t> unitId_;    // for each unit: its row in holders_, or -1
    std::vector<uint64_t> holders_;  // per unit, the bit set of the words that hold it
    size_t blocks_ = 0;
    mutable std::vector<int32_t> ids_;
};

// For each distinct name word (upper case), its best similarity with the words of each line
// where that is above 0: worked out once, however many names share the word.
class NameWordScores {
public:
    struct LineScore {
        int32_t line;
        int32_t best;
    };
    struct Range {
        uint32_t first, count;
    };

    explicit NameWordScores(const LineWords& lines) : lines_(lines), best_(size_t(lines.LineCount()), 0) {}

    Range Of(std::u16string_view word) {
        const auto known = ranges_.find(word);
        if (known != ranges_.end()) return known->second;
        const Range range = Score(word);
        texts_.emplace_back(word);
        ranges_.emplace(texts_.back(), range);
        return range;
    }
    const LineScore& At(uint32_t i) const { return scores_[i]; }

private:
    Range Score(std::u16string_view word) {
        Range range{uint32_t(scores_.size()), 0};
        lines_.Overlapping(word, overlapping_);
        if (overlapping_.empty()) return range;
        const QivWideString text(word);
        touched_.clear();
        for (uint32_t w : overlapping_) {
            const int similarity = fuzzy_.TextSimilarity(lines_.Word(w), text);
            if (similarity <= 0) continue;
            for (int32_t line : lines_.LinesOf(w)) {
                int32_t& best = best_[size_t(line)];
                if (best == 0) touched_.push_back(line);
                best = std::max(best, similarity);
            }
        }
        std::sort(touched_.begin(), touched_.end());
        for (int32_t line : touched_) {
            scores_.push_back({line, best_[size_t(line)]});
            best_[size_t(line)] = 0;
        }
        range.count = uint32_t(touched_.size());
        return range;
    }

    const LineWords& lines_;
    QivFuzzy fuzzy_;
    std::vector<int32_t> best_;  // per line, while one word is scored
    std::vector<int32_t> touched_;
    std::vector<uint32_t> overlapping_;
    std::vector<LineScore> scores_;
    std::deque<std::u16string> texts_;  // the keys of ranges_
    std::unordered_map<std::u16string_view, Range> ranges_;
};

// An author name with the best score of its words over the lines.
struct Candidate {
    int32_t score;
    int32_t letters;
    uint32_t order;  // index order: equal candidates keep it, as the list's stable sort does
    const QivLibraryIndexItem* entry;
};

bool RanksBefore(const Candidate& a, const Candidate& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.letters != b.letters) return a.letters > b.letters;
    const int byName = WideCompareNoCase(a.entry->name.CStr(), a.entry->name.Length(), b.entry->name.CStr(), b.entry->name.Length());
    if (byName != 0) return byName < 0;
    return a.order < b.order;
}

}  // namespace

std::vector<QivWideString> FindAuthorCandidates(QivLibraryIndex& authorNames, const std::vector<QivWideString>* preview) {
    std::vector<QivWideString> names;
    if (!preview) return names;
    Budget budget;
    const LineWords lines(*preview);
    if (lines.LineCount() == 0) return names;
    // Every entry but those of kind 1 is a candidate with its best score over the lines: for
    // each line, 100 x the similarities of its name words (the best over the line's words of
    // those that hold three quarters of its units) / its letters. Entries are scored in index
    // order until the budget runs out; those after it keep a score of 0.
    NameWordScores wordScores(lines);
    std::vector<int64_t> totals(size_t(lines.LineCount()), 0);
    std::vector<int32_t> touched;
    std::vector<Candidate> candidates;
    std::u16string upper;
    std::vector<WordSpan> words;
    uint32_t order = 0;
    bool inTime = true;
    for (QivLibraryIndexItem* entry = authorNames.First(); entry; entry = authorNames.Next(entry)) {
        if (entry->value == 1) continue;
        UpperInto(entry->name.View(), upper);
        CutWords(upper, words);
        int64_t letters = 0;
        for (const WordSpan& word : words) letters += word.length;
        int32_t score = 0;
        if (inTime && (order & 63) == 0) inTime = !budget.RunOut();  // the counter read now and then
        if (inTime) {
            touched.clear();
            for (const WordSpan& word : words) {
                const NameWordScores::Range range = wordScores.Of(std::u16string_view(upper).substr(word.start, word.length));
                for (uint32_t i = range.first; i < range.first + range.count; i++) {
                    const NameWordScores::LineScore& s = wordScores.At(i);
                    if (totals[size_t(s.line)] == 0) touched.push_back(s.line);
                    totals[size_t(s.line)] += s.best;
                }
            }
            for (int32_t line : touched) {
                score = std::max(score, int32_t(100 * totals[size_t(line)] / (letters > 1 ? letters : 1)));
                totals[size_t(line)] = 0;
            }
        }
        candidates.push_back({score, int32_t(letters), order++, entry});
    }
    // The i-th candidate needs a score of at least i x 100 / 32: no more than 33 can be listed.
    const size_t listable = std::min<size_t>(candidates.size(), 33);
    std::partial_sort(candidates.begin(), candidates.begin() + long(listable), candidates.end(), RanksBefore);
    for (size_t i = 0; i < listable; i++) {
        if (int64_t(candidates[i].score) * 32 < int64_t(i) * 100) break;
        names.push_back(candidates[i].entry->name);
    }
    return names;
}

// ---- categories -----------------------------------------------------------------------------

std::vector<QivWideString> FillCategoryList(QivLibraryIndex& categories, int32_t mode) {
    QivCategorySort list(mode);
    for (QivLibraryIndexItem* entry = categories.First(); entry; entry = categories.Next(entry)) list.Add(entry->name);
    list.Sort();
    std::vector<QivWideString> names;
    names.reserve(size_t(list.SortedCount()));
    for (int32_t i = 0; i < list.SortedCount(); i++) names.push_back(StrReplaceChar(list.Sorted(i)->name, u'\t', u"\\"));
    return names;
}

std::vector<QivWideString> FillCategoryList(QivLibrary& library) {
    return FillCategoryList(library.categoryIndex, LibraryOptions(library.libraryOptions).ComboBoxSorting());
}
