// The bookmarks window: its cases over a bookmark list of known positions (the entry chosen for
// the reading position, percentages, one-line notes, deleting, the go-to-position button of an
// empty book), notes that stay with their bookmark as the items change, and in the main window
// the chapters of imported FictionBooks (their title paragraphs as Python's xml.etree reads them),
// a chapter chosen with OK and Back to where the view stood.

#include "app/bookmarks_form.h"
#include "book/bookmark.h"
#include "book/render_parag.h"
#include "imported_book_window.h"
#include "view/percent_form.h"
#include "view/view_navigation.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <string>
#include <vector>

namespace {

// The window over an engine whose book runs from 0 to 1000, with bookmarks at the positions.
struct BookmarksRig {
    explicit BookmarksRig(const std::vector<int64_t>& positions, int64_t position = 0) {
        for (int64_t p : positions)
            new QivBookmarkObject(&engine.bookmarks, p, QivWideString(u"at " + QString::number(p).toStdU16String()));
        window.context.engine = &engine;
        window.context.bookEnd = 1000;
        window.Position = position;
        window.show();
        QCoreApplication::processEvents();
    }
    ~BookmarksRig() { window.hide(); }
    QTreeWidget& list() { return *window.TntListView1; }
    std::vector<std::string> Column(int column) {
        std::vector<std::string> texts;
        for (int i = 0; i < list().topLevelItemCount(); ++i)
            texts.push_back(list().topLevelItem(i)->text(column).toStdString());
        return texts;
    }
    std::vector<int> Selected() {
        std::vector<int> rows;
        for (int i = 0; i < list().topLevelItemCount(); ++i)
            if (list().topLevelItem(i)->isSelected()) rows.push_back(i);
        return rows;
    }
    std::vector<int64_t> Positions() {
        std::vector<int64_t> positions;
        for (QivBookmarkObject* b = engine.bookmarks.first; b; b = b->next) positions.push_back(b->Position);
        return positions;
    }
    // A click on a row as the list takes it, with Ctrl adding to the selection.
    void Click(int row, bool add = false) {
        list().setCurrentItem(list().topLevelItem(row), 0,
                              add ? QItemSelectionModel::Select | QItemSelectionModel::Rows
                                  : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    QivRenderParag engine;
    TAA_Bookmarks window;
};

TEST(BookmarksWindow, TheEntryBeforeTheFirstAtOrPastThePositionIsChosen) {
    struct Case {
        int64_t position;
        std::vector<int> selected;
    };
    for (const Case& c : {Case{20, {0}}, Case{5, {0}}, Case{40, {}}, Case{30, {1}}}) {
        SCOPED_TRACE(c.position);
        BookmarksRig rig({10, 20, 30}, c.position);
        EXPECT_EQ(rig.Selected(), c.selected);
    }
}

TEST(BookmarksWindow, ListsPercentagesAndNotesOnOneLine) {
    BookmarksRig rig({123, 400});
    rig.engine.bookmarks.first->Note = QivWideString(u"first line\r\nsecond\tline");
    rig.window.FillList(true);
    EXPECT_EQ(rig.Column(0), (std::vector<std::string>{"12.3%", "40%"}));
    EXPECT_EQ(rig.Column(1), (std::vector<std::string>{"first line  second line", "at 400"}));
    rig.Click(0);
    EXPECT_EQ(rig.window.TntMemo1->toPlainText().toStdString(), "first line\nsecond\tline");
}

TEST(BookmarksWindow, ANoteStaysWithItsBookmarkAsTheItemsChange) {
    BookmarksRig rig({10, 20, 30});
    rig.Click(0);
    rig.window.TntMemo1->moveCursor(QTextCursor::End);
    rig.window.TntMemo1->insertPlainText(QStringLiteral(" edited"));
    rig.Click(2, true);  // the new item's state changes first
    EXPECT_EQ(rig.Column(1), (std::vector<std::string>{"at 10 edited", "at 20", "at 30"}));
    EXPECT_EQ(rig.window.TntMemo1->toPlainText().toStdString(), "at 30");
    rig.window.TntMemo1->selectAll();
    rig.window.TntMemo1->insertPlainText(QString());
    rig.Click(1);
    EXPECT_TRUE(rig.engine.bookmarks.last->Note.IsNull()) << "an emptied note is none";
    rig.window.TntMemo1->insertPlainText(QStringLiteral("kept on close"));
    rig.window.hide();
    rig.window.StoreNote();
    EXPECT_EQ(rig.Column(1), (std::vector<std::string>{"at 10 edited", "kept on closeat 20", ""}));
}

TEST(BookmarksWindow, DeletesTheSelectedOnesOrAllAfterAYes) {
    BookmarksRig rig({10, 20, 30, 40, 50});
    rig.Click(1);
    rig.Click(2, true);
    rig.Click(4, true);
    rig.window.ToolButton3->click();
    EXPECT_EQ(rig.Positions(), (std::vector<int64_t>{10, 40}));
    EXPECT_EQ(rig.Column(0).size(), 2u);
    rig.Click(0);
    rig.window.context.addBookmarkHere = [&] { new QivBookmarkObject(&rig.engine.bookmarks, 25, QivWideString()); };
    rig.window.ToolButton1->click();
    EXPECT_TRUE(rig.Selected().empty()) << "the list made anew selects nothing";
    rig.window.ToolButton3->click();
    EXPECT_EQ(rig.Positions(), (std::vector<int64_t>{10, 25, 40})) << "nothing selected, nothing deleted";

    std::u16string asked;
    rig.window.confirm = [&](const std::u16string& text) {
        asked = text;
        return false;
    };
    rig.window.ToolButton4->click();
    EXPECT_EQ(asked, u"Are you sure, what you want to delete all bookmarks ?");
    EXPECT_EQ(rig.Positions().size(), 3u) << "No keeps them";
    rig.window.confirm = [](const std::u16string&) { return true; };
    rig.window.ToolButton4->click();
    EXPECT_TRUE(rig.Positions().empty());
    EXPECT_EQ(rig.list().topLevelItemCount(), 0);
    EXPECT_EQ(rig.window.CurrentBookmark, nullptr);
}

// The go-to-position dialog as the user leaves it: a percentage, then OK. The dialog shown is
// the opener's, asking for a percentage.
void AnswerPercent(const QString& percent, const TAA_Percent* expected) {
    QTimer::singleShot(0, [percent, expected] {
        auto* dialog = dynamic_cast<TAA_Percent*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog, expected);
        EXPECT_TRUE(dialog->RadioButton1->isChecked()) << "the window reads the percentage alone";
        dialog->Edit1->setText(percent);
        dialog->BitBtn1->click();
    });
}

TEST(BookmarksWindow, TheCustomPositionIsAPercentageOfTheBookUnlessTheBookIsEmpty) {
    BookmarksRig rig({10});
    TAA_Percent percent;
    percent.CheckMode(1);  // as the main window's command may leave it
    rig.window.context.percentDialog = &percent;
    rig.window.hide();
    rig.window.context.bookEnd = 1001;
    QTimer::singleShot(0, [&] {
        AnswerPercent(QStringLiteral("50"), &percent);
        rig.window.ToolButton6->click();
    });
    EXPECT_EQ(rig.window.ShowBookmarks(), platform::ModalResult::Ok);
    EXPECT_EQ(rig.window.Position, 500);

    rig.window.context.bookEnd = 0;
    rig.window.Position = 7;
    QTimer::singleShot(0, [&] {
        AnswerPercent(QStringLiteral("50"), &percent);
        rig.window.ToolButton6->click();
        EXPECT_TRUE(rig.window.isVisible()) << "an empty book leaves the window open";
        rig.window.ToolButton5->click();
    });
    EXPECT_EQ(rig.window.ShowBookmarks(), platform::ModalResult::Cancel);
    EXPECT_EQ(rig.window.Position, 7);

    // Without the program's dialog the button opens nothing.
    rig.window.context.percentDialog = nullptr;
    rig.window.context.bookEnd = 1001;
    QTimer::singleShot(0, [&] {
        rig.window.ToolButton6->click();
        EXPECT_EQ(QApplication::activeModalWidget(), &rig.window);
        rig.window.ToolButton5->click();
    });
    EXPECT_EQ(rig.window.ShowBookmarks(), platform::ModalResult::Cancel);
    EXPECT_EQ(rig.window.Position, 7);
}

// ---- in the main window -------------------------------------------------------------------------

// The title paragraphs of the book's bodies and sections, in document order.
std::vector<std::string> TitlesByXmlEtree(const std::string& path) {
    const std::string script =
        "import sys, xml.etree.ElementTree as ET\n"
        "root = ET.parse(sys.argv[1]).getroot()\n"
        "ns = root.tag.split('}')[0] + '}'\n"
        "for body in root.iter(ns + 'body'):\n"
        "    for t in body.iter(ns + 'title'):\n"
        "        for p in t.findall(ns + 'p'):\n"
        "            print(' '.join(''.join(p.itertext()).split()))\n";
    const std::string out = testsupport::CaptureText("python3 -c " + testsupport::Quote(script) + " " + testsupport::Quote(path));
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(out.substr(start, end - start));
    return lines;
}

class BookmarksWindowOfABook : public apptest::ImportedBookInMainWindow {};

TEST_F(BookmarksWindowOfABook, ListsTheChaptersAndGoesToTheOneChosenAndBack) {
    for (const char* name : {"pandoc-reader-titles.fb2", "tika-test.fb2"}) {
        SCOPED_TRACE(name);
        if (shown) {
            main().reader->CloseBook();
            shown.reset();
        }
        ASSERT_NO_FATAL_FAILURE(Open(name));
        const std::vector<std::string> titles = TitlesByXmlEtree(apptest::kBooks + name);
        ASSERT_GE(titles.size(), 5u);
        main().view->navigation().GoToStart();
        const uint64_t before = TopPosition();
        TAA_Bookmarks& window = main().commands->BookmarksWindow();
        std::vector<std::string> listed;
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(main().chrome().ToolButton4->isDown()) << "the button is down while the window shows";
            window.ToolButton8->click();
            for (int i = 0; i < window.TntListView1->topLevelItemCount(); ++i)
                listed.push_back(window.TntListView1->topLevelItem(i)->text(1).toStdString());
            window.TntListView1->setCurrentItem(window.TntListView1->topLevelItem(3));
            window.TntListView1DblClick();
        });
        main().keys().RunReaderAction(kActionBookmarksWindow);
        EXPECT_FALSE(main().chrome().ToolButton4->isDown());
        EXPECT_EQ(listed, titles);
        EXPECT_EQ(window.ListMode, 1);
        const int64_t chapter = window.Position;
        EXPECT_GT(chapter, 0);
        EXPECT_EQ(main().view->navigation().GetTopPosition(), chapter) << "OK goes to the chapter";
        main().view->navigation().Back1Click();
        EXPECT_EQ(TopPosition(), before) << "Back returns";
        window.ListMode = 0;
    }
}

}  // namespace
