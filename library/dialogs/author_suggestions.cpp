#include "library/dialogs/author_suggestions.h"

#include "common/text/char_tables.h"
#include "common/text/fuzzy.h"
#include "common/text/wide_text.h"
#include "common/threads/timer.h"
#include "library/model/catalogue.h"
#include "library/model/library_options.h"
#include "library/model/name_index.h"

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

// The runs of letters and digits of at least two units.
std::vector<QivWideString> CutWords(std::u16string_view text) {
    std::vector<QivWideString> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && !IsLetterOrDigit(text[i])) i++;
        const size_t start = i;
        while (i < text.size() && IsLetterOrDigit(text[i])) i++;
        if (i - start >= 2) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

// The 0.4-second budget from the counter reading at its start. The counter is read at the first
// test and at every 16th after it: read at each of the millions of tests of a large catalogue it
// took a fifth of the ranking's time. Once run out, the budget stays out.
class Budget {
public:
    Budget() {
        CalibrateTimer();
        start_ = ReadCounter();
        limit_ = int64_t(kAuthorRankingBudget * double(CounterFrequency));
    }
    bool RunOut() {
        if (!out_ && (tests_++ & 15) == 0) out_ = ReadCounter() - start_ > limit_;
        return out_;
    }
    // The test after each line always reads the counter.
    bool RunOutAfterLine() {
        if (!out_) out_ = ReadCounter() - start_ > limit_;
        return out_;
    }

private:
    int64_t start_ = 0;
    int64_t limit_ = 0;
    uint32_t tests_ = 0;
    bool out_ = false;
};

// The pairs of adjacent units of a line's words: for each pair (hashed into 4,096 slots) the
// words that hold it, word k as bit k mod 64. A name word has a common piece of 2 units only with
// the words that share one of its pairs; with any other its similarity is 0, so it is compared
// with those words alone (a false hit of the hash only costs a comparison).
class LinePairs {
public:
    explicit LinePairs(const std::vector<QivWideString>& words) {
        for (size_t k = 0; k < words.size(); k++)
            for (int i = 0; i + 1 < words[k].Length(); i++) masks_[Hash(words[k][i], words[k][i + 1])] |= Bit(k);
    }
    // The bits of the line words that may share a piece with word.
    uint64_t Sharing(const QivWideString& word) const {
        uint64_t mask = 0;
        for (int i = 0; i + 1 < word.Length(); i++) mask |= masks_[Hash(word[i], word[i + 1])];
        return mask;
    }
    static uint64_t Bit(size_t k) { return uint64_t(1) << (k & 63); }

private:
    static uint32_t Hash(char16_t a, char16_t b) { return (uint32_t(a) * 0x9E37u ^ uint32_t(b)) & 0xFFFu; }

    std::vector<uint64_t> masks_ = std::vector<uint64_t>(4096, 0);
};

// One entry of the author-name index as the ranking sees it: its name words are cut once, when
// the first line reaches it, instead of once for every line.
struct RankedEntry {
    QivLibraryIndexItem* entry;
    std::vector<QivWideString> words;
    QivCategorySortItem* candidate = nullptr;
};

// Scores one entry against the words of one line; the budget can cut the scoring short.
void ScoreEntry(RankedEntry& ranked, const std::vector<QivWideString>& lineWords, const LinePairs& pairs,
                QivFuzzy& fuzzy, Budget& budget, QivCategorySort& candidates) {
    int64_t total = 0, letters = 0;
    for (const QivWideString& word : ranked.words) {
        int best = 0;
        const uint64_t sharing = pairs.Sharing(word);
        if (sharing != 0)
            for (size_t k = 0; k < lineWords.size(); k++) {
                if (!(sharing & LinePairs::Bit(k))) continue;
                const QivWideString& lineWord = lineWords[k];
                if (fuzzy.CharOverlapPercent(lineWord, word) >= 75) {
                    const int similarity = fuzzy.TextSimilarity(lineWord, word);
                    if (similarity > best) best = similarity;
                    if (best >= word.Length()) break;
                }
                if (budget.RunOut()) break;
            }
        total += best;
        letters += word.Length();
        if (budget.RunOut()) break;
    }
    const int32_t score = int32_t(100 * total / (letters > 1 ? letters : 1));
    if (!ranked.candidate) {
        ranked.candidate = candidates.Add(ranked.entry->name);
        ranked.candidate->firstKey = score;
        ranked.candidate->secondKey = int32_t(letters);
    } else if (score > ranked.candidate->firstKey) {
        ranked.candidate->firstKey = score;
        ranked.candidate->secondKey = int32_t(letters);
    } else if (letters > ranked.candidate->secondKey) {
        ranked.candidate->secondKey = int32_t(letters);
    }
}

}  // namespace

std::vector<QivWideString> FindAuthorCandidates(QivLibraryIndex& authorNames, const std::vector<QivWideString>* preview) {
    std::vector<QivWideString> names;
    if (!preview) return names;
    QivFuzzy fuzzy;
    QivCategorySort candidates(QivCategorySort::kByScore);
    // The index's entries of kinds 0 and 2, gathered by the first line that is read; the lines
    // after it walk them here rather than down the index's tree.
    std::vector<RankedEntry> ranked;
    bool gathered = false;
    Budget budget;
    for (const QivWideString& line : *preview) {
        if (line.Length() >= 3) {
            const std::vector<QivWideString> lineWords = CutWords(WideUpperCase(line.ToWideString()));
            const LinePairs pairs(lineWords);
            if (!gathered) {
                for (QivLibraryIndexItem* entry = authorNames.First(); entry; entry = authorNames.Next(entry)) {
                    if (entry->value == 1) continue;
                    ranked.push_back({entry, CutWords(StrUpperCase(entry->name).View())});
                    ScoreEntry(ranked.back(), lineWords, pairs, fuzzy, budget, candidates);
                }
                gathered = true;
            } else {
                for (RankedEntry& entry : ranked) ScoreEntry(entry, lineWords, pairs, fuzzy, budget, candidates);
            }
        }
        if (budget.RunOutAfterLine()) break;
    }
    candidates.Sort();
    for (int32_t i = 0; i < candidates.SortedCount(); i++) {
        // The i-th candidate needs a score of at least i x 100 / 32.
        if (int64_t(candidates.Sorted(i)->firstKey) * 32 < int64_t(i) * 100) break;
        names.push_back(candidates.Sorted(i)->name);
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
