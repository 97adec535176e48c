// The window's search commands with fake dialogs, the duplicate nodes through the window's own
// services, and the hold on new work while a long job of the window runs.

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <vector>

#include "fake_catalogue.h"
#include "catalogue/library_file.h"
#include "library/window/library_window.h"
#include "library/window/long_job.h"

namespace {

using Criteria = LibrarySearchCriteria;

// A dialog that asks for titles holding a word, or is cancelled.
class FakeDialog : public LibrarySearchDialog {
public:
    explicit FakeDialog(Criteria& criteria) : criteria_(criteria) {}
    bool ShowSearch(bool selectionMode) override {
        shows++;
        shownInSelectionMode = selectionMode;
        criteria_.confirmed = ok;
        criteria_.texts[Criteria::kTitle] = {true, false, false, false, true, QivWideString(u"*" + word + u"*")};
        return ok;
    }
    bool ok = true;
    std::u16string word = u"war";
    int shows = 0;
    bool shownInSelectionMode = false;

private:
    Criteria& criteria_;
};

struct WindowRig {
    WindowRig() {
        auto* own = new QivLibraryCollection(&window.library, QivLibraryCollection::kOwnLibrary, u"Library");
        for (const char16_t* title : {u"War and Peace", u"Peace", u"Cold War", u"War and Peace."}) {
            QivOpt record;
            record.SetChildTextWide(window_test::kAuthors, u"Leo Tolstoy");
            record.SetChildTextWide(window_test::kTitle, title);
            new QivLibraryFile(&window.library, &record, own, "", QivWideString());
        }
        window.findDialog = &find;
        window.findSimpleDialog = &quick;
    }
    std::vector<std::u16string> Listed() const {
        std::vector<std::u16string> titles;
        for (const QivLibraryFile* b = window.library.firstDisplayed; b; b = b->nextDisplayed)
            titles.emplace_back(b->title.View());
        std::sort(titles.begin(), titles.end());
        return titles;
    }

    TAA_Library window;
    FakeDialog find{window.searchCriteria};
    FakeDialog quick{window.searchCriteria};
};

TEST(SearchCommands, OkListsTheFoundBooksOnTheOthersPage) {
    WindowRig rig;
    rig.window.SelectFixedNode(kNodeAuthors);
    rig.window.library.firstBook->searchHit = 1;
    rig.window.sortAndSelection().persistentSelection = 1;
    rig.window.ToolButtonFindClick();
    EXPECT_TRUE(rig.find.shownInSelectionMode);
    EXPECT_EQ(rig.window.TntPageControl->currentIndex(), 2);
    EXPECT_EQ(rig.window.TntTreeViewOther->currentItem(), rig.window.FixedEntry(kNodeFound).treeNode);
    EXPECT_EQ(rig.Listed(), (std::vector<std::u16string>{u"Cold War", u"War and Peace", u"War and Peace."}));
    EXPECT_EQ(rig.window.library.firstBook->searchHit, 0) << "the marks of the last search are cleared";

    rig.quick.word = u"cold";
    rig.window.SimpleSearch1Click();  // selected already: the list is built again
    EXPECT_EQ(rig.Listed(), std::vector<std::u16string>{u"Cold War"});

    rig.find.ok = false;
    rig.window.ToolButtonFindClick();
    EXPECT_EQ(rig.Listed(), std::vector<std::u16string>{u"Cold War"}) << "Cancel leaves the list";
    EXPECT_EQ(rig.find.shows, 2);
}

TEST(SearchCommands, DuplicateNodesThroughTheWindowsServices) {
    WindowRig rig;
    rig.window.SelectFixedNode(kNodeDuplicates);
    EXPECT_EQ(rig.Listed(), (std::vector<std::u16string>{u"War and Peace", u"War and Peace."}));
    EXPECT_EQ(rig.window.order.specialMode, kSortNormal) << "the grid keeps the heading's order";
    rig.window.SelectFixedNode(kNodeDuplicatedTitles);
    EXPECT_EQ(rig.Listed(), (std::vector<std::u16string>{u"War and Peace", u"War and Peace."}));
}

// Records the input that reaches a widget.
class InputLog : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(event)->key());
        if (event->type() == QEvent::MouseButtonPress) presses++;
        return false;
    }
    std::vector<int> keys;
    int presses = 0;
};

TEST(LongJob, OnlyEscapeAndPaintingReachTheWindowMeanwhile) {
    QWidget window;
    auto* child = new QWidget(&window);
    InputLog log;
    child->installEventFilter(&log);
    int jobs = 0;
    const auto send = [&] {
        QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(child, &letter);
        QCoreApplication::sendEvent(child, &escape);
        QCoreApplication::sendEvent(child, &press);
    };
    {
        LongJobGuard guard(window, jobs);
        EXPECT_EQ(jobs, 1);
        send();
        EXPECT_EQ(log.keys, std::vector<int>{Qt::Key_Escape});
        EXPECT_EQ(log.presses, 0);
        window.show();
        EXPECT_FALSE(window.close()) << "closing waits for the job";
    }
    EXPECT_EQ(jobs, 0);
    send();
    EXPECT_EQ(log.presses, 1);
    EXPECT_TRUE(window.close());
}

// The timed search processes pending messages after each book's text: a close, a node change and
// a search command arriving then are refused.
class WorkDuringSearch : public BookListServices {
public:
    bool ContentSearchWanted() override { return true; }
    bool BookMatchesSearch(QivLibraryFile&) override {
        closed = window->close();
        window->ToolButtonFindClick();
        window->SelectFixedNode(kNodeAllBooks);
        return true;
    }
    TAA_Library* window = nullptr;
    bool closed = true;
};

TEST(LongJob, TheTimedSearchRefusesWorkMeanwhile) {
    WindowRig rig;
    WorkDuringSearch services;
    services.window = &rig.window;
    rig.window.listServices = &services;
    rig.window.show();
    rig.window.SelectFixedNode(kNodeFound);
    EXPECT_FALSE(services.closed);
    EXPECT_EQ(rig.find.shows, 0);
    EXPECT_FALSE(rig.window.LongJobRunning());
    EXPECT_EQ(rig.window.library.viewCount, 4) << "the search's own list";
    EXPECT_TRUE(rig.window.isVisible());
}

}  // namespace
