// The preview box: the timer's ticks driven by hand, and its painting on a canvas of fixed
// metrics (each character a solid 8 x 16 box); at the end the component alone over a fake window.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QImage>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "library/window/book_grid_model.h"
#include "library/window/library_preview.h"
#include "panel_rig.h"
#include "component_host_rig.h"
#include "platform/gfx/canvas.h"
#include "app/error_log.h"
#include "tests/support/test_files.h"

namespace {

using paneltest::PanelRig;

// Checks the preview box with calls to its tick as the clock, so no test waits for real time. The
// first tick makes the selected book the shown one; once the delay has passed, a further tick
// loads its preview or, for a book of an outside index, commits the edit panel and refreshes the
// list. Painting depends on the shown book and on the selection and is checked by single pixels.
// The last tests replace the window with a fake host that records the calls made to it. Tests that
// provoke exceptions point the error log to a temporary folder and put the former folder back.
struct DelayCase {
    const char* name;
    int32_t index;     // library option 6; -1: none stored
    int loadingTick;   // the tick that loads the preview; 0: none within 200 ticks
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the raw bytes.
void PrintTo(const DelayCase& c, std::ostream* out) { *out << c.name; }

class PreviewDelay : public testing::TestWithParam<DelayCase> {};

TEST_P(PreviewDelay, LoadsOnTheTickAfterTheDelay) {
    const DelayCase& c = GetParam();
    PanelRig r;
    // With -1 the option stays unset, so the default delay is tested.
    if (c.index >= 0) r.SetDelay(c.index);
    QivLibraryFile* book = r.AddBook("a.ib", {{33, u"Author"}, {34, u"Title"}}, {u"One", u"Two"});
    r.Select(book);
    const int last = c.loadingTick ? c.loadingTick : 200;
    // One tick at a time, so that a load that comes too early is caught on the very tick it
    // happens.
    for (int tick = 1; tick <= last; tick++) {
        r.Ticks(1);
        if (tick == 1) {
            EXPECT_EQ(r.window.library.previewBook, book) << "the first tick makes it the shown book";
        }
        if (tick < c.loadingTick || !c.loadingTick) {
            ASSERT_EQ(book->cacheEntry, nullptr) << "tick " << tick;
        }
    }
    if (c.loadingTick) {
        EXPECT_NE(book->cacheEntry, nullptr);
    }
}

// The loading tick is one tick to show the book, the ticks of the delay and one to load: 1 + 0 + 1
// = 2 for "Instant", 1 + 20 + 1 = 22 for "OneSecond". A missing option and the index 9 both behave
// like index 2.
INSTANTIATE_TEST_SUITE_P(Choices, PreviewDelay,
                         testing::Values(DelayCase{"Instant", 0, 2}, DelayCase{"OneSecond", 2, 22},
                                         DelayCase{"NotStored", -1, 22}, DelayCase{"Index9", 9, 22},
                                         DelayCase{"Never", 5, 0}),
                         [](const testing::TestParamInfo<DelayCase>& info) { return std::string(info.param.name); });

TEST(PreviewTick, TwoSelectedRowsEmptyTheBoxAndOneStartsTheDelayAgain) {
    PanelRig r;
    // Index 1 is a delay of 10 ticks, so an undisturbed book would load on tick 12.
    r.SetDelay(1);
    QivLibraryFile* a = r.AddBook("a.ib", {{33, u"A"}, {34, u"One"}});
    QivLibraryFile* b = r.AddBook("b.ib", {{33, u"B"}, {34, u"Two"}});
    r.Select(a);
    r.Ticks(5);
    // Set directly on the book, so the next tick has to notice the second selected row by itself.
    b->selected = 1;
    r.Ticks(1);
    EXPECT_EQ(r.window.library.previewBook, nullptr);
    b->selected = 0;
    // One tick shows the book again and ten make up the delay. Had the four delay ticks from
    // before the interruption counted, the preview would be loaded by now.
    r.Ticks(1 + 10);
    EXPECT_EQ(a->cacheEntry, nullptr) << "the delay starts again";
    r.Ticks(1);
    EXPECT_NE(a->cacheEntry, nullptr);
}

TEST(PreviewTick, AVanishedFileMakesTheBookUnavailableOnceTheDelayEnds) {
    PanelRig r;
    r.SetDelay(0);
    QivLibraryFile* book = r.AddBook("gone.ib", {{33, u"A"}, {34, u"Gone"}});
    r.Select(book);
    r.Ticks(1);
    // Removed between the tick that shows the book and the one that loads it, so the loss comes to
    // light only when the load is tried.
    std::filesystem::remove(r.books / "gone.ib");
    r.Ticks(1);
    EXPECT_TRUE(book->unavailable);
    EXPECT_EQ(book->cacheEntry, nullptr);
    EXPECT_EQ(r.window.library.previewBook, nullptr) << "the box stays empty";
    EXPECT_FALSE(r.window.components().editPanel().TntEditTitle->isEnabled());
}

// A book of an outside index with the paragraphs its record carries.
QivLibraryFile* OutsideBook(PanelRig& r, QivLibraryCollection* index, const std::vector<std::u16string>& lines) {
    QivOpt record;
    record.SetChildTextWide(33, u"Outside Author");
    record.SetChildTextWide(34, u"Outside Title");
    QivOpt* paragraphs = record.FindOrAddChild(96);  // the record's preview paragraphs
    for (size_t i = 0; i < lines.size(); i++) paragraphs->SetChildTextWide(uint32_t(i), lines[i]);
    // The record ends with this function, so the constructor has to take what it needs from it.
    // The path does not lead to a file; text in the box can come only from the record.
    return new QivLibraryFile(&r.window.library, &record, index, "", QivWideString(u"/nowhere/outside.ib"));
}

TEST(PreviewTick, AnOutsideIndexBookShowsItsStoredLinesAtOnceAndRefreshesTheListOnce) {
    PanelRig r;
    r.SetDelay(0);
    auto* index = new QivLibraryCollection(&r.window.library, QivLibraryCollection::kMountedIndex, u"Index");
    QivLibraryFile* book = OutsideBook(r, index, {u"Stored line"});
    ASSERT_EQ(book->PreviewCount(), 1);
    r.Select(book);
    int rebuilds = 0;
    // Connected after the selection, so that only rebuilds caused by the ticks are counted.
    QObject::connect(r.window.grid().gridModel, &QAbstractItemModel::modelReset, [&] { rebuilds++; });
    r.Ticks(1);
    EXPECT_EQ(r.window.library.previewBook, book);
    QImage image(120, 32, QImage::Format_RGB32);
    {
        // The canvas has its own block, so it is finished with the image before the pixels are
        // read.
        platform::Canvas canvas(&image);
        canvas.SetFixedMetrics({});
        r.window.components().preview().Paint(canvas, image.width(), image.height());
    }
    // The text begins 4 pixels from the left, so this pixel lies in the box of the first
    // character.
    EXPECT_EQ(image.pixel(4, 2), qRgb(0, 0, 0)) << "the stored line is painted before any delay";

    r.Ticks(1);
    const int afterSettling = rebuilds;
    EXPECT_GE(afterSettling, 1) << "the list was rebuilt once";
    r.Ticks(100);
    EXPECT_EQ(rebuilds, afterSettling) << "not on every tick while the user rests on the book";
    EXPECT_EQ(book->cacheEntry, nullptr) << "no load for an outside index";
}

TEST(PreviewTick, NeverShowsABookPreviewedBefore) {
    PanelRig r;
    r.SetDelay(5);
    QivLibraryFile* book = r.AddBook("a.ib", {{33, u"A"}, {34, u"Seen"}}, {u"Seen before"});
    // Loaded by hand before the book is selected; a return of false is the good outcome. The
    // "never" delay stops the ticks from loading but does not hide what is already there.
    ASSERT_FALSE(book->LoadPreview());
    r.Select(book);
    r.Ticks(3);
    QImage image(120, 32, QImage::Format_RGB32);
    {
        platform::Canvas canvas(&image);
        canvas.SetFixedMetrics({});
        r.window.components().preview().Paint(canvas, image.width(), image.height());
    }
    EXPECT_EQ(image.pixel(4, 2), qRgb(0, 0, 0));
}

// An exception inside the tick is written to "Error.log" with the book it was shown for; that
// book is passed over while the user rests on it, and the window, its timer and the library's
// unsaved changes go on.
TEST(PreviewTick, AFailureInsideTheTickIsLoggedAndItsBookPassedOver) {
    struct ThrowingMain : LibraryMainWindow {
        std::u16string SavingCaption() const override {
            // Counted before the throw, so that failed calls are included.
            asked++;
            throw std::runtime_error("no caption");
        }
        mutable int asked = 0;
    };
    testsupport::TempDir logs;
    // The log folder is shared by the whole process, so the former one is kept and put back for
    // the tests that follow.
    const QivWideString before = ErrorLogFolder();
    SetErrorLogFolder(testsupport::WidePath(logs.Path().string()));
    {
        PanelRig r;
        ThrowingMain main;
        // The window keeps only this pointer. It is set back to the rig's own main window further
        // down, before `main` is destroyed, which happens ahead of the rig.
        r.window.mainWindow = &main;
        r.SetDelay(0);
        // Started so that the later check of `isActive` can show that the failure did not stop it.
        r.window.components().preview().Timer().start();
        QivLibraryFile* changed = r.AddBook("changed.ib", {{33, u"Author"}, {34, u"Title"}});
        changed->SetTitle(u"Unsaved Title");
        auto* index = new QivLibraryCollection(&r.window.library, QivLibraryCollection::kMountedIndex, u"Index");
        r.Select(OutsideBook(r, index, {u"Line"}));
        r.Ticks(2);  // the second tick commits the edit panel, which asks for the caption
        EXPECT_EQ(main.asked, 1);
        r.Ticks(20);
        EXPECT_EQ(main.asked, 1) << "the book is passed over while the user rests on it";
        EXPECT_TRUE(r.window.components().preview().Timer().isActive());
        // The count is back at zero although the work was left through an exception.
        EXPECT_EQ(r.window.components().preview().busy, 0);
        EXPECT_TRUE(changed->changed) << "the unsaved change is still there to be saved";

        // The next book's preview loads as ever.
        r.window.mainWindow = &r.main;
        QivLibraryFile* next = r.AddBook("next.ib", {{33, u"Next"}, {34, u"Next Title"}}, {u"Its line"});
        r.Select(next);
        r.Ticks(2);
        EXPECT_NE(next->cacheEntry, nullptr);
    }
    SetErrorLogFolder(before);
    const std::string log = testsupport::ReadText((logs.Path() / "Error.log").string());
    EXPECT_NE(log.find("Exception in Preview - /nowhere/outside.ib: no caption"), std::string::npos) << log;
    // One line feed means one entry, although twenty more ticks followed the failure.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

// ---- painting ---------------------------------------------------------------------------------

struct Painted {
    Painted(int width, int imageHeight) : image(width, imageHeight, QImage::Format_RGB32) {
        image.fill(qRgb(255, 0, 0));  // outside the box stays red
    }
    // Both checks compare exact colours, so an untouched red pixel is neither dark nor white.
    bool Dark(int x, int y) const { return image.pixel(x, y) == qRgb(0, 0, 0); }
    bool White(int x, int y) const { return image.pixel(x, y) == qRgb(255, 255, 255); }
    QImage image;
};

// The box and the image have separate heights: an image taller than the box shows whether anything
// is painted below the bottom.
Painted Paint(PanelRig& r, int width, int boxHeight, int imageHeight) {
    Painted p(width, imageHeight);
    platform::Canvas canvas(&p.image);
    canvas.SetFixedMetrics({});
    r.window.components().preview().Paint(canvas, width, boxHeight);
    // The canvas draws into `p.image`, so it is released before `p` is handed to the caller.
    canvas.Release();
    return p;
}

TEST(PreviewPaint, ClipsFourPixelsFromTheRightAndStopsAtTheBottom) {
    PanelRig r;
    auto* index = new QivLibraryCollection(&r.window.library, QivLibraryCollection::kMountedIndex, u"Index");
    const std::u16string wide(40, u'W');  // 320 pixels in a 100-pixel box
    QivLibraryFile* book = OutsideBook(r, index, {wide, u"ab", u"cd", u"ef", u"gh"});
    r.Select(book);
    r.Ticks(1);
    const Painted p = Paint(r, 100, 40, 70);
    EXPECT_TRUE(p.White(2, 8)) << "the left margin";
    EXPECT_TRUE(p.Dark(4, 8));
    EXPECT_TRUE(p.Dark(95, 8));
    // Column 96 is pixel 92 of the text, the fifth in a character's 8-pixel cell. Without the clip
    // it would be dark, so white here is not just a gap between two characters.
    EXPECT_TRUE(p.White(96, 8)) << "clipped 4 pixels from the right edge";
    EXPECT_TRUE(p.Dark(4, 16 + 8)) << "the second line";
    // Lines start at 0, 16, 32 and 48 in a box 40 high: 32 is still inside and gets painted, 48 is
    // not.
    EXPECT_TRUE(p.Dark(4, 32 + 2)) << "the third line starts above the bottom";
    // Row 56 lies below the box and keeps the red of the image, so the check asks for "not dark"
    // instead of white.
    EXPECT_FALSE(p.Dark(4, 48 + 8)) << "no line starts at or below the bottom";
}

TEST(PreviewPaint, RightToLeftRunsFromTheRightEdge) {
    PanelRig r;
    auto* index = new QivLibraryCollection(&r.window.library, QivLibraryCollection::kMountedIndex, u"Index");
    QivLibraryFile* book = OutsideBook(r, index, {u"abc"});
    book->rightToLeft = 1;
    r.Select(book);
    r.Ticks(1);
    const Painted p = Paint(r, 100, 32, 32);
    // Each character is a 7-pixel box in its 8-pixel cell; the last one's cell ends at 96.
    EXPECT_TRUE(p.Dark(94, 8));
    // Three cells of 8 pixels end at 96, so the text starts at 72, and 71 beside it is background.
    EXPECT_TRUE(p.Dark(96 - 24, 8));
    EXPECT_TRUE(p.White(96 - 25, 8));
    EXPECT_TRUE(p.White(4, 8));
}

TEST(PreviewPaint, SeveralSelectedOrNoShownBookLeaveTheBoxEmpty) {
    PanelRig r;
    auto* index = new QivLibraryCollection(&r.window.library, QivLibraryCollection::kMountedIndex, u"Index");
    QivLibraryFile* a = OutsideBook(r, index, {u"abc"});
    QivLibraryFile* b = OutsideBook(r, index, {u"def"});
    r.Select(a);
    r.Ticks(1);
    // No tick follows, so `previewBook` still names the first book and the painting itself has to
    // look at the selection.
    b->selected = 1;
    Painted p = Paint(r, 60, 20, 20);
    EXPECT_TRUE(p.White(5, 5));
    b->selected = 0;
    // One row is selected again; now only the shown book is missing, which tests the other
    // condition alone.
    r.window.library.previewBook = nullptr;
    p = Paint(r, 60, 20, 20);
    EXPECT_TRUE(p.White(5, 5));
}

// ---- the component alone ----------------------------------------------------------------------

// A book of an outside index (no file to load) over the fake window's catalogue.
QivLibraryFile* OutsideBook(componentrig::FakeComponentHost& host, const char* path) {
    // Makes a new index collection on each call, unlike the overload above, which is given one.
    auto* index = new QivLibraryCollection(&host.library, QivLibraryCollection::kMountedIndex, u"Index");
    QivOpt record;
    record.SetChildTextWide(34, u"Outside Title");
    return new QivLibraryFile(&host.library, &record, index, "", testsupport::WidePath(path));
}

// An outside index book: after the delay the window commits its edit panel and lists the node
// again, once while the user rests on the book; ticks during a long job do not count.
TEST(LibraryPreviewComponent, AfterTheDelayAnOutsideBookAsksOnceForCommitAndRefresh) {
    componentrig::FakeComponentHost host;
    host.library.libraryOptions.SetChildInt(LibraryOptions::kIdPreviewDelay, 1);  // 10 ticks
    LibraryPreview preview(host);
    QivLibraryFile* book = OutsideBook(host, "/nowhere/outside.ib");
    host.library.focusedBook = book;
    host.longJobs = 1;
    // Fifty ticks are far more than the twelve needed, so if they counted, the book would be shown
    // and the calls made.
    for (int i = 0; i < 50; i++) preview.Tick();
    EXPECT_EQ(host.library.previewBook, nullptr) << "the long job has the catalogue";
    host.longJobs = 0;
    preview.Tick();
    EXPECT_EQ(host.library.previewBook, book);
    for (int i = 0; i < 10; i++) preview.Tick();
    EXPECT_TRUE(host.calls.empty()) << "still within the delay";
    // The twelfth tick that counts: one to show the book, ten of delay, and this one to act.
    preview.Tick();
    // The order matters here: the edit panel is committed before the list is made anew.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"commit", "refresh"}));
    for (int i = 0; i < 100; i++) preview.Tick();
    EXPECT_EQ(host.calls.size(), 2u);
}

// A tick whose work fails is logged with its book; that book is passed over until the user
// rests on another one, whose delayed step runs again.
TEST(LibraryPreviewComponent, AFailingBookIsPassedOverUntilAnotherIsShown) {
    struct FailingHost : componentrig::FakeComponentHost {
        void CommitEditPanel() override {
            commits++;
            throw std::runtime_error("commit failed");
        }
        int commits = 0;
    };
    testsupport::TempDir logs;
    const QivWideString before = ErrorLogFolder();
    SetErrorLogFolder(testsupport::WidePath(logs.Path().string()));
    {
        FailingHost host;
        host.library.libraryOptions.SetChildInt(LibraryOptions::kIdPreviewDelay, 0);
        LibraryPreview preview(host);
        host.library.focusedBook = OutsideBook(host, "/nowhere/first.ib");
        // With no delay the second tick fails; the other eighteen must not try again.
        for (int i = 0; i < 20; i++) preview.Tick();
        EXPECT_EQ(host.commits, 1);
        EXPECT_EQ(preview.busy, 0);
        host.library.focusedBook = OutsideBook(host, "/nowhere/second.ib");
        // The new book gets its own two steps and fails once as well, which brings the total to 2.
        // Being passed over is thus tied to the book and does not switch the preview off.
        for (int i = 0; i < 20; i++) preview.Tick();
        EXPECT_EQ(host.commits, 2);
    }
    SetErrorLogFolder(before);
    const std::string log = testsupport::ReadText((logs.Path() / "Error.log").string());
    EXPECT_NE(log.find("Exception in Preview - /nowhere/first.ib: commit failed"), std::string::npos) << log;
    EXPECT_NE(log.find("Exception in Preview - /nowhere/second.ib: commit failed"), std::string::npos) << log;
    // One entry for each failing book, out of forty ticks.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
}

}  // namespace
