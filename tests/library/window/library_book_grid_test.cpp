// The library window's book grid alone, over the fake window: what a heading click and a key ask
// of the window's other components. The grid on screen (presses, wheel, columns, arrows) is tested
// through the window in library_window_test.cpp and library_selection_test.cpp.

#include <gtest/gtest.h>

#include <QTableView>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

#include "library/window/book_order.h"
#include "library/window/library_book_grid.h"
#include "component_host_rig.h"

namespace {

using Calls = std::vector<std::string>;

// What a heading click calls, without the refresh's own questions (status bar, panel).
Calls OrderCalls(const Calls& calls) {
    Calls kept;
    for (const std::string& call : calls)
        if (call != "status bar" && call != "panel") kept.push_back(call);
    return kept;
}

TEST(BookGridHeading, AClickOrdersByItsColumnOrLeavesASpecialOrderForAllBooks) {
    struct Case {
        const char* name;
        int32_t specialMode;
        int section;
        Calls calls;
        int32_t headingColumn;  // after the click
        bool listDropped;       // the list is built anew in the new order
    };
    const Case cases[] = {
        {"title in the set's order", kSortNormal, 1, {"check sort buttons"}, 4, true},
        {"the mark column", kSortNormal, 0, {}, 0, false},
        {"past the last column", kSortNormal, 3, {}, 0, false},
        {"title in the duplicates' order", kSortAuthorsTitle, 1, {"select fixed " + std::to_string(kNodeAllBooks)}, 4,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        componentrig::FakeComponentHost host;
        QWidget window;  // owns the view, as the window's layout does
        LibraryBookGrid grid(host, host.library, host.order);
        grid.DrawGrid1->setParent(&window);
        grid.columns = {{kMarkColumn, 22, u""}, {4, 120, u"Title"}, {1, 80, u"Author"}};
        host.order.specialMode = c.specialMode;
        host.library.viewIndex.push_back(nullptr);  // a list built in the old order
        grid.GridHeadingClick(c.section);
        EXPECT_EQ(OrderCalls(host.calls), c.calls);
        EXPECT_EQ(host.order.headingColumn, c.headingColumn);
        EXPECT_FALSE(host.order.headingDescending);
        EXPECT_EQ(host.order.specialMode, c.headingColumn != 0 ? kSortNormal : c.specialMode);
        // A refreshed list is the catalogue's own again (empty here); an untouched one keeps its row.
        EXPECT_EQ(host.library.viewIndex.empty(), c.listDropped);
    }
}

TEST(BookGridKeys, CtrlAIsTheGridsOwnAndTheOtherKeysGoToTheShortcuts) {
    constexpr uint16_t kA = 0x41;
    constexpr uint16_t kDelete = 0x2E;
    struct Case {
        uint16_t key;
        Qt::KeyboardModifiers modifiers;
        bool shortcutRuns;
        bool handled;
        bool askedShortcuts;
    };
    const Case cases[] = {
        {kA, Qt::ControlModifier, true, true, false},  // even when Ctrl+A is some action's shortcut
        {kA, Qt::NoModifier, false, false, true},
        {kDelete, Qt::NoModifier, true, true, true},
        {kDelete, Qt::ControlModifier, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " modifiers " + std::to_string(c.modifiers.toInt()));
        componentrig::FakeComponentHost host;
        host.shortcutRuns = c.shortcutRuns;
        QWidget window;
        LibraryBookGrid grid(host, host.library, host.order);
        grid.DrawGrid1->setParent(&window);
        EXPECT_EQ(grid.DrawGrid1KeyDown(c.key, c.modifiers), c.handled);
        const bool asked = std::find(host.calls.begin(), host.calls.end(), "shortcut " + std::to_string(c.key)) !=
                           host.calls.end();
        EXPECT_EQ(asked, c.askedShortcuts);
    }
}

}  // namespace
