// Commands beside a long job of the library window. The jobs over books let events through
// between their books; a command that would change what the job works on, or take the reader or
// the list from under it, is refused then, as Delete is, and while the window closes for the
// program's end: nothing happens, and the job goes through all its books. Input to the window is
// held back meanwhile, and the status bar says why; the clipboard monitor's text waits for the
// job's end.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWheelEvent>

#include <functional>
#include <string>
#include <vector>

#include "library/window/long_job.h"
#include "platform/forms/status_notice.h"
#include "store_rig.h"

namespace {

using storetest::Rig;

class CountingOptionsDialog : public LibraryOptionsDialog {
public:
    bool Edit(QivOpt&) override {
        edits++;
        return true;
    }
    int edits = 0;
};

// Three books of the own library, listed under "All books" and selected; the tree history holds
// "Authors" before it.
std::vector<QivLibraryFile*> ListThreeBooks(Rig& rig) {
    std::vector<QivLibraryFile*> books;
    for (const char* name : {"a.ibk", "b.ibk", "c.ibk"}) {
        QivOpt record;
        record.SetChildTextWide(34, u"Title");
        books.push_back(rig.window.library.AddBookFile(rig.WriteBook(name, record)));
    }
    rig.window.treePages().SelectFixedNode(kNodeAuthors);
    rig.window.treePages().SelectFixedNode(kNodeAllBooks);
    for (QivLibraryFile* book = rig.window.library.firstDisplayed; book; book = book->nextDisplayed)
        book->selected = 1;
    return books;
}

TEST(CommandsBesideALongJob, AreRefusedWhileAJobRunsAndWhileTheWindowCloses) {
    struct Case {
        const char* command;
        // Runs the command; true when it left everything as it was.
        std::function<bool(Rig&)> runUntouched;
    };
    const Case cases[] = {
        {"Import the Book from the File",
         [](Rig& rig) {
             rig.window.components().importCommands().ToolButtonAddFileClick();
             return rig.dialog.shows == 0;
         }},
        {"Import text from the Clipboard",
         [](Rig& rig) {
             QGuiApplication::clipboard()->setText("Text on the clipboard");
             rig.window.components().importCommands().ToolButtonAddClipClick();
             QGuiApplication::clipboard()->clear();
             return rig.recording.texts.empty() && rig.import.queue.count == 0;
         }},
        {"Read the Book",
         [](Rig& rig) {
             rig.window.components().opening().ToolButtonOpenClick();
             return rig.main.opened.empty();
         }},
        {"the clipboard monitor's book stored last",
         [](Rig& rig) {
             rig.window.components().opening().storedLast = rig.window.library.firstBook;
             rig.window.OpenLastImportedBook();
             return rig.main.opened.empty();
         }},
        {"Options",
         [](Rig& rig) {
             CountingOptionsDialog dialog;
             rig.window.optionsDialog = &dialog;
             QAction* button = rig.window.frame().actions.columns;
             button->setChecked(true);  // as the click left it
             rig.window.ToolButtonColumnsClick();
             return dialog.edits == 0 && !button->isChecked();
         }},
        {"Previous Tree Node",
         [](Rig& rig) {
             const int32_t history = rig.window.library.treeHistory.count;
             QTreeWidgetItem* shown = rig.window.treePages().TntTreeViewOther->currentItem();
             rig.window.treePages().ToolButtonBackClick();
             return rig.window.library.treeHistory.count == history &&
                    rig.window.treePages().ActiveTreeView() == rig.window.treePages().TntTreeViewOther &&
                    rig.window.treePages().TntTreeViewOther->currentItem() == shown;
         }},
    };
    for (const Case& c : cases) {
        {
            SCOPED_TRACE(std::string(c.command) + " during a job");
            Rig rig;
            std::vector<QivLibraryFile*> books = ListThreeBooks(rig);
            bool duringJob = false;
            bool untouched = false;
            // Comes while the job lets events through after its first book.
            QTimer::singleShot(0, [&] {
                duringJob = rig.window.components().LongJobRunning();
                untouched = c.runUntouched(rig);
            });
            rig.window.components().bulk().SetPercentat1001Click();
            EXPECT_TRUE(duringJob);
            EXPECT_TRUE(untouched);
            for (const QivLibraryFile* book : books) EXPECT_EQ(book->percentRead, 100) << "the job went through";
        }
        {
            SCOPED_TRACE(std::string(c.command) + " while the window closes");
            Rig rig;
            ListThreeBooks(rig);
            rig.window.PrepareShutdown();
            EXPECT_TRUE(c.runUntouched(rig));
        }
    }
}

// The input a long job holds back from its window, and what of it the user is told about:
// presses, keys but Escape, wheel turns, context menus and closes, once each; not the releases
// that follow them, nor what goes to another window. A key's shortcut check is taken as the
// window's own key, so that no shortcut of the window fires.
TEST(LongJobGuard, TellsOfEachPressKeyWheelMenuAndCloseHeldBack) {
    QWidget window;
    auto* inside = new QWidget(&window);
    QWidget other;
    const QPointF at(5, 5);
    struct Case {
        const char* what;
        QWidget* target;
        std::function<std::unique_ptr<QEvent>()> make;
        bool tells;
    };
    const auto mouse = [at](QEvent::Type type) {
        return [at, type] {
            return std::make_unique<QMouseEvent>(type, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        };
    };
    const auto key = [](QEvent::Type type, int code) {
        return [type, code] { return std::make_unique<QKeyEvent>(type, code, Qt::NoModifier); };
    };
    const auto wheel = [at] {
        return std::make_unique<QWheelEvent>(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                             Qt::NoScrollPhase, false);
    };
    const auto menu = [] { return std::make_unique<QContextMenuEvent>(QContextMenuEvent::Mouse, QPoint(5, 5)); };
    const auto close = [] { return std::make_unique<QCloseEvent>(); };
    const Case cases[] = {
        {"press", inside, mouse(QEvent::MouseButtonPress), true},
        {"double click", inside, mouse(QEvent::MouseButtonDblClick), true},
        {"release", inside, mouse(QEvent::MouseButtonRelease), false},
        {"key", inside, key(QEvent::KeyPress, Qt::Key_A), true},
        {"key release", inside, key(QEvent::KeyRelease, Qt::Key_A), false},
        {"shortcut check", inside, key(QEvent::ShortcutOverride, Qt::Key_A), false},
        {"Escape", inside, key(QEvent::KeyPress, Qt::Key_Escape), false},
        {"wheel", inside, wheel, true},
        {"context menu", inside, menu, true},
        {"close", &window, close, true},
        {"press on another window", &other, mouse(QEvent::MouseButtonPress), false},
    };
    int jobs = 0;
    int told = 0;
    {
        const LongJobGuard guard(window, jobs, [&told] { told++; });
        EXPECT_EQ(jobs, 1);
        for (const Case& c : cases) {
            told = 0;
            const std::unique_ptr<QEvent> event = c.make();
            QCoreApplication::sendEvent(c.target, event.get());
            EXPECT_EQ(told, c.tells ? 1 : 0) << c.what;
            if (event->type() == QEvent::Close) {
                EXPECT_FALSE(event->isAccepted()) << "the close is refused";
            }
            // Taken as the window's own key, so that no shortcut fires and the press is told.
            if (event->type() == QEvent::ShortcutOverride) {
                EXPECT_TRUE(event->isAccepted());
            }
        }
    }
    EXPECT_EQ(jobs, 0);
    told = 0;
    const std::unique_ptr<QEvent> after = mouse(QEvent::MouseButtonPress)();
    QCoreApplication::sendEvent(inside, after.get());
    EXPECT_EQ(told, 0) << "after the job";
}

// A click on the grid, or a menu item's shortcut (Ctrl+F, "Find the Books"), while a job runs
// does nothing, and the status bar says that a job runs; before the job it says nothing.
TEST(CommandsBesideALongJob, InputHeldBackIsExplainedInTheStatusBar) {
    struct Case {
        const char* what;
        std::function<void(Rig&)> input;
    };
    const Case cases[] = {
        {"a click on the grid",
         [](Rig& rig) { QTest::mouseClick(rig.window.grid().DrawGrid1->viewport(), Qt::LeftButton); }},
        {"Ctrl+F", [](Rig& rig) { QTest::keyClick(rig.window.grid().DrawGrid1, Qt::Key_F, Qt::ControlModifier); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        ListThreeBooks(rig);
        rig.window.show();
        rig.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.window));
        rig.window.grid().DrawGrid1->setFocus();
        const platform::StatusNotice* notice = rig.window.frame().statusNotice;
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->isHidden());
        std::u16string said;
        bool dialogShown = false;
        QTimer::singleShot(0, [&] {
            c.input(rig);
            dialogShown = QApplication::activeModalWidget() != nullptr;
            if (!notice->isHidden()) said = notice->text().toStdU16String();
        });
        rig.window.components().bulk().SetPercentat1001Click();
        EXPECT_EQ(said, rig.window.GetText("TextJobRunning"));
        EXPECT_FALSE(said.empty());
        EXPECT_FALSE(dialogShown);
        rig.window.hide();
    }
}

// The clipboard monitor's text during a job is kept as it was then (the clipboard may hold
// something else by the job's end) and imported once, after the job, as the clipboard command
// imports; nothing is imported beside the job.
TEST(CommandsBesideALongJob, ClipboardTextKeptDuringAJobIsImportedAfterIt) {
    Rig rig;
    ListThreeBooks(rig);
    QTimer::singleShot(0, [&] {
        QGuiApplication::clipboard()->setText("Copied during the job");
        rig.window.KeepClipboard();
        rig.window.ImportKeptClipboard();
    });
    rig.window.components().bulk().SetPercentat1001Click();
    EXPECT_TRUE(rig.recording.texts.empty()) << "imported beside the job";
    QGuiApplication::clipboard()->setText("Copied after the job");
    rig.window.ImportKeptClipboard();
    rig.window.ImportKeptClipboard();
    EXPECT_EQ(rig.recording.textContents, std::vector<std::u16string>{u"Copied during the job"});
    QGuiApplication::clipboard()->clear();
}

}  // namespace
