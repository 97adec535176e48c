// The main window's scan over its books folder at start: good, damaged and old book files filed,
// other files left alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/program_forms.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "common/containers/container.h"
#include "common/files/path_names.h"
#include "config_fakes.h"
#include "platform/native_path.h"
#include "tests/support/book_files.h"
#include "tests/support/old_book_files.h"
#include "tests/support/test_files.h"

namespace {

using testsupport::TempDir;
using testsupport::WidePath;

// The sample's content does not matter to the scan test, which looks only at the file's name and
// whether the book was filed as available.
void WriteBook(const std::string& path) { bookfiles::WriteBookFile(path, bookfiles::SampleBook()); }

// The main window over a program folder of its own, with the library window faked.
struct MainRig {
    // The order of the members matters: they are destroyed in reverse, so the main window goes
    // first, while the forms, the library window, the startup context and the folder it was given
    // still exist.
    TempDir dir;
    StartupContext startup;
    ProgramForms forms;
    apptest::FakeLibraryWindow window;
    std::unique_ptr<TAA_Main> main;

    MainRig() {
        // Only the program folder is made here; each test creates the books folder itself, at the
        // path the configuration gives.
        std::filesystem::create_directories(dir / "prog");
        startup.environment = {WidePath(dir / "prog/lumivexaranthos"), WidePath(dir / "data"), u"reader",
                               WidePath(dir / "tmp")};
        // The forms hold plain pointers into this rig, set before the main window is built from
        // them.
        forms.startup = &startup;
        forms.library = &window;
        main = std::make_unique<TAA_Main>(forms);
    }
};

TEST(BookFolderScanAtStartUp, FilesGoodDamagedAndOldBooksAndLeavesBogusFilesAlone) {
    using namespace oldbooks;
    MainRig rig;
    TAA_Main& main = *rig.main;
    apptest::FakeLibraryWindow& window = rig.window;
    const std::string books = platform::ToNativePath(main.configuration().folders.books.View());
    std::filesystem::create_directories(books);
    WriteBook(books + "/good.ibk");
    testsupport::WriteAll(books + "/damaged.ibk", std::string("QivContainer 1.0 cut short"));
    const OldBookSpec old{{Join({TextRun(u"Old"), Break()}), Join({TextRun(u"Text"), Break()})}, {}, Seal::OlderTail};
    WriteOldBook(books + "/old.book", Layout(old), old.seal);
    // The explicit length keeps the bytes after the embedded NUL: 15 letters, the NUL, 13 more
    // characters and the literal's own terminator make 30. Without it the string would end after
    // the 15 letters.
    testsupport::WriteAll(books + "/bogus.book", std::string("Lumivexaranthos\0 nothing else", 30));
    testsupport::WriteAll(books + "/readme.txt", std::string("not a book"));
    // Both files are read before the scan, so that the comparison at the end shows any byte it
    // changed.
    const auto bogus = testsupport::ReadAll(books + "/bogus.book");
    const auto readme = testsupport::ReadAll(books + "/readme.txt");

    // The three are the good, the damaged and the old book; the bogus and the text file do not
    // count.
    EXPECT_EQ(main.bookScan->ScanBookFolder(main.configuration().folders.books, main.configuration().config.store, nullptr), 3);
    std::vector<std::string> filed;
    for (QivLibraryFile* b = window.library.firstBook; b; b = b->next)
        filed.push_back(platform::ToNativePath(ExtractName(b->path).View()) + (b->unavailable ? " unavailable" : ""));
    // Sorting makes the check independent of the order in which the scan linked the books.
    std::sort(filed.begin(), filed.end());
    // The damaged file is still filed, but marked unavailable, and the old book appears under its
    // converted name, old.ibk instead of old.book.
    EXPECT_EQ(filed, (std::vector<std::string>{"damaged.ibk unavailable", "good.ibk", "old.ibk"}));
    ASSERT_NE(window.library.firstCollection, nullptr);
    EXPECT_EQ(window.library.firstCollection->name, QivWideString(main.GetText("CollectionMain")));
    EXPECT_EQ(testsupport::ReadAll(books + "/bogus.book"), bogus);
    EXPECT_EQ(testsupport::ReadAll(books + "/readme.txt"), readme);
    EXPECT_FALSE(std::filesystem::exists(books + "/old.book"));
    EXPECT_GT(main.bookScan->scanLines.lineHeight, 0);
}

// The scan converts an old book file of the books folder at the library's compression level
// (the default level is 1).
TEST(BookFolderScanAtStartUp, AnOldBookFileIsConvertedAtTheLibrarysCompressionLevel) {
    using namespace oldbooks;
    // Neither level is the default of 1, so a conversion that ignored the library's setting would
    // fail both rounds.
    for (int level : {0, 9}) {
        SCOPED_TRACE(level);
        // A new rig for each level gives an empty books folder and library, so the scan again
        // finds exactly one book.
        MainRig rig;
        TAA_Main& main = *rig.main;
        apptest::FakeLibraryWindow& window = rig.window;
        const std::string books = platform::ToNativePath(main.configuration().folders.books.View());
        std::filesystem::create_directories(books);
        const OldBookSpec old{{Join({TextRun(u"Old"), Break()})}, {}, Seal::OlderTail};
        WriteOldBook(books + "/old.book", Layout(old), old.seal);
        // The level has to be set before the scan, because the conversion happens inside it.
        window.library.libraryOptions.SetChildInt(36, level);
        ASSERT_EQ(main.bookScan->ScanBookFolder(main.configuration().folders.books, main.configuration().config.store,
                                                nullptr),
                  1);
        QivLibraryFile* book = window.library.firstBook;
        ASSERT_NE(book, nullptr);
        EXPECT_EQ(platform::ToNativePath(ExtractName(book->path).View()), "old.ibk");
        // The level is read from the converted file's own container, opened after the scan, and
        // not from the option set above.
        book->OpenContainer();
        book->AddCloseNotify(nullptr, nullptr);
        ASSERT_NE(book->container, nullptr);
        EXPECT_EQ(book->container->DefaultLevel(), level);
        book->CloseContainer();
    }
}

}  // namespace

