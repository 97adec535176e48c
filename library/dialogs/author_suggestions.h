#pragma once
// The two drop-down lists of the book information editor: the catalogue's authors ranked by how
// well their names match the words of a book's first paragraphs, and the catalogue's categories
// in the order the library options ask for. QivCategorySort is the small sorted list both use.

#include <cstdint>
#include <vector>

#include "common/base/owner_list.h"
#include "common/base/primitives.h"
#include "common/text/wide_string.h"

class QivCategorySort;
class QivLibrary;
class QivLibraryIndex;

class QivCategorySortItem {
public:
    // Appended to list.
    explicit QivCategorySortItem(QivCategorySort* list);
    // Unlinks itself from its list.
    ~QivCategorySortItem();
    QivCategorySortItem(const QivCategorySortItem&) = delete;
    QivCategorySortItem& operator=(const QivCategorySortItem&) = delete;

    // Copies the text; outside the score mode the first key becomes the number of tabs (levels).
    void SetName(const QivWideString& text);

    QivWideString name;
    QivCategorySortItem* next = nullptr;
    QivCategorySortItem* previous = nullptr;
    QivCategorySort* list;
    int32_t firstKey = 0;   // a category's depth, an author's score
    int32_t secondKey = 0;  // the letter count behind an author's score
};

class QivCategorySort : public QivOwnerList<QivCategorySortItem> {
public:
    enum Mode : int32_t { kByName = 0, kByDepth = 1, kByScore = 2 };

    explicit QivCategorySort(int32_t mode) : mode(mode) {}
    ~QivCategorySort() { Clear(); }

    // A new item at the end, named text; drops the sorted array.
    QivCategorySortItem* Add(const QivWideString& text);
    // Builds the sorted array: by the mode's order in modes 0 to 2, in the order of adding in
    // any other.
    void Sort();
    // The items as the last Sort left them (empty before it and after an Add).
    int32_t SortedCount() const { return sorted_.Count(); }
    const QivCategorySortItem* Sorted(int32_t i) const {
        return static_cast<const QivCategorySortItem*>(sorted_.entries[size_t(i)]);
    }
    void DropSorted() { sorted_.entries.clear(); }

    static int CompareNames(void* userData, const void* a, const void* b);
    static int CompareDepths(void* userData, const void* a, const void* b);
    static int CompareScores(void* userData, const void* a, const void* b);

    const int32_t mode;

private:
    QivSort sorted_;
};

// The time the ranking may take, in seconds, read from ReadCounter against CounterFrequency.
constexpr double kAuthorRankingBudget = 0.4;

// The names (as the index stores them) of the author-name index's entries, best match with the
// preview's lines first; none without a preview. Entries of kind 1 take no part. At most 33.
std::vector<QivWideString> FindAuthorCandidates(QivLibraryIndex& authorNames, const std::vector<QivWideString>* preview);

// The catalogue's categories, each with "\" between its levels, sorted as the library options'
// "ComboBox list sorting" says (0 by name, 1 by depth, then by name).
std::vector<QivWideString> FillCategoryList(QivLibrary& library);
std::vector<QivWideString> FillCategoryList(QivLibraryIndex& categories, int32_t mode);
