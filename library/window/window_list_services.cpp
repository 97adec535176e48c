#include "library/window/window_list_services.h"

#include "library/model/catalogue.h"
#include "library/window/duplicates.h"

void WindowListServices::MarkDuplicates(QivLibrary& library, bool byAuthors) {
    const int32_t mode = order_.specialMode;
    order_.specialMode = byAuthors ? kSortAuthorsTitle : kSortTitleAuthors;
    library.viewIndex.clear();
    ::MarkDuplicates(library, byAuthors);
    library.viewIndex.clear();
    order_.specialMode = mode;
}
