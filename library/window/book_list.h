#pragma once
// Which books a tree node of the library window lists. The list changes in place, book by
// book: books that belong and are listed stay listed and keep their selection.

#include <cstdint>
#include <string>
#include <string_view>

class QivLibrary;
class QivLibraryCollection;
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
    // The book may be opened to search its text, and its search mark set.
    virtual bool BookMatchesSearch(QivLibraryFile&) { return false; }
    // Job-marks the duplicates among the listed books (by authors and title, or by title).
    virtual void MarkDuplicates(QivLibrary&, bool /*byAuthors*/) {}
    // The comparison dialog was last closed with OK.
    virtual bool ComparisonConfirmed() { return false; }
    // The outside collection the dialog chose, or null when the catalogue has none of its name.
    virtual QivLibraryCollection* ComparedCollection(QivLibrary&) { return nullptr; }
    // The dialog's "Compare among marked".
    virtual bool CompareAmongMarked() { return false; }
    // Job-marks the listed books of the own library and of the chosen collection that compare
    // equal under the dialog's criteria.
    virtual void MarkCollectionMatches(QivLibrary&) {}
    // The search dialog was closed with OK and looks into the books' texts (the timed search).
    virtual bool ContentSearchWanted() { return false; }
    // The search dialog's "Search among marked".
    virtual bool SearchAmongMarked() { return false; }
};

// Lists the books of the node whose entry is given (null: a node without data) and returns
// the special sort mode it asks for. authorHierarchy is library option 7 (1: letter level).
int32_t BuildBookList(QivLibrary& library, const QivLibraryIndexItem* entry, int32_t authorHierarchy,
                      BookListServices& services);

// More than one listed book is selected: the edit panel and the preview then show no book.
bool SeveralListedSelected(const QivLibrary& library);

// True for the node kinds whose list is decided book by book (NodeMembership).
bool IsPerBookNode(int32_t kind);

// Whether a book belongs to the list of a node of a per-book kind. The node's texts (the author,
// the series or category path) are taken apart once, not once for every book asked about.
class NodeMembership {
public:
    // The entry's name must outlive the test; authorHierarchy is library option 7 (1: letter
    // level).
    NodeMembership(const QivLibraryIndexItem& entry, int32_t authorHierarchy, BookListServices& services);
    bool operator()(QivLibraryFile& book) const;

private:
    bool AuthorEntryHolds(const QivLibraryFile& book) const;
    bool CategoryEntryHolds(const QivLibraryFile& book) const;

    BookListServices& services_;
    int32_t kind_;
    bool letterNode_ = false;  // an author letter under "Alphabet - Author - Series"
    char16_t letter_ = 0;
    bool hasSeries_ = false;   // an author entry for one series (and its sub-series)
    std::u16string_view author_;  // in the entry's name
    std::u16string path_;         // series or category levels joined by backslashes
};

// One book against one node, as the code that keeps a stored book's listing up to date asks.
bool BookBelongsToNode(QivLibraryFile& book, const QivLibraryIndexItem& entry, int32_t authorHierarchy,
                       BookListServices& services);
