#pragma once
// The import window with every language of the build and the real importers, shared by the tests
// that import files end to end into books read back through the library's readers.

#include <gtest/gtest.h>

#include <QChar>
#include <QCoreApplication>
#include <QString>

#include <string>
#include <vector>

#include "import/format_importers.h"
#include "import_window_fixture.h"
#include "imported_books.h"
#include "platform/native_path.h"
#include "tests/support/test_files.h"

namespace formatimport {

using importtest::Filing;
using importtest::OpenedBook;
using importwindowtest::Wide;
using testsupport::Bytes;

// The fake host with folders of the test's own.
class BooksHost : public importwindowtest::FakeHost {
public:
    QivWideString BooksFolder() const override { return books; }
    QivWideString books;
};

// The import window with every language of the build, loaded once for all tests.
struct ImportWindow {
    ImportWindow() : window(host), importers(host) {
        host.languages = Wide(std::string(QIV_LANGUAGE_DIR) + "/");
        host.EnableLanguages({"Belarusian.lng", "Czech.lng", "English.lng", "French.lng", "German.lng",
                              "Italian.lng", "Polish.lng", "Russian.lng", "Spanish.lng", "Ukrainian.lng"});
        window.languageLoader = nullptr;  // the language files' own loader
        window.dispatch = &importers;
        window.show();
        QCoreApplication::processEvents();  // the run of the showing loads the languages
    }
    BooksHost host;
    TAA_Import window;
    FormatImporters importers;
};

class FormatImport : public testing::Test {
protected:
    static void SetUpTestSuite() { shared = new ImportWindow; }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    void SetUp() override {
        shared->host.books = testsupport::WidePath(books.Path().string());
        shared->host.temporary = testsupport::WidePath(temporary.Path().string() + "/");
        shared->host.options.Clear();
        shared->importers.store = filing.StoreTable();
        window.TntMemoLog->clear();
        window.queue.Clear();
        window.storedLast = nullptr;
        window.sourceCopyPath = QivWideString();
        window.pieceUnits = kImportPieceUnits;
        window.SetModalResult(platform::ModalResult::None);
        window.engine.budget.SetCeiling(0);
        shared->host.pressed = false;
        shared->host.pressWhen = nullptr;
    }

    // Imports one file as the run does; the new book's path, empty for none.
    std::string Import(const std::string& path) {
        const size_t before = filing.calls.size();
        window.sourceCopyPath = QivWideString();
        shared->importers.ImportDispatchByExtension(window, testsupport::WidePath(path), testsupport::WidePath(path));
        if (filing.calls.size() == before) return {};
        return platform::ToNativePath(filing.calls.back().path);
    }
    std::string Log() const { return platform::ToNativePath(window.LogText()); }

    inline static ImportWindow* shared = nullptr;
    TAA_Import& window = shared->window;
    testsupport::TempDir books, temporary;
    Filing filing;
};

// The runs of letters of a text, in order.
inline std::vector<std::u16string> LetterRuns(const std::u16string& text) {
    std::vector<std::u16string> runs;
    std::u16string run;
    for (char16_t unit : text) {
        if (QChar(unit).isLetter()) {
            run += unit;
        } else if (!run.empty()) {
            runs.push_back(run);
            run.clear();
        }
    }
    if (!run.empty()) runs.push_back(run);
    return runs;
}

inline std::vector<std::u16string> Lines(const std::u16string& text) {
    std::vector<std::u16string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find(u'\n', start)) != std::u16string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

inline std::u16string Utf8File(const std::string& path) {
    return QString::fromUtf8(testsupport::ReadText(path)).toStdU16String();
}

}  // namespace formatimport
