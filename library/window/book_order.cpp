#include "library/window/book_order.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/char_tables.h"
#include "common/wide_text.h"
#include "library/model/catalogue.h"
#include "library/model/library_file.h"
#include "library/model/library_options.h"

namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

int CompareTexts(const QivWideString& a, const QivWideString& b, bool withCase) {
    return withCase ? WideCompare(a.CStr(), a.Length(), b.CStr(), b.Length())
                    : WideCompareNoCase(a.CStr(), a.Length(), b.CStr(), b.Length());
}

char AsciiLowerCase(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// The stored dates and times are ASCII ("yyyy-mm-dd  hh:nn:ss"): a byte order blind to ASCII
// case is their time order, and an empty text comes first.
int CompareDateTexts(const std::string& a, const std::string& b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; i++) {
        const auto x = uint8_t(AsciiLowerCase(a[i])), y = uint8_t(AsciiLowerCase(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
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

namespace {

// One column of the order's key sequence.
struct KeyColumn {
    int32_t column;
    bool withCase;
    bool descending;
};

// The columns the order compares by, first to last.
std::vector<KeyColumn> KeyColumns(const BookOrder& order) {
    switch (order.specialMode) {
        case kSortAuthorsTitle: return {{3, false, false}, {4, false, false}};
        case kSortTitleAuthors: return {{4, false, false}, {3, false, false}};
        case kSortCriteria: {
            std::vector<KeyColumn> columns;
            for (const CompareCriterion& row : order.criteria) columns.push_back({row.column, row.withCase, false});
            return columns;
        }
        case kSortNormal: break;
        default: return {{order.specialMode, false, true}};
    }
    std::vector<KeyColumn> columns;
    if (order.headingColumn != 0) columns.push_back({order.headingColumn, false, order.headingDescending});
    for (const SortKey& key : order.sortKeys) columns.push_back({key.column, false, key.descending});
    return columns;
}

// One book's key for one column: compared by first, then by its text in the pool, then by
// second, which gives CompareBooksByColumn's order for every column.
struct KeyPart {
    int64_t first = 0;
    int64_t second = 0;
    size_t offset = 0;
    size_t length = 0;
};

class KeyPool {
public:
    // Appends text, mapped to upper case unless case counts (as WideCompareNoCase compares).
    void Text(KeyPart& part, std::u16string_view text, bool withCase) {
        Begin(part);
        if (withCase)
            units_.append(text);
        else
            for (char16_t unit : text) units_.push_back(UpperMap[unit]);
        End(part);
    }
    // Appends 8-bit text byte by byte, ASCII letters in lower case where case does not count.
    void Bytes(KeyPart& part, std::string_view text, bool withCase) {
        Begin(part);
        for (char c : text) units_.push_back(char16_t(uint8_t(withCase ? c : AsciiLowerCase(c))));
        End(part);
    }
    std::u16string_view View(const KeyPart& part) const { return {units_.data() + part.offset, part.length}; }

private:
    void Begin(KeyPart& part) const { part.offset = units_.size(); }
    void End(KeyPart& part) const { part.length = units_.size() - part.offset; }
    std::u16string units_;
};

KeyPart MakeKeyPart(const QivLibraryFile& book, int32_t column, bool withCase, KeyPool& pool) {
    KeyPart part;
    switch (column) {
        case 1: pool.Text(part, book.sourceNames.View(), withCase); break;
        case 2: pool.Text(part, book.path.View(), withCase); break;
        case 3: pool.Text(part, book.displayAuthors.View(), withCase); break;
        case 4: pool.Text(part, book.title.View(), withCase); break;
        case 5: pool.Text(part, book.categories.View(), withCase); break;
        case 6: pool.Text(part, book.language.View(), withCase); break;
        case 7: pool.Text(part, book.comments.View(), withCase); break;
        case 9:  // numbered series first, by series then number; the others by their whole text
            part.first = book.numberFlag ? 0 : 1;
            pool.Text(part, book.numberFlag ? book.seriesPath.View() : book.fullSeries.View(), withCase);
            part.second = book.numberFlag ? book.seriesNumber : 0;
            break;
        case 10: pool.Bytes(part, book.sourceDate, false); break;
        case 11: pool.Bytes(part, book.dateAdded, false); break;
        case 12: pool.Bytes(part, book.lastAccess, false); break;
        case 14: pool.Bytes(part, book.lastRead, false); break;
        case 15: pool.Bytes(part, book.lastModified, false); break;
        case 16: pool.Bytes(part, book.readingTime, false); break;
        case 20: part.first = int64_t(book.sizeText.size()); pool.Bytes(part, book.sizeText, true); break;
        case 21: part.first = int64_t(book.sourceSize.size()); pool.Bytes(part, book.sourceSize, true); break;
        case 22: part.first = int64_t(book.letters.size()); pool.Bytes(part, book.letters, true); break;
        case 23: part.first = book.percentRead; break;
        case 24: part.first = book.compression; break;
        case 25: part.first = BookState(book); break;
        case 26: {
            const std::string remaining = book.GetRemainingTime();
            part.first = int64_t(remaining.size());
            pool.Bytes(part, remaining, true);
            break;
        }
        case 27: pool.Text(part, book.GetCollectionName().View(), withCase); break;
        case 28: part.first = book.sourceStored; break;
        default: break;  // compares equal
    }
    return part;
}

int CompareKeyParts(const KeyPart& a, const KeyPart& b, const KeyPool& pool) {
    if (a.first != b.first) return a.first < b.first ? -1 : 1;
    if (const int r = pool.View(a).compare(pool.View(b))) return Sign(r);
    return CompareInts(a.second, b.second);
}

}  // namespace

int CompareBooks(const BookOrder& order, const QivLibraryFile& a, const QivLibraryFile& b) {
    for (const KeyColumn& key : KeyColumns(order)) {
        const int r = CompareBooksByColumn(a, b, key.withCase, key.column);
        if (r != 0) return key.descending ? -r : r;
    }
    return 0;
}

int CompareBooksCallback(void* order, const QivLibraryFile* a, const QivLibraryFile* b) {
    return CompareBooks(*static_cast<const BookOrder*>(order), *a, *b);
}

void SortBooks(const BookOrder& order, std::vector<QivLibraryFile*>& books) {
    const std::vector<KeyColumn> columns = KeyColumns(order);
    const size_t width = columns.size();
    if (width == 0 || books.size() < 2) return;
    KeyPool pool;
    std::vector<KeyPart> parts;
    parts.reserve(books.size() * width);
    for (const QivLibraryFile* book : books)
        for (const KeyColumn& key : columns) parts.push_back(MakeKeyPart(*book, key.column, key.withCase, pool));

    std::vector<uint32_t> rows(books.size());
    for (uint32_t i = 0; i < rows.size(); i++) rows[i] = i;
    std::stable_sort(rows.begin(), rows.end(), [&](uint32_t x, uint32_t y) {
        const KeyPart* a = &parts[x * width];
        const KeyPart* b = &parts[y * width];
        for (size_t k = 0; k < width; k++)
            if (const int r = CompareKeyParts(a[k], b[k], pool)) return columns[k].descending ? r > 0 : r < 0;
        return false;
    });
    std::vector<QivLibraryFile*> sorted(books.size());
    for (size_t i = 0; i < rows.size(); i++) sorted[i] = books[rows[i]];
    books.swap(sorted);
}

void UseBookOrder(QivLibrary& library, BookOrder& order) {
    library.bookOrder = &CompareBooksCallback;
    library.bookOrderData = &order;
    library.viewSort = [](void* data, std::vector<QivLibraryFile*>& books) {
        SortBooks(*static_cast<const BookOrder*>(data), books);
    };
    library.viewSortData = &order;
}
