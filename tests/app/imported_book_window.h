#pragma once
// A book imported through the real import pipeline (with the language files of the build) and
// opened in the shown main window, for the tests of what the window does with a real book.

#include "app/main_form.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "main_window_rig.h"
#include "tests/import/format_import_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <string>

namespace apptest {

// The import tests' copies of the shared books.
inline const std::string kBooks = QIV_BOOKS_DATA "/";

// A book file's catalogue record of its own, for opening it.
struct BookRecord {
    explicit BookRecord(const std::string& path) : book(&library, nullptr, &own, "", testsupport::WidePath(path)) {}
    QivLibrary library;
    QivLibraryCollection own{&library, QivLibraryCollection::kOwnLibrary, u"Library"};
    QivLibraryFile book;
};

class ImportedBookInMainWindow : public formatimport::FormatImport {
protected:
    // The main window shown at 640 x 480 with the book imported from the file at path open in it.
    void OpenPath(const std::string& path) {
        const std::string book = Import(path);
        ASSERT_FALSE(book.empty()) << Log();
        record = std::make_unique<BookRecord>(book);
        shown = std::make_unique<ShownMainWindow>();
        main().resize(640, 480);
        QCoreApplication::processEvents();
        ASSERT_EQ(main().reader->OpenBookRecord(&record->book), 0);
    }
    // The same for a file of the import tests' books.
    void Open(const std::string& name) { OpenPath(kBooks + name); }
    void TearDown() override {
        if (shown) main().reader->CloseBook();
        shown.reset();
        record.reset();
    }
    TAA_Main& main() { return *shown->main; }
    QivRenderParag& engine() { return main().engine; }
    uint64_t TopPosition() {
        uint64_t position = 0;
        int32_t offset = 0;
        engine().GetViewPosition(position, offset);
        return position;
    }

    std::unique_ptr<BookRecord> record;
    std::unique_ptr<ShownMainWindow> shown;
};

}  // namespace apptest
