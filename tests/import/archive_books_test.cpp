// Real ZIP, RAR, ARJ and LZH archives through the whole import run into book files: the member's
// words are in the closed book, its origin names the archive, and nothing stays behind.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <filesystem>
#include <string>

#include "archive_walk.h"
#include "archive_writers.h"
#include "import/format_importers.h"
#include "import_window_fixture.h"
#include "imported_books.h"
#include "catalogue/catalogue_record_ids.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

class BooksHost : public importwindowtest::FakeHost {
public:
    QivWideString BooksFolder() const override { return books; }
    QivWideString books;
};

TEST(ArchiveBooks, MembersOfEachKindBecomeBooks) {
    struct Case {
        std::string archive;
        std::string member;
        std::u16string word;  // a word of the member's text
    };
    const Case cases[] = {
        {"zip/book.zip", "text.txt", u"short"},
        {"rar/libarchive/test_read_format_rar_compress_normal.rar", "LibarchiveAddingTest.html", u"libarchive"},
        {"arj/Arj.method4.largefile.arj", "alice29.txt", u"Rabbit"},
        {"lzh/lhasa/lha_unix114i/h0_lh5.lzh", "gpl-2", u"Foundation"},
        // A FictionBook zipped as such books travel: well within what its archive may cost.
        {"zip/budget/pandoc-writer.fb2.zip", "pandoc-writer.fb2", u"Gruber"},
    };
    BooksHost host;
    host.languages = Wide(std::string(QIV_LANGUAGE_DIR) + "/");
    host.EnableLanguages({"English.lng"});
    TAA_Import window(host);
    FormatImporters importers(host);
    window.dispatch = &importers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        testsupport::TempDir books, temporary;
        host.books = Wide(books.Path().string());
        host.temporary = Wide(temporary.Path().string() + "/");
        importtest::Filing filing;
        importers.store = filing.StoreTable();
        window.QueueFile(Wide(TestData(c.archive)));
        window.ImportQueueRun();
        ASSERT_GE(filing.calls.size(), 1u) << Utf8(QivWideString::FromWideString(window.LogText()));
        EXPECT_FALSE(window.errors) << Utf8(QivWideString::FromWideString(window.LogText()));
        const std::string book = Utf8(QivWideString::FromWideString(filing.calls[0].path));
        EXPECT_EQ(fs::path(book).parent_path(), books.Path());
        importtest::OpenedBook opened(book);
        ASSERT_TRUE(opened.Opened());
        EXPECT_NE(opened.PlainText().find(c.word), std::u16string::npos);
        const std::unique_ptr<QivOpt> info = opened.Record(u"PubInfo");
        ASSERT_TRUE(info);
        EXPECT_EQ(Utf8(QivWideString::FromWideString(info->GetChildTextWide(catalogue_record::kIdSourceNames, u""))),
                  TestData(c.archive) + " | " + c.member);
        EXPECT_TRUE(fs::is_empty(temporary.Path())) << testing::PrintToString(FilesBelow(temporary.Path()));
    }
}

// The import's books through a dispatch that tells when a member is being imported.
class WatchedDispatch : public ImportDispatch {
public:
    explicit WatchedDispatch(ImportHost& host) : importers(host) {}
    bool ImportDispatchByExtension(TAA_Import& window, const QivWideString& path, const QivWideString& origin) override {
        ++members;
        importing = true;
        const bool result = importers.ImportDispatchByExtension(window, path, origin);
        importing = false;
        return result;
    }
    void ImportTextJob(TAA_Import& window, QivImportFileQueueItem& job) override { importers.ImportTextJob(window, job); }

    FormatImporters importers;
    int members = 0;
    bool importing = false;
};

// Esc pressed once the file bar moves, while a member of 17 MiB or more is unpacked (by each
// reader that reports its progress in a member) or while its book is read: the run ends there,
// cancelled, with no book, no error and nothing left behind.
TEST(ArchiveBooks, EscStopsTheUnpackingAndTheMembersImport) {
    testsupport::TempDir made;
    const std::string line = "A line of a long plain text, stored in the archive as it stands.\n";
    std::string text;
    while (text.size() < (size_t(17) << 20))
        text += line;
    const auto write = [&made](const std::string& name, const testsupport::Bytes& bytes) {
        testsupport::WriteAll(made / name, bytes);
        return made / name;
    };
    struct Case {
        std::string archive;
        bool duringImport;
    };
    const Case cases[] = {
        {TestData("zip/budget/one-line-24mib.txt.zip"), false},
        {TestData("zip/budget/one-line-24mib.txt.zip"), true},
        {write("long.arj", archivewriters::StoredArj({{"long.txt", text}})), false},
        {write("long.lzh", archivewriters::StoredLzh({{"long.txt", text}})), false},
        {write("long.ha", archivewriters::HaArchive({archivewriters::HaStored("long.txt", text)})), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive + (c.duringImport ? ", importing" : ", unpacking"));
        BooksHost host;
        host.languages = Wide(std::string(QIV_LANGUAGE_DIR) + "/");
        host.EnableLanguages({"English.lng"});
        testsupport::TempDir books, temporary;
        host.books = Wide(books.Path().string());
        host.temporary = Wide(temporary.Path().string() + "/");
        TAA_Import window(host);
        WatchedDispatch dispatch(host);
        importtest::Filing filing;
        dispatch.importers.store = filing.StoreTable();
        window.dispatch = &dispatch;
        QTimer press;
        QObject::connect(&press, &QTimer::timeout, [&] {
            if (window.FileProgress() > 0 && dispatch.importing == c.duringImport)
                host.pressed = true;
        });
        press.start(0);
        window.QueueFile(Wide(c.archive));
        window.ImportQueueRun();
        press.stop();
        EXPECT_EQ(window.GetModalResult(), platform::ModalResult::Cancel);
        EXPECT_EQ(dispatch.members, c.duringImport ? 1 : 0);
        EXPECT_TRUE(filing.calls.empty());
        EXPECT_FALSE(window.errors) << Utf8(QivWideString::FromWideString(window.LogText()));
        EXPECT_EQ(window.FileProgress(), -1);
        EXPECT_EQ(window.engine.firstItem, nullptr);
        EXPECT_TRUE(fs::is_empty(temporary.Path())) << testing::PrintToString(FilesBelow(temporary.Path()));
    }
}

}  // namespace
