// Closing the program while a long job of the library window rewrites book files, through the
// program's own windows: the close waits, the job stops after the book in hand and its progress
// window says so, and the catalogue saved afterwards describes the book files as the job left
// them. (The Qt application is the one the program's other window tests in this binary set up.)

#include "app/global_config.h"
#include "app/main_form.h"
#include "app/program_forms.h"
#include "app/program_state.h"
#include "common/containers/option_file.h"
#include "common/records/property_record.h"
#include "catalogue/library_options.h"
#include "library/window/library_window.h"
#include "platform/forms/progress_form.h"
#include "program/program_windows.h"
#include "tests/program/new_user_program.h"
#include "tests/support/book_files.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <functional>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::WidePath;

using testprogram::Made;

// The program's windows after a new user's start; what it saves is written (the start-up
// continuation would allow it).
struct Program : testprogram::NewUserProgram {
    Program() : NewUserProgram(testprogram::Saving::kOn) {}
};

// Waits (with the events running) until done holds or ten seconds have passed.
bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Runs the events for ms milliseconds.
void RunEvents(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(ProgramClose, ALibraryJobStopsAfterTheBookInHandAndTheCatalogueIsSavedAfterIt) {
    Program program;
    TAA_Main& main = *program.forms.main;
    auto* library = dynamic_cast<TAA_Library*>(program.forms.library);
    auto* progress = Made<TAA_Progress>(program.forms);
    ASSERT_NE(library, nullptr);
    ASSERT_NE(progress, nullptr);

    // Three books of some hundred paragraphs in the books folder, repacked at another level.
    const fs::path books(std::u16string(main.configuration().folders.books.View()));
    fs::create_directories(books);
    std::vector<std::vector<std::u16string>> paragraphs(400, {u"A paragraph of the book that repeats itself."});
    // Written long ago: a repacked book has a new time.
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    std::map<std::string, bookfiles::FileStamps> before;
    for (const char* name : {"one.ibk", "two.ibk", "three.ibk"}) {
        bookfiles::WriteBookFile(books / name, bookfiles::TextBook(paragraphs));
        fs::last_write_time(books / name, past);
        ASSERT_NE(library->library.AddBookFile(WidePath((books / name).string())), nullptr);
        before[name] = bookfiles::StatStamps(books / name);
    }
    library->library.libraryOptions.SetChildInt(LibraryOptions::kIdCompressionLevel, 0);
    library->treePages().SelectFixedNode(kNodeAllBooks);
    for (QivLibraryFile* book = library->library.firstDisplayed; book; book = book->nextDisplayed) book->selected = 1;
    main.show();
    library->show();

    // The close comes while the job lets pending events through after its first book.
    bool closedAtOnce = false;
    std::u16string caption;
    QTimer::singleShot(0, [&] {
        main.close();
        closedAtOnce = library->ShutdownMarked();
        caption = progress->Caption();
    });
    library->components().bulk().RepacktheBooks1Click();
    EXPECT_FALSE(closedAtOnce) << "the catalogue was saved while the job went on";
    EXPECT_EQ(caption, library->GetText("TextCloseStopsJob"));
    EXPECT_FALSE(caption.empty());
    int repacked = 0;
    // A repacked book also takes the name of the book-name template.
    for (const auto& [name, stamps] : before)
        repacked += !fs::exists(books / name) || bookfiles::StatStamps(books / name).lastWrite != stamps.lastWrite;
    EXPECT_EQ(repacked, 1) << "the job stops after the book in hand";

    // The close comes back once the job has ended, and the catalogue it saves lists each book
    // with the size and time its file has now.
    ASSERT_TRUE(WaitFor([&] { return library->ShutdownMarked(); })) << "the program did not close after the job";
    EXPECT_FALSE(main.isVisible());
    bookfiles::ExpectCatalogueDescribesTheFiles(books, 3);
}

// The close comes during "Repack the Books", and reading aloud begins before the book in hand is
// done: the close that comes back is refused and the program stays open. What the close asked
// of the job goes with it: a later repack rewrites every chosen book, and "Set Percent at 100%"
// sets every one.
TEST(ProgramClose, ACloseRefusedForReadingAloudStopsNoLaterJob) {
    Program program;
    TAA_Main& main = *program.forms.main;
    auto* library = dynamic_cast<TAA_Library*>(program.forms.library);
    ASSERT_NE(library, nullptr);
    const fs::path books(std::u16string(main.configuration().folders.books.View()));
    fs::create_directories(books);
    std::vector<std::vector<std::u16string>> paragraphs(100, {u"A paragraph of the book that repeats itself."});
    for (const char* name : {"one.ibk", "two.ibk", "three.ibk"}) {
        bookfiles::WriteBookFile(books / name, bookfiles::TextBook(paragraphs));
        ASSERT_NE(library->library.AddBookFile(WidePath((books / name).string())), nullptr);
    }
    library->library.libraryOptions.SetChildInt(LibraryOptions::kIdCompressionLevel, 0);
    library->treePages().SelectFixedNode(kNodeAllBooks);
    const auto selectAll = [&] {
        for (QivLibraryFile* book = library->library.firstDisplayed; book; book = book->nextDisplayed) book->selected = 1;
    };
    selectAll();
    main.show();
    library->show();

    bool& speaking = main.speech().sapi5.speaking;
    QTimer::singleShot(0, [&] {
        main.close();
        speaking = true;
    });
    library->components().bulk().RepacktheBooks1Click();
    RunEvents(500);  // the close comes back, and is refused
    EXPECT_FALSE(library->ShutdownMarked());
    EXPECT_TRUE(main.isVisible());
    speaking = false;

    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    for (QivLibraryFile* book = library->library.firstBook; book; book = book->next)
        fs::last_write_time(fs::path(std::u16string(book->path.View())), past);
    selectAll();
    library->components().bulk().RepacktheBooks1Click();
    int repacked = 0;
    for (QivLibraryFile* book = library->library.firstBook; book; book = book->next)
        repacked += fs::last_write_time(fs::path(std::u16string(book->path.View()))) != past;
    EXPECT_EQ(repacked, 3);

    selectAll();
    library->components().bulk().SetPercentat1001Click();
    int set = 0;
    for (QivLibraryFile* book = library->library.firstBook; book; book = book->next) set += book->percentRead == 100;
    EXPECT_EQ(set, 3);
}

}  // namespace
