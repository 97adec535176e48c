#include "library/window/collection_compare.h"

#include <unordered_map>

#include "common/text/wide_text.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "library/window/duplicates.h"

namespace {

bool Visit(const BookOrder& order, QivLibraryFile& book, QivLibraryFile& other, const QivLibraryCollection* chosen) {
    if (book.jobMark && other.jobMark) return true;  // passed over, the walk goes on
    if (CompareBooks(order, book, other) != 0) return false;
    if (book.CollectionKind() == QivLibraryCollection::kOwnLibrary && other.collection == chosen) {
        book.jobMark = 1;
        other.jobMark = 1;
    }
    return true;
}

// The books of the run [first, end) that are the own library's or chosen's, when it holds both.
void MarkRun(const std::vector<QivLibraryFile*>& list, size_t first, size_t end, const QivLibraryCollection* chosen) {
    bool own = false, theirs = false;
    for (size_t k = first; k < end; k++) {
        own = own || list[k]->CollectionKind() == QivLibraryCollection::kOwnLibrary;
        theirs = theirs || list[k]->collection == chosen;
    }
    if (!own || !theirs) return;
    for (size_t k = first; k < end; k++)
        if (list[k]->CollectionKind() == QivLibraryCollection::kOwnLibrary || list[k]->collection == chosen)
            list[k]->jobMark = 1;
}

// A list in another order than the comparison's: from every book outwards in both directions
// while the books are equal.
void WalkEveryBook(const std::vector<QivLibraryFile*>& list, const BookOrder& order, const QivLibraryCollection* chosen) {
    const int64_t count = int64_t(list.size());
    for (int64_t i = 0; i < count; i++) {
        QivLibraryFile& book = *list[size_t(i)];
        for (int64_t j = i - 1; j >= 0 && Visit(order, book, *list[size_t(j)], chosen); j--) {
        }
        for (int64_t j = i + 1; j < count && Visit(order, book, *list[size_t(j)], chosen); j++) {
        }
    }
}

// The locale's case-insensitive order of two date texts.
int CompareDates(const std::string& a, const std::string& b) {
    const QivWideString wa = QivWideString::FromAnsiString(a), wb = QivWideString::FromAnsiString(b);
    return WideCompareNoCase(wa.CStr(), wa.Length(), wb.CStr(), wb.Length());
}

// When a book's file was made, in steps of 100 ns (its last write where the file system keeps no
// birth).
uint64_t CreationStamp(const QivLibraryFile& book) {
    return uint64_t(book.creationStamp[1]) << 32 | book.creationStamp[0];
}

// Each book's place in the catalogue's list, which takes new books at its end.
std::unordered_map<const QivLibraryFile*, int32_t> ArrivalOrder(const QivLibrary& library) {
    std::unordered_map<const QivLibraryFile*, int32_t> order;
    order.reserve(size_t(library.bookCount));
    int32_t place = 0;
    for (const QivLibraryFile* book = library.firstBook; book; book = book->next) order[book] = place++;
    return order;
}

}  // namespace

QivLibraryCollection* FindComparedCollection(const QivLibrary& library, std::u16string_view name) {
    for (QivLibraryCollection* c = library.firstCollection; c; c = c->next)
        if (c->kind != QivLibraryCollection::kOwnLibrary && c->name.View() == name) return c;
    return nullptr;
}

void MarkCollectionMatches(QivLibrary& library, const BookOrder& order, const QivLibraryCollection* chosen) {
    if (!chosen) return;
    library.BuildViewIndex();
    const std::vector<QivLibraryFile*>& list = library.viewIndex;
    const size_t count = list.size();
    // The walk from each book passes over the pairs marked already and stops at the first
    // book that differs. In the order of the comparison the books equal to a book are its
    // neighbours, and a book that differs from one of them differs from all: so a book's walk
    // meets exactly its run of equal neighbours, and the own library's books of a run are marked
    // together with the chosen collection's when the run holds both. Each run is looked at once
    // instead of once for each of its books.
    std::vector<size_t> runEnds;
    for (size_t k = 1; k < count; k++) {
        const int sign = CompareBooks(order, *list[k - 1], *list[k]);
        if (sign > 0) return WalkEveryBook(list, order, chosen);
        if (sign < 0) runEnds.push_back(k);
    }
    runEnds.push_back(count);
    size_t first = 0;
    for (const size_t end : runEnds) {
        MarkRun(list, first, end, chosen);
        first = end;
    }
}

void SelectDuplicates(QivLibrary& library, BookOrder& order, bool keepNewest) {
    const int32_t kept = order.specialMode;
    order.specialMode = kSortAuthorsTitle;
    if (library.viewCount > 0) {
        library.viewIndex.clear();
        library.ClearJobMarks();
        MarkDuplicates(library, true);  // the strict form: series compared too
        for (QivLibraryFile* book : library.viewIndex) book->selected = 0;
        const std::unordered_map<const QivLibraryFile*, int32_t> arrival = ArrivalOrder(library);
        const std::vector<QivLibraryFile*>& list = library.viewIndex;
        const int32_t count = int32_t(list.size());
        for (int32_t i = 0; i < count; i++) {
            if (list[size_t(i)]->duplicateGroup != i) continue;
            int32_t first = i, last = i;
            while (first > 0 && list[size_t(first - 1)]->duplicateGroup == i) first--;
            while (last + 1 < count && list[size_t(last + 1)]->duplicateGroup == i) last++;
            QivLibraryFile* keeper = list[size_t(i)];
            const auto consider = [&](QivLibraryFile* member) {
                int later = CompareDates(member->dateAdded, keeper->dateAdded);
                // The dates go to the second: of copies imported in one second (two in one
                // folder or archive) the one whose book file was made later is the newer, also
                // after a restart, whose scan files the books in the folder's order; where the
                // files' times do not tell them apart, the one the catalogue received later.
                if (later == 0 && CreationStamp(*member) != CreationStamp(*keeper))
                    later = CreationStamp(*member) > CreationStamp(*keeper) ? 1 : -1;
                if (later == 0) later = arrival.at(member) > arrival.at(keeper) ? 1 : -1;
                if (keepNewest ? later > 0 : later < 0) keeper = member;
            };
            for (int32_t j = i - 1; j >= first; j--) consider(list[size_t(j)]);
            for (int32_t j = i + 1; j <= last; j++) consider(list[size_t(j)]);
            for (int32_t j = first; j <= last; j++)
                if (list[size_t(j)] != keeper && list[size_t(j)]->displayed) list[size_t(j)]->selected = 1;
        }
    }
    library.viewIndex.clear();
    order.specialMode = kept;
}
