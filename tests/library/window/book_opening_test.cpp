// The library window's opening of books and filing of imported ones, built alone over the fake
// window: what it asks of the window for an outside book, when it refuses, and the grid refresh
// the filing asks for by the selected node.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/window/book_opening.h"
#include "component_host_rig.h"

namespace {

using componentrig::FakeComponentHost;
using testsupport::WidePath;

class OpeningMain : public LibraryMainWindow {
public:
    int OpenBookRecord(QivLibraryFile* record) override {
        opened.push_back(record);
        return 0;
    }
    std::vector<QivLibraryFile*> opened;
};

class ErrorBulk : public LibraryBulkServices {
public:
    void ShowError(const std::u16string& text) override { errors.push_back(text); }
    std::vector<std::u16string> errors;
};

struct OpeningRig {
    OpeningRig() {
        host.main = &main;
        host.bulk = &bulk;
        own_ = host.AddBook("own.ibk", {{34, u"Own"}});
        auto* folder = new QivLibraryCollection(&host.library, QivLibraryCollection::kMountedFolder, u"Outside");
        QivOpt record;
        record.SetChildTextWide(34, u"Outside");
        outside_ = new QivLibraryFile(&host.library, &record, folder, "1", QivWideString(u"/outside/book.ibk"));
        host.library.AddToView(outside_);
        host.library.BuildViewIndex();
        host.owner.show();
    }
    int32_t RowOf(QivLibraryFile* book) {
        host.library.BuildViewIndex();
        return book->viewPosition + 1;
    }
    FakeComponentHost host;
    OpeningMain main;
    ErrorBulk bulk;
    BookOpening opening{host};
    QivLibraryFile* own_;
    QivLibraryFile* outside_;
};

TEST(BookOpening, AnOutsideFolderBookOpensItsCopyInTheMainLibrary) {
    const struct {
        const char* what;
        bool copyKnown;   // the main library holds a copy already
        bool copyFails;
        std::vector<std::u16string> copiedIn;
        bool opened;
    } cases[] = {
        {"the copy made earlier", true, false, {}, true},
        {"copied in at its first opening", false, false, {u"/outside/book.ibk"}, true},
        {"a copy that fails is said", false, true, {u"/outside/book.ibk"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpeningRig rig;
        if (c.copyKnown) rig.host.libraryCopy = rig.own_;
        rig.host.copyFails = c.copyFails;
        rig.opening.OpenBookAtRow(rig.RowOf(rig.outside_));
        EXPECT_EQ(rig.host.copiedIn, c.copiedIn);
        EXPECT_EQ(rig.main.opened, c.opened ? std::vector<QivLibraryFile*>{rig.own_} : std::vector<QivLibraryFile*>{});
        EXPECT_EQ(rig.host.owner.isVisible(), !c.opened);
        EXPECT_EQ(rig.own_->lastRead.empty(), !c.opened);
        if (c.opened) {
            EXPECT_TRUE(rig.bulk.errors.empty());
        } else {
            ASSERT_EQ(rig.bulk.errors.size(), 1u);
            EXPECT_NE(rig.bulk.errors[0].find(u"/outside/book.ibk"), std::u16string::npos);
        }
    }
}

TEST(BookOpening, NothingOpensOrIsCopiedWhileTheProgramCloses) {
    OpeningRig rig;
    rig.host.closing = true;
    rig.outside_->selected = 1;
    rig.opening.ToolButtonOpenClick();
    rig.opening.OpenBookAtRow(rig.RowOf(rig.outside_));
    rig.opening.OpenBookAtRow(rig.RowOf(rig.own_));
    EXPECT_TRUE(rig.main.opened.empty());
    EXPECT_TRUE(rig.host.copiedIn.empty());
    EXPECT_TRUE(rig.host.owner.isVisible());
}

TEST(BookOpening, TheFilingTableReachesTheComponentAndTheGridFollowsTheSelectedNode) {
    const struct {
        const char* what;
        int32_t node;  // 0: no node selected
        std::vector<std::string> calls;
    } cases[] = {
        {"no node selected", 0, {"repaint grid"}},
        {"all books", kNodeAllBooks, {"refresh grid", "repaint grid"}},
        {"marked books: listed, not refreshed", kNodeMarked, {"repaint grid"}},
        {"a node stored books never join", kNodeCollectionDifferences, {"repaint grid"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeComponentHost host;
        BookOpening opening(host);
        QivLibraryIndexItem entry;
        entry.number = c.node;
        if (c.node != 0) host.selectedEntry = &entry;
        bookfiles::WriteBookFile(host.books / "new.ibk", bookfiles::TextBook({{u"First paragraph"}}));
        const ImportedBookStore table = opening.StoreTable();
        QivLibraryFile* book = table.storeImportedBook(table.userData, false, false, WidePath(host.books / "new.ibk"),
                                                       QivWideString(u"Anna  Petrova"), QivWideString(u"A Title"), {},
                                                       {}, {}, false);
        ASSERT_NE(book, nullptr);
        EXPECT_EQ(opening.storedLast, book);
        EXPECT_EQ(book->authors.ToWideString(), u"Anna Petrova");
        EXPECT_EQ(host.calls, c.calls);
    }
}

}  // namespace
