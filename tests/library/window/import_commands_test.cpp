// The import commands: which files a choice of files and folders queues, where the dialog starts,
// which job the clipboard gives; and imports of real books through the window, found in its trees
// and opened.

#include "library/window/import_commands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtCore/qtestsupport_core.h>
#include <QTimer>
#include <QMouseEvent>
#include <QTableView>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>

#include "app/open_file_form.h"
#include "import/clipboard_reader.h"
#include "platform/native_path.h"
#include "store_rig.h"
#include "tests/support/fake_clipboard.h"

namespace {

using storetest::Rig;
using testsupport::WidePath;

// Child id under which the fixture records of the last test store a book's title.
constexpr uint32_t kTitleField = 34;

// Follows the next links from queue.first, so the result keeps the queue's order. A job of another
// kind fails the test through EXPECT but its path is still collected, so the caller's own
// comparisons run as well.
std::vector<std::string> QueuedPaths(const QivImportFileQueue& queue) {
    std::vector<std::string> paths;
    for (const QivImportFileQueueItem* job = queue.first; job; job = job->next) {
        EXPECT_EQ(job->kind, kImportJobFile);
        paths.push_back(platform::ToNativePath(job->path.View()));
    }
    return paths;
}

// An empty filter lets everything through. Otherwise the text from the last dot of the file's name
// must equal one of the listed extensions, whatever its case: "book.tar.txt" gives ".txt" and
// passes, "book.txt.zip" gives ".zip" and does not, and ".fb" is not accepted as a beginning of
// ".FB2".
TEST(AddFile, ExtensionFilter) {
    const struct {
        const char16_t* filter;
        const char16_t* path;
        bool allowed;
    } cases[] = {
        {u"", u"/books/no-extension", true},
        {u".TXT;.FB2", u"/books/book.txt", true},
        {u".TXT;.FB2", u"/books/BOOK.Fb2", true},
        {u".TXT;.FB2", u"/books/book.tar.txt", true},
        {u".TXT;.FB2", u"/books/book.fb", false},
        {u".TXT;.FB2", u"/books/book", false},
        {u".TXT;.FB2", u"/books.txt/book", false},  // a dot in a folder's name is no extension
        {u".TXT", u"/books/book.txt.zip", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtensionAllowed(QivWideString(c.filter), QivWideString(c.path)), c.allowed)
            << platform::ToNativePath(c.path) << " in " << platform::ToNativePath(c.filter);
}

// The remembered folder may have been deleted since, so the start is found by climbing: for
// root/gone/deeper/ neither "deeper" nor "gone" exists and root is the answer. A path with no
// existing ancestor gives an empty start, as an empty one does.
TEST(AddFile, StartsInTheNearestExistingFolder) {
    testsupport::TempDir dir;
    const std::string root = dir.Path().string();
    const struct {
        std::string remembered;
        std::string start;
    } cases[] = {
        {root, root},
        {root + "/gone/deeper/", root},
        {root + "/gone", root},
        {"nowhere/at/all", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::ToNativePath(AddFileStartFolder(WidePath(c.remembered)).View()), c.start) << c.remembered;
}

// A file chosen by name is queued without asking the filter, while a chosen folder is searched and
// its files must pass the filter. The tree made here has one file that passes and one that fails
// on each of the two folder levels, and a second passing one in capitals.
TEST(AddFile, QueuesChosenFilesAndTheFilteredFilesOfChosenFolders) {
    testsupport::TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir.Path() / "folder" / "sub");
    for (const char* name : {"direct.xyz", "folder/a.txt", "folder/z.TXT", "folder/skip.xyz", "folder/sub/c.fb2",
                             "folder/sub/d.xyz"})
        testsupport::WriteAll(dir / name, std::string("x"));
    OpenFileChoice choice;
    choice.ok = true;
    choice.folder = WidePath(dir.Path().string());
    choice.filter = QivWideString(u".TXT;.FB2");
    // Two of the four selections must queue nothing: the shown folder itself, recognisable by its
    // trailing slash, and a name that does not exist. Were the first one searched like a chosen
    // folder, the files under "folder" would be queued twice and the count of 4 would not hold.
    choice.selected = {WidePath(dir.Path().string() + "/"), WidePath(dir / "direct.xyz"), WidePath(dir / "folder"),
                       WidePath(dir / "missing.txt")};
    QivImportFileQueue queue;
    QueueChosenFiles(choice, queue);
    std::vector<std::string> paths = QueuedPaths(queue);
    // ASSERT, because the lines below index the vector up to 3.
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_EQ(paths[0], dir / "direct.xyz");  // chosen directly: whatever its extension
    // The end of the range is exclusive, so just entries 1 and 2 are sorted. Entry 3 stays where
    // the queue put it, which keeps the check that a sub-folder's files follow those of its
    // parent.
    std::sort(paths.begin() + 1, paths.begin() + 3);  // the folder's own files, in the system's order
    EXPECT_EQ(paths[1], dir / "folder/a.txt");
    EXPECT_EQ(paths[2], dir / "folder/z.TXT");
    EXPECT_EQ(paths[3], dir / "folder/sub/c.fb2");  // sub-folders after
}

TEST(AddFile, ACancelledDialogShowsNothingAndKeepsTheTree) {
    Rig rig;
    // Starts on the authors' tree, since a completed import moves to "Last books" on another page;
    // staying here shows that the cancelled command did not go that far.
    rig.window.treePages().SelectFixedNode(kNodeAuthors);
    // A folder that does not exist separates two values: the dialog has to start in its nearest
    // existing parent, rig.books, while the remembered path must still be the "gone" one
    // afterwards. Cancelling does not write the start folder back.
    rig.main.SetLastImportFolder(WidePath(rig.books / "gone"));
    rig.window.components().importCommands().ToolButtonAddFileClick();
    EXPECT_EQ(rig.dialog.shows, 1);
    EXPECT_EQ(platform::ToNativePath(rig.dialog.startedIn.View()), rig.books.Path().string());
    EXPECT_TRUE(rig.recording.files.empty());
    EXPECT_EQ(rig.window.treePages().ActiveTreeView(), rig.window.treePages().TntTreeViewAuthor);
    EXPECT_EQ(platform::ToNativePath(rig.main.LastImportFolder().View()), rig.books / "gone");
}

// The program's open-file window in the command: the chosen file, and the files of the chosen
// folder (its sub-folders too) that the chosen filter shows, are queued; the window starts in
// the remembered folder and the folder it showed is remembered.
TEST(AddFile, ImportsWhatTheOpenFileWindowChose) {
    testsupport::TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir.Path() / "folder" / "sub");
    for (const char* name : {"top.txt", "top.fb2", "folder/a.txt", "folder/skip.fb2", "folder/sub/c.TXT"})
        testsupport::WriteAll(dir / name, std::string("x"));
    Rig rig;
    TAA_OpenFile form;
    // From here the command asks the real form for the choice instead of the rig's dialog. The
    // import itself is still recorded by the rig, so the one-letter files need not be real books.
    rig.window.components().importCommands().UseOpenFileForm(form);
    rig.main.SetLastImportFolder(WidePath(dir.Path().string()));
    // Has to be set up before the click below: the command waits in the form until it is closed,
    // so nothing after that call can operate it. The zero timer fires once the form's event loop
    // runs.
    QTimer::singleShot(0, &form, [&form] {
        form.TntComboBox1->setCurrentIndex(1);  // "Files TXT"
        form.TntEditFilenames->setText("\"top.txt\" \"folder\"");
        // The two typed names are polled for up to five seconds until they have become two
        // selected paths. On a timeout EXPECT only records the failure and the button is still
        // clicked, so the form closes and the test does not hang.
        EXPECT_TRUE(QTest::qWaitFor([&form] { return form.SelectedPaths().size() == 2; }, 5000));
        form.Button2->click();
    });
    rig.window.components().importCommands().ToolButtonAddFileClick();
    std::vector<std::string> files;
    // The recorder keeps UTF-16 paths; they are converted for comparison with the temporary
    // folder's narrow strings. "top.fb2" was not chosen and "folder/skip.fb2" does not pass the
    // TXT filter, which leaves three of the five files.
    for (const std::u16string& file : rig.recording.files) files.push_back(platform::ToNativePath(file));
    // In the list's order: the folder (folders come first), then the file.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0], dir / "folder/a.txt");
    EXPECT_EQ(files[1], dir / "folder/sub/c.TXT");
    EXPECT_EQ(files[2], dir / "top.txt");
    EXPECT_EQ(platform::ToNativePath(rig.main.LastImportFolder().View()), dir.Path().string());
}

// ---- the clipboard -----------------------------------------------------------------------------

using Offer = testsupport::ClipboardOffer;
using testsupport::FillClipboard;

// The order of preference is RTF, then HTML, then plain text, however the formats are offered: the
// first row lists HTML first and still expects RTF. A format with empty data counts as absent and
// the next one is tried.
TEST(ClipboardJob, TheRichestFormatWins) {
    // Four UTF-16 code units, low byte first. The length is given because a std::string built from
    // the bare literal would stop at the first zero byte and hold just "T".
    const std::string unicode("T\0e\0x\0t\0", 8);
    // A job carries its content either as bytes in data or as decoded characters in text, and the
    // other member must be empty. RTF and "text/html" stay bytes; "HTML Format" is decoded from
    // UTF-8, so the two bytes C3 A9 become one "é"; plain text arrives as characters. Plain text
    // is offered by its id with an empty name, the others by their names.
    const struct {
        const char* what;
        std::vector<Offer> offers;
        int32_t kind;  // -1: no job
        std::string data;
        std::u16string text;
    } cases[] = {
        {"RTF before HTML",
         {{0xC001, u"HTML Format", "<p>h</p>"}, {0xC002, u"Rich Text Format", "{\\rtf1 r}"}}, kImportJobRtf,
         "{\\rtf1 r}", u""},
        {"an empty RTF falls through to HTML as UTF-8 text",
         {{0xC002, u"Rich Text Format", ""}, {0xC001, u"HTML Format", "<p>\xC3\xA9t\xC3\xA9</p>"}}, kImportJobHtml,
         "", u"<p>été</p>"},
        {"RTF without objects is rich text too", {{0xC003, u"Rich Text Format Without Objects", "{\\rtf1 o}"}},
         kImportJobRtf, "{\\rtf1 o}", u""},
        {"\"HTML Format\" is found exactly; text/html as bytes",
         {{0xC001, u"html format", "<p>no</p>"}, {0xC004, u"text/html", "<p>yes</p>"}}, kImportJobHtml,
         "<p>yes</p>", u""},
        {"empty HTML text falls through to plain text",
         {{0xC001, u"HTML Format", ""}, {CF_UNICODETEXT, u"", unicode}}, kImportJobText, "", u"Text"},
        {"plain text", {{CF_UNICODETEXT, u"", unicode}}, kImportJobText, "", u"Text"},
        {"nothing usable", {{0xC005, u"image/png", "png"}}, -1, "", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QivClipboard clipboard;
        FillClipboard(clipboard, c.offers);
        QivImportFileQueue queue;
        // The return value tells whether a job was queued, and it must agree with the count: true
        // with one job, false with an untouched queue. Several offered formats still make a single
        // job.
        EXPECT_EQ(QueueClipboardJob(clipboard, QivWideString(u"ClipBoard - name"), queue), c.kind >= 0);
        ASSERT_EQ(queue.count, c.kind >= 0 ? 1 : 0);
        // With no job queue.first points to nothing, so the member checks below must not be
        // reached.
        if (c.kind < 0) continue;
        const QivImportFileQueueItem& job = *queue.first;
        EXPECT_EQ(job.kind, c.kind);
        EXPECT_EQ(job.path.View(), u"ClipBoard - name");
        // Built from pointer and size, so the whole content is compared and not just the part
        // before a zero byte.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(job.data.Data()), size_t(job.data.Size())), c.data);
        EXPECT_EQ(job.text.View(), c.text);
    }
}

// Checks the shape of the name and not the time in it, as the minute may change between making the
// name and looking at it.
TEST(ClipboardJob, BookNameCarriesTheLocalTime) {
    const QString name = QString::fromStdU16String(ClipboardBookName().ToWideString());
    EXPECT_TRUE(QRegularExpression("^ClipBoard - \\d{4}\\.\\d{2}\\.\\d{2} \\d{2}-\\d{2}$").match(name).hasMatch())
        << name.toStdString();
}

TEST(ClipboardJob, TheCommandImportsTheClipboardText) {
    Rig rig;
    // The main window starts hidden, so that bringing it back is something the command has to do
    // and broughtBack can count.
    rig.main.shown = false;
    QGuiApplication::clipboard()->setText("Text on the clipboard");
    rig.window.components().importCommands().ToolButtonAddClipClick();
    EXPECT_EQ(rig.main.broughtBack, 1);
    EXPECT_EQ(rig.recording.texts, std::vector<int32_t>{kImportJobText});
    // The job was queued and then taken by the import, so an empty queue together with one
    // recorded text shows a complete run.
    EXPECT_EQ(rig.import.queue.count, 0);

    // The second click is judged by counts that do not move: texts stays at 1 and broughtBack at
    // 1, both left from the first click.
    QGuiApplication::clipboard()->clear();
    rig.window.components().importCommands().ToolButtonAddClipClick();  // nothing on the clipboard: nothing is shown
    EXPECT_EQ(rig.recording.texts.size(), 1u);
    EXPECT_EQ(rig.main.broughtBack, 1);
}

// While the import window is showing, its running import takes the clipboard's job: the command
// only queues it and brings the main window back.
TEST(ClipboardJob, ARunningImportTakesTheJob) {
    Rig rig;
    rig.main.shown = false;
    // The visible import window is what the command takes for a running import. No import is
    // really running here, so the queued job stays and can be counted.
    rig.import.show();
    QGuiApplication::clipboard()->setText("Text on the clipboard");
    rig.window.components().importCommands().ToolButtonAddClipClick();
    EXPECT_EQ(rig.main.broughtBack, 1);
    EXPECT_EQ(rig.import.queue.count, 1);
    EXPECT_TRUE(rig.recording.texts.empty()) << "no second import ran";
    // The clipboard belongs to the application and outlives this rig, so it is emptied for the
    // tests that follow.
    rig.import.hide();
    QGuiApplication::clipboard()->clear();
}

// ---- real books through the window ---------------------------------------------------------------

QTreeWidgetItem* FindNode(QTreeWidgetItem* node, const QString& part) {
    // Searches depth first and tests a child before its descendants, so the match nearest the top
    // of a branch wins. The given node's own text is not compared. A part of the text is enough,
    // and null means that no descendant contains it.
    for (int i = 0; i < node->childCount(); i++) {
        if (node->child(i)->text(0).contains(part)) return node->child(i);
        if (QTreeWidgetItem* found = FindNode(node->child(i), part)) return found;
    }
    return nullptr;
}

// Reads the displayed chain, not the whole catalogue, so the result follows the selected tree
// node. Sorting by UTF-16 code unit makes it independent of the grid's order and puts Cyrillic
// titles after Latin ones.
std::vector<std::u16string> ListedTitles(QivLibrary& library) {
    std::vector<std::u16string> titles;
    for (const QivLibraryFile* b = library.firstDisplayed; b; b = b->nextDisplayed) titles.emplace_back(b->title.View());
    std::sort(titles.begin(), titles.end());
    return titles;
}

TEST(ImportThroughTheWindow, RealBooksAreListedFoundByAuthorAndOpened) {
    // With true the files really pass through the import into the library; the tests above only
    // record them.
    Rig rig(true);
    const std::string data = QIV_TEST_DATA;
    rig.dialog.choice.ok = true;
    rig.dialog.choice.folder = WidePath(data);
    rig.dialog.choice.selected = {WidePath(data + "/tika-test.fb2"), WidePath(data + "/uchardet-ru-windows-1251.txt")};
    rig.window.treePages().SelectFixedNode(kNodeAuthors);

    // Triggers the tool bar's action rather than calling the handler, so the connection between
    // the two is tested as well.
    rig.window.findChild<QAction*>("ToolButtonAddFile")->trigger();
    EXPECT_TRUE(rig.host.summaries.empty()) << platform::ToNativePath(rig.import.LogText());
    EXPECT_EQ(platform::ToNativePath(rig.main.LastImportFolder().View()), data);
    ASSERT_EQ(rig.window.library.bookCount, 2);
    // The authors' page was selected before the import. Page 2 with "Last books" as its current
    // entry shows that the import moved the window there.
    EXPECT_EQ(rig.window.treePages().TntPageControl->currentIndex(), 2);
    EXPECT_EQ(rig.window.treePages().TntTreeViewOther->currentItem(), rig.window.FixedEntry(kNodeLastBooks).treeNode);
    EXPECT_EQ(rig.window.library.viewCount, 2);
    EXPECT_EQ(ListedTitles(rig.window.library)[1], u"Война и мир");
    for (QivLibraryFile* b = rig.window.library.firstBook; b; b = b->next) {
        EXPECT_EQ(b->unavailable, 0);
        EXPECT_EQ(b->changed, 0) << "saved at once";
        // rfind with start position 0 can match only at the beginning, so this means "starts
        // with": each book's path leads into the rig's books folder and not to the test data it
        // was imported from.
        EXPECT_EQ(platform::ToNativePath(b->path.View()).rfind(rig.books.Path().string(), 0), 0u);
    }

    auto* authors = static_cast<QTreeWidgetItem*>(rig.window.FixedEntry(kNodeAuthors).treeNode);
    QTreeWidgetItem* tolstoy = FindNode(authors, QString::fromUtf8("Толстой"));
    ASSERT_NE(tolstoy, nullptr);
    // The import left the "Last books" page in front, so the authors' page is brought forward
    // before one of its nodes is selected.
    rig.window.treePages().TntPageControl->setCurrentWidget(rig.window.treePages().TntTreeViewAuthor);
    rig.window.treePages().SelectTreeNode(tolstoy);
    ASSERT_EQ(ListedTitles(rig.window.library), std::vector<std::u16string>{u"Война и мир"});

    rig.window.show();
    QivLibraryFile* book = rig.window.library.firstDisplayed;
    // viewPosition, the grid row used below, belongs to the view index, which is built here for
    // the list that the author's node has just made.
    rig.window.library.BuildViewIndex();
    QTableView* grid = rig.window.grid().DrawGrid1;
    const QPoint cell = grid->visualRect(grid->model()->index(book->viewPosition, 0)).center();
    // sendEvent delivers the event before it returns, so the results can be checked at once. The
    // position is the middle of the cell in the viewport's coordinates, and the event goes to the
    // viewport, which is where a table view receives its mouse input.
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, cell, grid->viewport()->mapToGlobal(cell), Qt::LeftButton,
                            Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &doubleClick);  // a double click reads the book
    EXPECT_EQ(rig.main.opened, std::vector<QivLibraryFile*>{book});
    EXPECT_FALSE(book->lastRead.empty());
    EXPECT_FALSE(rig.window.isVisible());
}

// The books a clock set back left with later access dates stand above the import in "Last books",
// so that its row lies below the grid's first screen.
TEST(ImportThroughTheWindow, TheNewestImportIsCurrentAndInView) {
    for (const bool fromClipboard : {false, true}) {
        SCOPED_TRACE(fromClipboard ? "from the clipboard" : "from a file");
        Rig rig(true);
        // Eighty books fill the list ahead of the import. Their titles end in i % 10, so ten
        // different titles occur eight times each and a title does not identify a row.
        for (int i = 0; i < 80; i++) {
            QivOpt record;
            record.SetChildTextWide(kTitleField, u"Read later " + std::u16string(1, char16_t(u'0' + i % 10)));
            record.SetChildTextAnsi(52, "2999-01-01  00:00:00");
            new QivLibraryFile(&rig.window.library, &record, rig.own, "", QivWideString());
        }
        // The smallest allowed window shows the fewest rows, which keeps the new book's row off
        // the first screen unless the grid scrolls to it.
        rig.window.resize(rig.window.minimumSize());
        rig.window.show();
        rig.window.treePages().SelectFixedNode(kNodeAuthors);
        if (fromClipboard) {
            QGuiApplication::clipboard()->setText("A text from the clipboard, long enough to be a book of its own.");
            rig.window.findChild<QAction*>("ToolButtonAddClip")->trigger();
        } else {
            rig.dialog.choice.ok = true;
            rig.dialog.choice.folder = WidePath(std::string(QIV_TEST_DATA));
            rig.dialog.choice.selected = {WidePath(std::string(QIV_TEST_DATA) + "/tika-test.fb2")};
            rig.window.findChild<QAction*>("ToolButtonAddFile")->trigger();
        }
        QivLibraryFile* newest = rig.window.components().opening().storedLast;
        ASSERT_NE(newest, nullptr) << platform::ToNativePath(rig.import.LogText());
        EXPECT_EQ(rig.window.treePages().ActiveTreeView(), rig.window.treePages().TntTreeViewOther);
        EXPECT_EQ(rig.window.treePages().TntTreeViewOther->currentItem(),
                  rig.window.FixedEntry(kNodeLastBooks).treeNode);
        EXPECT_EQ(rig.window.library.focusedBook, newest);
        int selected = 0;
        // selected is summed over the displayed books, so the total of 1 and the new book's own 1
        // together rule out a selection left on another row.
        for (const QivLibraryFile* b = rig.window.library.firstDisplayed; b; b = b->nextDisplayed) selected += b->selected;
        EXPECT_EQ(selected, 1);
        EXPECT_EQ(newest->selected, 1);
        QTableView* grid = rig.window.grid().DrawGrid1;
        // Guards the test's own setup: if the new book stood near the top, the visibility checks
        // below would pass without any scrolling.
        ASSERT_GT(newest->viewPosition, 40) << "the fixture puts the book below the first screen";
        EXPECT_EQ(grid->currentIndex().row(), newest->viewPosition);
        // The position is relative to the scrolled viewport and is negative for a row above it.
        // The row must fit entirely: with a viewport 330 high, a row 20 high may start at 310 at
        // the latest.
        const int top = grid->rowViewportPosition(newest->viewPosition);
        EXPECT_GE(top, 0);
        EXPECT_LE(top + grid->rowHeight(newest->viewPosition), grid->viewport()->height());
        QGuiApplication::clipboard()->clear();
    }
}

}  // namespace
