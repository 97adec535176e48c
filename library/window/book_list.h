#pragma once
// Which books a tree node of the library window lists. The list changes in place, book by
// book: books that belong and are listed stay listed and keep their selection.

#include <cstdint>

class QivLibrary;
class QivLibraryFile;
class QivLibraryIndexItem;

// The kinds of tree nodes; collections are kCollectionFirst and up.
enum NodeKind : int32_t {
    kNodeNone = 0,
    kNodeAllBooks = 1,
    kNodeAuthors = 2,
    kNodeAuthor = 3,
    kNodeAuthorUnknown = 4,
    kNodeCategories = 5,
    kNodeCategory = 6,
    kNodeCategoryUnknown = 7,
    kNodeLastBooks = 8,
    kNodeFound = 9,
    kNodeLastRead = 10,
    kNodeDuplicates = 11,
    kNodeSuspicious = 12,
    kNodeMarked = 13,
    kNodeDuplicatedTitles = 14,
    kNodeSurnameUnknown = 15,
    kNodeLastModified = 16,
    kNodeRead = 17,
    kNodeNotRead = 18,
    kNodeCollections = 19,
    kNodeCollectionDifferences = 20,
    kNodeCollectionDuplicates = 21,
    kNodeCollectionFirst = 4096,
};

// What the list builder asks of the search, the duplicate detection and the comparison of
// collections. This base answers "nothing": no book matches, none is a duplicate, the
// comparison dialog was not confirmed.
class BookListServices {
public:
    virtual ~BookListServices() = default;
    virtual bool BookMatchesSearch(const QivLibraryFile&) { return false; }
    // Job-marks the duplicates among the listed books (by authors and title, or by title).
    virtual void MarkDuplicates(QivLibrary&, bool /*byAuthors*/) {}
    virtual bool ComparisonConfirmed() { return false; }
    // The search dialog was closed with OK and looks into the books' texts (the timed search).
    virtual bool ContentSearchWanted() { return false; }
    // The search dialog's "Search among marked".
    virtual bool SearchAmongMarked() { return false; }
};

// Lists the books of the node whose entry is given (null: a node without data) and returns
// the special sort mode it asks for. authorHierarchy is library option 7 (1: letter level).
int32_t BuildBookList(QivLibrary& library, const QivLibraryIndexItem* entry, int32_t authorHierarchy,
                      BookListServices& services);

// True for the node kinds whose list is decided book by book (BookBelongsToNode).
bool IsPerBookNode(int32_t kind);
// Whether the book belongs to the list of the node of a per-book kind.
bool BookBelongsToNode(const QivLibraryFile& book, const QivLibraryIndexItem& entry, int32_t authorHierarchy,
                       BookListServices& services);

// The single-book tests, exposed for the code that keeps a stored book's listing up to date.
bool BookBelongsToAuthorEntry(const QivLibraryFile& book, const QivLibraryIndexItem& entry, int32_t authorHierarchy);
bool BookBelongsToCategoryEntry(const QivLibraryFile& book, const QivLibraryIndexItem& entry);
