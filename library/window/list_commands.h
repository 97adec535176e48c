#pragma once
// The library window's commands over the listed books: the list exports (into a library index
// file or an HTML list, of the chosen books or of those of one collection), the comparison of the
// own library with an outside collection, and the selection of all but one book of every group
// of duplicates.

#include <cstdint>

#include "library/window/book_list.h"
#include "library/window/collection_compare.h"

class LibraryComponentHost;

class ListCommands {
public:
    explicit ListCommands(LibraryComponentHost& host);

    // The chosen books (unavailable ones too) into a library index file (htmlMode 0) or an HTML
    // list (1); fromCollection: only those of a collection the user picks.
    void ExportList(int32_t htmlMode, bool fromCollection);
    void ExportIndex1Click() { ExportList(0, false); }
    void ExportList1Click() { ExportList(1, false); }
    void ExportIndexCollect1Click() { ExportList(0, true); }
    void ExportListCollect1Click() { ExportList(1, true); }
    // The comparison dialog; on OK the comparison node (differences or duplicates) is listed on
    // the "Others" page. After a Cancel both comparison lists are empty.
    void CompareWithCollection(NodeKind node);
    void FindDiffColl1Click() { CompareWithCollection(kNodeCollectionDifferences); }
    void FindDuplColl1Click() { CompareWithCollection(kNodeCollectionDuplicates); }
    // Selects every listed duplicate but the newest (keepNewest) or the oldest of its group, and
    // gives the book grid the keyboard focus.
    void SelectListedDuplicates(bool keepNewest);
    // "Select New Duplicates" keeps the newest of each group unselected, "Select Old
    // Duplicates" the oldest.
    void Select3Click() { SelectListedDuplicates(true); }
    void Selectoldduplicates1Click() { SelectListedDuplicates(false); }

    // What the comparison dialog left; the list builder reads it for the two comparison nodes.
    CollectionComparison comparison;

private:
    LibraryComponentHost& host_;
};
