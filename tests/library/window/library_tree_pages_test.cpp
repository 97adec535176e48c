// The library window's tree pages alone, over the fake window: what the window's tests do not
// reach, the trees' own enter and key events, the lists no node change builds during a long job
// or the close, and the "Found" node handing its list to the search.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "library/window/library_tree_nodes.h"
#include "library/window/library_tree_pages.h"
#include "component_host_rig.h"
#include "platform/forms/key_codes.h"

namespace {

using Calls = std::vector<std::string>;

// The fake window with the trees' real fixed nodes in place of its bare entries.
struct TreeHost : componentrig::FakeComponentHost {
    QivLibraryIndexItem& FixedEntry(NodeKind kind) override { return nodes->FixedEntry(kind); }
    LibraryTreeNodes* nodes = nullptr;
};

// The pages over the fake window, with their fixed nodes; the window would own the widgets.
struct Pages {
    TreeHost host;
    LibraryTreePages pages{host};
    std::unique_ptr<QTabWidget> widgets{pages.TntPageControl};
    LibraryTreeNodes nodes{host.library, *pages.TntTreeViewCategory, *pages.TntTreeViewAuthor,
                           *pages.TntTreeViewOther};
    Pages() {
        host.nodes = &nodes;
        nodes.Build();
        host.calls.clear();
    }
};

TEST(LibraryTreePagesComponent, TheTreesEnterTurnsTheirPageAndTheirKeysGoToTheShortcuts) {
    Pages p;
    p.pages.TntPageControl->setCurrentIndex(2);
    QFocusEvent enter(QEvent::FocusIn);
    QApplication::sendEvent(p.pages.TntTreeViewAuthor, &enter);
    EXPECT_EQ(p.pages.TntPageControl->currentIndex(), 1);

    QKeyEvent key(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    p.host.shortcutRuns = true;
    EXPECT_TRUE(QApplication::sendEvent(p.pages.TntTreeViewCategory, &key)) << "taken by the shortcut";
    EXPECT_EQ(p.host.calls.back(), "shortcut " + std::to_string(platform::VirtualKeyOf(key)));
}

TEST(LibraryTreePagesComponent, NoListIsBuiltDuringALongJobOrTheClose) {
    struct Case {
        const char* name;
        int longJobs;
        bool closing;
        Calls expected;
    };
    const Case cases[] = {
        {"free", 0, false, {"refresh grid"}},
        {"long job", 1, false, {}},
        {"closing", 0, true, {}},
    };
    for (const Case& c : cases) {
        Pages p;
        p.host.longJobs = c.longJobs;
        p.host.closing = c.closing;
        p.pages.SelectFixedNode(kNodeAllBooks);  // on another page: the page change lists it
        p.pages.RefreshCurrentTreeNode();
        Calls expected;
        for (int i = 0; i < 2; i++) expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(p.host.calls, expected) << c.name;
    }
}

TEST(LibraryTreePagesComponent, TheFoundNodeIsListedByTheSearchWhenTheTextsAreAskedFor) {
    struct TextSearch : BookListServices {
        bool ContentSearchWanted() override { return true; }
    };
    for (const bool texts : {false, true}) {
        Pages p;
        TextSearch search;
        if (texts) p.host.listServices = &search;
        p.pages.SelectFixedNode(kNodeFound);
        EXPECT_EQ(p.pages.SelectedNodeEntry(), &p.nodes.FixedEntry(kNodeFound));
        EXPECT_EQ(p.host.calls, Calls{texts ? "search found" : "refresh grid"}) << texts;
    }
}

}  // namespace
