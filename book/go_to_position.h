#pragma once
// The arithmetic of the go-to-position dialog and the bookmarks window: a position as a
// percentage of the book, the page schemes (a number of pages, or pages of a size in text
// positions), the positions they lead to, the list entry nearest to the reading position and
// the chapter list of a book's record 2306.
//
// Positions are 64-bit; S and E are the book's start and end positions. Products and
// differences are made in 128 bits, so no value of a settings file or a bookmark overflows.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/text/wide_string.h"

class QivRenderParag;

// The position schemes of the dialog, as the settings record stores them.
enum QivPositionMode : int32_t { kPositionByPercent = 0, kPositionByPageCount = 1, kPositionByPageSize = 2 };

// Pages of the page-size scheme are at least this long.
inline constexpr int64_t kMinPageSize = 100;

// P as a percentage with one decimal, as the bookmarks window lists it: "12.3%", "40%".
// "0%" when S is not below E.
std::string PercentText(int64_t position, int64_t start, int64_t end);
// P as a percentage with four decimals, as the dialog's percentage field starts: "12.3457".
// "0.0000" when S is not below E.
std::string PercentFieldText(int64_t position, int64_t start, int64_t end);

// The last page of a scheme: the page count, or (E - S) / size + 1; 1 for the percentage or a
// scheme without valid values.
int64_t LastPage(int32_t mode, int64_t pageCount, int64_t pageSize, int64_t start, int64_t end);
// The page that holds P under a scheme, from 1 to the last page; 1 for the percentage.
int64_t CurrentPage(int32_t mode, int64_t pageCount, int64_t pageSize, int64_t position, int64_t start,
                    int64_t end);

// The dialog's two computed fields as the user types.
struct QivPageFields {
    int64_t totalPages = 0;
    int64_t currentPage = 0;
};
// A page count n: n pages, the page of the percentage. Nothing for n < 1 or a percentage
// outside 0..100.
std::optional<QivPageFields> PageFieldsByCount(int64_t pageCount, long double percent);
// A page size s over the book's length: length / s pages, the page of the percentage.
// Nothing for s < 100 or a percentage outside 0..100.
std::optional<QivPageFields> PageFieldsBySize(int64_t pageSize, int64_t length, long double percent);

// Where OK leads. Nothing when S is not below E or the value lies outside its scheme.
// S + floor((E - S - 1) x percent / 100), for 0 <= percent <= 100.
std::optional<int64_t> PercentTarget(long double percent, int64_t start, int64_t end);
// S + floor((E - S - 1) x (page - 1) / count), for 0 < page <= count.
std::optional<int64_t> PageCountTarget(int64_t page, int64_t pageCount, int64_t start, int64_t end);
// S + (page - 1) x size held at most E - 1, for 0 < page <= the last page and size >= 100.
std::optional<int64_t> PageSizeTarget(int64_t page, int64_t pageSize, int64_t start, int64_t end);

// The entry a list selects for the reading position: the first entry at or after it chooses
// the entry before it (or itself when it is the first); -1 when no entry reaches it.
int NearestEntry(const std::vector<int64_t>& positions, int64_t position);

// One chapter of record 2306: its "Index" section, where it starts and its heading's words.
struct QivChapterEntry {
    int32_t section = 0;
    uint64_t start = 0;
    QivWideString text;
};
// The chapters of the engine's book in ascending section order: each child of record 2306
// whose section has a start and an end in "Index"; its text is the heading's first v text
// atoms (v the child's value, at least 1), each trimmed of blanks, with one space for a run
// of spaces. Children naming sections the index lacks are left out.
std::vector<QivChapterEntry> ReadChapters(QivRenderParag& engine);
