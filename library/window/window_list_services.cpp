/*
 * Runs each scan with the window's shared order switched to a special mode, emptying the view
 * index before and after so that no index sorted for one mode serves the other.
 */
#include "library/window/window_list_services.h"

#include "catalogue/catalogue.h"
#include "library/window/duplicates.h"

void WindowListServices::MarkDuplicates(QivLibrary& library, bool byAuthors) {
    const int32_t mode = order_.specialMode;
    order_.specialMode = byAuthors ? kSortAuthorsTitle : kSortTitleAuthors;
    library.viewIndex.clear();
    ::MarkDuplicates(library, byAuthors);
    library.viewIndex.clear();
    order_.specialMode = mode;
}

void WindowListServices::MarkCollectionMatches(QivLibrary& library) {
    const int32_t mode = order_.specialMode;
    order_.specialMode = kSortCriteria;
    // The criteria stay in the order afterwards; only the mode is put back.
    order_.criteria = comparison_.criteria;
    library.viewIndex.clear();
    ::MarkCollectionMatches(library, order_, FindComparedCollection(library, comparison_.collectionName));
    library.viewIndex.clear();
    order_.specialMode = mode;
}
