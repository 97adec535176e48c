/*
 * Orders the listed books by a sequence of columns and installs that order in the library.
 * KeyColumns derives the sequence from a BookOrder, and two paths use it: CompareBooks compares
 * two books column by column, while SortBooks draws a key from each book and column once and sorts
 * rows of keys with KeyedSort. Both paths must give the same order, so a change to a column in
 * CompareBooksByColumn needs its match in MakeKeyPart, and the reverse. UseBookOrder hands both to
 * the library with the BookOrder as their shared data.
 */
#include "library/window/book_order.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text/char_tables.h"
#include "common/text/wide_text.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"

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
    // The common length is compared first; when it holds no difference, the shorter text comes
    // first.
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; i++) {
        const auto x = uint8_t(AsciiLowerCase(a[i])), y = uint8_t(AsciiLowerCase(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return Sign(int(a.size() > b.size()) - int(a.size() < b.size()));
}

// Compares instead of subtracting, so that values far apart cannot overflow into the wrong sign.
int CompareInts(int64_t a, int64_t b) { return int(a > b) - int(a < b); }

int CompareSeries(const QivLibraryFile& a, const QivLibraryFile& b, bool withCase) {
    // Two numbered books go by series and then by number as an integer, so volume 2 comes before
    // volume 10. A numbered book comes before one without a number, and two without go by their
    // whole series text.
    if (a.numberFlag && b.numberFlag) {
        const int r = CompareTexts(a.seriesPath, b.seriesPath, withCase);
        return r != 0 ? r : CompareInts(a.seriesNumber, b.seriesNumber);
    }
    if (a.numberFlag) return -1;
    if (b.numberFlag) return 1;
    return CompareTexts(a.fullSeries, b.fullSeries, withCase);
}

int BookState(const QivLibraryFile& book) {
    // Unavailable wins when both flags are set. Ascending order is thus 0 for neither flag, 1 for
    // unavailable, 2 for suspicious.
    if (book.unavailable) return 1;
    return book.suspicious ? 2 : 0;
}

}  // namespace

// A click on the column already in charge turns its direction round; a click on another column
// takes that column over and leaves the direction as it stands.
void BookOrder::ClickHeading(int32_t column) {
    if (headingColumn == column)
        headingDescending = !headingDescending;
    else
        headingColumn = column;
    // A special mode takes precedence over the heading in KeyColumns, so it has to end for the
    // click to show.
    specialMode = kSortNormal;
}

// Tells which single column leads the order, with its direction; column 0 means that none does. It
// follows the same precedence as KeyColumns: special mode, then heading, then stored keys.
SortKey BookOrder::LeadingKey() const {
    switch (specialMode) {
        case kSortNormal: break;
        case kSortAuthorsTitle:
        case kSortTitleAuthors:
        case kSortCriteria: return {0, false};
        // Any other special mode has the number of the column it sorts by, largest or latest
        // first.
        default: return {specialMode, true};
    }
    if (headingColumn != 0) return {headingColumn, headingDescending};
    // Keys on columns that compare all books as equal are passed over, since they do not lead
    // anything.
    for (const SortKey& key : sortKeys)
        if (OrdersByColumn(key.column)) return key;
    return {0, false};
}

std::vector<SortKey> ReadSortKeys(const QivOpt* sortSet) {
    std::vector<SortKey> keys;
    for (const LibrarySetEntry& entry : ReadSetEntries(sortSet)) keys.push_back({entry.column, entry.reverse});
    return keys;
}

int CompareNumberTexts(const std::string_view& a, const std::string_view& b) {
    // The longer text is the larger number, so "950" comes before "1200" although '9' is above
    // '1'. This holds for plain digits without leading zeros.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return Sign(a.compare(b));
}

bool OrdersByColumn(int32_t column) {
    // True for the columns that have a case in CompareBooksByColumn: 1 to 28 without 13 and 17 to
    // 19. A column added there must be let through here too.
    return (column >= 1 && column <= 28) && column != 13 && (column < 17 || column > 19);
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
        case 8: return CompareTexts(a.createdBy, b.createdBy, withCase);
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
        // An unknown column makes all books equal, which leaves the decision to the next key.
        default: return 0;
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
            // Criteria are the one source of keys that can compare with case, and they run in
            // ascending order.
            for (const CompareCriterion& row : order.criteria) columns.push_back({row.column, row.withCase, false});
            return columns;
        }
        case kSortNormal: break;
        default: return {{order.specialMode, false, true}};
    }
    std::vector<KeyColumn> columns;
    // The clicked heading goes before the stored keys, which then break its ties. The same column
    // met again among them finds only equal books and changes nothing.
    if (order.headingColumn != 0) columns.push_back({order.headingColumn, false, order.headingDescending});
    for (const SortKey& key : order.sortKeys) columns.push_back({key.column, false, key.descending});
    return columns;
}

// One book's key for one column, compared by first, then by its text (the book's own, folded
// while comparing where case does not count), then by second: CompareBooksByColumn's order.
struct KeyPart {
    // The form says both how wide a unit is (char16_t or byte) and whether it is folded when read.
    enum Form : uint8_t { kUnits, kUnitsNoCase, kBytes, kBytesNoCase };
    int32_t first = 0;
    int32_t second = 0;
    // Not owned: it points into the book's own text or into KeyTemporaries, so neither may change
    // while the sort runs.
    const void* text = nullptr;
    uint32_t length = 0;
    Form form = kUnits;

    // Unit i of the text as compared (i below length).
    uint16_t Unit(size_t i) const {
        switch (form) {
            case kUnits: return static_cast<const char16_t*>(text)[i];
            // Folding happens at each read, so no folded copy of the text has to be stored.
            case kUnitsNoCase: return UpperMap[static_cast<const char16_t*>(text)[i]];
            case kBytes: return static_cast<const uint8_t*>(text)[i];
            case kBytesNoCase: return uint8_t(AsciiLowerCase(static_cast<const char*>(text)[i]));
        }
        return 0;
    }
};

// The texts that exist only as computed values, kept for the sort's length.
struct KeyTemporaries {
    // Key parts point into these strings. A deque leaves its elements in place when one is added
    // at the end, whereas a growing vector would move them, and short strings keep their
    // characters inside the object.
    std::deque<std::string> bytes;
    std::deque<std::u16string> units;
};

void SetText(KeyPart& part, std::u16string_view text, bool withCase) {
    part.text = text.data();
    part.length = uint32_t(text.size());
    part.form = withCase ? KeyPart::kUnits : KeyPart::kUnitsNoCase;
}

void SetBytes(KeyPart& part, std::string_view text, bool withCase) {
    part.text = text.data();
    part.length = uint32_t(text.size());
    part.form = withCase ? KeyPart::kBytes : KeyPart::kBytesNoCase;
}

// Number texts: the longer is larger, equal lengths by text.
void SetNumberText(KeyPart& part, std::string_view text) {
    // With the length as the first number, "950" (3) is placed before "1200" (4) without a look at
    // the digits; the text decides between equal lengths, as in CompareNumberTexts.
    part.first = int32_t(text.size());
    SetBytes(part, text, true);
}

// Builds the key that gives CompareKeyParts the same result as CompareBooksByColumn for this
// column. Parts a column does not use stay 0 or empty and so compare equal.
KeyPart MakeKeyPart(const QivLibraryFile& book, int32_t column, bool withCase, KeyTemporaries& temporaries) {
    KeyPart part;
    switch (column) {
        case 1: SetText(part, book.sourceNames.View(), withCase); break;
        case 2: SetText(part, book.path.View(), withCase); break;
        case 3: SetText(part, book.displayAuthors.View(), withCase); break;
        case 4: SetText(part, book.title.View(), withCase); break;
        case 5: SetText(part, book.categories.View(), withCase); break;
        case 6: SetText(part, book.language.View(), withCase); break;
        case 7: SetText(part, book.comments.View(), withCase); break;
        case 8: SetText(part, book.createdBy.View(), withCase); break;
        case 9:  // numbered series first, by series then number; the others by their whole text
            part.first = book.numberFlag ? 0 : 1;
            SetText(part, book.numberFlag ? book.seriesPath.View() : book.fullSeries.View(), withCase);
            part.second = book.numberFlag ? book.seriesNumber : 0;
            break;
        case 10: SetBytes(part, book.sourceDate, false); break;
        case 11: SetBytes(part, book.dateAdded, false); break;
        case 12: SetBytes(part, book.lastAccess, false); break;
        case 14: SetBytes(part, book.lastRead, false); break;
        case 15: SetBytes(part, book.lastModified, false); break;
        case 16: SetBytes(part, book.readingTime, false); break;
        case 20: SetNumberText(part, book.sizeText); break;
        case 21: SetNumberText(part, book.sourceSize); break;
        case 22: SetNumberText(part, book.letters); break;
        case 23: part.first = book.percentRead; break;
        case 24: part.first = book.compression; break;
        case 25: part.first = BookState(book); break;
        // The remaining time is computed on request, so the value is kept in the temporaries for
        // the key to point at.
        case 26: SetNumberText(part, temporaries.bytes.emplace_back(book.GetRemainingTime())); break;
        case 27: SetText(part, temporaries.units.emplace_back(book.GetCollectionName().View()), withCase); break;
        case 28: part.first = book.sourceStored; break;
        default: break;  // compares equal
    }
    return part;
}

// Compares first number, text and second number in turn. KeyedSort's stages follow the same order,
// which lets it switch from passes to whole keys in the middle of a sort.
int CompareKeyParts(const KeyPart& a, const KeyPart& b) {
    if (a.first != b.first) return a.first < b.first ? -1 : 1;
    const uint32_t common = std::min(a.length, b.length);
    for (uint32_t i = 0; i < common; i++) {
        const uint16_t x = a.Unit(i), y = b.Unit(i);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.length != b.length) return a.length < b.length ? -1 : 1;
    return CompareInts(a.second, b.second);
}

// A row to sort, with the part of one key that the current pass compares.
struct SortRow {
    // Holds a biased number or four text units, arranged so that a plain unsigned comparison gives
    // their order.
    uint64_t chunk;
    uint32_t tail;  // text passes: the units left in the chunk, 5 when the text goes on
    // The book's index in the vector given to the sort; it travels with the row and also finds its
    // key parts.
    uint32_t row;
};

// The stages of one key, in its order: its first number, its text four units at a time, its
// second number.
enum class KeyStage { kFirst, kText, kSecond };

// One piece of pending work: the rows from begin up to but not including end are equal in all
// stages before this one.
struct Pass {
    size_t begin, end;
    size_t key;
    KeyStage stage;
    uint32_t offset;  // text passes: the first unit of the chunk
};

// Shifts the signed range to start at 0 so that unsigned order equals signed order: INT32_MIN
// becomes 0, -1 becomes 2147483647 and 0 becomes 2147483648.
uint64_t Biased(int32_t value) { return uint64_t(int64_t(value) - INT32_MIN); }

// The chunk of the text from offset: four units, zero-padded; tail tells a text that ends within
// it (shorter first) from one that goes on.
void SetTextChunk(SortRow& row, const KeyPart& part, uint32_t offset) {
    uint64_t chunk = 0;
    // The first unit ends up in the highest bits and therefore weighs most: "ab" gives
    // 0x0061006200000000.
    for (uint32_t i = offset; i < offset + 4; i++) chunk = chunk << 16 | (i < part.length ? part.Unit(i) : 0);
    row.chunk = chunk;
    // A text of 6 units gives 5 at offset 0 (it goes on) and 2 at offset 4; one of exactly 4 units
    // gives 4 at offset 0. The tail is needed because padding looks like a real zero unit in the
    // chunk. The inner min keeps the subtraction from going below 0.
    row.tail = std::min<uint32_t>(part.length - std::min(part.length, offset), 5);
}

// Sorts rows of keys in passes over runs of rows equal so far, each pass by one stage of one
// key: a run's keys are read once per pass instead of once per comparison. Runs too small to
// gain from that are sorted by whole keys.
class KeyedSort {
public:
    KeyedSort(std::vector<KeyColumn> columns, const std::vector<QivLibraryFile*>& books)
        : columns_(std::move(columns)), width_(columns_.size()), rows_(books.size()) {
        // Parts lie book by book, width_ to each, which is the layout that Part computes its index
        // from.
        parts_.reserve(books.size() * width_);
        for (const QivLibraryFile* book : books)
            for (const KeyColumn& key : columns_) parts_.push_back(MakeKeyPart(*book, key.column, key.withCase, temporaries_));
        // Rows start in the order of the books handed in, and the stable sorts keep that order for
        // books equal in every key.
        for (uint32_t i = 0; i < rows_.size(); i++) rows_[i] = {0, 0, i};
    }

    void Run() {
        // With no columns there is nothing to compare, and the books stay in their given order.
        if (width_ == 0) return;
        // The list of passes works as a stack, which spares recursion. Pending passes cover
        // separate runs, so the order they are taken in does not affect the result.
        passes_ = {{0, rows_.size(), 0, KeyStage::kFirst, 0}};
        while (!passes_.empty()) {
            const Pass pass = passes_.back();
            passes_.pop_back();
            if (pass.end - pass.begin < kSmallRun)
                SortWhole(pass);
            else
                SortByStage(pass);
        }
    }
    uint32_t RowAt(size_t i) const { return rows_[i].row; }

private:
    static constexpr size_t kSmallRun = 16;

    const KeyPart& Part(const SortRow& row, size_t key) const { return parts_[row.row * width_ + key]; }

    void SortWhole(const Pass& pass) {
        std::stable_sort(rows_.begin() + ptrdiff_t(pass.begin), rows_.begin() + ptrdiff_t(pass.end),
                         [&](const SortRow& x, const SortRow& y) {
                             // Starts again at the beginning of the pass's key, even if some of
                             // its stages are done: those compare equal within the run and do no
                             // harm. Earlier keys are known to be equal and are left out.
                             for (size_t k = pass.key; k < width_; k++)
                                 if (const int r = CompareKeyParts(Part(x, k), Part(y, k)))
                                     return (r < 0) != columns_[k].descending;
                             return false;
                         });
    }

    void SortByStage(const Pass& pass) {
        const auto begin = rows_.begin() + ptrdiff_t(pass.begin), end = rows_.begin() + ptrdiff_t(pass.end);
        // Loads this stage's value into each row first, so that the sort itself compares only the
        // rows and does not go back to the books' texts.
        for (auto row = begin; row != end; ++row) {
            const KeyPart& key = Part(*row, pass.key);
            switch (pass.stage) {
                case KeyStage::kFirst: *row = {Biased(key.first), 0, row->row}; break;
                case KeyStage::kText: SetTextChunk(*row, key, pass.offset); break;
                case KeyStage::kSecond: *row = {Biased(key.second), 0, row->row}; break;
            }
        }
        const bool descending = columns_[pass.key].descending;
        std::stable_sort(begin, end, [descending](const SortRow& x, const SortRow& y) {
            // For a descending key both chunk and tail are reversed, so the longer of two texts
            // with a common start comes first. Rows equal in both return false in either
            // direction, as the sort requires.
            if (x.chunk != y.chunk) return (x.chunk < y.chunk) != descending;
            return x.tail != y.tail && (x.tail < y.tail) != descending;
        });
        for (size_t at = pass.begin; at < pass.end;) {
            size_t next = at + 1;
            while (next < pass.end && rows_[next].chunk == rows_[at].chunk && rows_[next].tail == rows_[at].tail) next++;
            // A run of one row has its final place; longer runs are still undecided and go on to
            // the next stage.
            if (next - at > 1) AddNextPass(pass, at, next);
            at = next;
        }
    }

    // The pass after this one over the run [begin, end) that it left equal.
    void AddNextPass(const Pass& pass, size_t begin, size_t end) {
        Pass next = {begin, end, pass.key, pass.stage, 0};
        switch (pass.stage) {
            case KeyStage::kFirst: next.stage = KeyStage::kText; break;
            case KeyStage::kText:
                // Equal tails of 5 mean that every text in the run goes on, so the next four units
                // are compared. A smaller tail means the texts have ended and are wholly equal. A
                // text of 7 units thus takes passes at offsets 0 and 4, and an empty one a single
                // pass.
                if (rows_[begin].tail == 5)
                    next.offset = pass.offset + 4;
                else
                    next.stage = KeyStage::kSecond;
                break;
            case KeyStage::kSecond:
                next.key++;
                next.stage = KeyStage::kFirst;
                break;
        }
        // After the last key no pass is added, and books still equal keep the order they have.
        if (next.key < width_) passes_.push_back(next);
    }

    std::vector<KeyColumn> columns_;
    // Must stay declared after columns_: members are initialised in the order of declaration, and
    // the constructor takes this width from columns_ once it is filled.
    size_t width_;
    KeyTemporaries temporaries_;
    std::vector<KeyPart> parts_;
    std::vector<SortRow> rows_;
    std::vector<Pass> passes_;
};

}  // namespace

int CompareBooks(const BookOrder& order, const QivLibraryFile& a, const QivLibraryFile& b) {
    for (const KeyColumn& key : KeyColumns(order)) {
        const int r = CompareBooksByColumn(a, b, key.withCase, key.column);
        // The first column that tells the two apart decides, and its direction flips the sign; 0
        // at the end means equal in all columns.
        if (r != 0) return key.descending ? -r : r;
    }
    return 0;
}

int CompareBooksCallback(void* order, const QivLibraryFile* a, const QivLibraryFile* b) {
    // The library passes back the untyped pointer it was given in UseBookOrder, so it must be a
    // BookOrder there; both books must be non-null.
    return CompareBooks(*static_cast<const BookOrder*>(order), *a, *b);
}

void SortBooks(const BookOrder& order, std::vector<QivLibraryFile*>& books) {
    KeyedSort sort(KeyColumns(order), books);
    sort.Run();
    std::vector<QivLibraryFile*> sorted(books.size());
    // RowAt(i) is the old index of the book that belongs at place i. The result goes into a second
    // vector, since writing into books directly would overwrite entries still to be read.
    for (size_t i = 0; i < books.size(); i++) sorted[i] = books[sort.RowAt(i)];
    books.swap(sorted);
}

// The library keeps the address of the order, not a copy, so a later ClickHeading counts at the
// next sort without a new call. The BookOrder must therefore live as long as the library may sort
// with it.
void UseBookOrder(QivLibrary& library, BookOrder& order) {
    library.bookOrder = &CompareBooksCallback;
    library.bookOrderData = &order;
    // Captures nothing and gets the order through its data argument, which must be the
    // viewSortData set below.
    library.viewSort = [](void* data, std::vector<QivLibraryFile*>& books) {
        SortBooks(*static_cast<const BookOrder*>(data), books);
    };
    library.viewSortData = &order;
}
