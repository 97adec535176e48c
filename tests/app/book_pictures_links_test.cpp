// FictionBook files imported through the real import pipeline and opened in the main window:
// a double click on a note link makes the release show the note, and the pictures of a book
// view page are the decoded pictures at their layout size over the installed skin background.

#include "app/main_form.h"
#include "app/skin_backgrounds.h"
#include "common/pictures/pixel_ops.h"
#include "imported_book_window.h"
#include "view/line_picture.h"
#include "view/scroll_surface.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QThread>

#include <cstring>
#include <string>

namespace {

class ImportedBookInMainWindow : public apptest::ImportedBookInMainWindow {
protected:
    // The changed button is the left one for each event type, while the held set is empty only on
    // release, because Qt reports the buttons down after the event. sendEvent runs the handlers
    // before it returns, so the event can live on the stack and a test can check the result at
    // once.
    void Send(QEvent::Type type, QPoint at) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), QPointF(main().Surface->mapToGlobal(at)), Qt::LeftButton, held,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(main().Surface, &event);
    }
    // A double click at the point as a window receives it: a click, the double click, the release.
    void DoubleClick(QPoint at) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease})
            Send(type, at);
    }
    // The first word on the screen with (or without) a link.
    const QivRenderScreenLine* ScreenLineWith(bool link, const QivRenderWordObject*& found) {
        // Pictures and words of zero width are passed over, since the test needs a point inside a
        // visible word. When nothing matches, found keeps its old value, so callers check the
        // returned line before they use the word.
        for (const QivRenderScreenLine* s = engine().firstScreenLine; s; s = s->next)
            for (const QivRenderWordObject* w = s->line->firstWord; w; w = w->next)
                if ((w->link >= 0) == link && !w->IsPicture() && w->width > 0) {
                    found = w;
                    return s;
                }
        return nullptr;
    }
    // Until the task dispatcher holds no job.
    void Settle() {
        QElapsedTimer clock;
        clock.start();
        // The job list is read under the pool's lock, and the lock is given back before events are
        // processed, so that work needing it can go on. The assertion on the clock leaves only
        // this helper; the calling test carries on after it.
        for (;;) {
            QivSpinLockGuard guard;
            main().pool.Lock(guard);
            const bool left = !main().pool.disps.empty();
            SpinLockRelease(guard);
            if (!left) break;
            ASSERT_LT(clock.elapsed(), 180000) << "the scaling never ended";
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        // One more pass after the last job is gone, to deliver what it may have posted to this
        // thread.
        QCoreApplication::processEvents();
    }
};

TEST_F(ImportedBookInMainWindow, ADoubleClickOnANoteLinkShowsTheNoteAfterTheRelease) {
    Open("pandoc-reader-notes.fb2");
    main().options.SetTextSelection(0);
    const QivRenderWordObject* plain = nullptr;
    const QivRenderWordObject* link = nullptr;
    ASSERT_NE(ScreenLineWith(false, plain), nullptr);
    const QivRenderScreenLine* linkLine = ScreenLineWith(true, link);
    ASSERT_NE(linkLine, nullptr) << "a note link on the first screen";
    // Word positions are divided by the engine's factor to get window pixels; the line's y values
    // are used as they are. With a factor of 4, x 400 and width 80 give 100 + 10 = 110. The lower
    // bound of 1 keeps the division defined.
    const int f = std::max(engine().factor, 1);
    const auto centre = [&](const QivRenderWordObject* w, const QivRenderLineObject* line) {
        return QPoint(w->x / f + w->width / f / 2, line->ContentTopY() + (line->ContentBottomY() - line->ContentTopY()) / 2);
    };

    const uint64_t before = TopPosition();
    DoubleClick(centre(plain, plain->owner));
    EXPECT_EQ(TopPosition(), before) << "a word that is no link";
    EXPECT_EQ(main().view->mouse().pendingJump, -1);

    // A link holds the index of its target paragraph, so it is checked against the count before
    // Entry uses it.
    ASSERT_LT(link->link, engine().paragraphs.count);
    const uint64_t target = engine().paragraphs.Entry(link->link)->position;
    // If the note already stood at the top, the check after the double click would pass without
    // any jump.
    ASSERT_NE(target, before);
    DoubleClick(centre(link, linkLine->line));
    EXPECT_EQ(TopPosition(), target) << "the note's paragraph at the top";
    EXPECT_EQ(main().view->mouse().pendingJump, -1);
    main().view->navigation().Back1Click();
    EXPECT_EQ(TopPosition(), before);
}

TEST_F(ImportedBookInMainWindow, BookViewPicturesAreDrawnDecodedOverTheInstalledBackground) {
    // Its one picture, 48 x 32, is below the import's default minimum size: taken with none.
    shared->host.options.SetChildInt(34, 0);
    shared->host.options.SetChildInt(35, 0);
    Open("pandoc-images-embedded.fb2");
    ASSERT_EQ(engine().pictures.count, 1);
    QivOptions& o = main().options;
    o.ColorCorrection = 0;
    PagePainters& look = main().view->painters();
    look.bookSkin.state = 2;
    look.bookSkin.picture.SetPixelFormat(platform::PixelFormat::Bits24);
    look.bookSkin.picture.SetSize(700, 500);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 700; ++x) {
            // One byte follows the column and one the row, wrapping at 256 (x 300 gives 44), so a
            // shifted or badly scaled background differs in its bytes.
            uint8_t* p = look.bookSkin.picture.ScanLine(y) + 3 * x;
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 200;
        }
    // The skin is filled and flagged before book mode goes on, and the view size is read only
    // after Settle.
    look.bookSkinChanged = true;
    o.SetBookMode(1);
    Settle();
    const int VW = engine().viewWidth, VH = engine().viewHeight;
    ASSERT_EQ(look.bookBackground.Width(), VW);
    platform::Bitmap installed(VW, VH);
    // The background is copied before the page is painted and serves as the reference later. Only
    // the 3 * VW pixel bytes of each row are copied or compared, so row padding plays no part.
    for (int y = 0; y < VH; ++y) std::memcpy(installed.ScanLine(y), look.bookBackground.ScanLine(y), size_t(VW) * 3);
    platform::Bitmap want(VW, VH);
    ASSERT_EQ(ResampleBitmap24(&look.bookSkin.picture, &want), 0);
    for (int y = 0; y < VH; ++y)
        ASSERT_EQ(std::memcmp(installed.ScanLine(y), want.ScanLine(y), size_t(VW) * 3), 0)
            << "the resampled background is installed, row " << y;

    platform::Bitmap page(VW, VH);
    look.PaintBookPage(false, page);
    const int W = std::max(engine().skinColumns.ScaledColumnWidth, 1);
    int pictures = 0;
    for (const QivRenderScreenLine* s = engine().firstScreenLine; s; s = s->next) {
        const QivRenderLineObject* line = s->line;
        if (!line || s->columnY < 0 || line->pictureWidth <= 0 || line->pictureHeight <= 0) continue;
        const QivRenderWordObject* word = line->firstWord;
        while (word && !word->IsPicture()) word = word->next;
        ASSERT_NE(word, nullptr);
        platform::Bitmap decoded;
        DecodeImageStream(engine(), decoded, word->picture, line->pictureWidth, line->pictureHeight,
                          o.HQScale != 0);
        // A picture narrower than the column is centred: 48 pixels in a column of 300 start 126 to
        // its right. A wider one starts at the column's edge.
        const int pw = decoded.Width(), x0 = s->columnX + (pw < W ? (W - pw) >> 1 : 0);
        SCOPED_TRACE("picture " + std::to_string(word->picture));
        const int top = s->column->ScaledTopValue + s->columnY;  // the screen line's y is inside its column
        // Rows below the page and pixels right of it are left out, since a picture may reach past
        // either edge.
        for (int r = 0; r < decoded.Height() && top + r < VH; ++r) {
            const int y = top + r;
            ASSERT_EQ(std::memcmp(page.ScanLine(y) + 3 * x0, decoded.ScanLine(r), size_t(std::min(pw, VW - x0)) * 3), 0)
                << "row " << r;
            // The first pixel of the row is background only when the picture starts to its right.
            if (x0 > 0) {
                EXPECT_EQ(std::memcmp(page.ScanLine(y), installed.ScanLine(y), 3), 0) << "background, row " << r;
            }
        }
        ++pictures;
    }
    // Without this the test would pass with no picture compared.
    EXPECT_GT(pictures, 0) << "a picture on the first page";
}

}  // namespace
