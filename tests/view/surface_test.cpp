// The reading surface, its paint handlers and the hint window.

#include "view_fixture.h"

#include "view/hint_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>

namespace {

using namespace view_fixture;

struct PaintLog {
    int paints = 0;
    platform::Rect clip;
    bool focusedFirst = false;
};

void RecordPaint(void* log, TQivScroll* sender) {
    auto* l = static_cast<PaintLog*>(log);
    ++l->paints;
    l->clip = sender->ClipRect();
}

void RecordPress(void* log, TQivScroll* sender, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    static_cast<PaintLog*>(log)->focusedFirst = sender->parentWidget()->focusWidget() == sender;
}

TEST(Surface, PaintsOnlyWhenShownAndSet) {
    TQivScroll surface;
    PaintLog log;
    surface.show();
    surface.Paint();  // no closure: nothing to call
    surface.OnPaint = {&RecordPaint, &log};
    surface.hide();
    surface.Paint();
    EXPECT_EQ(log.paints, 0) << "hidden";
    surface.show();
    surface.Paint();
    EXPECT_EQ(log.paints, 1);
}

TEST(Surface, APaintEventPaintsItsRectangleAndAFlushOnlyCopies) {
    TQivScroll surface;
    PaintLog log;
    surface.resize(300, 200);
    surface.show();
    QApplication::processEvents();
    EXPECT_EQ(surface.Pixels().Width(), 300);
    EXPECT_EQ(surface.Pixels().Height(), 200);
    surface.OnPaint = {&RecordPaint, &log};
    surface.Pixels().ScanLine(25)[3 * 15] = 99;
    surface.SurfaceCanvas().SetBrushColor(platform::RgbColor(1, 2, 3));
    surface.repaint(QRect(10, 20, 30, 40));
    EXPECT_EQ(log.paints, 1);
    EXPECT_EQ(log.clip, (platform::Rect{10, 20, 40, 60}));
    EXPECT_EQ(surface.Pixels().ScanLine(25)[3 * 15], 3) << "erased with the brush colour before painting";
    EXPECT_EQ(surface.Pixels().ScanLine(5)[3 * 5], 255) << "outside the rectangle nothing changes";
    EXPECT_EQ(surface.ClipRect(), (platform::Rect{0, 0, 300, 200})) << "outside a paint: everything";
    surface.Flush({0, 0, 300, 200});
    EXPECT_EQ(log.paints, 1) << "a flush shows what the painters composed";
}

TEST(Surface, AMousePressTakesTheFocusBeforeTheHandlerRuns) {
    QWidget window;
    QWidget other(&window);
    auto* surface = new TQivScroll(&window);
    window.show();
    other.setFocusPolicy(Qt::StrongFocus);
    other.setFocus();
    PaintLog log;
    surface->OnMouseDown = {&RecordPress, &log};
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), surface->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &press);
    EXPECT_TRUE(log.focusedFirst);
    EXPECT_EQ(TQivScroll::WMGetDlgCode(), 0x81);
}

// A surface whose pixels hold a mark, and the view painting it.
struct PaintRig : ViewRig {
    PaintRig() {
        surface.resize(100, 240);
        surface.show();
        QApplication::processEvents();
        surface.SurfaceCanvas().SetBrushColor(platform::RgbColor(10, 20, 30));
        Mark(platform::RgbColor(200, 0, 0));
        host.calls.clear();
    }
    void Mark(platform::Color c) {
        platform::Canvas& canvas = surface.SurfaceCanvas();
        const platform::Brush brush = canvas.GetBrush();
        canvas.SetBrush({c, platform::BrushStyle::Solid});
        canvas.FillRect({0, 0, 100, 240});
        canvas.SetBrush(brush);
    }
    // Blue, green, red of a surface pixel.
    std::vector<int> Pixel(int x, int y) {
        const uint8_t* p = surface.Pixels().ScanLine(y) + 3 * x;
        return {p[0], p[1], p[2]};
    }
};

TEST(SurfacePaint, SuspendedPaintingStillKeepsTheMenuInStep) {
    PaintRig rig;
    rig.view.painters().paintingSuspended = true;
    rig.view.stepper().surfaceValid[2] = 1;
    rig.view.painters().PaintSurface(&rig.surface);
    EXPECT_EQ(rig.host.calls, (std::vector<std::string>{"UpdateMenuItems"}));
    EXPECT_EQ(rig.Pixel(5, 5), (std::vector<int>{0, 0, 200})) << "nothing painted";
    EXPECT_EQ(rig.view.stepper().surfaceValid[2], 1);

    rig.view.painters().paintingSuspended = false;
    rig.view.painters().PaintSurface(&rig.surface);
    EXPECT_EQ(rig.Pixel(95, 5), (std::vector<int>{30, 20, 10})) << "the page";
    EXPECT_EQ(rig.Pixel(5, 230), (std::vector<int>{0, 0, 200})) << "below the view's 200 rows";
    EXPECT_EQ(rig.view.stepper().surfaceValid[2], 0) << "the scroll buffers are stale";
}

TEST(SurfacePaint, TheBarsArePaintedInFullWhenShown) {
    PaintRig rig;
    rig.view.painters().PaintSurface(&rig.surface);
    EXPECT_EQ(rig.host.calls, (std::vector<std::string>{"UpdateMenuItems"}));
    rig.host.calls.clear();
    rig.surface.progressBarWidth = 8;
    rig.surface.navigationBarWidth = 12;
    rig.surface.barAreaWidth = 20;
    rig.view.painters().PaintSurface(&rig.surface);
    EXPECT_EQ(rig.host.calls, (std::vector<std::string>{"UpdateMenuItems"}));
    EXPECT_EQ(rig.surface.lastNavigationBarState, 0) << "the navigation bar painted in full";
}

TEST(SurfacePaint, TeleprompterAndFormPaint) {
    PaintRig rig;
    platform::Bitmap teleprompter(50, 300);
    rig.view.painters().paintingSuspended = true;
    rig.view.painters().PaintTelePrompter(teleprompter, 50, 300);
    EXPECT_EQ(teleprompter.ScanLine(299)[0], 255) << "suspended: nothing";
    rig.view.painters().paintingSuspended = false;
    rig.view.painters().PaintTelePrompter(teleprompter, 50, 300);
    EXPECT_EQ(teleprompter.ScanLine(299)[0], 30) << "filled with the page colour";

    rig.view.painters().FormPaint();
    EXPECT_EQ(rig.Pixel(5, 5), (std::vector<int>{0, 0, 200})) << "the form paints only while the tool bar moves";
    rig.view.painters().formPaintAllowed = false;
    rig.view.painters().FormPaint();
    EXPECT_EQ(rig.Pixel(95, 5), (std::vector<int>{30, 20, 10}));
}

// ---- the hint window -----------------------------------------------------------------------

TEST(HintWindow, LinesAndSize) {
    TQivHintWindow hint;
    EXPECT_EQ(TQivHintWindow::SplitHint(QStringLiteral("a\r\nbb")), (QStringList{"a", "bb"}));
    const QFontMetrics m(hint.font());
    const int wider = std::max(m.horizontalAdvance(QStringLiteral("a")), m.horizontalAdvance(QStringLiteral("bb")));
    EXPECT_EQ(hint.CalcHintRect(5, QStringLiteral("a\r\nbb")), QRect(0, 0, wider + 16, 2 * m.height() + 10));
    EXPECT_EQ(hint.font().family(), QStringLiteral("Arial"));
}

TQivHintWindow* ShownHint() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("TQivHintWindow") && w->isVisible()) return static_cast<TQivHintWindow*>(w);
    return nullptr;
}

TEST(HintWindow, TakesTheApplicationsToolTips) {
    InstallHintWindow();
    InstallHintWindow();  // once is enough
    QWidget button;
    button.setToolTip(QStringLiteral("Scroll text automatically\r\nInsert"));
    button.show();
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&button, &help);
    TQivHintWindow* hint = ShownHint();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->Lines(), (QStringList{"Scroll text automatically", "Insert"}));
    EXPECT_EQ(hint->size(), hint->CalcHintRect(0, button.toolTip()).size());
    EXPECT_FALSE(QToolTip::isVisible()) << "Qt's own tool tip stays away";
    const QImage shot = hint->grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(hint->width() - 5, hint->height() / 2), QColor(187, 205, 180)) << "the face";

    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(&button, &key);
    EXPECT_EQ(ShownHint(), nullptr) << "a key hides it";
}

TEST(HintWindow, AWidgetWithoutATipShowsItsParentsTip) {
    InstallHintWindow();
    QWidget panel;
    panel.setToolTip(QStringLiteral("Speed"));
    QWidget gauge(&panel);
    panel.show();
    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), gauge.mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(&gauge, &help);
    TQivHintWindow* hint = ShownHint();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->Lines(), QStringList{"Speed"});
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(&panel, &key);
}

}  // namespace
