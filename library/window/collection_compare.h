#pragma once
// The comparison of the own library with one outside collection, and the selection of all but
// one book of every group of duplicates.

#include <cstdint>
#include <string>
#include <vector>

#include "library/window/book_order.h"

class QivLibrary;
class QivLibraryCollection;

// What the comparison dialog left when it was last closed.
struct CollectionComparison {
    bool confirmed = false;  // closed with OK
    std::u16string collectionName;
    bool amongMarked = false;
    std::vector<CompareCriterion> criteria;  // the active rows in the dialog's order
};

// The first collection in catalogue order that is not the own library and whose name equals
// name exactly; null when none.
QivLibraryCollection* FindComparedCollection(const QivLibrary& library, std::u16string_view name);

// Walks the listed books in the view order (which the caller has set to the comparison's
// criteria, so equal books are neighbours): from each book outwards in both directions while
// its neighbours compare equal, job-marking both of a pair whose first is the own library's and
// whose second is chosen's. Pairs already both marked are passed over.
void MarkCollectionMatches(QivLibrary& library, const BookOrder& order, const QivLibraryCollection* chosen);

// Groups the duplicates of the list (authors, title and series, in the authors-then-title
// order) and selects every listed member of a group but one: the one with the latest "Date of
// import" (keepNewest) or the earliest, of equal dates the one the catalogue received later
// counting as the newer. The order is handed back as it was.
void SelectDuplicates(QivLibrary& library, BookOrder& order, bool keepNewest);
