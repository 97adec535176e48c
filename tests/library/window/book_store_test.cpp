// Filing imported books into the library window's catalogue and list, and the open command.

#include <gtest/gtest.h>

#include <QAction>
#include <QTreeWidget>

#include "fake_catalogue.h"
#include "catalogue/catalogue_texts.h"
#include "library/window/book_list.h"
#include "platform/language.h"
#include "platform/native_path.h"
#include "store_rig.h"

namespace {

using storetest::Rig;
using window_test::kCategories;
using window_test::kLastRead;
using window_test::kTitle;

// The stored lines of an author text, without the line ends.
std::u16string Lines(const QivWideString& text) {
    // A carriage return becomes a bar and the line feed is dropped, so "A\r\nB\r\n" is compared as
    // "A|B". One bar at the very end is removed, which lets a text with or without a final line
    // end compare alike.
    std::u16string lines;
    for (char16_t unit : text.View()) lines += unit == u'\r' ? u'|' : unit;
    std::erase(lines, u'\n');
    // Just one closing bar goes, so an extra empty line at the end still shows up as a difference.
    if (!lines.empty() && lines.back() == u'|') lines.pop_back();
    return lines;
}

// Each case gets a fresh rig and a book file written from an empty record, so the texts checked
// afterwards come from the arguments handed to StoreImportedBook and not from the file.
TEST(StoreImportedBook, CleansTheTextsItIsHanded) {
    const struct {
        const char* what;
        bool keepAmpersands;
        std::u16string authors, title, series;
        // The wanted authors are written in the form Lines returns, with a bar between two
        // authors; the title and series are compared as stored.
        std::u16string wantAuthors, wantTitle, wantSeries;
    } cases[] = {
        {"an ampersand goes with the blank it leaves", false, u"Anna & Boris", u"T1", u"", u"Anna Boris", u"T1", u""},
        {"a kept ampersand (a surname mark) stays", true, u"Anna &Boris", u"T2", u"", u"Anna &Boris", u"T2", u""},
        {"a line repeated in another case goes", false, u"Leo Tolstoy\r\nANNA Petrova\r\nleo tolstoy", u"T3", u"",
         u"Leo Tolstoy|ANNA Petrova", u"T3", u""},
        {"name. title is split without authors", false, u"", u"Tolstoy. War and Peace", u"", u"Tolstoy",
         u"War and Peace", u""},
        {"name. with a short title is not", false, u"", u"Tolstoy. Ab", u"", u"", u"Tolstoy. Ab", u""},
        {"with authors the title is not split", false, u"Gogol", u"Tolstoy. War and Peace", u"", u"Gogol",
         u"Tolstoy. War and Peace", u""},
        {"blanks collapse and the ends are trimmed", false, u"  Anna    Boris ", u"  Many    blanks\t", u" Cycle\\3 ",
         u"Anna Boris", u"Many blanks", u"Cycle\\3"},
        {"a title ends at a zero unit", false, u"", std::u16string(u"Cut\0here", 8), u"", u"", u"Cut", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        QivOpt empty;
        const QivWideString path = rig.WriteBook("book.ibk", empty);
        // The leading false says the book was not copied in, which is why no access time is
        // expected below.
        QivLibraryFile* book = rig.window.components().opening().StoreImportedBook(false, c.keepAmpersands, path, QivWideString(c.authors),
                                                                QivWideString(c.title), QivWideString(), QivWideString(),
                                                                QivWideString(c.series), false);
        // The checks below read through the pointer, so a null result has to end the test here.
        ASSERT_NE(book, nullptr);
        // The component also remembers the record it stored last, and it must be the very one
        // returned.
        EXPECT_EQ(rig.window.components().opening().storedLast, book);
        EXPECT_EQ(Lines(book->authors), c.wantAuthors);
        EXPECT_EQ(book->title.View(), c.wantTitle);
        EXPECT_EQ(book->fullSeries.View(), c.wantSeries);
        EXPECT_TRUE(book->lastAccess.empty());  // only a copied-in book is stamped
    }
}

// A book stored without author and title gets them from its first paragraphs, by the authors
// the library knows; the base detection (for tests) only splits "Author. Title".
TEST(StoreImportedBook, DetectsAuthorAndTitleFromTheFirstParagraphs) {
    for (const bool real : {true, false}) {
        SCOPED_TRACE(real ? "catalogue detection" : "base detection");
        Rig rig;
        BookDetection base;
        // The base detection replaces the rig's own one in the second pass; the first pass leaves
        // the window as the rig set it up.
        if (!real) rig.window.detection = &base;
        QivOpt known;
        // The ampersand marks the surname. This record makes John Smith an author the library
        // knows.
        known.SetChildTextWide(window_test::kAuthors, u"John &Smith");
        // The pointer is not kept because the constructor links the record into the library it is
        // given.
        new QivLibraryFile(&rig.window.library, &known, rig.own, "", QivWideString());
        // The first paragraph spells the author in capitals and without the mark, so a match has
        // to look past both.
        bookfiles::BookContent content = bookfiles::TextBook(
            {{u"JOHN SMITH"}, {u"The Stored Tale"}, {u"It was a long way from the sea to the hills."}});
        content.withPubInfo = false;  // the record is made from the book's text, with its first paragraphs
        bookfiles::WriteBookFile(rig.books / "plain.ibk", content);
        QivLibraryFile* book = rig.window.components().opening().StoreImportedBook(false, false, storetest::WidePath(rig.books / "plain.ibk"),
                                                                QivWideString(), QivWideString(), QivWideString(),
                                                                QivWideString(), QivWideString(), false);
        ASSERT_NE(book, nullptr);
        // The known spelling with its surname mark is stored, not the capitals of the text. The
        // base detection finds no "Author. Title" in these paragraphs and leaves both texts empty.
        EXPECT_EQ(Lines(book->authors), real ? u"John &Smith" : u"");
        EXPECT_EQ(book->title.View(), real ? u"The Stored Tale" : u"");
    }
}

TEST(StoreImportedBook, ACopiedInBookIsStampedAndASaveReachesItsFile) {
    Rig rig;
    QivOpt empty;
    const QivWideString path = rig.WriteBook("copied.ibk", empty);
    QivLibraryFile* book = rig.window.components().opening().StoreImportedBook(true, false, path, QivWideString(u"Anna Petrova"),
                                                            QivWideString(u"Stored title"), QivWideString(u"A comment"),
                                                            QivWideString(u"English"), QivWideString(), true);
    ASSERT_NE(book, nullptr);
    EXPECT_FALSE(book->lastAccess.empty());
    // Nothing is left to save: the texts and the stamp have to be in the file already.
    EXPECT_EQ(book->changed, 0);

    // The file is read into a second library, so the values checked below can't come from the
    // record still held in memory.
    QivLibrary other;
    new QivLibraryCollection(&other, QivLibraryCollection::kOwnLibrary, u"Library");
    QivLibraryFile* reread = other.AddBookFile(path);
    EXPECT_EQ(reread->title.View(), u"Stored title");
    EXPECT_EQ(reread->comments.View(), u"A comment");
    // The stamp has to survive the round trip through the file unchanged, not merely be present.
    EXPECT_EQ(reread->lastAccess, book->lastAccess);
}

// A stored book is listed under the selected node exactly when re-selecting the node lists it.
TEST(UpdateBookInView, AgreesWithTheListBuilder) {
    // The stored book has no author, lies in Fiction\Fantasy and has a last read date but no
    // percent. The expected answers follow from that: it belongs under "Author is unknown" but not
    // under "Category is unknown".
    const struct {
        const char* what;
        NodeKind kind;  // kNodeCategory: the node "Fiction"
        bool listed;
    } cases[] = {
        {"All books", kNodeAllBooks, true},
        {"Last books", kNodeLastBooks, true},
        {"Authors", kNodeAuthors, false},
        {"Author is unknown", kNodeAuthorUnknown, true},
        {"Categories", kNodeCategories, true},
        {"a parent category of the book's", kNodeCategory, true},
        {"Category is unknown", kNodeCategoryUnknown, false},
        {"Last read without a percent", kNodeLastRead, false},
        {"Suspicious", kNodeSuspicious, false},
        {"Marked", kNodeMarked, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        QivOpt first;
        first.SetChildTextWide(kTitle, u"First");
        first.SetChildTextWide(kCategories, u"Fiction");
        // This book brings the category "Fiction" into the index before the second book arrives;
        // the category case needs its node to exist so that it can be selected first.
        rig.window.library.AddBookFile(rig.WriteBook("first.ibk", first));
        if (c.kind == kNodeCategory) {
            QivLibraryIndexItem* fiction = rig.window.library.categoryIndex.Find(u"Fiction");
            ASSERT_NE(fiction, nullptr);
            auto* node = static_cast<QTreeWidgetItem*>(fiction->treeNode);
            // The category node may lie on a tree page that is not in front, so its page is
            // brought up before the node is selected.
            rig.window.treePages().TntPageControl->setCurrentWidget(node->treeWidget());
            rig.window.treePages().SelectTreeNode(node);
        } else {
            rig.window.treePages().SelectFixedNode(c.kind);
        }
        QivOpt stored;
        stored.SetChildTextWide(kTitle, u"Stored");
        // The book sits one level below "Fiction", so the category case checks that a parent node
        // takes in the books of its children.
        stored.SetChildTextWide(kCategories, u"Fiction\\Fantasy");
        // A date alone is set, without a percent, which is what keeps the book out of the "Last
        // read" node.
        stored.SetChildTextAnsi(kLastRead, "2024-01-02  10:00:00");
        QivLibraryFile* book = rig.window.components().opening().StoreImportedBook(false, false, rig.WriteBook("stored.ibk", stored),
                                                                QivWideString(), QivWideString(), QivWideString(),
                                                                QivWideString(), QivWideString(), false);
        ASSERT_NE(book, nullptr);
        // The first check looks at the list as StoreImportedBook left it, before anything rebuilds
        // it.
        EXPECT_EQ(book->displayed != 0, c.listed);
        if (c.listed) {
            EXPECT_EQ(rig.window.library.lastDisplayed, book);  // appended at the end
        }
        // Now the list is built afresh from the selected node. Both ways must agree, or a book
        // would appear or vanish when the user clicks the same node again.
        rig.window.RefreshCurrentTreeNode();
        EXPECT_EQ(book->displayed != 0, c.listed) << "re-selecting the node";
    }
}

// ---- the open command -------------------------------------------------------------------------

struct OpenRig : Rig {
    // Two books are listed under "All books", one of the own library and one of an outside index.
    // The window is shown because the tests read from its visibility whether the command closed
    // it.
    OpenRig() {
        own_ = Add(own, u"own");
        index_ = Add(new QivLibraryCollection(&window.library, QivLibraryCollection::kMountedIndex, u"Index"), u"index");
        window.treePages().SelectFixedNode(kNodeAllBooks);
        window.show();
    }
    // The record has a title and no file path; that is enough here, since the fake main window
    // just notes what it is asked to open.
    QivLibraryFile* Add(QivLibraryCollection* collection, const char16_t* title) {
        QivOpt record;
        record.SetChildTextWide(kTitle, title);
        return new QivLibraryFile(&window.library, &record, collection, "", QivWideString());
    }
    // Row 0 is the heading, so a book's row is its zero-based view position plus one: the first
    // listed book is row 1. The index is rebuilt first because the positions may be out of date.
    int32_t RowOf(QivLibraryFile* book) {
        window.library.BuildViewIndex();
        return book->viewPosition + 1;
    }
    QivLibraryFile* own_;
    QivLibraryFile* index_;
};

TEST(OpenCommand, RowsThatOpenNothing) {
    const struct {
        const char* what;
        // With two books listed, the rows 1 and 2 hold books and 3 is the first one past the end.
        int32_t row;  // -1: the outside-index book's row
        bool closing;
        bool staysShown;
    } cases[] = {
        {"the heading row", 0, false, true},
        {"a row past the list", 3, false, true},
        {"a book of an outside index", -1, false, true},
        {"while the program closes", 1, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenRig rig;
        // Any nonzero mark counts as closing here; zero lets the command run.
        rig.window.closingMark = c.closing ? 0x10000 : 0;
        rig.window.components().opening().OpenBookAtRow(c.row < 0 ? rig.RowOf(rig.index_) : c.row);
        EXPECT_TRUE(rig.main.opened.empty());
        EXPECT_EQ(rig.window.isVisible(), c.staysShown);
        // A refused opening must leave no reading date behind.
        EXPECT_TRUE(rig.own_->lastRead.empty());
    }
}

TEST(OpenCommand, ReadTheBookWithNothingSelectedSaysSo) {
    const struct {
        const char* what;
        int language;
        NodeKind node;
        bool select;
        std::u16string said;  // empty: the book opens
    } cases[] = {
        {"nothing selected", platform::kEnglish, kNodeAllBooks, false,
         u"No book is selected. Choose a book in the list first."},
        {"an empty list, in Russian", platform::kRussian, kNodeMarked, false,
         u"Книга не выбрана. Сначала выберите книгу в списке."},
        {"a selected book opens", platform::kEnglish, kNodeAllBooks, true, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenRig rig;
        platform::SetActiveLanguage(c.language);
        // Neither of the rig's books is marked, so the "Marked" node gives the empty list of the
        // second case.
        rig.window.treePages().SelectFixedNode(c.node);
        rig.window.library.ClearViewSelection();  // a current book alone is not a choice
        if (c.select) rig.window.grid().GridPress(rig.RowOf(rig.own_), 0, PressKind::Plain, false);
        // The watch has to exist before the action is triggered, or the message would be missed.
        storetest::MessageWatch watch;
        // The action is looked up by its object name and triggered, so its connection to the
        // command is tested too.
        rig.window.findChild<QAction*>("ToolButtonOpen")->trigger();
        // The language is shared by the whole program. It goes back to English before the checks,
        // so that no path out of this pass leaves Russian on for later tests.
        platform::SetActiveLanguage(platform::kEnglish);
        if (c.said.empty()) {
            EXPECT_TRUE(watch.Texts().empty());
            EXPECT_EQ(rig.main.opened, std::vector<QivLibraryFile*>{rig.own_});
            continue;
        }
        EXPECT_EQ(watch.Texts(), std::vector<std::u16string>{c.said});
        EXPECT_TRUE(rig.main.opened.empty());
        EXPECT_TRUE(rig.window.isVisible());
    }
}

TEST(OpenCommand, OpensClosesAndMarksTheRecord) {
    const struct {
        const char* what;
        // Zero means the main window opened the book; another value means it failed.
        int openResult;
        bool alreadyOpen;
        size_t calls;
        bool unavailable;
        bool lastReadSet;
    } cases[] = {
        {"opened", 0, false, 1, false, true},
        {"failed to open", 1, false, 1, true, false},
        {"already open: the window only closes", 0, true, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenRig rig;
        rig.main.openResult = c.openResult;
        // The main window already has this book open, so no second opening is asked for.
        if (c.alreadyOpen) rig.main.openBook = rig.own_;
        rig.window.components().opening().OpenBookAtRow(rig.RowOf(rig.own_));
        // The library window closes in all three cases, even when the opening failed.
        EXPECT_FALSE(rig.window.isVisible());
        EXPECT_EQ(rig.main.opened.size(), c.calls);
        // A failed opening marks the record as unavailable and leaves its reading date empty; a
        // good one does the reverse.
        EXPECT_EQ(rig.own_->unavailable != 0, c.unavailable);
        EXPECT_EQ(!rig.own_->lastRead.empty(), c.lastReadSet);
    }
}

TEST(OpenCommand, ABookListEntryIsImportedFirst) {
    OpenRig rig;
    auto* list = new QivLibraryCollection(&rig.window.library, QivLibraryCollection::kBookList, u"List");
    const std::string source = rig.books / "source.txt";
    testsupport::WriteAll(source, std::string("text"));
    QivOpt record;
    record.SetChildTextWide(kTitle, u"listed");
    // The source is an archive path and a member name with " | " between them; the import must
    // receive the two parts separately.
    record.SetChildTextWide(window_test::kSources, platform::FromNativePath(source) + u" | member.txt");
    auto* entry = new QivLibraryFile(&rig.window.library, &record, list, "", QivWideString());
    // The node is selected again so that the new entry gets into the list and has a row.
    rig.window.treePages().SelectFixedNode(kNodeAllBooks);

    rig.window.components().opening().OpenBookAtRow(rig.RowOf(entry));
    ASSERT_EQ(rig.recording.files.size(), 1u);
    EXPECT_EQ(rig.recording.files[0], platform::FromNativePath(source));
    EXPECT_EQ(rig.recording.members[0], u"member.txt");
    EXPECT_TRUE(rig.main.opened.empty());  // the import stored nothing
    EXPECT_TRUE(rig.window.isVisible());

    // Without source names nothing is imported, and the book an earlier import stored is not
    // opened in its place.
    QivOpt bare;
    bare.SetChildTextWide(kTitle, u"no sources");
    auto* nameless = new QivLibraryFile(&rig.window.library, &bare, list, "", QivWideString());
    // A book left over from an earlier import is planted here. Opening it for the entry without
    // sources would show the user the wrong book.
    rig.import.storedLast = rig.own_;
    rig.window.treePages().SelectFixedNode(kNodeAllBooks);
    rig.window.components().opening().OpenBookAtRow(rig.RowOf(nameless));
    // The count is still the one file of the first half, so no second import began.
    EXPECT_EQ(rig.recording.files.size(), 1u);
    EXPECT_TRUE(rig.main.opened.empty());
}

}  // namespace
