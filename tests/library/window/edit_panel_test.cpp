// The edit panel: filled from the current book, cleared for a group, committed into the catalogue
// when a field is left; the tree history and "Previous Tree Node".

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "library/window/library_edit_panel.h"
#include "library/window/tree_history.h"
#include "platform/native_path.h"
#include "panel_rig.h"
#include "component_host_rig.h"

namespace {

using paneltest::PanelRig;

// Drives the edit panel, the tree history and the step back through it, first in a whole library
// window and at the end with the panel alone on a fake host. A commit test selects a book, has it
// made the library's previewBook, types into a field and calls Commit. That order matters: Commit
// writes into previewBook, and only what is flagged as modified. The history tests call
// AddTreeHistory directly, or visit nodes and then go back.
QTreeWidgetItem* Node(QivLibraryIndexItem* entry) { return static_cast<QTreeWidgetItem*>(entry->treeNode); }

// ---- tree history -----------------------------------------------------------------------------

struct History {
    QivLibraryTreeUndo history;
    // Held by pointer, since the history keeps raw pointers to the entries and the vector moves
    // its elements when it grows.
    std::vector<std::unique_ptr<QivLibraryIndexItem>> entries;
    QivLibraryIndexItem* Entry() {
        entries.push_back(std::make_unique<QivLibraryIndexItem>());
        return entries.back().get();
    }
    // The entries from the oldest, with their rows.
    std::vector<std::pair<QivLibraryIndexItem*, int32_t>> Walk() const {
        std::vector<std::pair<QivLibraryIndexItem*, int32_t>> out;
        for (const QivLibraryTreeUndoItem* e = history.first; e; e = e->next) out.emplace_back(e->item, e->row);
        return out;
    }
    // The body runs before the members are destroyed, and entries, declared last, would go first.
    // Clearing here leaves no history item pointing to a destroyed index entry.
    ~History() { history.Clear(); }
};

TEST(TreeHistory, KeepsEachNodeOnceWithItsNewestRow) {
    History h;
    QivLibraryIndexItem* a = h.Entry();
    QivLibraryIndexItem* b = h.Entry();
    AddTreeHistory(h.history, a, 0, false);
    AddTreeHistory(h.history, b, 0, false);
    AddTreeHistory(h.history, a, 0, false);  // A again: its older entry goes
    EXPECT_EQ(h.Walk(), (std::vector<std::pair<QivLibraryIndexItem*, int32_t>>{{b, 0}, {a, 0}}));

    AddTreeHistory(h.history, a, 5, false);  // the same node, the row not mattering: nothing
    AddTreeHistory(h.history, a, 0, true);   // the same node and row: nothing
    EXPECT_EQ(h.history.count, 2);
    AddTreeHistory(h.history, a, 7, true);  // another book in the same node: a new entry at the end
    EXPECT_EQ(h.Walk(), (std::vector<std::pair<QivLibraryIndexItem*, int32_t>>{{b, 0}, {a, 7}}));
    EXPECT_EQ(a->historyLink, h.history.last);
}

TEST(TreeHistory, The1025thEntryPushesOutTheOldest) {
    History h;
    std::vector<QivLibraryIndexItem*> nodes;
    // One node more than the limit, all different: a node used twice would only replace its own
    // entry and the count would stay below the limit.
    for (int i = 0; i < kTreeHistoryLimit + 1; i++) nodes.push_back(h.Entry());
    for (int i = 0; i < kTreeHistoryLimit; i++) AddTreeHistory(h.history, nodes[size_t(i)], i, true);
    EXPECT_EQ(h.history.count, kTreeHistoryLimit);
    AddTreeHistory(h.history, nodes.back(), -1, true);
    EXPECT_EQ(h.history.count, kTreeHistoryLimit);
    EXPECT_EQ(h.history.first->item, nodes[1]);
    // The node pushed out loses its link as well, or it would point to an item no longer in the
    // list.
    EXPECT_EQ(nodes[0]->historyLink, nullptr);
    EXPECT_EQ(h.history.last->row, -1);
}

struct TwoCategories : PanelRig {
    TwoCategories() {
        // Fiction holds two books and Poetry one, so deleting the third removes Poetry, while
        // moving the first leaves both categories in place.
        first = AddBook("a.ib", {{33, u"Adams"}, {34, u"Alpha"}, {35, u"Fiction"}});
        second = AddBook("b.ib", {{33, u"Brown"}, {34, u"Beta"}, {35, u"Fiction"}});
        third = AddBook("c.ib", {{33, u"Clark"}, {34, u"Gamma"}, {35, u"Poetry"}});
        fiction = window.library.categoryIndex.Find(u"Fiction");
        poetry = window.library.categoryIndex.Find(u"Poetry");
    }
    void Visit(QivLibraryIndexItem* entry) {
        // Each tree is itself a page of the tab control, so the tree that owns the node is brought
        // forward before the node is selected.
        window.treePages().TntPageControl->setCurrentWidget(Node(entry)->treeWidget());
        window.treePages().SelectTreeNode(Node(entry));
    }
    QivLibraryFile *first, *second, *third;
    // Looked up once at the start: poetry is no longer valid when the category loses its last
    // book, so the test that deletes the third book searches by name again.
    QivLibraryIndexItem *fiction, *poetry;
};

TEST(PreviousTreeNode, ReturnsToTheNodeBeforeWithTheBookThatWasCurrentThere) {
    TwoCategories r;
    r.Visit(r.fiction);
    r.window.grid().SelectBook(r.second);  // the second row of "Fiction"
    const int32_t row = r.second->viewPosition;
    // A row above 0 is needed: at row 0 the remembered row could not be told from a plain jump to
    // the top of the list.
    ASSERT_GT(row, 0);
    r.Visit(r.poetry);
    ASSERT_EQ(r.window.library.treeHistory.last->item, r.poetry);

    r.window.findChild<QAction*>("ToolButtonBack")->trigger();
    EXPECT_EQ(r.window.treePages().TntTreeViewCategory->currentItem(), Node(r.fiction));
    EXPECT_EQ(r.window.library.focusedBook, r.second);
    EXPECT_EQ(r.window.grid().rememberedRow, row);
    EXPECT_EQ(r.window.library.treeHistory.last->item, r.fiction);
    EXPECT_EQ(r.window.library.treeHistory.last->row, row);
    EXPECT_EQ(r.window.treePages().TntTreeViewCategory->currentItem(), Node(r.fiction));
}

TEST(PreviousTreeNode, WithOnlyTheCurrentNodeEmptiesTheHistoryAndStays) {
    TwoCategories r;
    r.Visit(r.poetry);
    r.window.library.treeHistory.Clear();
    // With the history empty, showing the current book enters the current node, which gives
    // exactly one entry and none before it to go back to.
    r.window.grid().ShowCurrentBook();
    ASSERT_EQ(r.window.library.treeHistory.count, 1);
    r.window.treePages().ToolButtonBackClick();
    EXPECT_EQ(r.window.library.treeHistory.count, 0);
    EXPECT_EQ(r.window.treePages().TntTreeViewCategory->currentItem(), Node(r.poetry));
    EXPECT_EQ(r.window.library.viewCount, 1);
}

TEST(PreviousTreeNode, AVisitToANodeAgainMovesItsEntry) {
    TwoCategories r;
    r.window.library.treeHistory.Clear();
    r.Visit(r.fiction);
    r.Visit(r.poetry);
    r.Visit(r.fiction);  // history: Poetry, Fiction
    // Back leads to the entry before the newest. Had Fiction kept its first place, the list would
    // end in Poetry and the step would lead to Fiction, where the window already is.
    r.window.treePages().ToolButtonBackClick();
    EXPECT_EQ(r.window.treePages().TntTreeViewCategory->currentItem(), Node(r.poetry));
}

TEST(PreviousTreeNode, GoesPastTheEntriesOfDeletedIndexEntries) {
    TwoCategories r;
    r.window.library.treeHistory.Clear();
    r.Visit(r.fiction);
    r.Visit(r.poetry);
    // Leaves Poetry first, so that the history reads Fiction, Poetry, all books, and the entry
    // about to vanish lies between the current node and the target.
    r.window.treePages().SelectFixedNode(kNodeAllBooks);
    delete r.third;  // "Poetry" loses its last book and leaves the index with its history entry
    ASSERT_EQ(r.window.library.categoryIndex.Find(u"Poetry"), nullptr);
    r.window.treePages().ToolButtonBackClick();
    EXPECT_EQ(r.window.treePages().ActiveTreeView(), r.window.treePages().TntTreeViewCategory);
    EXPECT_EQ(r.window.treePages().TntTreeViewCategory->currentItem(), Node(r.fiction));
}

TEST(ShowCurrentBookHistory, TheSameNodeAndRowAddNoEntry) {
    TwoCategories r;
    r.Visit(r.fiction);
    r.window.grid().SelectBook(r.first);
    const int32_t count = r.window.library.treeHistory.count;
    r.window.grid().ShowCurrentBook();
    r.window.grid().SelectBook(r.first);
    EXPECT_EQ(r.window.library.treeHistory.count, count);
    r.window.grid().SelectBook(r.second);  // another row: the node's entry is made anew at the end
    EXPECT_EQ(r.window.library.treeHistory.count, count);
    EXPECT_EQ(r.window.library.treeHistory.last->row, r.second->viewPosition);
}

// ---- filling and clearing ---------------------------------------------------------------------

std::vector<QString> FieldTexts(TAA_Library& w) {
    const LibraryEditPanel& p = w.components().editPanel();
    // The expected lists follow this order: author, title, series, number, category, comments. The
    // memos return their lines joined by a single line feed, so the record's carriage returns do
    // not show.
    return {p.TntMemoAuthor->toPlainText(), p.TntEditTitle->text(),        p.TntEditSeries->text(),
            p.TntEditNumber->text(),        p.TntMemoCategory->toPlainText(), p.TntMemoComments->toPlainText()};
}

TEST(EditPanel, ShowsTheCurrentBookAndIsEnabled) {
    PanelRig r;
    QivLibraryFile* book =
        r.AddBook("a.ib", {{33, u"First Author\r\nSecond Author"}, {34, u"Title"}, {35, u"Prose\\Novels"}, {39, u"Saga\\Cycle\\3"}});
    r.Select(book);
    // The full series is cut at its last backslash: Saga\Cycle\3 gives the series Saga\Cycle and
    // the number 3.
    EXPECT_EQ(FieldTexts(r.window), (std::vector<QString>{"First Author\nSecond Author", "Title", "Saga\\Cycle", "3",
                                                          "Prose\\Novels", ""}));
    EXPECT_TRUE(r.window.components().editPanel().TntEditTitle->isEnabled());
    // Filling a field must not count as typing, since Commit goes by this flag and would otherwise
    // write back a book nobody edited.
    EXPECT_FALSE(r.window.components().editPanel().TntEditTitle->isModified());
}

TEST(EditPanel, TheFindButtonsSayWhatTheyFindInEachLanguage) {
    const struct {
        int language;
        const char16_t* author;
        const char16_t* series;
    } cases[] = {
        {platform::kEnglish, u"To find all books of the author", u"To find all books of a series"},
        {platform::kRussian, u"Найти все книги автора", u"Найти все книги серии"},
    };
    PanelRig r;
    for (const auto& c : cases) {
        platform::SetFormsLanguage(c.language);
        r.window.ApplyLanguage();
        EXPECT_EQ(r.window.components().editPanel().SpeedButtonFindAuthor->toolTip().toStdU16String(), c.author);
        EXPECT_EQ(r.window.components().editPanel().SpeedButtonFindSeries->toolTip().toStdU16String(), c.series);
    }
    // The forms language is set outside the window, for the whole process, so it is put back for
    // the tests that run later.
    platform::SetFormsLanguage(platform::kEnglish);
}

TEST(EditPanel, AGroupShowsHowToEditItAndDisablesTheFields) {
    struct Case {
        const char* name;
        bool noShortcut;
        QString expected;
    };
    const Case cases[] = {
        {"Space", false, "Use menu or press 'Space' for group editing"},
        {"NoShortcut", true, "Use menu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelRig r;
        r.main.noShortcuts = c.noShortcut;
        QivLibraryFile* a = r.AddBook("a.ib", {{34, u"One"}});
        QivLibraryFile* b = r.AddBook("b.ib", {{34, u"Two"}});
        r.Select(a);
        // Set by hand to a real book, so that the null found below shows that the group notice
        // dropped it.
        r.window.library.previewBook = a;
        // A second selected book makes a group; the flag alone does not refill the panel, hence
        // the call that follows.
        b->selected = 1;
        r.window.grid().ShowCurrentBook();
        EXPECT_EQ(FieldTexts(r.window), std::vector<QString>(6, c.expected));
        EXPECT_FALSE(r.window.components().editPanel().TntMemoAuthor->isEnabled());
        EXPECT_EQ(r.window.library.previewBook, nullptr);
    }
}

TEST(EditPanel, ARemovedShownBookClearsThePanel) {
    PanelRig r;
    QivLibraryFile* book = r.AddBook("a.ib", {{34, u"Gone"}});
    r.Select(book);
    // The tick lets the preview make this the shown book; without it the deletion would not count
    // as the removal of the shown book.
    r.Ticks(1);
    ASSERT_EQ(r.window.library.previewBook, book);
    delete book;
    EXPECT_EQ(r.window.library.previewBook, nullptr);
    EXPECT_EQ(r.window.components().editPanel().TntEditTitle->text(), "");
    EXPECT_FALSE(r.window.components().editPanel().TntEditTitle->isEnabled());
}

TEST(EditPanel, AnOddWidthGivesBothHalvesTheSame) {
    PanelRig r;
    r.window.components().editPanel().PanelEdit->resize(403, r.window.components().editPanel().PanelEdit->height());
    r.window.components().editPanel().Resize();
    // Integer halves: 403 / 2 is 201, so the right half starts at 201 and ends at 402, and the odd
    // pixel is left over at the edge.
    EXPECT_EQ(r.window.components().editPanel().PanelEditLeft->width(), 201);
    EXPECT_EQ(r.window.components().editPanel().PanelEditRight->width(), 201);
    EXPECT_EQ(r.window.components().editPanel().PanelEditRight->x(), 201);
}

// ---- the commit -------------------------------------------------------------------------------

void Type(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    // Comes after setText, which clears the flag; in the other order the text would look as if it
    // had never been typed.
    edit->setModified(true);
}

void Type(QPlainTextEdit* memo, const QString& text) {
    memo->setPlainText(text);
    // A memo keeps the flag on its document. It is set last here too, because replacing the text
    // can reset it.
    memo->document()->setModified(true);
}

struct CommitCase {
    const char* name;
    std::u16string series;  // the book's full series before
    void (*type)(TAA_Library&);
    std::u16string title, fullSeries;
    // Whether the book's file on disk must differ afterwards, not the changed flag of the book,
    // which is expected to be 0 in every case.
    bool changed;
};

TEST(EditPanelCommit, WritesWhatWasTypedCleaned) {
    // Series and number are joined by a backslash, and blanks around each level go. An empty
    // series leaves no leading backslash, so 7 alone gives 7. A backslash typed into the number
    // would open a new level, so 1\2 becomes 1_2. The last case sets a text without the modified
    // flag and expects neither the title nor the file to change.
    const CommitCase cases[] = {
        {"NumberOnly", u"", [](TAA_Library& w) { Type(w.components().editPanel().TntEditNumber, "7"); }, u"Book", u"7", true},
        {"BackslashInTheNumber", u"Saga\\1", [](TAA_Library& w) { Type(w.components().editPanel().TntEditNumber, " 1\\2 "); }, u"Book",
         u"Saga\\1_2", true},
        {"BlanksAroundALevel", u"", [](TAA_Library& w) {
             Type(w.components().editPanel().TntEditSeries, " Saga \\ Cycle ");
             Type(w.components().editPanel().TntEditNumber, "4");
         },
         u"Book", u"Saga\\Cycle\\4", true},
        {"TitleTrimmed", u"", [](TAA_Library& w) { Type(w.components().editPanel().TntEditTitle, "  New\t"); }, u"New", u"", true},
        {"UntouchedWritesNothing", u"Saga\\1", [](TAA_Library& w) { w.components().editPanel().TntEditTitle->setText("Not typed"); },
         u"Book", u"Saga\\1", false},
    };
    for (const CommitCase& c : cases) {
        SCOPED_TRACE(c.name);
        PanelRig r;
        QivLibraryFile* book = r.AddBook("a.ib", {{33, u"Author"}, {34, u"Book"}, {39, c.series}});
        r.Select(book);
        r.Ticks(1);
        ASSERT_EQ(r.window.library.previewBook, book);
        // Comparing the file's text before and after shows whether a save took place, which the
        // book's fields alone do not tell.
        const std::string before = testsupport::ReadText(platform::ToNativePath(book->path.View()));
        c.type(r.window);
        r.window.components().editPanel().Commit();
        EXPECT_EQ(std::u16string(book->title.View()), c.title);
        EXPECT_EQ(std::u16string(book->fullSeries.View()), c.fullSeries);
        EXPECT_EQ(book->changed, 0) << "written back";
        EXPECT_FALSE(r.window.components().editPanel().TntEditNumber->isModified());
        const bool written = testsupport::ReadText(platform::ToNativePath(book->path.View())) != before;
        EXPECT_EQ(written, c.changed);
    }
}

TEST(EditPanelCommit, WithoutAShownBookChangesNothing) {
    PanelRig r;
    QivLibraryFile* book = r.AddBook("a.ib", {{34, u"Book"}});
    r.Select(book);
    // The book stays current in the grid: previewBook alone decides whether the commit has a
    // target.
    r.window.library.previewBook = nullptr;
    Type(r.window.components().editPanel().TntEditTitle, "Other");
    r.window.components().editPanel().Commit();
    EXPECT_EQ(std::u16string(book->title.View()), u"Book");
}

TEST(EditPanelCommit, ABookMovedToAnotherCategoryIsFollowedThere) {
    TwoCategories r;
    r.Visit(r.fiction);
    r.window.grid().SelectBook(r.first);
    r.Ticks(1);
    Type(r.window.components().editPanel().TntMemoCategory, "Poetry");
    r.window.components().editPanel().Commit();
    EXPECT_EQ(r.window.treePages().ActiveTreeView(), r.window.treePages().TntTreeViewCategory);
    EXPECT_EQ(r.window.treePages().TntTreeViewCategory->currentItem(),
              Node(r.window.library.categoryIndex.Find(u"Poetry")));
    EXPECT_TRUE(r.first->displayed);

    // Following the book lists another node, so the book is selected and shown again before the
    // next category is typed for it.
    r.window.grid().SelectBook(r.first);
    r.Ticks(1);
    Type(r.window.components().editPanel().TntMemoCategory, "");  // no category: "Category is unknown"
    r.window.components().editPanel().Commit();
    EXPECT_EQ(r.window.treePages().TntTreeViewCategory->currentItem(),
              Node(&r.window.FixedEntry(kNodeCategoryUnknown)));
    EXPECT_TRUE(r.first->displayed);
}

TEST(EditPanelCommit, OnTheOthersPageTheNodeStays) {
    TwoCategories r;
    // What this node lists is not tied to a category, so the commit below writes the new category
    // without moving the tree.
    r.window.treePages().SelectFixedNode(kNodeLastBooks);
    r.window.grid().SelectBook(r.first);
    r.Ticks(1);
    Type(r.window.components().editPanel().TntMemoCategory, "Poetry");
    r.window.components().editPanel().Commit();
    EXPECT_EQ(r.window.treePages().ActiveTreeView(), r.window.treePages().TntTreeViewOther);
    EXPECT_EQ(r.window.treePages().TntTreeViewOther->currentItem(), Node(&r.window.FixedEntry(kNodeLastBooks)));
    EXPECT_EQ(std::u16string(r.first->categories.View()), u"Poetry");
}

// ---- the component alone ----------------------------------------------------------------------

// Two books of the own library listed in the fake window, the first one current.
struct PanelAlone {
    PanelAlone() {
        first = host.AddBook("a.ib", {{33, u"Author"}, {34, u"Book"}});
        second = host.AddBook("b.ib", {{33, u"Other"}, {34, u"Second"}});
        for (QivLibraryFile* book : {first, second}) host.library.AddToView(book);
        first->selected = 1;
        host.library.focusedBook = first;
    }
    componentrig::FakeComponentHost host;
    QivLibraryFile* first = nullptr;
    QivLibraryFile* second = nullptr;
    // Declared after the host, so it is built on a finished host and destroyed before it; its
    // destructor still reaches into the host's library.
    LibraryEditPanel panel{host};
};

// The commit writes what was typed into the shown book, saves it, and asks the window to list
// the node again and follow the book; the grid takes the focus whether or not a book was shown.
TEST(LibraryEditPanelComponent, TheCommitWritesTheShownBookAndAsksTheWindowToFollowIt) {
    PanelAlone a;
    a.panel.Show(a.first);
    a.host.library.previewBook = a.first;  // as the preview's first tick makes it
    Type(a.panel.TntEditTitle, "Retitled");
    // Drops what Show may have recorded, so the list below holds the calls of the commit alone.
    a.host.calls.clear();
    a.panel.Commit();
    EXPECT_EQ(std::u16string(a.first->title.View()), u"Retitled");
    EXPECT_EQ(a.first->changed, 0) << "saved";
    // The order counts: the node is listed again first, and only then can the book be followed to
    // its new place.
    EXPECT_EQ(a.host.calls, (std::vector<std::string>{"refresh", "follow", "focus grid"}));

    a.host.library.previewBook = nullptr;
    Type(a.panel.TntEditTitle, "Nowhere");
    a.host.calls.clear();
    a.panel.Commit();
    EXPECT_EQ(std::u16string(a.first->title.View()), u"Retitled");
    EXPECT_EQ(a.host.calls, (std::vector<std::string>{"focus grid"}));
}

// With several books selected the panel shows the group notice, disabled, and no book is shown:
// what is typed into it then goes into no book.
TEST(LibraryEditPanelComponent, SeveralSelectedShowTheGroupNoticeAndCommitNothing) {
    PanelAlone a;
    a.host.library.previewBook = a.first;
    // Show gets a single book but looks at the selection itself, so this flag is enough to make it
    // a group.
    a.second->selected = 1;
    a.panel.Show(a.first);
    EXPECT_EQ(a.host.library.previewBook, nullptr);
    EXPECT_TRUE(a.panel.TntEditTitle->text().startsWith("Use menu"));
    EXPECT_FALSE(a.panel.TntEditTitle->isEnabled());
    EXPECT_FALSE(a.panel.SpeedButtonFindAuthor->isEnabled());
    // A disabled field still takes text and the flag from code, so what stops the commit is that
    // no book is shown.
    Type(a.panel.TntEditTitle, "Both");
    a.host.calls.clear();
    a.panel.Commit();
    EXPECT_EQ(std::u16string(a.first->title.View()), u"Book");
    EXPECT_EQ(std::u16string(a.second->title.View()), u"Second");
    EXPECT_EQ(a.host.calls, (std::vector<std::string>{"focus grid"}));
}

// A panel gone before its catalogue is no longer told of the shown book's removal.
TEST(LibraryEditPanelComponent, APanelGoneBeforeTheCatalogueIsNoLongerTold) {
    componentrig::FakeComponentHost host;
    QivLibraryFile* book = host.AddBook("c.ib", {{34, u"Kept"}});
    {
        LibraryEditPanel panel(host);
        panel.Show(book);
        host.library.previewBook = book;
    }
    // The panel's destructor took its callback out of the library. Left in place, it would be
    // called by the deletion below for a panel that no longer exists.
    EXPECT_EQ(host.library.previewBookRemoved, nullptr);
    delete book;
}

}  // namespace
