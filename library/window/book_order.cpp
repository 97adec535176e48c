#include "library/window/book_order.h"

#include <strings.h>

#include <algorithm>
#include <string>

#include "common/wide_text.h"
#include "library/model/library_file.h"
#include "library/model/library_options.h"

namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

int CompareTexts(const QivWideString& a, const QivWideString& b, bool withCase) {
    return withCase ? WideCompare(a.CStr(), a.Length(), b.CStr(), b.Length())
                    : WideCompareNoCase(a.CStr(), a.Length(), b.CStr(), b.Length());
}

// The stored dates and times are ASCII ("yyyy-mm-dd  hh:nn:ss"): a case-blind byte order is
// their time order, and an empty text comes first.
int CompareDateTexts(const std::string& a, const std::string& b) {
    const size_t common = std::min(a.size(), b.size());
    const int r = strncasecmp(a.c_str(), b.c_str(), common);
    if (r != 0) return Sign(r);
    return Sign(int(a.size() > b.size()) - int(a.size() < b.size()));
}

int CompareInts(int64_t a, int64_t b) { return int(a > b) - int(a < b); }

int CompareSeries(const QivLibraryFile& a, const QivLibraryFile& b, bool withCase) {
    if (a.numberFlag && b.numberFlag) {
        const int r = CompareTexts(a.seriesPath, b.seriesPath, withCase);
        return r != 0 ? r : CompareInts(a.seriesNumber, b.seriesNumber);
    }
    if (a.numberFlag) return -1;
    if (b.numberFlag) return 1;
    return CompareTexts(a.fullSeries, b.fullSeries, withCase);
}

int BookState(const QivLibraryFile& book) {
    if (book.unavailable) return 1;
    return book.suspicious ? 2 : 0;
}

int CompareAuthorsThenTitle(const QivLibraryFile& a, const QivLibraryFile& b, bool authorsFirst) {
    const int byAuthors = CompareTexts(a.displayAuthors, b.displayAuthors, false);
    const int byTitle = CompareTexts(a.title, b.title, false);
    if (authorsFirst) return byAuthors != 0 ? byAuthors : byTitle;
    return byTitle != 0 ? byTitle : byAuthors;
}

}  // namespace

void BookOrder::ClickHeading(int32_t column) {
    if (headingColumn == column)
        headingDescending = !headingDescending;
    else
        headingColumn = column;
    specialMode = kSortNormal;
}

std::vector<SortKey> ReadSortKeys(const QivOpt* sortSet) {
    std::vector<SortKey> keys;
    for (const LibrarySetEntry& entry : ReadSetEntries(sortSet)) keys.push_back({entry.column, entry.reverse});
    return keys;
}

int CompareNumberTexts(const std::string_view& a, const std::string_view& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return Sign(a.compare(b));
}

int CompareBooksByColumn(const QivLibraryFile& a, const QivLibraryFile& b, bool withCase, int32_t column) {
    switch (column) {
        case 1: return CompareTexts(a.sourceNames, b.sourceNames, withCase);
        case 2: return CompareTexts(a.path, b.path, withCase);
        case 3: return CompareTexts(a.displayAuthors, b.displayAuthors, withCase);
        case 4: return CompareTexts(a.title, b.title, withCase);
        case 5: return CompareTexts(a.categories, b.categories, withCase);
        case 6: return CompareTexts(a.language, b.language, withCase);
        case 7: return CompareTexts(a.comments, b.comments, withCase);
        case 9: return CompareSeries(a, b, withCase);
        case 10: return CompareDateTexts(a.sourceDate, b.sourceDate);
        case 11: return CompareDateTexts(a.dateAdded, b.dateAdded);
        case 12: return CompareDateTexts(a.lastAccess, b.lastAccess);
        case 14: return CompareDateTexts(a.lastRead, b.lastRead);
        case 15: return CompareDateTexts(a.lastModified, b.lastModified);
        case 16: return CompareDateTexts(a.readingTime, b.readingTime);
        case 20: return CompareNumberTexts(a.sizeText, b.sizeText);
        case 21: return CompareNumberTexts(a.sourceSize, b.sourceSize);
        case 22: return CompareNumberTexts(a.letters, b.letters);
        case 23: return CompareInts(a.percentRead, b.percentRead);
        case 24: return CompareInts(a.compression, b.compression);
        case 25: return CompareInts(BookState(a), BookState(b));
        case 26: return CompareNumberTexts(a.GetRemainingTime(), b.GetRemainingTime());
        case 27: return CompareTexts(a.GetCollectionName(), b.GetCollectionName(), withCase);
        case 28: return CompareInts(a.sourceStored, b.sourceStored);
        default: return 0;  // 8 has no field in the catalogue record yet
    }
}

int CompareBooks(const BookOrder& order, const QivLibraryFile& a, const QivLibraryFile& b) {
    switch (order.specialMode) {
        case kSortAuthorsTitle: return CompareAuthorsThenTitle(a, b, true);
        case kSortTitleAuthors: return CompareAuthorsThenTitle(a, b, false);
        case kSortCriteria:
            for (const CompareCriterion& row : order.criteria)
                if (int r = CompareBooksByColumn(a, b, row.withCase, row.column)) return r;
            return 0;
        case kSortNormal: break;
        default: return -CompareBooksByColumn(a, b, false, order.specialMode);
    }
    if (order.headingColumn != 0) {
        const int r = CompareBooksByColumn(a, b, false, order.headingColumn);
        if (r != 0) return order.headingDescending ? -r : r;
    }
    for (const SortKey& key : order.sortKeys) {
        const int r = CompareBooksByColumn(a, b, false, key.column);
        if (r != 0) return key.descending ? -r : r;
    }
    return 0;
}

int CompareBooksCallback(void* order, const QivLibraryFile* a, const QivLibraryFile* b) {
    return CompareBooks(*static_cast<const BookOrder*>(order), *a, *b);
}
