#pragma once
// The order of the books the library window lists: by a clicked column heading, then by the
// keys of the current sort set; a few tree nodes impose an order of their own.

#include <cstdint>
#include <string_view>
#include <vector>

class QivLibrary;
class QivLibraryFile;
class QivOpt;

// One key of a sort set: a grid column, ascending unless descending.
struct SortKey {
    int32_t column;
    bool descending;
};

// One row of the collection comparison's criteria: the column and whether case counts.
struct CompareCriterion {
    int32_t column;
    bool withCase;
};

enum SpecialSortMode : int32_t {
    kSortNormal = 0,
    kSortLastAccess = 12,
    kSortLastRead = 14,
    kSortLastModified = 15,
    kSortAuthorsTitle = 100,
    kSortTitleAuthors = 101,
    kSortCriteria = 102,
};

struct BookOrder {
    // kSortNormal, the modes above, or any other m: grid column m, descending.
    int32_t specialMode = kSortNormal;
    int32_t headingColumn = 0;  // 0: none
    bool headingDescending = false;
    std::vector<SortKey> sortKeys;             // the current sort set's keys in ID order
    std::vector<CompareCriterion> criteria;    // the active rows of the comparison dialog

    // A click on a column heading: the column sorts, a second click on it reverses.
    void ClickHeading(int32_t column);
    // The column the order follows first and its direction, for the heading's arrow: the
    // clicked heading, else the first sort key that orders; column 0 when no single column
    // leads (the duplicates' and the comparison's orders, or no key that orders).
    SortKey LeadingKey() const;
};

// The keys of a sort set node (children in ID order; child 2 the column, child 3 reverse).
std::vector<SortKey> ReadSortKeys(const QivOpt* sortSet);

// Whether CompareBooksByColumn orders by the column (it finds every other one equal).
bool OrdersByColumn(int32_t column);
// -1, 0 or 1 by one grid column; columns that are not compared (0, 13, 17-19, above 28) are equal.
int CompareBooksByColumn(const QivLibraryFile& a, const QivLibraryFile& b, bool withCase, int32_t column);
// Negative when a comes first, 0 when equal, positive after.
int CompareBooks(const BookOrder& order, const QivLibraryFile& a, const QivLibraryFile& b);
// The catalogue's book order closure over a BookOrder.
int CompareBooksCallback(void* order, const QivLibraryFile* a, const QivLibraryFile* b);
// Sorts books into the order CompareBooks gives, equal books keeping their order: each book's
// keys (texts folded where case does not count) are made once, then compared.
void SortBooks(const BookOrder& order, std::vector<QivLibraryFile*>& books);
// Makes order the catalogue's book order, both for comparing two books and for sorting its list.
void UseBookOrder(QivLibrary& library, BookOrder& order);
// Number texts: the longer digit text is larger, equal lengths by text order.
int CompareNumberTexts(const std::string_view& a, const std::string_view& b);
