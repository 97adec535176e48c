// The e-book text files of the export imported again through the import window's importers:
// the header gives the book's title, its authors in their one-line form and the code page.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>
#include <vector>

#include "export/books/book_export.h"
#include "export_book_fixture.h"
#include "import/format_importers.h"
#include "import/import_window.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "platform/native_path.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

using testsupport::TempDir;
using testsupport::WidePath;

namespace {

class Host final : public ImportHost {
public:
    QivWideString LanguagesFolder() const override { return QivWideString(u"" QIV_LANGUAGE_DIR "/"); }
    QivWideString TemporaryFolder() const override { return WidePath(temporary.Path().string() + "/"); }
    QivWideString BooksFolder() const override { return WidePath(books.Path().string() + "/"); }
    QivOpt* LibraryOptions() override { return &options; }
    int64_t DiskCacheBytes() const override { return int64_t(16) << 20; }
    void ArmEscape() override {}
    void DisarmEscape() override {}
    bool EscapePressed() const override { return false; }
    void ShowErrorSummary(const std::u16string&) override {}
    platform::ModalResult ShowMessageBox(const std::u16string&, platform::DialogType, unsigned) override {
        return platform::ModalResult::Ok;
    }

    Host() {
        QivOpt* list = options.FindOrAddChild(20);
        for (const char16_t* name : {u"English.lng", u"Russian.lng"}) {
            QivOpt* entry = list->AddChild();
            entry->SetChildTextWide(304, name);
            entry->SetChildBool(305, 1);
        }
    }

    TempDir books, temporary;
    QivOpt options;
};

struct Filed {
    std::u16string path, authors, title;
    static QivLibraryFile* Store(void* self, bool, bool, const QivWideString& path, const QivWideString& authors,
                                 const QivWideString& title, const QivWideString&, const QivWideString&,
                                 const QivWideString&, bool) {
        auto* filed = static_cast<Filed*>(self);
        *filed = {std::u16string(path.View()), std::u16string(authors.View()), std::u16string(title.View())};
        return reinterpret_cast<QivLibraryFile*>(self);  // only compared with null
    }
};

TEST(ExportRoundTrip, TheImportReadsTheHeaderBack) {
    Host host;
    TAA_Import window(host);
    FormatImporters importers(host);
    window.dispatch = &importers;
    window.show();
    QCoreApplication::processEvents();  // the showing loads the languages

    const std::vector<std::u16string> paragraphs = {u"Первая глава книги о дороге домой.",
                                                    u"Вторая глава: путь через лес и реку.", u"Конец."};
    exportfixture::MemoryBook memory;
    for (const std::u16string& p : paragraphs) memory.Paragraph(p);
    // A single-byte page, then UTF-8, UTF-16 LE and BE, UTF-32 LE and BE, each behind its
    // byte-order mark.
    const int32_t pages[] = {1251, -3, -1, -2, -4, -5};
    for (int32_t page : pages) {
        SCOPED_TRACE(page);
        ExportSettings settings;
        BookExport e(settings);
        QivCodepage list;
        new QivCodepageObject(&list, page, 4, u"page");
        e.CodePages = &list;
        e.CodePageIndex = 0;
        memory.Load(e);
        e.Authors = u"Иванов Иван\r\nPetrov Petr";
        e.Title = u"Книга о дороге";
        TempDir out;
        const std::string file = out / "book.txt";
        ASSERT_FALSE(e.WriteTextFileFailed(false, true, WidePath(file)));

        Filed filed;
        importers.store = {&filed, &Filed::Store};
        importers.ImportDispatchByExtension(window, WidePath(file), WidePath(file));
        ASSERT_FALSE(filed.path.empty()) << platform::ToNativePath(window.LogText());
        EXPECT_EQ(filed.title, u"Книга о дороге");
        EXPECT_EQ(filed.authors, u"Иванов Иван; Petrov Petr");

        // The imported book's text, exported again without reformatting.
        QivLibrary library;
        QivLibraryCollection own{&library, QivLibraryCollection::kOwnLibrary, u"Library"};
        QivLibraryFile book{&library, nullptr, &own, "", QivWideString(filed.path)};
        ExportSettings again;
        again.ReformatText = 0;
        again.ReformatSpaces = 1;
        again.UnlimitedWidth = 1;
        BookExport reread(again);
        reread.Book = &book;
        ASSERT_FALSE(reread.OpenBookFailed());
        std::vector<std::u16string> lines;
        int32_t count = 0;
        for (int32_t i = 0; i < reread.ParagraphCount(); ++i) {
            std::u16string text;
            reread.FormatRange(i);
            reread.BuildParagraphText(count, text);
            if (text.size() >= 2) lines.push_back(text.substr(0, text.size() - 2));
        }
        reread.CloseBook();
        std::vector<std::u16string> trimmed;
        for (std::u16string line : lines) {
            line.erase(0, line.find_first_not_of(u' '));
            if (!line.empty()) trimmed.push_back(line);
        }
        EXPECT_EQ(trimmed, paragraphs);
    }
}

}  // namespace
