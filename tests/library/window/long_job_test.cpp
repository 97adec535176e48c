// Commands beside a long job of the library window. The jobs over books let events through
// between their books; a command that would change what the job works on, or take the reader or
// the list from under it, is refused then, as Delete is, and while the window closes for the
// program's end: nothing happens, and the job goes through all its books. The clipboard
// monitor's text waits for the job's end.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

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
