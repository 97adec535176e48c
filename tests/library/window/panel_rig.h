#pragma once
// The library window over an own library of real book files in a temporary books folder, for the
// edit panel, the preview and the tree history: books are written with a catalogue record and a
// few paragraphs and filed as the folder scan files them.

#include <QApplication>

#include <string>
#include <utility>
#include <vector>

#include "common/records/property_record.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "library/window/library_window.h"
#include "tests/support/book_files.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace paneltest {

using testsupport::WidePath;

class PanelMain : public LibraryMainWindow {
public:
    uint16_t LibraryShortcut(int action) const override {
        return noShortcuts ? 0 : LibraryMainWindow::LibraryShortcut(action);
    }
    bool noShortcuts = false;
};

using Fields = std::vector<std::pair<uint32_t, std::u16string>>;

struct PanelRig {
    PanelRig() {
        own = new QivLibraryCollection(&window.library, QivLibraryCollection::kOwnLibrary, u"Library");
        own->folder = WidePath(books.Path().string() + "/");
        window.mainWindow = &main;
    }

    // A book file named name whose record holds fields (33 authors, 34 title, 35 categories, 39
    // series), with these paragraphs, filed in the own library.
    QivLibraryFile* AddBook(const std::string& name, const Fields& fields,
                            const std::vector<std::u16string>& paragraphs = {u"First paragraph"}) {
        QivOpt record;
        for (const auto& [id, text] : fields) record.SetChildTextWide(id, text);
        std::vector<std::vector<std::u16string>> runs;
        for (const std::u16string& p : paragraphs) runs.push_back({p});
        bookfiles::BookContent content = bookfiles::TextBook(runs);
        content.pubInfo = bookfiles::RecordBytes(record);
        bookfiles::WriteBookFile(books / name, content);
        return window.library.AddBookFile(WidePath(books / name));
    }

    // Lists "All books" and makes book the current and only selected one.
    void Select(QivLibraryFile* book) {
        window.treePages().SelectFixedNode(kNodeAllBooks);
        window.grid().SelectBook(book);
    }

    // Runs n ticks of the preview timer.
    void Ticks(int n) {
        for (int i = 0; i < n; i++) window.components().preview().Tick();
    }

    void SetDelay(int32_t index) { window.library.libraryOptions.SetChildInt(LibraryOptions::kIdPreviewDelay, index); }

    testsupport::TempDir books;
    PanelMain main;
    TAA_Library window;
    QivLibraryCollection* own = nullptr;
};

}  // namespace paneltest
