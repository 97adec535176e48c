// The window's search commands with fake dialogs, the duplicate nodes through the window's own
// services, and the hold on new work while a long job of the window runs; the search component
// alone over a fake window.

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
#include "library/window/search_commands.h"
#include "component_host_rig.h"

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
        window.components().search().findDialog = &find;
        window.components().search().findSimpleDialog = &quick;
    }
    std::vector<std::u16string> Listed() const {
        std::vector<std::u16string> titles;
        for (const QivLibraryFile* b = window.library.firstDisplayed; b; b = b->nextDisplayed)
            titles.emplace_back(b->title.View());
        std::sort(titles.begin(), titles.end());
        return titles;
    }

    TAA_Library window;
    FakeDialog find{window.components().search().criteria};
    FakeDialog quick{window.components().search().criteria};
};

TEST(SearchCommands, OkListsTheFoundBooksOnTheOthersPage) {
    WindowRig rig;
    rig.window.treePages().SelectFixedNode(kNodeAuthors);
    rig.window.library.firstBook->searchHit = 1;
    rig.window.components().sortAndSelection().persistentSelection = 1;
    rig.window.components().search().ToolButtonFindClick();
    EXPECT_TRUE(rig.find.shownInSelectionMode);
    EXPECT_EQ(rig.window.treePages().TntPageControl->currentIndex(), 2);
    EXPECT_EQ(rig.window.treePages().TntTreeViewOther->currentItem(), rig.window.FixedEntry(kNodeFound).treeNode);
    EXPECT_EQ(rig.Listed(), (std::vector<std::u16string>{u"Cold War", u"War and Peace", u"War and Peace."}));
    EXPECT_EQ(rig.window.library.firstBook->searchHit, 0) << "the marks of the last search are cleared";

    rig.quick.word = u"cold";
    rig.window.components().search().SimpleSearch1Click();  // selected already: the list is built again
    EXPECT_EQ(rig.Listed(), std::vector<std::u16string>{u"Cold War"});

    rig.find.ok = false;
    rig.window.components().search().ToolButtonFindClick();
    EXPECT_EQ(rig.Listed(), std::vector<std::u16string>{u"Cold War"}) << "Cancel leaves the list";
    EXPECT_EQ(rig.find.shows, 2);
}

TEST(SearchCommands, DuplicateNodesThroughTheWindowsServices) {
    WindowRig rig;
    rig.window.treePages().SelectFixedNode(kNodeDuplicates);
    EXPECT_EQ(rig.Listed(), (std::vector<std::u16string>{u"War and Peace", u"War and Peace."}));
    EXPECT_EQ(rig.window.order.specialMode, kSortNormal) << "the grid keeps the heading's order";
    rig.window.treePages().SelectFixedNode(kNodeDuplicatedTitles);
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
        window->components().search().ToolButtonFindClick();
        window->treePages().SelectFixedNode(kNodeAllBooks);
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
    rig.window.treePages().SelectFixedNode(kNodeFound);
    EXPECT_FALSE(services.closed);
    EXPECT_EQ(rig.find.shows, 0);
    EXPECT_FALSE(rig.window.components().LongJobRunning());
    EXPECT_EQ(rig.window.library.viewCount, 4) << "the search's own list";
    EXPECT_TRUE(rig.window.isVisible());
}

// ---- the component alone -------------------------------------------------------------------

// A dialog that records its presets and shows, and answers OK or Cancel.
class RecordingDialog : public LibrarySearchDialog {
public:
    explicit RecordingDialog(std::vector<std::string>& log) : log_(log) {}
    bool ShowSearch(bool selectionMode) override {
        log_.push_back(selectionMode ? "show marked" : "show");
        return ok;
    }
    void Preset(const std::vector<PresetRow>& rows) override {
        for (const PresetRow& row : rows) log_.push_back("preset " + std::to_string(row.row));
    }
    bool ok = true;

private:
    std::vector<std::string>& log_;
};

struct SearchComponentRig {
    SearchComponentRig() {
        search.findDialog = &find;
        search.findSimpleDialog = &quick;
        book = host.AddBook("b.ibk", {{window_test::kTitle, u"Title"}});
        book->searchHit = 1;
    }
    componentrig::FakeComponentHost host;
    SearchCommands search{host};
    std::vector<std::string> shown;
    RecordingDialog find{shown};
    RecordingDialog quick{shown};
    QivLibraryFile* book = nullptr;
};

// During a long job or the close no dialog shows and nothing of the window is asked; a cancelled
// dialog leaves the last search's marks and the list as they were.
TEST(SearchCommandsComponent, RefusedOrCancelledCommandsChangeNothing) {
    const struct {
        const char* command;
        void (*run)(SearchCommands&);
    } commands[] = {
        {"find", [](SearchCommands& s) { s.ToolButtonFindClick(); }},
        {"simple search", [](SearchCommands& s) { s.SimpleSearch1Click(); }},
        {"find the author", [](SearchCommands& s) { s.FindPreset({{Criteria::kAuthor, QivWideString(u"Ann")}}); }},
    };
    enum Case { kLongJob, kClosing, kCancel };
    for (const auto& c : commands)
        for (Case what : {kLongJob, kClosing, kCancel}) {
            SCOPED_TRACE(std::string(c.command) + " case " + std::to_string(int(what)));
            SearchComponentRig rig;
            rig.host.longJobs = what == kLongJob;
            rig.host.closing = what == kClosing;
            rig.find.ok = rig.quick.ok = what != kCancel;
            c.run(rig.search);
            EXPECT_TRUE(rig.host.calls.empty());
            EXPECT_EQ(rig.book->searchHit, 1);
            const bool shown = std::count(rig.shown.begin(), rig.shown.end(), "show") == 1;
            EXPECT_EQ(shown, what == kCancel);
        }
}

// On OK the last search's marks are cleared and "Found" is selected anew (its list built with the
// dialog's criteria); the dialog offers "among marked" with the persistent selection shown, and
// the edit panel's buttons preset the full dialog before it shows.
TEST(SearchCommandsComponent, OkSelectsTheFoundNodeAnew) {
    SearchComponentRig rig;
    rig.search.FindPreset({{Criteria::kAuthor, QivWideString(u"Ann")}, {Criteria::kTitle, QivWideString(u"T")}});
    EXPECT_EQ(rig.shown, (std::vector<std::string>{"preset 2", "preset 3", "show"}));
    EXPECT_EQ(rig.host.calls, std::vector<std::string>{"select fixed 9"});
    EXPECT_EQ(rig.book->searchHit, 0);

    rig.shown.clear();
    rig.host.persistent = true;
    rig.search.SimpleSearch1Click();
    EXPECT_EQ(rig.shown, std::vector<std::string>{"show marked"});
    EXPECT_EQ(rig.host.calls, (std::vector<std::string>{"select fixed 9", "select fixed 9"}));
}

// The list builder's services as the timed search meets them: each book's test runs under the
// window's long job, stoppable, with the count line filled.
class ComponentSearchServices : public BookListServices {
public:
    bool SearchAmongMarked() override { return markedOnly; }
    bool BookMatchesSearch(QivLibraryFile& book) override {
        tested.emplace_back(book.title.View());
        guarded = guarded && host->longJobs > 0 && host->stoppable && !host->lines[0].empty();
        if (int(tested.size()) == stopAfter) host->stopped = true;
        return book.title.View().starts_with(u"match");
    }
    componentrig::FakeComponentHost* host = nullptr;
    bool markedOnly = false;
    int stopAfter = 0;
    bool guarded = true;
    std::vector<std::u16string> tested;
};

// The timed search lists the books that match, stops after the book in hand when the job is
// stopped (what was found so far stays listed), and leaves the window free with the grid shown
// anew and the progress lines emptied; "among marked" tests only the marked books.
TEST(SearchCommandsComponent, TheTimedSearchListsTheMatchesUnderALongJob) {
    const struct {
        const char* name;
        bool markedOnly;
        int stopAfter;
        std::vector<std::u16string> tested, listed;
    } cases[] = {
        {"every book", false, 0, {u"match 1", u"other", u"match 2", u"match 3"}, {u"match 1", u"match 2", u"match 3"}},
        {"stopped at the second", false, 2, {u"match 1", u"other"}, {u"match 1"}},
        {"among marked", true, 0, {u"match 1", u"match 3"}, {u"match 1", u"match 3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        componentrig::FakeComponentHost host;
        for (const char16_t* title : {u"match 1", u"other", u"match 2", u"match 3"}) {
            QivOpt record;
            record.SetChildTextWide(window_test::kTitle, title);
            auto* book = new QivLibraryFile(&host.library, &record, host.own, "", QivWideString());
            book->persistentSelection = title[0] == u'm' && title[6] != u'2';
        }
        ComponentSearchServices services;
        services.host = &host;
        services.markedOnly = c.markedOnly;
        services.stopAfter = c.stopAfter;
        host.listServices = &services;
        SearchCommands search(host);
        search.SearchFoundBooks();
        EXPECT_EQ(services.tested, c.tested);
        EXPECT_TRUE(services.guarded);
        std::vector<std::u16string> listed;
        for (const QivLibraryFile* b = host.library.firstDisplayed; b; b = b->nextDisplayed)
            listed.emplace_back(b->title.View());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(host.calls, std::vector<std::string>{"refresh grid"});
        EXPECT_EQ(host.longJobs, 0);
        EXPECT_FALSE(host.stoppable);
        EXPECT_TRUE(host.lines[0].empty() && host.lines[1].empty());
    }
}

}  // namespace
