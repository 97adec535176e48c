// The recent lists of outside collections: their submenus, connecting again, removing, and the
// tree nodes of the collections under "Collections".

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "common/containers/option_file.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "library/window/library_window.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace {

using testsupport::WidePath;

constexpr uint32_t kBookList = 2311;
constexpr uint32_t kTitle = 34;

void WriteIndex(const std::string& path, const std::u16string& title) {
    QivOpt tree;
    QivOpt* book = tree.FindOrAddChild(kBookList)->SetChildText(0, QivWideString(u"/elsewhere/" + title + u".ibk"));
    book->SetChildTextWide(kTitle, title);
    ASSERT_TRUE(SaveSealedOptFile(&tree, WidePath(path)));
}

class RecordingBulk : public LibraryBulkServices {
public:
    void ShowError(const std::u16string& text) override { errors.push_back(text); }
    std::vector<std::u16string> errors;
};

struct RecentRig {
    testsupport::TempDir dir;
    TAA_Library window;
    RecordingBulk bulk;
    RecentRig() { window.bulk = &bulk; }

    QivOpt& List(uint32_t record) { return *window.library.libraryOptions.FindOrAddChild(record); }
    QMenu* Menu(const char* name) { return window.frame().MainMenu1->findChild<QMenu*>(name); }
    std::vector<std::u16string> Captions(const char* name) {
        std::vector<std::u16string> captions;
        for (const QAction* item : Menu(name)->actions()) captions.push_back(item->text().toStdU16String());
        return captions;
    }
    // Entries 0 .. n-1 of the index list, each naming an index file; only "good" exists.
    void FillIndexes(int n) {
        WriteIndex(dir / "good.idx", u"Good");
        for (int i = 0; i < n; i++) {
            const std::string file = i == 5 ? "good.idx" : "gone" + std::to_string(i) + ".idx";
            AddRecentEntry(List(LibraryOptions::kIdRecentIndexes),
                           QivWideString(WidePath(dir / file).ToWideString() + u"\nShelf " +
                                         std::u16string(1, char16_t(u'A' + i))));
        }
        window.components().outsideCollections().BuildRecentMenus();
    }
    int Collections() const {
        int n = 0;
        for (const QivLibraryCollection* c = window.library.firstCollection; c; c = c->next) n++;
        return n;
    }
    QTreeWidgetItem* CollectionsNode() {
        return static_cast<QTreeWidgetItem*>(window.FixedEntry(kNodeCollections).treeNode);
    }
};

TEST(RecentMenus, EmptyListsLeaveTheirSubmenusDisabled) {
    RecentRig r;
    r.window.components().outsideCollections().BuildRecentMenus();
    for (const char* name : {"RecentExternalLibraries1", "RemovefromRecentExternalLibraries1", "RecentExternalDatabases1",
                             "RemovefromRecentExternalDatabases1", "RecentMyHomeLibLibraries1",
                             "RemovefromRecentMyHomeLibLibraries1"}) {
        ASSERT_NE(r.Menu(name), nullptr) << name;
        EXPECT_FALSE(r.Menu(name)->isEnabled()) << name;
        EXPECT_TRUE(r.Menu(name)->actions().isEmpty()) << name;
    }
}

TEST(RecentMenus, CaptionsListTheNewestFirst) {
    RecentRig r;
    AddRecentEntry(r.List(LibraryOptions::kIdRecentLibraries), QivWideString(u"/books/old/\nOld"));
    AddRecentEntry(r.List(LibraryOptions::kIdRecentLibraries), QivWideString(u"/books/new/\nNew"));
    AddRecentEntry(r.List(LibraryOptions::kIdRecentLibraries), QivWideString(u"no line feed"));
    AddRecentEntry(r.List(LibraryOptions::kIdRecentMyHomeLib), QivWideString(u"/lib/\n/lib/cat.inpx\nHome"));
    r.window.components().outsideCollections().BuildRecentMenus();
    const std::vector<std::u16string> libraries = {u"New - /books/new/", u"Old - /books/old/"};
    EXPECT_EQ(r.Captions("RecentExternalLibraries1"), libraries);
    EXPECT_EQ(r.Captions("RemovefromRecentExternalLibraries1"), libraries);
    EXPECT_EQ(r.Captions("RecentMyHomeLibLibraries1"), std::vector<std::u16string>{u"/lib/cat.inpx - /lib/ - Home"});
    EXPECT_TRUE(r.Menu("RecentExternalLibraries1")->isEnabled());
    EXPECT_FALSE(r.Menu("RecentExternalDatabases1")->isEnabled());
}

TEST(RecentMenus, ConnectingAgainMovesTheEntryToTheTopOfAFullList) {
    RecentRig r;
    r.FillIndexes(16);
    const int nodes = r.CollectionsNode()->childCount();
    ASSERT_EQ(r.Captions("RecentExternalDatabases1").size(), 16u);

    r.window.components().outsideCollections().OpenRecent(LibraryOptions::kIdRecentIndexes, 5);
    ASSERT_EQ(r.Collections(), 1);
    EXPECT_EQ(r.window.library.lastCollection->name, QivWideString(u"Shelf F"));
    EXPECT_EQ(r.window.library.firstBook->title, QivWideString(u"Good"));
    const QivOpt& list = r.List(LibraryOptions::kIdRecentIndexes);
    EXPECT_EQ(list.ChildCount(), 16) << "the clicked entry gives way; no other one is dropped";
    EXPECT_EQ(list.FindChild(5), nullptr);
    EXPECT_NE(list.FindChild(0), nullptr);
    const std::vector<std::u16string> captions = r.Captions("RecentExternalDatabases1");
    ASSERT_EQ(captions.size(), 16u);
    EXPECT_EQ(captions[0], u"Shelf F - " + WidePath(r.dir / "good.idx").ToWideString());
    // The mounted collection got its node under "Collections", and the disconnect item is on.
    ASSERT_EQ(r.CollectionsNode()->childCount(), nodes + 1);
    EXPECT_EQ(r.CollectionsNode()->child(nodes)->text(0), "Shelf F");
    EXPECT_TRUE(r.window.frame().MainMenu1->findChild<QAction*>("DisconnectExternalDatabase1")->isEnabled());

    // The same name again: nothing happens.
    r.window.components().outsideCollections().OpenRecent(LibraryOptions::kIdRecentIndexes, 16);
    EXPECT_EQ(r.Collections(), 1);
    EXPECT_EQ(list.ChildCount(), 16);

    // An entry whose index is gone: no collection stays, the list is as it was, and the user is
    // told why.
    ASSERT_TRUE(r.bulk.errors.empty());
    r.window.components().outsideCollections().OpenRecent(LibraryOptions::kIdRecentIndexes, 3);
    EXPECT_EQ(r.Collections(), 1);
    EXPECT_NE(list.FindChild(3), nullptr);
    EXPECT_EQ(r.CollectionsNode()->childCount(), nodes + 1);
    ASSERT_EQ(r.bulk.errors.size(), 1u);
    EXPECT_NE(r.bulk.errors[0].find(WidePath(r.dir / "gone3.idx").ToWideString()), std::u16string::npos);

    // A missing tag does nothing.
    r.window.components().outsideCollections().OpenRecent(LibraryOptions::kIdRecentIndexes, 99);
    EXPECT_EQ(r.Collections(), 1);

    // Disconnecting takes the node away.
    delete r.window.library.lastCollection;
    EXPECT_EQ(r.CollectionsNode()->childCount(), nodes);
}

TEST(RecentMenus, RemovingDropsTheEntryFromBothSubmenus) {
    RecentRig r;
    r.FillIndexes(2);
    r.window.components().outsideCollections().RemoveRecent(LibraryOptions::kIdRecentIndexes, 0);
    EXPECT_EQ(r.List(LibraryOptions::kIdRecentIndexes).ChildCount(), 1);
    EXPECT_EQ(r.Captions("RecentExternalDatabases1").size(), 1u);
    EXPECT_EQ(r.Captions("RemovefromRecentExternalDatabases1").size(), 1u);
    r.window.components().outsideCollections().RemoveRecent(LibraryOptions::kIdRecentIndexes, 1);
    EXPECT_FALSE(r.Menu("RecentExternalDatabases1")->isEnabled());
    // Clicking an item runs its list's handler with the entry's number.
    r.FillIndexes(1);
    ASSERT_EQ(r.Menu("RemovefromRecentExternalDatabases1")->actions().size(), 1);
    r.Menu("RemovefromRecentExternalDatabases1")->actions()[0]->trigger();
    EXPECT_EQ(r.List(LibraryOptions::kIdRecentIndexes).ChildCount(), 0);
}

TEST(RecentMenus, AShortEntryDoesNothing) {
    RecentRig r;
    AddRecentEntry(r.List(LibraryOptions::kIdRecentMyHomeLib), QivWideString(u"/lib/\nHome"));  // two lines of three
    r.window.components().outsideCollections().BuildRecentMenus();
    r.window.components().outsideCollections().OpenRecent(LibraryOptions::kIdRecentMyHomeLib, 0);
    EXPECT_EQ(r.Collections(), 0);
    EXPECT_EQ(r.List(LibraryOptions::kIdRecentMyHomeLib).ChildCount(), 1);
}

}  // namespace
