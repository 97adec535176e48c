/*
 * Builds the tool bar and ties its buttons and paint boxes to the reading view, the book reader
 * and the library window, then keeps the window's layout in step. Commands that follow a checkable
 * button read its checked state, so code that presses such a button sets the state first and calls
 * the command afterwards. A new size goes through LayoutViewArea, which gives the engine its text
 * area and renews a skin background that no longer fits, then through the engine's Prepare, and
 * only then to a repaint. Full screen and tool bar switches set marks around their steps, which
 * other code can read meanwhile.
 */
#include "app/main_chrome.h"

#include "app/book_reader.h"
#include "options/option_controls.h"
#include "options/options_panel.h"
#include "app/program_forms.h"
#include "app/program_state.h"
#include "app/skin_backgrounds.h"
#include "app/upper_windows.h"
#include "book/options.h"
#include "book/render_parag.h"
#include "book/skin_column.h"
#include "catalogue/catalogue.h"
#include "platform/gfx/system_colors.h"
#include "platform/forms/form.h"
#include "view/reading_view.h"
#include "view/scroll_surface.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScreen>
#include <QString>
#include <QToolButton>

#include <algorithm>

// Outside any namespace, as the resource's initialiser is.
static void InitPictures() {
    // Registers the compiled-in pictures before a path under :/pictures is read; in a static
    // library the linker may drop the resource's automatic registration.
    Q_INIT_RESOURCE(app_pictures);
}

namespace {

// Holds the buttons' 30 pixels and the row's margin of 1 above and below, with 5 to spare.
constexpr int kToolBarHeight = 37;
constexpr int kButtonWidth = 31;
constexpr int kButtonHeight = 30;
constexpr int kGaugeWidth = 228;
// What the buttons and the gauge take of the tool bar's width; the information panel has the rest.
constexpr int kToolBarFixedWidth = 511;
constexpr int kPictureSide = 23;
// Converted channel by channel because a platform colour has red in its lowest byte, as
// SetPanelMainColor shows, while a QRgb has blue there.
constexpr QRgb kToolBarColor =
    qRgb(platform::RedOf(kToolBarColour), platform::GreenOf(kToolBarColour), platform::BlueOf(kToolBarColour));

// The Windows font style bits of the four style settings that are set.

// The last monitor whose area holds the point, or null.
QScreen* MonitorAt(const QPoint& topLeft) {
    QScreen* match = nullptr;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect r = screen->geometry();
        // Right and bottom edges are excluded: a screen at 0 with a width of 1920 holds x from 0
        // to 1919, and 1920 belongs to a neighbour that starts there. The loop goes on after a
        // match, so of two mirrored screens the later one is returned.
        if (topLeft.x() >= r.left() && topLeft.y() >= r.top() && topLeft.x() < r.left() + r.width() &&
            topLeft.y() < r.top() + r.height())
            match = screen;
    }
    return match;
}

// A tool button's picture, and a faint copy of it for a disabled button: Qt's greyed copy of a
// light picture on the dark tool bar looks enabled.
QIcon ToolBarIcon(const char* name) {
    const QPixmap picture(QStringLiteral(":/pictures/toolbar/%1.png").arg(QLatin1String(name)));
    QPixmap faint(picture.size());
    // A new pixmap has undefined contents; the transparent fill clears it and lets the tool bar's
    // colour show through the picture drawn at 35 percent.
    faint.fill(Qt::transparent);
    QPainter painter(&faint);
    painter.setOpacity(0.35);
    painter.drawPixmap(0, 0, picture);
    // The painting ends before the icon takes the pixmap, so that the icon gets the finished
    // picture.
    painter.end();
    QIcon icon(picture);
    icon.addPixmap(faint, QIcon::Disabled);
    return icon;
}

}  // namespace

// The room is measured to the work area's right and bottom edges, so a work area that does not
// start at 0 (a panel on the left, a monitor right of the first one) gives its whole room.
QRect BoundsInWorkArea(const QRect& saved, const QRect& work, const QSize& minimum) {
    // The place is settled first because the room depends on it. With a work area from x 60 to
    // 1920, a saved x of 10 and a width of 1900, left becomes 60, the room 1860 and the width
    // 1860. The minimum is applied last and so wins over the room.
    const int left = std::max(saved.x(), work.left());
    const int top = std::max(saved.y(), work.top());
    const int width = std::max(std::min(saved.width(), work.left() + work.width() - left), minimum.width());
    const int height = std::max(std::min(saved.height(), work.top() + work.height() - top), minimum.height());
    return {left, top, width, height};
}

MainChrome::MainChrome(platform::Form& window, QWidget& panel, TQivScroll& surface, QivOptions& options,
                       QivRenderParag& engine, ReadingView& view, BookReader& reader, ProgramForms& forms)
    : window_(window), panel_(panel), surface_(surface), options_(options), engine_(engine), view_(view),
      reader_(reader), forms_(forms) {
    // The tool bar comes first: the hints need its buttons and the handlers below need its paint
    // boxes.
    BuildToolBar();
    ApplyToolBarHints();
    gauges_ = std::make_unique<ToolBarGauges>(window_, options_, engine_, view_, reader_);
    // These handlers and the button connections hold this, so the chrome has to live as long as
    // the window can still deliver paint and mouse events to the tool bar.
    PaintBoxToolBarGauge->onPaint = [this](platform::Bitmap& box) {
        gauges_->PaintBoxToolBarGaugePaint(box, ToolButtonScroll->isChecked());
    };
    PaintBoxToolBarGauge->onMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
        view_.mouse().PaintBoxToolBarGaugeMouseDown(button, shift, x, y);
    };
    PaintBoxToolBarGauge->onMouseUp = [this] { view_.mouse().PaintBoxToolBarGaugeMouseUp(); };
    PaintBoxToolBarFloat->onPaint = [this](platform::Bitmap& box) { gauges_->PaintBoxToolBarFloatPaint(box); };
    PaintBoxToolBarFloat->onMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
        gauges_->PaintBoxToolBarFloatMouseDown(button);
    };
}

void MainChrome::BuildToolBar() {
    InitPictures();
    // The window owns the tool bar, and the tool bar owns its buttons and boxes; the public
    // pointers only refer to them and must not be deleted.
    ToolBar1 = new QWidget(&window_);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setFixedHeight(kToolBarHeight);
    // Without this the widget would not paint the palette's window colour set below.
    ToolBar1->setAutoFillBackground(true);
    QPalette palette = ToolBar1->palette();
    palette.setColor(QPalette::Window, QColor(kToolBarColor));
    ToolBar1->setPalette(palette);
    // A pressed button stays dark, so that its light picture shows.
    ToolBar1->setStyleSheet(QStringLiteral("QToolButton { border: none; }"
                                           "QToolButton:hover { background: #2e5a5a; }"
                                           "QToolButton:checked { background: #3d7070; border: 1px solid #9cc0c0; }"));
    auto* row = new QHBoxLayout(ToolBar1);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    // Each call appends to the row, so the order of the calls below is the order from left to
    // right. A button takes no focus, so a click on it leaves the keyboard where it was.
    const auto button = [&](const char* name, const char* picture, bool check) {
        auto* b = new QToolButton(ToolBar1);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(kButtonWidth, kButtonHeight);
        b->setAutoRaise(true);
        b->setCheckable(check);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIconSize(QSize(kPictureSide, kPictureSide));
        b->setIcon(ToolBarIcon(picture));
        row->addWidget(b);
        return b;
    };
    // Sets only the height: the gauge gets its fixed width below, the information panel gets its
    // width from ToolBar1Resize.
    const auto paintBox = [&](const char* name) {
        auto* box = new ToolBarPaintBox(ToolBar1);
        box->setObjectName(QString::fromLatin1(name));
        box->setFixedHeight(kButtonHeight);
        row->addWidget(box);
        return box;
    };
    ToolButtonLibrary = button("ToolButtonLibrary", "library", true);
    ToolButtonScroll = button("ToolButtonScroll", "scroll", true);
    ToolButton3 = button("ToolButton3", "options", true);
    ToolButton2 = button("ToolButton2", "add_bookmark", false);
    ToolButton4 = button("ToolButton4", "bookmarks", false);
    ToolButtonDosWin = button("ToolButtonDosWin", "text_mode", false);
    // Needs ToolButtonDosWin to exist. The button was just made with the picture of function 0,
    // which dosWinFunction_ also starts with, so only function 1 exchanges the picture here.
    EnableToolBarButtons();
    PaintBoxToolBarFloat = paintBox("PaintBoxToolBarFloat");
    PaintBoxToolBarGauge = paintBox("PaintBoxToolBarGauge");
    PaintBoxToolBarGauge->setFixedWidth(kGaugeWidth);
    ToolButton6 = button("ToolButton6", "minimize", false);
    ToolButton5 = button("ToolButton5", "full_screen", false);
    ToolButtonExit = button("ToolButtonExit", "exit", false);
    // Takes up the pixels left over, so that the fixed-width controls stay packed to the left.
    row->addStretch(0);
    // A checkable button has already switched when clicked arrives, so the commands can read its
    // new state. setChecked and toggle do not emit clicked, which is why ShowLibrary and
    // PopMenuOptions1Click call the command themselves.
    QObject::connect(ToolButtonLibrary, &QToolButton::clicked, &window_, [this] { OpenFileClick(); });
    QObject::connect(ToolButtonScroll, &QToolButton::clicked, &window_, [this](bool down) { view_.frameLoop().ScrollClick(down); });
    QObject::connect(ToolButton3, &QToolButton::clicked, &window_, [this] { OptionsClick(); });
    QObject::connect(ToolButton2, &QToolButton::clicked, &window_, [this] { reader_.AddBookmarkHere(); });
    QObject::connect(ToolButtonDosWin, &QToolButton::clicked, &window_, [this] { ToolButtonDosWinClick(); });
    QObject::connect(ToolButton6, &QToolButton::clicked, &window_, [this] { ToolButton6Click(); });
    QObject::connect(ToolButton5, &QToolButton::clicked, &window_, [this] { PopMenuFullscreen1Click(); });
    QObject::connect(ToolButtonExit, &QToolButton::clicked, &window_, [this] { ToolButtonExitClick(); });
}

void MainChrome::ApplyToolBarHints() {
    // The text-mode button's hint goes by the function it shows at the moment, so setting the
    // hints anew for another language keeps "Back" on a button that goes back.
    const std::pair<QToolButton*, const char*> hints[] = {
        {ToolButtonLibrary, "Hint_Library"}, {ToolButtonScroll, "Hint_Scroll"},  {ToolButton3, "Hint_Options"},
        {ToolButton2, "Hint_AddBookmark"},   {ToolButton4, "Hint_Bookmarks"},
        {ToolButtonDosWin, dosWinFunction_ == 1 ? "ToolBarButtonB" : "ToolBarButtonA"},
        {ToolButton6, "Hint_Minimize"},      {ToolButton5, "Hint_FullScreen"},   {ToolButtonExit, "Hint_Exit"},
    };
    for (const auto& [control, key] : hints)
        control->setToolTip(QString::fromStdU16String(window_.GetText(key)));
}

// The keys are plain strings repeated in ApplyToolBarHints and EnableToolBarButtons; a key renamed
// here has to be renamed there too. Each key needs a text in both languages.
void SetToolBarTexts(platform::FormTexts& texts) {
    using platform::kEnglish;
    using platform::kRussian;
    texts.Set(kEnglish, "Hint_Library", u"Library");
    texts.Set(kRussian, "Hint_Library", u"Библиотека");
    texts.Set(kEnglish, "Hint_Scroll", u"Scroll text automatically");
    texts.Set(kRussian, "Hint_Scroll", u"Автоматическая прокрутка текста");
    texts.Set(kEnglish, "Hint_Options", u"Options");
    texts.Set(kRussian, "Hint_Options", u"Настройки");
    texts.Set(kEnglish, "Hint_AddBookmark", u"Add Bookmark");
    texts.Set(kRussian, "Hint_AddBookmark", u"Добавить закладку");
    texts.Set(kEnglish, "Hint_Bookmarks", u"Bookmarks / Chapters");
    texts.Set(kRussian, "Hint_Bookmarks", u"Закладки / Главы");
    texts.Set(kEnglish, "ToolBarButtonA", u"Change Text Mode");
    texts.Set(kRussian, "ToolBarButtonA", u"Сменить режим текста");
    texts.Set(kEnglish, "ToolBarButtonB", u"Back");
    texts.Set(kRussian, "ToolBarButtonB", u"Назад");
    texts.Set(kEnglish, "Hint_Minimize", u"Minimize");
    texts.Set(kRussian, "Hint_Minimize", u"Свернуть");
    texts.Set(kEnglish, "Hint_FullScreen", u"Full Screen");
    texts.Set(kRussian, "Hint_FullScreen", u"Полный экран");
    texts.Set(kEnglish, "Hint_Exit", u"Exit");
    texts.Set(kRussian, "Hint_Exit", u"Выход");
    // The speed gauge's texts.
    texts.Set(kEnglish, "SpeedConst", u"Constant");
    texts.Set(kRussian, "SpeedConst", u"Постоянная");
    texts.Set(kEnglish, "SpeedVar", u"Variable");
    texts.Set(kRussian, "SpeedVar", u"Переменная");
    texts.Set(kEnglish, "SpeedReal", u"Speed");
    texts.Set(kRussian, "SpeedReal", u"Скорость");
}

void MainChrome::ToolBar1Resize() {
    // Nine buttons of 31 and the gauge of 228 make 507, the margins add 2, and the constant of 511
    // leaves 2 spare; another button needs a larger constant. A tool bar of 800 gives the panel
    // 289, one narrower than 511 gives it 0 rather than a negative width.
    PaintBoxToolBarFloat->setFixedWidth(std::max(ToolBar1->width() - kToolBarFixedWidth, 0));
}

// ---- the library window ----------------------------------------------------------------------

void MainChrome::OpenFileClick() {
    if (options_.Scrolling)
        view_.frameLoop().PopMenuScrollChange1Click();
    // Saved when the library opens and when it closes, and ahead of the test below, so that the
    // state is kept even without a library window.
    reader_.SaveBookState();
    if (!forms_.library)
        return;
    if (ToolButtonLibrary->isChecked())
        forms_.library->ShowWindow();
    else
        forms_.library->HideWindow();
}

void MainChrome::ShowLibrary() {
    ToolButtonLibrary->setChecked(true);
    OpenFileClick();
}

// Unlike a click that releases the button, this neither stops the scrolling nor saves the book's
// state.
void MainChrome::HideLibrary() {
    ToolButtonLibrary->setChecked(false);
    if (forms_.library)
        forms_.library->HideWindow();
}

bool MainChrome::IsLibraryShown() const {
    // Answers by the button and not by the window, so it can be true while there is no library
    // window; callers that go on to use the window test for it as well.
    return ToolButtonLibrary->isChecked();
}

bool MainChrome::IsToolButton(const QWidget* control) const {
    // Null gives false. The cast leaves out children of the tool bar that are not tool buttons.
    return control && control->parentWidget() == ToolBar1 && qobject_cast<const QToolButton*>(control);
}

void MainChrome::ToolButtonDosWinClick() {
    // Goes by the setting itself, not by the picture shown. Function 0 does nothing until
    // optionControls has been set.
    if (options_.ToolBarButton == 1)
        view_.navigation().Back1Click();
    else if (options_.ToolBarButton == 0 && optionControls)
        optionControls->NextTextPreset();
}

void MainChrome::EnableToolBarButtons() {
    const int function = options_.ToolBarButton;
    ToolButtonDosWin->setEnabled(function == 0 || function == 1);
    // The picture changes only with a valid function that differs from the one shown. Going from 1
    // to 5 disables the button and leaves dosWinFunction_ at 1 with the back picture, so a return
    // to 1 merely enables it again.
    if ((function != 0 && function != 1) || function == dosWinFunction_)
        return;
    dosWinFunction_ = function;
    ToolButtonDosWin->setIcon(ToolBarIcon(function == 1 ? "back" : "text_mode"));
    ToolButtonDosWin->setToolTip(
        QString::fromStdU16String(window_.GetText(function == 1 ? "ToolBarButtonB" : "ToolBarButtonA")));
}

void MainChrome::ToolButtonExitClick() {
    // Goes through the window's close event, so whatever the window does on closing is done for
    // this button too.
    window_.close();
}

void MainChrome::ToolButton6Click() {
    window_.showMinimized();
}

WindowPlacement MainChrome::Placement() const {
    // Full screen is tested first, so it gives state 0 whatever else the window reports.
    return {.left = window_.x(), .top = window_.y(), .width = window_.width(), .height = window_.height(),
            .state = fullScreenMark == 3 ? 0 : window_.isMaximized() ? 1 : 2};
}

// ---- the options panel ------------------------------------------------------------------------

// A panel of height 0 is hidden too, so that none of its controls is reached while it is closed.
void MainChrome::OptionsClick() {
    if (PanelOptions) {
        const bool shown = ToolButton3->isChecked();
        // Fitted before the height is read: SavedHeight sets the panel's height here and its top
        // edge in AlignPanels.
        if (shown)
            PanelOptions->FitSize();
        PanelOptions->setEnabled(shown);
        PanelOptions->setFixedHeight(shown ? PanelOptions->SavedHeight() : 0);
        PanelOptions->setVisible(shown);
        AlignPanels();
    }
    // Done even without a panel: editing a selection, copying and action 33 work only while the
    // surface has the focus, as FormKeyDown requires.
    surface_.setFocus();
}

void MainChrome::PopMenuOptions1Click() {
    ToolButton3->toggle();
    OptionsClick();
}

// ---- tool bar and full screen -----------------------------------------------------------------

void MainChrome::HideToolBar1Click() {
    // The setting changes even where ShowToolBar returns early, as it does for a hidden window.
    options_.ToolBarHidden = options_.ToolBarHidden ? 0 : 1;
    ShowToolBar(options_.ToolBarHidden == 0);
}

void MainChrome::ShowToolBar(bool show) {
    // A child of a hidden window never counts as visible, so the first test alone would let a
    // request to show the bar through before the window is shown.
    if (ToolBar1->isVisible() == show || !window_.isVisible())
        return;
    engine_.positioned = 1;
    // The surface still has its old size here, so the change is passed as extra height: with a
    // surface of 600 and a bar of 37, hiding lays out 637 and showing 563.
    const int h = ToolBar1->height();
    LayoutViewArea(show ? -h : h);
    // The surface moves by the tool bar's height: the text keeps its place on the screen.
    if (!options_.BookMode && engine_.firstParag) {
        uint64_t position = 0;
        int32_t offset = 0;
        // A line at y 100 moves to 63 when a bar of 37 appears; the surface's top then lies 37
        // lower, which puts the line back at 100 in the window. A null line means there is nothing
        // to hold in place.
        if (QivRenderLineObject* line = engine_.GetViewPosition(position, offset))
            engine_.MoveLineTo(line, line->y + (show ? -h : h), true);
    }
    engine_.Prepare();
    toolBarSwitchMark = false;
    view_.painters().formPaintAllowed = false;
    // Hidden while the tool bar and the surface change places, so that the steps in between do not
    // show.
    panel_.hide();
    ToolBar1->setVisible(show);
    AlignPanels();
    panel_.show();
    view_.painters().formPaintAllowed = true;
    const PagePainters& look = view_.painters();
    // LayoutViewArea made the same test earlier; it is repeated after the moves so that the
    // repaint finds a background of the engine's view size. One that fits already is not built
    // again.
    if (options_.BookMode && (look.bookSkinChanged || look.bookBackground.Width() != engine_.viewWidth ||
                              look.bookBackground.Height() != engine_.viewHeight))
        BuildBookSkinBackground();
    if (!options_.BookMode && (look.scrollSkinChanged || look.scrollBackground.Width() != engine_.viewWidth ||
                               look.scrollBackground.Height() != engine_.viewHeight))
        BuildScrollSkinBackground();
    // repaint draws before it returns, where update would only queue the drawing, so the surface
    // is drawn while toolBarSwitchMark is still cleared.
    surface_.repaint();
    surface_.setFocus();
    toolBarSwitchMark = true;
}

void MainChrome::PopMenuFullscreen1Click() {
    // The old value is put back rather than 0, so a call made during an update of the controls
    // does not end that update's guard. ChangedAll comes after the restoring, so it does not run
    // under the guard set here.
    const uint8_t guard = options_.UpdatingControls;
    options_.UpdatingControls = 1;
    if (fullScreenMark != 3) {
        // Has to be read before the window changes, as LeaveFullScreen restores from it. The top
        // left corner picks the monitor: a window at x 1900 on a screen 1920 wide fills that
        // screen, even if most of it lies on the next one. A corner outside every screen falls
        // back to the primary screen's size at 0, 0.
        savedBounds = window_.geometry();
        const QScreen* monitor = MonitorAt(savedBounds.topLeft());
        const QScreen* primary = QGuiApplication::primaryScreen();
        const QRect bounds = monitor ? monitor->geometry()
                                     : QRect(QPoint(0, 0), primary ? primary->geometry().size() : QSize(640, 480));
        fullScreenMark = 3;
        window_.setWindowFlag(Qt::FramelessWindowHint, true);
        window_.setGeometry(bounds);
        // Changing a window flag hides the window in Qt, so it has to be shown again; the same
        // holds in LeaveFullScreen.
        window_.show();
    } else {
        LeaveFullScreen();
    }
    surface_.setFocus();
    view_.painters().InvalidateView();
    options_.UpdatingControls = guard;
    options_.ChangedAll();
    if (IsLibraryShown() && forms_.library) {
        // Calls the window directly and leaves the button pressed; OpenFileClick would also stop
        // the scrolling and save the book's state.
        forms_.library->HideWindow();
        forms_.library->ShowWindow();
    }
}

void MainChrome::LeaveFullScreen() {
    fullScreenMark = 0;
    window_.setWindowFlag(Qt::FramelessWindowHint, false);
    // Clears a maximised or minimised state, so that the geometry set below takes effect.
    window_.setWindowState(Qt::WindowNoState);
    // The work area is that of the screen the window is on now, then that of the primary screen,
    // and without any screen 640 by 480.
    const QScreen* s = window_.screen() ? window_.screen() : QGuiApplication::primaryScreen();
    const QRect work = s ? s->availableGeometry() : QRect(0, 0, 640, 480);
    window_.setGeometry(BoundsInWorkArea(savedBounds, work, window_.minimumSize()));
    window_.show();
}

bool MainChrome::IsOverInfoPanel(int screenX, int screenY) const {
    // The point is mapped into the box because its rect starts at 0, 0. With the tool bar hidden
    // the box is not visible either, and the answer is false.
    const QPoint p = PaintBoxToolBarFloat->mapFromGlobal(QPoint(screenX, screenY));
    return PaintBoxToolBarFloat->isVisible() && PaintBoxToolBarFloat->rect().contains(p);
}

bool MainChrome::GaugeCursorPos(int& x, int& y) const {
    // On false x and y are left untouched. True means only that the gauge shows: the position can
    // be negative or past its edges, so the caller checks the range.
    if (!PaintBoxToolBarGauge->isVisible())
        return false;
    const QPoint p = PaintBoxToolBarGauge->mapFromGlobal(QCursor::pos());
    x = p.x();
    y = p.y();
    return true;
}

void MainChrome::PaintSpeedGauge() {
    if (ToolBar1->isVisible())
        PaintBoxToolBarGauge->repaint();
}

void MainChrome::PaintToolBarBoxes() {
    if (!ToolBar1->isVisible())
        return;
    PaintBoxToolBarGauge->repaint();
    PaintBoxToolBarFloat->repaint();
}

void MainChrome::SetPanelMainColor(platform::Color color) {
    const platform::Color rgb = platform::ColorToRGB(color);
    QPalette palette = panel_.palette();
    // Red is the lowest byte: 0xFF8040 gives red 64, green 128 and blue 255.
    palette.setColor(QPalette::Window, QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
    panel_.setPalette(palette);
}

void MainChrome::BuildScrollSkinBackground() {
    // Before ConnectBackgrounds, or after it was given null, a layout simply builds no background.
    if (backgrounds_)
        backgrounds_->BuildScrollSkinBackground();
}

void MainChrome::BuildBookSkinBackground() {
    if (backgrounds_)
        backgrounds_->BuildBookSkinBackground();
}

// ---- size and layout --------------------------------------------------------------------------

void MainChrome::AlignPanels() {
    // isVisibleTo asks whether the bar would show once the window does, so the layout is right
    // before the first showing, when isVisible is still false. In a window 700 high the panel
    // starts at 37 and is 663 high.
    const int top = ToolBar1->isVisibleTo(&window_) ? kToolBarHeight : 0;
    if (top > 0) {
        ToolBar1->setGeometry(0, 0, window_.width(), kToolBarHeight);
        ToolBar1Resize();
    }
    panel_.setGeometry(0, top, window_.width(), std::max(window_.height() - top, 0));
    surface_.setGeometry(panel_.rect());
    // Anchored to the left and the bottom: its top stays where its full height ends at the bottom.
    if (PanelOptions) {
        // In a window 700 high a saved height of 250 puts the top at 450. A closed panel is placed
        // by the same height, so it is already in position when it opens.
        PanelOptions->move(0, window_.height() - PanelOptions->SavedHeight());
        PanelOptions->raise();
    }
}

void MainChrome::FormResize() {
    // The layout and repaint below can bring on another resize; resizing stops it from entering
    // here a second time.
    if (FirstShowingPending || resizing)
        return;
    resizing = true;
    // Scrolling is off while the view's size, the prepared text and the picture are brought in
    // line, and is set back after the repaint. Prepare follows LayoutViewArea because the new view
    // size is set there.
    const bool wasScrolling = options_.Scrolling != 0;
    options_.SetScrolling(0);
    LayoutViewArea(0);
    engine_.Prepare();
    surface_.repaint();
    options_.SetScrolling(wasScrolling ? 1 : 0);
    resizing = false;
}

void MainChrome::LayoutViewArea(int extraHeight) {
    // The bar area beside the text is not part of the view: a surface of 800 with a bar area of 20
    // gives 780. extraHeight is a change the surface's own height does not show yet, and is 0 on a
    // plain resize.
    const int W = surface_.width() - surface_.barAreaWidth;
    const int H = surface_.height() + extraHeight;
    engine_.viewWidth = W;
    engine_.viewHeight = H;
    const PagePainters& v = view_.painters();
    if (options_.BookMode) {
        QivSkinColumn& columns = engine_.skinColumns;
        // Without columns the present view becomes the design size and gets a single column. A
        // view of 780 by 600 with margins of 30 gives a column width of 720 and a height of 540.
        // Later sizes find this column and are only rescaled.
        if (!columns.First) {
            const int M = options_.PropMargins;
            columns.DesignWidth = W;
            columns.DesignHeight = H;
            columns.ColumnWidth = W - 2 * M;
            new QivSkinColumnObject(&columns, M, H - 2 * M, M);
        }
        columns.Rescale(W, H);
        if (v.bookSkinChanged || v.bookBackground.Width() != W || v.bookBackground.Height() != H)
            BuildBookSkinBackground();
        // Book view ends here, so the margin arrows' limit and the scroll background wait for the
        // next layout in scroll view.
        return;
    }
    // The margins' arrows go up to half the text width (typing may go past).
    if (PanelOptions)
        for (const char* name : {"EditPropMargins", "EditFixMargins"})
            if (auto* margins = dynamic_cast<OptionNumberEdit*>(PanelOptions->Control<QWidget>(name)))
                margins->SetStepHigh(W / 2);
    // A background of the same skin and size is kept, so a repeated layout does not build it
    // again.
    if (v.scrollSkinChanged || v.scrollBackground.Width() != W || v.scrollBackground.Height() != H)
        BuildScrollSkinBackground();
}

