// The book page's compression box over the open book: it shows the book's level while a book is
// open, and a level chosen there rewrites the book, which is closed for the work and opened again,
// also when the work fails, without a word to the user.

#include "app/main_form.h"
#include "options/options_panel.h"
#include "common/containers/container.h"
#include "catalogue/library_file.h"
#include "main_window_rig.h"
#include "tests/support/book_files.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QTimer>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using apptest::ShownMainWindow;
using bookfiles::Bytes;
namespace fs = std::filesystem;

// Counts the message boxes shown while it lives, closing each.
class BoxCounter {
public:
    // A modal box runs its own event loop inside the call that shows it, so the test is blocked
    // until the box closes. The timer still fires in that loop and closes the box from within;
    // without it a box would hang the test instead of being counted.
    BoxCounter() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++shown;
                box->close();
            }
        });
        timer_.start();
    }
    int shown = 0;

private:
    // Destroyed with the counter, which ends the connection, so the lambda's captured pointer is
    // not used afterwards.
    QTimer timer_;
};

// Each test gets a fresh window and a one-book file at level 1. Tests compare three places that
// must agree: the box's index, the record's compression field and the file itself.
class Recompression : public ::testing::Test {
protected:
    QComboBox& Box() { return *main.PanelOptions->Control<QComboBox>("ComboBoxCompressionCurrent"); }
    // Enabled on its panel (which is itself disabled while closed).
    bool BoxOn() { return Box().isEnabledTo(main.PanelOptions); }
    // Reads the level from the file on disk through a separate library and file object, so the
    // answer does not depend on what the open book's record or the box claims. Gives -1 when no
    // container could be opened, which matches no level.
    int FileLevel() {
        QivLibrary library;
        QivLibraryCollection own{&library, QivLibraryCollection::kOwnLibrary, u"Library"};
        QivLibraryFile copy{&library, nullptr, &own, "", book.book.path};
        copy.OpenContainer();
        const int level = copy.container ? copy.container->DefaultLevel() : -1;
        copy.CloseContainer();
        return level;
    }
    // Index and level are the same number, as the items run from 0 to 9. Qt signals only a changed
    // index, so choosing the level already shown would run nothing.
    void Choose(int level) {
        Box().setCurrentIndex(level);  // the box's change handler runs
    }

    // Must stay declared before main, which is bound to this window's form during construction.
    ShownMainWindow w;
    TAA_Main& main = *w.main;
    bookfiles::OneBook book{bookfiles::TextBook({{u"Alpha"}, {u"Beta"}, {u"Gamma"}})};  // at level 1
    BoxCounter boxes;
};

TEST_F(Recompression, TheBoxShowsTheOpenBooksLevelAndIsOffWithoutABook) {
    EXPECT_FALSE(BoxOn());
    ASSERT_EQ(Box().count(), 10);
    EXPECT_EQ(Box().itemText(0).toStdString(), "0 - Uncompressed");
    EXPECT_EQ(Box().itemText(9).toStdString(), "9 - Best");
    ASSERT_EQ(main.reader->OpenBookRecord(&book.book), 0);
    EXPECT_TRUE(BoxOn());
    EXPECT_EQ(Box().currentIndex(), 1);
    EXPECT_EQ(FileLevel(), 1) << "showing the level rewrote nothing";
    main.reader->CloseBook();
    EXPECT_FALSE(BoxOn());
}

TEST_F(Recompression, ALevelChosenRewritesTheOpenBookAndOpensItAgain) {
    ASSERT_EQ(main.reader->OpenBookRecord(&book.book), 0);
    // Drops the calls made by opening the book, so the list checked below holds only those of the
    // rewrite.
    w.library.treeCalls.clear();
    Choose(9);
    EXPECT_EQ(FileLevel(), 9);
    EXPECT_EQ(main.reader->OpenBook(), &book.book);
    EXPECT_EQ(Box().currentIndex(), 9);
    EXPECT_TRUE(BoxOn());
    EXPECT_EQ(book.book.compression, 9);
    EXPECT_EQ(w.library.treeCalls, std::vector<std::string>{"refresh"});
    EXPECT_EQ(boxes.shown, 0);
}

TEST_F(Recompression, TheLevelTheBookHasChangesNothing) {
    ASSERT_EQ(main.reader->OpenBookRecord(&book.book), 0);
    const Bytes before = testsupport::ReadAll(book.native);
    w.library.treeCalls.clear();
    // Called directly because setting the index to 1 again would emit no signal.
    main.recompression->ComboBoxCompressionCurrentChange();  // the box at 1, the book's level
    EXPECT_EQ(testsupport::ReadAll(book.native), before);
    EXPECT_EQ(main.reader->OpenBook(), &book.book);
    EXPECT_EQ(w.library.treeCalls, std::vector<std::string>{"refresh"}) << "the library is refreshed all the same";
}

TEST_F(Recompression, ChosenWhileScrollingTheScrollingStopsAndTheBookComesBack) {
    ASSERT_EQ(main.reader->OpenBookRecord(&book.book), 0);
    main.engine.readingMode = QivRenderParag::kScrollMode;
    main.view->frameLoop().PopMenuScrollChange1Click();
    // Guards the test: without scrolling under way, the check after the choice would prove
    // nothing.
    ASSERT_TRUE(main.options.Scrolling);
    Choose(5);
    EXPECT_FALSE(main.options.Scrolling);
    EXPECT_EQ(FileLevel(), 5);
    EXPECT_EQ(main.reader->OpenBook(), &book.book);
}

TEST_F(Recompression, AFailedRewriteLeavesTheBookAsItWasAndOpen) {
    for (RecompressStep step : {RecompressStep::kCopy, RecompressStep::kFlush, RecompressStep::kRename}) {
        SCOPED_TRACE(int(step));
        ASSERT_EQ(main.reader->OpenBookRecord(&book.book), 0);
        const Bytes before = testsupport::ReadAll(book.native);
        // The lambda captures nothing and gets the step through this pointer to the loop variable,
        // so the hook is cleared before the round ends.
        main.recompression->recompressFailData = &step;
        main.recompression->recompressFailAt = [](void* data, RecompressStep at) { return at == *static_cast<RecompressStep*>(data); };
        // The level must differ from 1, or the handler would not run and the failure would not be
        // reached.
        Choose(int(step) + 6);
        main.recompression->recompressFailAt = nullptr;
        EXPECT_EQ(testsupport::ReadAll(book.native), before);
        std::vector<std::string> names;
        // Lists the whole folder, so a leftover file and a lost book both fail the comparison.
        for (const auto& e : fs::directory_iterator(book.dir.Path())) names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"book.ibk"}) << "no temporary file";
        EXPECT_EQ(main.reader->OpenBook(), &book.book) << "opened again";
        EXPECT_EQ(Box().currentIndex(), 1) << "the box shows the book's level again";
        EXPECT_EQ(boxes.shown, 0) << "failures stay silent";
        // The file is still at level 1, so the next step starts from the same state.
        main.reader->CloseBook();
    }
}

TEST_F(Recompression, TheLibraryRewritesABookThatIsNotOpenWithoutTouchingTheOpenOne) {
    bookfiles::OneBook other;
    ASSERT_EQ(main.reader->OpenBookRecord(&book.book), 0);
    main.recompression->RecompressLibraryBook(&other.book, 0, false);
    EXPECT_EQ(main.reader->OpenBook(), &book.book);
    EXPECT_EQ(FileLevel(), 1);
    EXPECT_EQ(other.book.compression, 0);
}

}  // namespace
