#pragma once
// The list builder's services as the library window gives them: the search over the window's
// criteria and the duplicate detection in the duplicates' own order.

#include "library/window/book_list.h"
#include "library/window/book_order.h"
#include "library/window/book_search.h"
#include "library/window/collection_compare.h"

class WindowListServices : public BookListServices {
public:
    WindowListServices(BookSearch& search, BookOrder& order, const CollectionComparison& comparison)
        : search_(search), order_(order), comparison_(comparison) {}

    bool BookMatchesSearch(QivLibraryFile& book) override { return search_.BookMatchesSearch(book); }
    // Sorts the list by authors then title (or title then authors) for the scan, then hands the
    // order back to the node.
    void MarkDuplicates(QivLibrary& library, bool byAuthors) override;
    bool ContentSearchWanted() override { return search_.criteria.SearchesContent(); }
    bool SearchAmongMarked() override { return search_.criteria.confirmed && search_.criteria.amongMarked; }
    bool ComparisonConfirmed() override { return comparison_.confirmed; }
    QivLibraryCollection* ComparedCollection(QivLibrary& library) override {
        return FindComparedCollection(library, comparison_.collectionName);
    }
    bool CompareAmongMarked() override { return comparison_.amongMarked; }
    // Sorts the list by the dialog's criteria (special mode 102) for the walk, then hands the
    // order back to the node.
    void MarkCollectionMatches(QivLibrary& library) override;

private:
    BookSearch& search_;
    BookOrder& order_;
    const CollectionComparison& comparison_;
};
