// The library window: tree nodes that follow the catalogue's indexes, node changes, the grid, and
// its texts in each interface language.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

#include "fake_catalogue.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "library/window/book_grid_model.h"
#include "library/window/library_window.h"
#include "platform/forms/form.h"
#include "tests/support/qt_environment.h"
#include "tests/support/wide_text.h"

namespace {

const auto* const kQt = testing::AddGlobalTestEnvironment(new testsupport::QtEnvironment);

QTreeWidgetItem* Node(QivLibraryIndexItem* entry) { return static_cast<QTreeWidgetItem*>(entry->treeNode); }

// The texts of a node's children, in tree order.
QStringList Children(QTreeWidgetItem* node) {
    QStringList texts;
    for (int i = 0; i < node->childCount(); i++) texts << node->child(i)->text(0);
    return texts;
}

struct WindowFixture {
    TAA_Library window;
    QivLibraryIndex& authors = window.library.authorTreeIndex;
    QTreeWidgetItem* authorsRoot = Node(&window.FixedEntry(kNodeAuthors));
    QivLibraryIndexItem* Author(const char16_t* name) { return new QivLibraryIndexItem(&authors, name, 1); }
};

TEST(LibraryTrees, NodesTakeTheirSortedPlaceUnderTheirParent) {
    WindowFixture f;
    f.Author(u"Adams");
    QivLibraryIndexItem* young = f.Author(u"Young");
    f.Author(u"Miller");  // between two authors, not at the end
    EXPECT_EQ(Children(f.authorsRoot), (QStringList{"Adams", "Miller", "Young"}));

    f.Author(u"Young\tCycle");  // under its parent
    f.Author(u"Young\tAnthology");
    EXPECT_EQ(Children(Node(young)), (QStringList{"Anthology", "Cycle"}));
    EXPECT_EQ(young->number, kNodeAuthor);

    QivLibraryIndexItem* orphan = f.Author(u"Nobody\tLost");  // a parent without a node
    EXPECT_EQ(orphan->treeNode, nullptr);
}

TEST(LibraryTrees, AnEntryWhoseNextSiblingHasNoNodeGoesUnderItsParent) {
    WindowFixture f;
    QivLibraryIndexItem* parent = f.Author(u"Parent");
    f.Author(u"Parent\tZ\tOrphan");  // no node: "Parent\tZ" does not exist
    QivLibraryIndexItem* child = f.Author(u"Parent\tA");
    ASSERT_NE(child->treeNode, nullptr);
    EXPECT_EQ(Node(child)->parent(), Node(parent));
}

TEST(LibraryTrees, DeletingANodeClearsTheNodesOfTheEntriesBelow) {
    WindowFixture f;
    QivLibraryIndexItem* parent = f.Author(u"Parent");
    QivLibraryIndexItem* child = f.Author(u"Parent\tSeries");
    QivLibraryIndexItem* grandchild = f.Author(u"Parent\tSeries\tPart");
    ASSERT_NE(grandchild->treeNode, nullptr);
    f.authors.DeleteEntry(parent);
    EXPECT_EQ(child->treeNode, nullptr);
    EXPECT_EQ(grandchild->treeNode, nullptr);
    f.authors.DeleteEntry(grandchild);  // must not touch a deleted node
    EXPECT_EQ(f.authorsRoot->childCount(), 0);
}

// A node's children with theirs below them, as "A(B,C),D".
std::string Tree(QTreeWidgetItem* node) {
    std::string tree;
    for (int i = 0; i < node->childCount(); i++) {
        QTreeWidgetItem* child = node->child(i);
        if (i) tree += ',';
        tree += child->text(0).toStdString();
        if (child->childCount()) {
            tree += '(';
            tree += Tree(child);
            tree += ')';
        }
    }
    return tree;
}

TEST(LibraryTrees, OutOfOrderEntriesLandWhereInOrderOnesDo) {
    // Parents come before their children, as the catalogue makes them.
    const std::vector<std::vector<const char16_t*>> arrivals = {
        {u"Adams", u"Adams\tAlpha", u"Adams\tAlpha\tPart", u"Adams\tZeta", u"Baker", u"Clark", u"Miller", u"Young",
         u"Young\tAnthology", u"Young\tCycle"},
        {u"Young", u"Miller", u"Clark", u"Baker", u"Adams", u"Young\tCycle", u"Young\tAnthology", u"Adams\tZeta",
         u"Adams\tAlpha", u"Adams\tAlpha\tPart"},
        {u"Miller", u"Adams", u"Adams\tZeta", u"Young", u"Clark", u"Young\tCycle", u"Adams\tAlpha", u"Baker",
         u"Adams\tAlpha\tPart", u"Young\tAnthology"},
    };
    const std::string expected = "Adams(Alpha(Part),Zeta),Baker,Clark,Miller,Young(Anthology,Cycle)";
    for (size_t order = 0; order < arrivals.size(); order++) {
        const std::vector<const char16_t*>& names = arrivals[order];
        // The tree held from the start, after a few entries have their nodes, or never.
        for (size_t holdFrom : {size_t(0), size_t(4), names.size()}) {
            SCOPED_TRACE("arrival order " + std::to_string(order) + ", held from entry " + std::to_string(holdFrom));
            WindowFixture f;
            for (size_t i = 0; i < names.size(); i++) {
                if (i == holdFrom) f.window.BeginTreeUpdate(LibraryTree::Author);
                f.Author(names[i]);
            }
            if (holdFrom < names.size()) f.window.EndTreeUpdate(LibraryTree::Author);
            EXPECT_EQ(Tree(f.authorsRoot), expected);
            for (QivLibraryIndexItem* e = f.authors.First(); e; e = f.authors.Next(e))
                EXPECT_EQ(NodeEntry(Node(e)), e);
        }
    }
}

TEST(LibraryTrees, EntriesDeletedWhileTheTreeIsHeldTakeTheirWaitingNodesAlong) {
    WindowFixture f;
    QivLibraryIndexItem* kept = f.Author(u"Kept");  // in the tree before the hold
    f.window.BeginTreeUpdate(LibraryTree::Author);
    QivLibraryIndexItem* keptSeries = f.Author(u"Kept\tSeries");  // waits under a node in the tree
    QivLibraryIndexItem* gone = f.Author(u"Gone");
    QivLibraryIndexItem* goneSeries = f.Author(u"Gone\tSeries");  // waits under a waiting node
    f.Author(u"Other");
    f.authors.DeleteEntry(gone);
    EXPECT_EQ(goneSeries->treeNode, nullptr);
    f.authors.DeleteEntry(goneSeries);
    f.authors.DeleteEntry(kept);
    EXPECT_EQ(keptSeries->treeNode, nullptr);
    f.authors.DeleteEntry(keptSeries);
    f.window.EndTreeUpdate(LibraryTree::Author);
    EXPECT_EQ(Tree(f.authorsRoot), "Other");

    f.window.BeginTreeUpdate(LibraryTree::Author);
    f.Author(u"Late");  // still waiting when the window goes: it goes with it
}

TEST(LibraryTrees, ACategoryRestoredExpandedWhileHeldIsExpandedInTheTree) {
    TAA_Library window;
    window.BeginTreeUpdate(LibraryTree::Category);
    auto* fiction = new QivLibraryIndexItem(&window.library.categoryIndex, u"Fiction", 1);
    new QivLibraryIndexItem(&window.library.categoryIndex, u"Fiction\tFantasy", 1);
    QivOpt expanded;
    expanded.SetChildTextWide(0, u"Fiction");
    window.RestoreExpanded(expanded);
    window.EndTreeUpdate(LibraryTree::Category);
    ASSERT_NE(fiction->treeNode, nullptr);
    EXPECT_TRUE(Node(fiction)->isExpanded());
}

TEST(LibraryTrees, SelectingANodeListsItsBooksUnlessClosing) {
    TAA_Library window;
    QivOpt record;
    record.SetChildTextWide(window_test::kTitle, u"t");
    new QivLibraryFile(&window.library, &record, nullptr, "", QivWideString());
    window.treePages().SelectFixedNode(kNodeAllBooks);
    EXPECT_EQ(window.library.viewCount, 1);
    window.closingMark = 0x10000;
    window.treePages().SelectFixedNode(kNodeAuthors);
    EXPECT_EQ(window.library.viewCount, 1);
    window.closingMark = 0;
    window.treePages().SelectFixedNode(kNodeAuthors);
    EXPECT_EQ(window.library.viewCount, 0);
    EXPECT_EQ(window.grid().gridModel->rowCount(), 0);  // an empty list shows no row
}

struct GridFixture {
    TAA_Library window;
    GridFixture() {
        for (const char16_t* title : {u"b", u"c", u"a"}) {
            QivOpt record;
            record.SetChildTextWide(window_test::kTitle, title);
            new QivLibraryFile(&window.library, &record, nullptr, "", QivWideString());
        }
        InitLibraryDefaultSettings(window.library.libraryOptions, QivWideString());
        window.grid().SetUpColumns();
        window.treePages().SelectFixedNode(kNodeAllBooks);
    }
    int Section(int32_t column) const {
        for (size_t i = 0; i < window.grid().columns.size(); i++)
            if (window.grid().columns[i].id == column) return int(i);
        return -1;
    }
    std::u16string Titles() const {
        std::u16string s;
        for (const QivLibraryFile* b : window.library.viewIndex) s += b->title.View();
        return s;
    }
};

TEST(LibraryGrid, HeadingClicksSortAndReverse) {
    GridFixture f;
    const int title = f.Section(4);
    ASSERT_GE(title, 0);
    f.window.grid().GridHeadingClick(title);
    EXPECT_EQ(f.Titles(), u"abc");
    f.window.grid().GridHeadingClick(title);
    EXPECT_EQ(f.Titles(), u"cba");
}

TEST(LibraryGrid, AColumnDragMovesTheColumnWithoutSorting) {
    GridFixture f;
    f.window.grid().GridHeadingClick(f.Section(4));
    const std::u16string before = f.Titles();
    const int32_t moved = f.window.grid().columns[2].id;
    f.window.grid().GridColumnMoved(2, 0);
    EXPECT_EQ(f.window.grid().columns[0].id, moved);
    EXPECT_EQ(f.Titles(), before);
    EXPECT_EQ(f.window.grid().DrawGrid1->horizontalHeader()->visualIndex(0), 0);
}

TEST(LibraryGrid, TheMarkColumnStaysFirstAndItsBoxTogglesOnlyTheMark) {
    GridFixture f;
    f.window.components().sortAndSelection().persistentSelection = 1;
    f.window.grid().SetUpColumns();
    ASSERT_EQ(f.window.grid().columns[0].id, kMarkColumn);
    f.window.grid().GridColumnMoved(0, 2);
    f.window.grid().GridColumnMoved(2, 0);
    EXPECT_EQ(f.window.grid().columns[0].id, kMarkColumn);

    f.window.grid().GridPress(1, 1, PressKind::Plain, false);
    QivLibraryFile* focused = f.window.library.focusedBook;
    f.window.grid().GridPress(3, 0, PressKind::Plain, true);
    EXPECT_EQ(f.window.library.focusedBook, focused);
    EXPECT_EQ(f.window.library.viewIndex[2]->persistentSelection, 1);
    EXPECT_EQ(f.window.library.viewIndex[2]->selected, 0);
    const BookGridModel& model = *f.window.grid().gridModel;
    EXPECT_EQ(model.data(model.index(2, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

}  // namespace

namespace {

TEST(LibraryGrid, KeyboardMovesFocusAndSelection) {
    GridFixture f;
    f.window.grid().GridPress(1, 1, PressKind::Plain, false);
    f.window.grid().DrawGrid1->setCurrentIndex(f.window.grid().gridModel->index(2, 1));
    ASSERT_NE(f.window.library.focusedBook, nullptr);
    EXPECT_EQ(f.window.library.focusedBook->viewPosition, 2);
    EXPECT_EQ(f.window.library.viewIndex[0]->selected, 0);
    EXPECT_EQ(f.window.library.viewIndex[2]->selected, 1);
}

}  // namespace

namespace {

// The heading's arrow: its column and direction; column 0 when no heading shows one.
struct Arrow {
    int32_t column;
    Qt::SortOrder order;
    bool operator==(const Arrow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Arrow& a) {
    return out << a.column << (a.order == Qt::AscendingOrder ? " ascending" : " descending");
}

Arrow ShownArrow(const TAA_Library& window) {
    const QHeaderView* header = window.grid().DrawGrid1->horizontalHeader();
    const int section = header->sortIndicatorSection();
    if (!header->isSortIndicatorShown() || section < 0 || size_t(section) >= window.grid().columns.size())
        return {0, Qt::AscendingOrder};
    return {window.grid().columns[size_t(section)].id, header->sortIndicatorOrder()};
}

TEST(LibraryGrid, TheHeadingShowsTheArrowOfTheOrder) {
    GridFixture f;  // sort set A: Author first
    EXPECT_EQ(ShownArrow(f.window), (Arrow{3, Qt::AscendingOrder})) << "the set's first key";
    const int title = f.Section(4);
    f.window.grid().GridHeadingClick(title);
    EXPECT_EQ(ShownArrow(f.window), (Arrow{4, Qt::AscendingOrder})) << "a clicked heading";
    f.window.grid().GridHeadingClick(title);
    EXPECT_EQ(ShownArrow(f.window), (Arrow{4, Qt::DescendingOrder})) << "clicked again";
    f.window.treePages().SelectFixedNode(kNodeLastBooks);
    EXPECT_EQ(ShownArrow(f.window), (Arrow{12, Qt::DescendingOrder})) << "\"Last books\": Last Access";

    // A column set without the column the order follows shows no arrow.
    QivOpt* columns = f.window.library.libraryOptions.FindOrAddChild(LibraryOptions::kIdColumnSet1);
    columns->Clear();
    columns->AddChild()->SetChildInt(2, 1);
    f.window.grid().SetUpColumns();
    f.window.treePages().SelectFixedNode(kNodeAllBooks);
    EXPECT_EQ(ShownArrow(f.window), (Arrow{0, Qt::AscendingOrder}));
}

// The window as a new user meets it: its default settings, books without categories, shown at
// its smallest size or at the size it is made with.
struct ShownWindow {
    TAA_Library window;
    explicit ShownWindow(int books, bool smallest = true) {
        for (int i = 0; i < books; i++) {
            QivOpt record;
            record.SetChildTextWide(window_test::kTitle, u"Book " + std::u16string(1, char16_t(u'A' + i)));
            new QivLibraryFile(&window.library, &record, nullptr, "", QivWideString());
        }
        InitLibraryDefaultSettings(window.library.libraryOptions, QivWideString());
        if (smallest) window.resize(window.minimumSize());
        window.show();
        QApplication::processEvents();  // the refresh posted at the showing
    }
};

TEST(LibraryWindowShown, OpensOnAllBooks) {
    ShownWindow f(3);
    EXPECT_EQ(f.window.treePages().ActiveTreeView(), f.window.treePages().TntTreeViewOther);
    EXPECT_EQ(f.window.treePages().TntTreeViewOther->currentItem(), Node(&f.window.FixedEntry(kNodeAllBooks)));
    EXPECT_EQ(f.window.library.viewCount, 3);
    EXPECT_EQ(f.window.grid().gridModel->rowCount(), 3);
}

// Every showing opens "Categories" and "Authors" again, however they were left.
TEST(LibraryWindowShown, OpensTheRootsOfCategoriesAndAuthorsAtEveryShowing) {
    ShownWindow f(1);
    QTreeWidgetItem* roots[] = {Node(&f.window.FixedEntry(kNodeCategories)), Node(&f.window.FixedEntry(kNodeAuthors))};
    for (int showing = 2; showing <= 3; showing++) {
        for (QTreeWidgetItem* root : roots) root->setExpanded(false);
        f.window.close();
        QApplication::processEvents();
        f.window.show();
        QApplication::processEvents();
        for (QTreeWidgetItem* root : roots) EXPECT_TRUE(root->isExpanded()) << root->text(0).toStdString() << ", showing " << showing;
    }
}

// ---- texts in the interface language ----------------------------------------------------------

// One text the window shows: the keys whose text it may be, and, for a text that must be whole,
// the width the control gives it and the width the text needs there.
struct ShownText {
    std::string where;
    QString text;
    std::vector<std::string> keys;
    int room = 0;
    int needed = 0;
};

void AddToolBar(std::vector<ShownText>& shown, TAA_Library& window) {
    // The buttons show their pictures; their hints are the texts of their keys (the persistent
    // selection's hint, with its shortcuts, is the frame test's).
    for (QToolButton* button : window.frame().ToolBar1->findChildren<QToolButton*>()) {
        const std::string key = button->defaultAction()->objectName().toStdString();
        if (key != "ToolButtonCheck") shown.push_back({"tool button hint", button->toolTip(), {key}});
    }
}

void AddPages(std::vector<ShownText>& shown, TAA_Library& window) {
    // The tabs stand at the left: a tab's height is the room of its text.
    const QTabBar* tabs = window.treePages().TntPageControl->tabBar();
    const int space = tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
    for (int i = 0; i < tabs->count(); i++)
        shown.push_back({"page", tabs->tabText(i), {"Sheet_" + std::to_string(i + 1)}, tabs->tabRect(i).height(),
                         tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)) + space});
}

void AddHeadings(std::vector<ShownText>& shown, TAA_Library& window) {
    const QHeaderView* header = window.grid().DrawGrid1->horizontalHeader();
    // A caption stands between the style's margins and beside the room of the sort arrow.
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int arrow = header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
    for (int i = 0; i < int(window.grid().columns.size()); i++) {
        const QString caption = header->model()->headerData(i, Qt::Horizontal).toString();
        shown.push_back({"column heading", caption, {ColumnKey(window.grid().columns[size_t(i)].id)},
                         header->sectionSize(i), header->fontMetrics().horizontalAdvance(caption) + 2 * margin + arrow});
    }
}

void AddFixedNodes(std::vector<ShownText>& shown, TAA_Library& window) {
    std::vector<std::string> keys;
    for (int n = 1; n <= 20; n++) keys.push_back("TreeItem_" + std::to_string(n));
    const LibraryTreePages& pages = window.treePages();
    for (QTreeWidget* tree : {pages.TntTreeViewCategory, pages.TntTreeViewAuthor, pages.TntTreeViewOther}) {
        pages.TntPageControl->setCurrentWidget(tree);
        QApplication::processEvents();
        // The item's width (the tree's less the indentation) holds the text between its margins.
        const int textMargin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
        for (int i = 0; i < tree->topLevelItemCount(); i++) {
            QTreeWidgetItem* node = tree->topLevelItem(i);
            shown.push_back({"tree node", node->text(0), keys, tree->visualItemRect(node).width(),
                             tree->fontMetrics().horizontalAdvance(node->text(0)) + 2 * textMargin});
        }
    }
}

std::vector<ShownText> ShownTexts(TAA_Library& window) {
    std::vector<ShownText> shown{{"caption", window.windowTitle(), {"TextCaption"}}};
    AddToolBar(shown, window);
    // The edit panel's find buttons show a letter; their hints say what they find.
    for (QToolButton* button : {window.components().editPanel().SpeedButtonFindAuthor, window.components().editPanel().SpeedButtonFindSeries})
        shown.push_back({"find button hint", button->toolTip(), {button->objectName().toStdString()}});
    AddPages(shown, window);
    AddHeadings(shown, window);
    AddFixedNodes(shown, window);
    return shown;
}

struct LanguageCase {
    const char* name;
    int madeIn;
    int shownIn;  // set while the window is shown
    bool smallest;
};

void PrintTo(const LanguageCase& c, std::ostream* out) { *out << c.name; }

const LanguageCase kLanguageCases[] = {
    {"English", platform::kEnglish, platform::kEnglish, false},
    {"Russian", platform::kRussian, platform::kRussian, false},
    {"RussianAtTheSmallestSize", platform::kRussian, platform::kRussian, true},
    {"EnglishThenRussian", platform::kEnglish, platform::kRussian, false},
    {"RussianThenEnglish", platform::kRussian, platform::kEnglish, true},
};

class LibraryWindowTexts : public testing::TestWithParam<LanguageCase> {
protected:
    ~LibraryWindowTexts() override { platform::SetFormsLanguage(platform::kEnglish); }
};

// Every text is its key's text in the language (a Russian one, not the English that stands in for
// a missing one) and no heading, tab, tool button or fixed node name is cut.
TEST_P(LibraryWindowTexts, AreTheLanguagesOwnAndWhole) {
    const LanguageCase& c = GetParam();
    platform::SetFormsLanguage(c.madeIn);
    ShownWindow f(1, c.smallest);
    // A stored width narrower than its heading, besides the default widths.
    f.window.library.libraryOptions.FindOrAddChild(LibraryOptions::kIdWidthSet1)->SetChildInt(4, 3);
    f.window.grid().SetUpColumns();
    platform::SetFormsLanguage(c.shownIn);
    QApplication::processEvents();
    ASSERT_GT(f.window.grid().columns.size(), 20u);

    const platform::FormTexts& table = f.window.Texts();
    for (const ShownText& t : ShownTexts(f.window)) {
        SCOPED_TRACE(t.where + " \"" + t.text.toStdString() + "\"");
        const std::u16string text = t.text.toStdU16String();
        const auto ofKey = [&](int language) {
            return std::any_of(t.keys.begin(), t.keys.end(),
                               [&](const std::string& key) { return table.GetText(key, language) == text; });
        };
        EXPECT_TRUE(ofKey(c.shownIn)) << "not the text of its key";
        if (c.shownIn != platform::kEnglish) {
            EXPECT_FALSE(ofKey(platform::kEnglish)) << "the English text";
        }
        EXPECT_LE(t.needed, t.room) << "cut";
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, LibraryWindowTexts, testing::ValuesIn(kLanguageCases),
                         [](const testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

TEST(LibraryWindowPlace, TheWindowTakesAndGivesBackItsPlace) {
    TAA_Library window;
    LibraryWindowValues place = window.Values();
    EXPECT_EQ(place.minWidth, 640);
    EXPECT_EQ(place.minHeight, 460);
    place.left = -40;  // on a screen left of and above the main one
    place.top = -12;
    place.width = 700;
    place.height = 500;
    window.ApplyValues(place);
    const LibraryWindowValues back = window.Values();
    EXPECT_EQ(back.left, -40);
    EXPECT_EQ(back.top, -12);
    EXPECT_EQ(back.width, 700);
    EXPECT_EQ(back.height, 500);
    EXPECT_EQ(back.windowState, 0);
}

}  // namespace
