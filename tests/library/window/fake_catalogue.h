#pragma once
// A small catalogue of books made from a few record fields, for the list and order tests.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/records/property_record.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"

namespace window_test {

enum : uint32_t { kSources = 32, kAuthors = 33, kTitle = 34, kCategories = 35, kSeries = 39, kLastAccess = 52, kLastRead = 53 };

using Fields = std::vector<std::pair<uint32_t, std::u16string>>;

struct FakeCatalogue {
    QivLibrary library;
    QivLibraryCollection own{&library, QivLibraryCollection::kOwnLibrary, u"own"};

    // A new book read from a record with these text fields (48 to 55 as 8-bit texts).
    QivLibraryFile* Add(const Fields& fields, int32_t percent = 0) {
        QivOpt record;
        for (const auto& [id, text] : fields) {
            if (id >= 48 && id <= 55)
                record.SetChildTextAnsi(id, QivWideString(text).ToAnsiString());
            else
                record.SetChildTextWide(id, text);
        }
        auto* book = new QivLibraryFile(&library, &record, &own, "", QivWideString());
        book->percentRead = percent;
        return book;
    }

    // The titles of the listed books, sorted.
    std::vector<std::u16string> ListedTitles() const {
        std::vector<std::u16string> titles;
        for (const QivLibraryFile* b = library.firstDisplayed; b; b = b->nextDisplayed)
            titles.emplace_back(b->title.View());
        std::sort(titles.begin(), titles.end());
        return titles;
    }

    // The titles in view index order (after BuildViewIndex).
    std::vector<std::u16string> OrderedTitles() {
        library.viewIndex.clear();
        library.BuildViewIndex();
        std::vector<std::u16string> titles;
        for (const QivLibraryFile* b : library.viewIndex) titles.emplace_back(b->title.View());
        return titles;
    }
};

}  // namespace window_test
