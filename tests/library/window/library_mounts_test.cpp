// Outside libraries and indexes: the loader of library index files, the recent lists, and the
// connect and disconnect commands of the library window.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenuBar>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/containers/option_file.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "library/window/library_mounts.h"
#include "library/window/library_window.h"
#include "library/window/outside_collections.h"
#include "component_host_rig.h"
#include "tests/support/book_files.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace {


using testsupport::WidePath;

// Exercises outside libraries and indexes on three levels: the index file loader and the recent
// list called directly, the window's menu commands run through a rig, and the component alone over
// a fake host. Index and book files are written into a temporary folder, a scripted dialog object
// gives the user's answers, and a recording object collects the error texts. A command reads its
// answers from those objects, so a test sets them first, then runs the command, then looks at the
// catalogue's collections, books, recent lists and menu items.
constexpr uint32_t kBookList = 2311;
// The same ID holds the title in a book node of an index and in the record inside a book file.
constexpr uint32_t kTitle = 34;

// A sealed book list naming books by path, each with its title.
void WriteIndex(const std::string& path, const std::vector<std::u16string>& titles, uint32_t marker = 0) {
    QivOpt tree;
    // Written into every index, also into one without books, so an empty index differs from a
    // usable one in its list alone.
    tree.SetChildInt(22, 910);
    // The marker is an extra root child by which a test tells which of several files was read.
    // Zero means no marker and so cannot be used as an ID.
    if (marker) tree.SetChildInt(marker, 1);
    // The list node is made before the loop, so an empty `titles` still gives a file with a book
    // list, just one without entries.
    QivOpt* list = tree.FindOrAddChild(kBookList);
    for (size_t i = 0; i < titles.size(); i++) {
        // The position is the ID and the path is the node's own text: the first title "one" gives
        // node 0 with "/elsewhere/one.ibk". No test creates that folder, so the books are known
        // from the list alone.
        QivOpt* book = list->SetChildText(uint32_t(i), QivWideString(u"/elsewhere/" + titles[i] + u".ibk"));
        book->SetChildTextWide(kTitle, titles[i]);
    }
    // A failed ASSERT leaves only this helper, which is why it returns void; the calling test is
    // marked as failed but runs on.
    ASSERT_TRUE(SaveSealedOptFile(&tree, WidePath(path)));
}

// Writes the bytes as they are, without sealing them, for files that are damaged, too short or of
// another format. A file already there is replaced.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(ExternalIndexFile, TheFirstSoundCandidateIsRead) {
    testsupport::TempDir dir;
    const std::string folder = dir.Path().string();

    // A damaged "Global.cfg" beside a sound "GlobalOld.cfg".
    WriteBytes(dir / "Global.cfg", std::vector<uint8_t>(40, 0x5A));
    WriteIndex(dir / "GlobalOld.cfg", {u"old"}, 7);
    // In library mode the loader is given the folder and looks for the file names itself. The
    // value 1 can come only from the marker, as a missing child would give the fallback 0.
    EXPECT_EQ(LoadExternalIndexFile(ExternalIndexMode::Library, WidePath(folder))->GetChildInt(7, 0), 1);
    // With a trailing separator the same.
    EXPECT_EQ(LoadExternalIndexFile(ExternalIndexMode::Library, WidePath(folder + "/"))->GetChildInt(7, 0), 1);

    // A sound "Global.cfg" wins.
    WriteIndex(dir / "Global.cfg", {u"new"}, 8);
    // The damaged "Global.cfg" has just been overwritten, so both candidates are sound now and
    // their order alone decides.
    auto tree = LoadExternalIndexFile(ExternalIndexMode::Library, WidePath(folder));
    EXPECT_EQ(tree->GetChildInt(8, 0), 1);
    // Marker 7 is absent, so the second candidate is not merged into the first.
    EXPECT_EQ(tree->GetChildInt(7, 0), 0);

    // In index mode only the file itself counts; a sealed file of 16 bytes or less never does.
    WriteBytes(dir / "short.idx", std::vector<uint8_t>(16, 0));
    // The result is used without a null check: a file that cannot be read gives a tree without
    // children.
    EXPECT_EQ(LoadExternalIndexFile(ExternalIndexMode::Index, WidePath(dir / "short.idx"))->ChildCount(), 0);
    EXPECT_EQ(LoadExternalIndexFile(ExternalIndexMode::Index, WidePath(dir / "missing.idx"))->ChildCount(), 0);
    // A folder where the file should be cannot be read: it counts as absent.
    std::filesystem::create_directory(dir / "folder.idx");
    EXPECT_EQ(LoadExternalIndexFile(ExternalIndexMode::Index, WidePath(dir / "folder.idx"))->ChildCount(), 0);
}

TEST(RecentLists, TheSeventeenthEntryDropsTheOldestAndIdsKeepRising) {
    QivOpt list;
    // Seventeen entries, "entry a" to "entry q", with the IDs 0 to 16.
    for (int i = 0; i < 17; i++) AddRecentEntry(list, QivWideString(u"entry " + std::u16string(1, char16_t(u'a' + i))));
    EXPECT_EQ(list.ChildCount(), 16);
    // Entry 0 has gone and the rest keep their numbers, so 1 to 16 remain.
    EXPECT_EQ(list.FirstChild()->Id(), 1u);
    EXPECT_EQ(list.GetChildText(16, QivWideString()), QivWideString(u"entry q"));
    // After the oldest goes, the next ID still follows the last one.
    delete list.FindChild(16);
    // With 16 deleted, 15 is the last ID and the new entry takes 16 again. The number comes from
    // the last entry present; a running counter would give 17 here.
    AddRecentEntry(list, QivWideString(u"again"));
    EXPECT_EQ(list.GetChildText(16, QivWideString()), QivWideString(u"again"));
}

// Answers the connect dialog with the given choice and the disconnect dialog with a name.
class FakeMountDialogs : public LibraryMountDialogs {
public:
    // The mode is ignored: one prepared answer serves both libraries and indexes.
    MountChoice Connect(ExternalIndexMode) override { return connect; }
    // Keeps the offered names for the test to compare. An empty `disconnect` plays the part of
    // Cancel, and a name is returned even if it was not among those offered.
    bool Disconnect(ExternalIndexMode, const std::vector<QivWideString>& offered, QivWideString& chosen) override {
        names = offered;
        chosen = disconnect;
        return !disconnect.IsEmpty();
    }
    MyHomeLibChoice ConnectMyHomeLib() override { return myHomeLib; }
    // Shares the `disconnect` answer with the dialog above, so one field steers both.
    bool PickCollection(int, uint32_t, QivWideString& chosen) override {
        chosen = disconnect;
        return !disconnect.IsEmpty();
    }
    // Left as constructed, or reset with `{}`, it stands for a cancelled dialog.
    MountChoice connect;
    MyHomeLibChoice myHomeLib;
    QivWideString disconnect;
    std::vector<QivWideString> names;
};

class RecordingBulk : public LibraryBulkServices {
public:
    // Keeps the texts in order, so a test can compare the whole vector and thereby also prove that
    // no further error was shown.
    void ShowError(const std::u16string& text) override { errors.push_back(text); }
    std::vector<std::u16string> errors;
};

struct MountRig {
    // Declared first, so the folder is made before the window and outlives it.
    testsupport::TempDir dir;
    TAA_Library window;
    FakeMountDialogs dialogs;
    RecordingBulk bulk;
    // The window holds plain pointers to the two fakes, so they are set before a test can run its
    // first command.
    MountRig() {
        window.mountDialogs = &dialogs;
        window.bulk = &bulk;
    }

    // Walks the catalogue's linked list and adds each comparison as 0 or 1. The own library is in
    // that list too, hence the filter by kind.
    int Collections(int32_t kind) const {
        int n = 0;
        for (const QivLibraryCollection* c = window.library.firstCollection; c; c = c->next) n += c->kind == kind;
        return n;
    }
    // Null as long as nothing was remembered, which lets a test tell a list never begun from an
    // empty one. The node belongs to the options tree.
    const QivOpt* Recent(uint32_t id) const { return window.library.libraryOptions.FindChild(id); }
    // Sets the answer before it calls the handler, because the handler asks the dialog while it
    // runs. The leading `true` is the confirmation.
    void ConnectIndex(const std::string& file, const char16_t* name) {
        dialogs.connect = {true, WidePath(dir / file), QivWideString(name)};
        window.components().outsideCollections().MountExternalIndex1Click();
    }
};

TEST(MountIndex, BooksOfTheListJoinUnderANewCollectionAndAreRemembered) {
    MountRig r;
    WriteIndex(r.dir / "books.idx", {u"one", u"two"});
    r.ConnectIndex("books.idx", u"Shelf");
    EXPECT_EQ(r.window.library.bookCount, 2);
    ASSERT_EQ(r.Collections(QivLibraryCollection::kMountedIndex), 1);
    EXPECT_EQ(r.window.library.firstBook->collection->name, QivWideString(u"Shelf"));
    EXPECT_EQ(r.window.library.firstBook->title, QivWideString(u"one"));
    ASSERT_NE(r.Recent(LibraryOptions::kIdRecentIndexes), nullptr);
    // A recent entry is a single text: the path, a line feed and the name given in the dialog. The
    // first entry has ID 0.
    EXPECT_EQ(r.Recent(LibraryOptions::kIdRecentIndexes)->GetChildText(0, QivWideString()),
              QivWideString(WidePath(r.dir / "books.idx").ToWideString() + u"\nShelf"));
    // The two disconnect items are switched separately: a connected index must not offer the
    // disconnecting of a library.
    EXPECT_TRUE(r.window.frame().MainMenu1->findChild<QAction*>("DisconnectExternalDatabase1")->isEnabled());
    EXPECT_FALSE(r.window.frame().MainMenu1->findChild<QAction*>("DisconnectExternalLibrary1")->isEnabled());
}

TEST(MountIndex, AnIndexThatGivesNoBookLeavesNothingBehind) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;  // empty: an index with an empty book list
    };
    // Three different reasons to fail: a sound file without books, one at the length of 16 bytes
    // that is still refused, and one long enough but with unusable content.
    const Case cases[] = {{"empty book list", {}}, {"16 bytes", std::vector<uint8_t>(16, 1)}, {"damaged", std::vector<uint8_t>(64, 2)}};
    for (const Case& c : cases) {
        // A new rig for each case, so that nothing left by one case can hide or cause a failure in
        // the next.
        MountRig r;
        if (c.bytes.empty())
            WriteIndex(r.dir / "books.idx", {});
        else
            WriteBytes(r.dir / "books.idx", c.bytes);
        r.ConnectIndex("books.idx", u"Nothing");
        EXPECT_EQ(r.window.library.bookCount, 0) << c.what;
        EXPECT_EQ(r.Collections(QivLibraryCollection::kMountedIndex), 0) << c.what;
        // Not even the node of the recent list may be created by a failed attempt.
        EXPECT_EQ(r.Recent(LibraryOptions::kIdRecentIndexes), nullptr) << c.what;
        EXPECT_EQ(r.bulk.errors, std::vector<std::u16string>{
                                     u"The file is no library index file or lists no book; nothing was connected:\r\n" +
                                     WidePath(r.dir / "books.idx").ToWideString()})
            << c.what;
    }
}

// A folder that gives no book (a folder of books in other formats, an empty one, one that is
// gone) connects nothing and says why; the disconnect item stays off and nothing is remembered.
TEST(MountLibrary, AFolderThatGivesNoBookSaysWhy) {
    const std::u16string noBooks =
        u"The folder holds no book file of the library (*.ibk), so nothing was connected. Books of other formats "
        u"come into the library through \"Import the Book from the File\".";
    const std::u16string missing = u"The folder does not exist or cannot be read; nothing was connected:";
    const struct {
        const char* what;
        std::vector<std::string> files;  // empty with gone: no folder at all
        bool gone;
        // Refers to one of the two texts above the table, which therefore have to outlive it.
        const std::u16string& message;
    } cases[] = {
        {"four books of other formats", {"a.txt", "b.fb2", "c.epub", "d.html"}, false, noBooks},
        {"an empty folder", {}, false, noBooks},
        {"a folder that is gone", {}, true, missing},
    };
    for (const auto& c : cases) {
        MountRig r;
        const std::string folder = r.dir / "shelf";
        // For the folder that is gone the dialog still names the path; it is just never created.
        if (!c.gone) std::filesystem::create_directory(folder);
        // The same four letters go into every file. Only the endings vary, and none of them is
        // ".ibk".
        for (const std::string& file : c.files) WriteBytes(folder + "/" + file, {'T', 'e', 'x', 't'});
        r.dialogs.connect = {true, WidePath(folder), QivWideString(u"Plain")};
        r.window.components().outsideCollections().MountExternalLibrary1Click();
        EXPECT_EQ(r.Collections(QivLibraryCollection::kMountedFolder), 0) << c.what;
        EXPECT_EQ(r.window.library.bookCount, 0) << c.what;
        EXPECT_FALSE(r.window.frame().MainMenu1->findChild<QAction*>("DisconnectExternalLibrary1")->isEnabled()) << c.what;
        EXPECT_EQ(r.Recent(LibraryOptions::kIdRecentLibraries), nullptr) << c.what;
        EXPECT_EQ(r.bulk.errors, std::vector<std::u16string>{c.message + u"\r\n" + WidePath(folder).ToWideString()})
            << c.what;
    }
}

TEST(MountLibrary, AFolderOfBookFilesJoinsAsAnOutsideLibraryAndIsRemembered) {
    MountRig r;
    std::filesystem::create_directory(r.dir / "shelf");
    QivOpt record;
    record.SetChildTextWide(kTitle, u"Outside");
    bookfiles::BookContent content = bookfiles::TextBook({{u"Text"}});
    // The expected title "Outside" comes from this record; the file is named with a small letter,
    // so its name could not pass for the title.
    content.pubInfo = bookfiles::RecordBytes(record);
    bookfiles::WriteBookFile(r.dir / "shelf/outside.ibk", content);
    WriteBytes(r.dir / "shelf/Global.cfg", std::vector<uint8_t>(10, 0));  // too short: the folder itself counts

    r.dialogs.connect = {true, WidePath(r.dir / "shelf"), QivWideString(u"Neighbour")};
    r.window.components().outsideCollections().MountExternalLibrary1Click();
    ASSERT_EQ(r.Collections(QivLibraryCollection::kMountedFolder), 1);
    ASSERT_EQ(r.window.library.bookCount, 1);
    const QivLibraryFile* book = r.window.library.firstBook;
    EXPECT_EQ(book->title, QivWideString(u"Outside"));
    // The dialog gave the folder without a trailing separator, but the collection and the recent
    // entry both hold it with one.
    const std::u16string folder = WidePath(r.dir / "shelf/").ToWideString();
    EXPECT_EQ(book->collection->folder, QivWideString(folder));
    EXPECT_EQ(r.Recent(LibraryOptions::kIdRecentLibraries)->GetChildText(0, QivWideString()),
              QivWideString(folder + u"\nNeighbour"));
    EXPECT_TRUE(r.window.frame().MainMenu1->findChild<QAction*>("DisconnectExternalLibrary1")->isEnabled());

    // Disconnecting goes by the name the collection was given, not by its folder.
    r.dialogs.disconnect = QivWideString(u"Neighbour");
    r.window.components().outsideCollections().UnMountExternalLibrary1Click();
    EXPECT_EQ(r.window.library.bookCount, 0);
    EXPECT_EQ(r.Collections(QivLibraryCollection::kMountedFolder), 0);
    // The only outside library has gone, so the item is switched off again.
    EXPECT_FALSE(r.window.frame().MainMenu1->findChild<QAction*>("DisconnectExternalLibrary1")->isEnabled());
    EXPECT_TRUE(std::filesystem::exists(r.dir / "shelf/outside.ibk")) << "disconnecting leaves the files";
}

TEST(MountIndex, CancelChangesNothingAndDisconnectRemovesOnlyTheFirstOfTheName) {
    MountRig r;
    WriteIndex(r.dir / "first.idx", {u"a", u"b"});
    WriteIndex(r.dir / "second.idx", {u"c"});
    r.dialogs.connect = {};
    r.window.components().outsideCollections().MountExternalIndex1Click();
    EXPECT_EQ(r.Collections(QivLibraryCollection::kMountedIndex), 0);

    r.ConnectIndex("first.idx", u"Same");
    r.ConnectIndex("second.idx", u"Same");  // the same name twice: two collections, two entries
    ASSERT_EQ(r.Collections(QivLibraryCollection::kMountedIndex), 2);
    EXPECT_EQ(r.Recent(LibraryOptions::kIdRecentIndexes)->ChildCount(), 2);

    r.dialogs.disconnect = QivWideString(u"Same");
    r.window.components().outsideCollections().UnMountExternalIndex1Click();
    // Both entries are offered although they read the same; the list is not reduced to distinct
    // names.
    EXPECT_EQ(r.dialogs.names, (std::vector<QivWideString>{QivWideString(u"Same"), QivWideString(u"Same")}));
    EXPECT_EQ(r.Collections(QivLibraryCollection::kMountedIndex), 1);
    ASSERT_EQ(r.window.library.bookCount, 1);
    // The books "a" and "b" left with the first collection. That "c" remains shows that the
    // earlier connection was the one removed, not the later.
    EXPECT_EQ(r.window.library.firstBook->title, QivWideString(u"c"));
    EXPECT_EQ(r.Recent(LibraryOptions::kIdRecentIndexes)->ChildCount(), 2) << "disconnecting keeps the recent list";

    r.dialogs.disconnect = QivWideString(u"SAME");  // names compare exactly
    // The fake returns a name that was not offered, so the command has to cope with finding no
    // match and must remove nothing.
    r.window.components().outsideCollections().UnMountExternalIndex1Click();
    EXPECT_EQ(r.Collections(QivLibraryCollection::kMountedIndex), 1);
}

// ---- the component alone -------------------------------------------------------------------

// The books of a connection are filed with the trees held; the list is made anew after them.
TEST(OutsideCollectionsComponent, AConnectionHoldsTheTreesWhileItsBooksAreFiled) {
    testsupport::TempDir dir;
    WriteIndex(dir / "list.cfg", {u"One", u"Two"});
    WriteIndex(dir / "empty.cfg", {});
    componentrig::FakeComponentHost host;
    RecordingBulk bulk;
    host.bulk = &bulk;
    OutsideCollections component(host);
    // The holds nest: begun as 0, 1, 2 and ended as 2, 1, 0. The refresh stands after the last
    // end, when no tree is held any more.
    const std::vector<std::string> held = {"begin 0", "begin 1", "begin 2", "end 2", "end 1", "end 0", "refresh"};

    const MountChoice shelf{true, WidePath(dir / "list.cfg"), QivWideString(u"Shelf")};
    // Given a finished choice, the component asks no dialog, and this test sets none. The result
    // is the number of books filed, here 2.
    EXPECT_EQ(component.MountOutside(ExternalIndexMode::Index, shelf), 2);
    EXPECT_EQ(host.calls, held);
    EXPECT_TRUE(bulk.errors.empty());

    // A list that gives no book takes its collection away again and says so.
    host.calls.clear();
    const MountChoice none{true, WidePath(dir / "empty.cfg"), QivWideString(u"None")};
    EXPECT_EQ(component.MountOutside(ExternalIndexMode::Index, none), 0);
    // The failed attempt runs through the same holds and refresh, then refreshes once more after
    // the empty collection is removed.
    std::vector<std::string> refreshedAgain = held;
    refreshedAgain.emplace_back("refresh");
    EXPECT_EQ(host.calls, refreshedAgain);
    EXPECT_EQ(bulk.errors.size(), 1u);
    // "None" would be the last collection had it merely been left empty.
    EXPECT_EQ(host.library.lastCollection->name.View(), u"Shelf");
}

// Each collection has a node under "Collections" while the component lives; one dropped before
// the catalogue leaves no notice into it behind.
TEST(OutsideCollectionsComponent, CollectionsHaveTheirNodesWhileTheComponentLives) {
    componentrig::FakeComponentHost host;
    QTreeWidget tree;
    auto* root = new QTreeWidgetItem(&tree);
    // The node is set before the component is built, so that there is a place to hang the
    // collections' nodes.
    host.FixedEntry(kNodeCollections).treeNode = root;
    {
        OutsideCollections component(host);
        // The constructor enters the collection into the library, and the component hears of it
        // from there; nothing is called on the component itself.
        auto* shelf = new QivLibraryCollection(&host.library, QivLibraryCollection::kMountedIndex, u"Shelf");
        ASSERT_EQ(root->childCount(), 1);
        EXPECT_EQ(root->child(0)->text(0), QString("Shelf"));
        delete shelf;
        EXPECT_EQ(root->childCount(), 0);
    }
    // The component has been destroyed by now, so this must neither reach into it nor add a node.
    new QivLibraryCollection(&host.library, QivLibraryCollection::kMountedIndex, u"Later");
    EXPECT_EQ(root->childCount(), 0);
}

// While a long job runs (and, for most commands, while the window closes) no collection comes or
// goes and no list is touched.
TEST(OutsideCollectionsComponent, NothingConnectsOrGoesDuringALongJobOrTheClose) {
    struct Case {
        const char* command;
        std::function<void(OutsideCollections&)> run;
        // False leaves the command out of the closing round: the test then claims nothing about it
        // there.
        bool refusedWhileClosing;
    };
    const Case commands[] = {
        {"connect an index", [](OutsideCollections& p) { p.MountOutside(ExternalIndexMode::Index); }, false},
        {"disconnect an index", [](OutsideCollections& p) { p.UnmountOutside(ExternalIndexMode::Index); }, false},
        {"connect a catalogue", [](OutsideCollections& p) { p.ConnectaListofBooksClick(); }, true},
        {"disconnect a catalogue", [](OutsideCollections& p) { p.DisconnectaListofBooksClick(); }, true},
        {"connect a recent index again",
         [](OutsideCollections& p) { p.OpenRecent(LibraryOptions::kIdRecentIndexes, 0); }, true},
    };
    testsupport::TempDir dir;
    WriteIndex(dir / "list.cfg", {u"One"});
    // Five commands run during a long job and three of them again while closing, which makes eight
    // runs.
    for (const Case& c : commands)
        for (const bool closing : {false, true}) {
            if (closing && !c.refusedWhileClosing) continue;
            SCOPED_TRACE(std::string(c.command) + (closing ? " while closing" : " during a long job"));
            componentrig::FakeComponentHost host;
            FakeMountDialogs dialogs;
            RecordingBulk bulk;
            host.dialogs = &dialogs;
            host.bulk = &bulk;
            const QivWideString list = WidePath(dir / "list.cfg");
            // Each dialog has a confirmed answer ready. Otherwise a command could leave everything
            // unchanged merely because it was cancelled, and the test would prove nothing.
            dialogs.connect = {true, list, QivWideString(u"Shelf")};
            dialogs.myHomeLib = {true, list, WidePath(dir.Path().string() + "/"), QivWideString(u"Home")};
            dialogs.disconnect = QivWideString(u"Old");
            // One old collection of each kind, both with the name the dialog returns, so that
            // either disconnect command would find something to remove.
            new QivLibraryCollection(&host.library, QivLibraryCollection::kMountedIndex, u"Old");
            new QivLibraryCollection(&host.library, QivLibraryCollection::kBookList, u"Old");
            // Entry 0 names an index file that exists, so connecting it again could succeed if it
            // were not refused.
            AddRecentEntry(*host.library.libraryOptions.FindOrAddChild(LibraryOptions::kIdRecentIndexes),
                           QivWideString(list.ToWideString() + u"\nRecent"));
            OutsideCollections component(host);
            // Exactly one of the two conditions holds in a run, so each is shown to be enough by
            // itself.
            host.longJobs = closing ? 0 : 1;
            host.closing = closing;
            c.run(component);
            int collections = 0;
            for (const QivLibraryCollection* k = host.library.firstCollection; k; k = k->next) collections++;
            EXPECT_EQ(collections, 3);  // the own library and the two old ones
            EXPECT_EQ(host.library.libraryOptions.FindChild(LibraryOptions::kIdConnectedCollections), nullptr);
            EXPECT_EQ(host.library.libraryOptions.FindChild(LibraryOptions::kIdRecentIndexes)->ChildCount(), 1);
            // No hold and no refresh: the command is refused before it touches the trees.
            EXPECT_TRUE(host.calls.empty());
            // The refusal is silent.
            EXPECT_TRUE(bulk.errors.empty());
        }
}

}  // namespace
