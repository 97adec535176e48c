#pragma once
// What the detection tests share: a small catalogue of the own library, books made with the
// record reader, and a book's first paragraphs put into the library cache as if read from its
// file.

#include <memory>
#include <string>
#include <vector>

#include "common/records/property_record.h"
#include "catalogue/library_file.h"
#include "tests/catalogue/catalogue_helpers.h"

namespace detection {

struct Catalogue {
    QivLibrary library;
    QivLibraryCollection own{&library, QivLibraryCollection::kOwnLibrary, u"own"};

    QivLibraryFile* Book(const std::u16string& authors = {}, const std::u16string& title = {}) {
        catalogue::Fields fields;
        if (!authors.empty()) fields.push_back({catalogue::kAuthors, authors});
        if (!title.empty()) fields.push_back({catalogue::kTitle, title});
        return catalogue::NewBook(library, &own, fields);
    }
    // A book with these paragraphs cached as its preview ("" an empty paragraph), its preview
    // items made from them and, without authors and title, entered into the preview tree.
    QivLibraryFile* BookWithPreview(const std::vector<std::u16string>& paragraphs, const std::u16string& authors = {},
                                    const std::u16string& title = {}) {
        QivLibraryFile* book = Book(authors, title);
        GivePreview(book, paragraphs);
        return book;
    }
    void GivePreview(QivLibraryFile* book, const std::vector<std::u16string>& paragraphs) {
        auto record = std::make_unique<QivOpt>();
        for (size_t i = 0; i < paragraphs.size(); ++i) record->SetChildTextWide(uint32_t(i), paragraphs[i]);
        const QivOpt& cached = *(new QivLibraryCacheFile(&library.cache, book, std::move(record)))->previewRecord;
        QivOpt leading;
        CopyLeadingParagraphs(cached, leading);
        book->LoadPreviewItems(leading);
        if (book->authors.IsEmpty() && book->title.IsEmpty()) book->SetPreviewIndexed(true);
    }
};

inline std::u16string Authors(const QivLibraryFile* book) { return std::u16string(book->authors.View()); }
inline std::u16string Title(const QivLibraryFile* book) { return std::u16string(book->title.View()); }

}  // namespace detection
