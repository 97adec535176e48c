/*
 * Builds the options panel as one frame and keeps its tree and its page stack in step. The table
 * kTree ties everything together: a row's position is the slot, and the same slot indexes
 * optionPages and optionNodes and is stored, offset by 256, in the tree node. The constructor
 * makes the controls, the page table, the About picture and the texts, but leaves the tree empty
 * until BuildOptionsTree runs, directly or through ApplyLanguage. From then on a selected node
 * reaches TreeViewChange, which shows its page and notifies the options. treeGuard mutes that path
 * while the tree is being rebuilt or a change is already under way.
 */
#include "options/options_panel.h"

#include "options/options_pages.h"
#include "options/splash_picture.h"
#include "book/options.h"
#include "common/pictures/pixel_ops.h"
#include "common/text/header_values.h"
#include "platform/forms/form.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/system_colors.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

namespace {

// Design sizes at 96 pixels per inch.
constexpr int kPanelWidth = 502;
constexpr int kPanelHeight = 339;
// Also the side of the square close button, so that the button fills the height of the strip.
constexpr int kCaptionHeight = 12;
constexpr int kTreeWidth = 185;
constexpr int kPageWidth = 296;
constexpr int kPageHeight = 274;
constexpr int kCloseHeight = 25;
constexpr int kAboutWidth = 264;
constexpr int kAboutHeight = 136;
constexpr int kTreeIndent = 19;
// The system colour indexes (platform/gfx/system_colors.h) of active captions and of the second
// colour of their gradient.
constexpr int kColorActiveCaption = 2;
constexpr int kColorGradientActiveCaption = 27;

// A row's position in the table is its slot, so rows can't be reordered without changing the kSlot
// constants and the parent numbers. A parent must stand at a lower slot than its children, because
// the nodes are created in slot order.
struct TreeRow {
    const char* key;  // null: slot without a node
    int parent;       // slot of the parent, -1 for a root node
    // Object name of the page. Slots may share one: 5 and 9 both show AA_TabSheetSpeed, 21 and 22
    // both show AA_TabSheetAbout, so a page does not tell which slot is selected.
    const char* page;
};

// By slot: the node's caption key, its parent and the page it shows.
constexpr TreeRow kTree[kOptionSlots] = {
    {"TreeBook", -1, "AA_TabSheetBook"},
    {"TreeSetup", -1, "AA_TabSheetSetup"},
    {"TreeModeNew", -1, "AA_TabSheetModeNew"},
    {"TreeScrollFormat", 2, "AA_TabSheetScrollFormat"},
    {"TreeScrollScroll", 3, "AA_TabSheetScrollScroll"},
    {"TreeSpeed", 3, "AA_TabSheetSpeed"},
    {"TreeFontProp", 3, "AA_TabSheetFontProp"},
    {"TreeFontFixed", 3, "AA_TabSheetFontFix"},
    {"TreeBookFormat", 2, "AA_TabSheetBookFormat"},
    {"TreeSpeed", 8, "AA_TabSheetSpeed"},
    {"TreeFontBook", 8, "AA_TabSheetFontBook"},
    {"TreeBookSkin", 8, "AA_TabSheetBookSkin"},
    {"TreeColor", -1, "AA_TabSheetColor"},
    {"TreeSpeech", 2, "AA_TabSheetSpeech"},
    {"TreeSpeed", 13, "AA_TabSheetSpeechSpeed"},
    {"TreeDictionary", 13, "AA_TabSheetSpeechDict"},
    {"TreeCursor", -1, "AA_TabSheetCursor"},
    {"TreeToolBar", -1, "AA_TabSheetToolBar"},
    {"TreeOptions", -1, "AA_TabSheetOptions"},
    {"TreeAlarm", -1, "AA_TabSheetAlarm"},
    {nullptr, -1, "AA_TabSheetTele"},
    {"TreeHelp", -1, "AA_TabSheetAbout"},
    {"TreeAbout", -1, "AA_TabSheetAbout"},
    {"TreeScrollSkin", 3, "AA_TabSheetScrollSkin"},
};

// A widget that its owner paints and that reports a press.
class PaintBox final : public QWidget {
public:
    PaintBox(QWidget* parent, std::function<void(QPainter&)> paint, std::function<void()> press = {})
        : QWidget(parent), paint_(std::move(paint)), press_(std::move(press)) {}

protected:
    // The callback is called unchecked and must not be empty; it draws with a painter that lives
    // only for this event.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paint_(painter);
    }
    // Reacts to any mouse button. The base handler is not called, so the press stays accepted here
    // and does not travel on to the parent widget.
    void mousePressEvent(QMouseEvent*) override {
        if (press_)
            press_();
    }

private:
    std::function<void(QPainter&)> paint_;
    std::function<void()> press_;
};

// Resolves a system colour index to a real colour first, then swaps the byte order:
// platform::Color holds red in its lowest byte, so 0xFF8000 gives red 0, green 128, blue 255.
QRgb RgbOf(platform::Color color) {
    const platform::Color c = platform::ColorToRGB(color);
    return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Interpolates in floating point and rounds to nearest; floor keeps this right for falling
// channels too. With last 4, a 0 and b 255, column 1 gives 63.75 and so 64. last must not be 0.
int Channel(int c, int last, int a, int b) {
    return int(std::floor(double(c) * (b - a) / last + a + 0.5));
}

}  // namespace

// The range is tested on the 64-bit value before it is narrowed. 270 gives slot 14; 280, or the 0
// of a node without data, falls back to slot 0.
int OptionSlotOfData(int64_t data) {
    return data >= kOptionNodeDataBase && data < kOptionNodeDataBase + kOptionSlots ? int(data - kOptionNodeDataBase)
                                                                                     : kSlotBookInfo;
}

// A gradient from a to b across the strip; a strip one pixel wide takes a.
QImage CaptionStripImage(int width, int height, QRgb a, QRgb b) {
    QImage image(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
    // At least 1, so that a strip one pixel wide does not divide by zero; its only column is 0,
    // which yields a.
    const int last = std::max(width - 1, 1);
    for (int c = 0; c < width; ++c) {
        const QRgb colour = qRgb(Channel(c, last, qRed(a), qRed(b)), Channel(c, last, qGreen(a), qGreen(b)),
                                 Channel(c, last, qBlue(a), qBlue(b)));
        for (int y = 0; y < height; ++y)
            image.setPixel(c, y, colour);
    }
    return image;
}

OptionsPanel::OptionsPanel(platform::Form& window, QivOptions& options, QComboBox& language, Hooks hooks)
    : QFrame(&window), window_(window), options_(options), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("PanelOptions"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
    // The order of these calls matters: the page table finds by name the pages that BuildFrame
    // creates, the About picture is sized to the paint box that FillPageTable adds, and the texts
    // go to controls that must all exist by then.
    BuildFrame(language);
    FillPageTable();
    MakeAboutPicture();
    SetControlTexts();
    // Agrees with SelectedSlot, which reports slot 0 as long as the tree has no current node.
    AA_PageControl->setCurrentWidget(AA_TabSheetBook);
}

// Lays out a grid of two columns: the caption row across both, then the tree beside the pages,
// then the Close button beside the profile row. Each control gets its object name here, because
// texts and lookups go by that name.
void OptionsPanel::BuildFrame(QComboBox& language) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(kCaptionHeight);
    auto* caption = new QHBoxLayout(Panel1);
    caption->setContentsMargins(0, 0, 0, 0);
    caption->setSpacing(0);
    PaintBoxCaption = new PaintBox(Panel1, [this](QPainter& p) { PaintBoxCaptionPaint(p); });
    PaintBoxCaption->setObjectName(QStringLiteral("PaintBoxCaption"));
    caption->addWidget(PaintBoxCaption, 1);
    auto* panel2 = new QWidget(Panel1);
    panel2->setObjectName(QStringLiteral("Panel2"));
    panel2->setFixedSize(kCaptionHeight, kCaptionHeight);
    SpeedButtonClose = new QToolButton(panel2);
    SpeedButtonClose->setObjectName(QStringLiteral("SpeedButtonClose"));
    SpeedButtonClose->setGeometry(0, 0, kCaptionHeight, kCaptionHeight);
    SpeedButtonClose->setText(QStringLiteral("×"));
    SpeedButtonClose->setAutoRaise(true);
    // A click on the strip's button leaves the keyboard focus where it was.
    SpeedButtonClose->setFocusPolicy(Qt::NoFocus);
    caption->addWidget(panel2);
    grid->addWidget(Panel1, 0, 0, 1, 2);

    TreeView = new QTreeWidget(this);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    TreeView->setIndentation(kTreeIndent);
    TreeView->header()->setStretchLastSection(false);
    // The column follows its longest caption rather than the width of the view, so a caption that
    // is too long can be scrolled to.
    TreeView->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    grid->addWidget(TreeView, 1, 0);

    AA_PageControl = new QStackedWidget(this);
    AA_PageControl->setObjectName(QStringLiteral("AA_PageControl"));
    BuildOptionPages(*AA_PageControl, language);
    grid->addWidget(AA_PageControl, 1, 1);

    BitBtn1 = new QPushButton(this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setFixedHeight(kCloseHeight);
    grid->addWidget(BitBtn1, 2, 0);

    auto* profiles = new QHBoxLayout;
    profiles->setSpacing(2);
    Label25 = new QLabel(this);
    Label25->setObjectName(QStringLiteral("Label25"));
    profiles->addWidget(Label25);
    ComboBoxProfile = new QComboBox(this);
    ComboBoxProfile->setObjectName(QStringLiteral("ComboBoxProfile"));
    ComboBoxProfile->setMaxVisibleItems(20);
    profiles->addWidget(ComboBoxProfile, 1);
    // Makes one small button of the profile row and appends it, so the order of the calls below is
    // the order on screen. The panel owns the buttons.
    const auto small = [&](const char* name, const char16_t* glyph) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(QString::fromUtf16(glyph));
        button->setFixedSize(22, 22);
        profiles->addWidget(button);
        return button;
    };
    SpeedButtonProfileAdd = small("SpeedButtonProfileAdd", u"+");
    SpeedButtonProfileDel = small("SpeedButtonProfileDel", u"−");
    SpeedButtonProfileDelAll = small("SpeedButtonProfileDelAll", u"×");
    SpeedButtonProfileEdit = small("SpeedButtonProfileEdit", u"…");
    grid->addLayout(profiles, 2, 1);

    // Called without a check, unlike openHelp, so the close hook must be set.
    connect(SpeedButtonClose, &QToolButton::clicked, this, [this] { hooks_.close(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { hooks_.close(); });
    connect(TreeView, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { TreeViewChange(current); });
}

// Resolves the page names of kTree into pointers, so that a tree change needs no search.
// BuildOptionPages must have run, since a name it did not create would leave a null entry.
void OptionsPanel::FillPageTable() {
    for (int slot = 0; slot < kOptionSlots; ++slot)
        optionPages[size_t(slot)] = Control<QWidget>(kTree[slot].page);
    AA_TabSheetBook = optionPages[kSlotBookInfo];
    AA_TabSheetAbout = optionPages[kSlotAbout];
    // The About picture in its box, as wide and high as the picture at this screen's density.
    auto* box = Control<QGroupBox>("GroupBoxAbout");
    // At 120 pixels per inch the scale is 1.25, and the box of 264 by 136 becomes 330 by 170.
    const double scale = logicalDpiX() / 96.0;
    PaintBoxAbout = new PaintBox(box, [this](QPainter& p) { PaintBoxAboutPaint(p); },
                                 [this] { PaintBoxAboutMouseDown(); });
    PaintBoxAbout->setObjectName(QStringLiteral("PaintBoxAbout"));
    PaintBoxAbout->setFixedSize(int(kAboutWidth * scale + 0.5), int(kAboutHeight * scale + 0.5));
    PaintBoxAbout->setCursor(Qt::PointingHandCursor);
    // The cast is unchecked: the group box must already have a grid layout with its first cell
    // meant for the picture.
    static_cast<QGridLayout*>(box->layout())->addWidget(PaintBoxAbout, 0, 0);
}

void OptionsPanel::MakeAboutPicture() {
    aboutPicture = std::make_unique<platform::Bitmap>();
    LoadSplashPicture(*aboutPicture);
    // Written before the resize, so that the texts are scaled together with the picture. They
    // depend on the language, which is why ApplyLanguage makes the whole picture anew.
    WriteSplashPictureTexts(*aboutPicture, window_.GetText(kSplashTaglineRow.key));
    if (PaintBoxAbout->width() == aboutPicture->Width() && PaintBoxAbout->height() == aboutPicture->Height())
        return;
    auto resized = std::make_unique<platform::Bitmap>(PaintBoxAbout->width(), PaintBoxAbout->height());
    // A refusal keeps the picture at its own size.
    if (ResampleBitmap24(aboutPicture.get(), resized.get()) == 0)
        aboutPicture = std::move(resized);
}

// Every control whose name has a text takes it: a tool button as its hint, a group box as its
// title, a button or label as its text.
void OptionsPanel::SetControlTexts() {
    const platform::FormTexts& texts = window_.Texts();
    for (QWidget* control : findChildren<QWidget*>()) {
        const std::string key = control->objectName().toStdString();
        // The English table decides whether a name has a text at all. A control without one keeps
        // what it shows.
        if (key.empty() || !texts.HasText(key, platform::kEnglish))
            continue;
        const QString text = QString::fromStdU16String(texts.GetText(key));
        // Must be tested before QAbstractButton, from which QToolButton derives; otherwise the
        // hint would replace glyphs such as "+" on the button's face.
        if (auto* tool = qobject_cast<QToolButton*>(control))
            tool->setToolTip(text);
        else if (auto* box = qobject_cast<QGroupBox*>(control))
            box->setTitle(text);
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            button->setText(text);
        else if (auto* label = qobject_cast<QLabel*>(control))
            label->setText(text);
    }
    FitSize();
}

// Measured on polished controls: the style's sizes are known only then.
void OptionsPanel::FitSize() {
    ensurePolished();
    const double scale = logicalDpiY() / 96.0;
    // Drops the cached sizes, which may still stem from the texts of the previous language.
    layout()->invalidate();
    const QSize need = layout()->minimumSize();
    // The page control's design size within the design panel.
    const QSize pages = AA_PageControl->minimumSizeHint();
    // The third candidate swaps the pages' own minimum for their design width, so that a wide tree
    // does not squeeze them. At scale 1, a need of 600 with pages of 280 gives 600 - 280 + 296 =
    // 616.
    const int width = std::max({int(kPanelWidth * scale + 0.5), need.width(),
                                need.width() - pages.width() + int(kPageWidth * scale + 0.5)});
    savedHeight_ = std::max({int(kPanelHeight * scale + 0.5), need.height(),
                             need.height() - pages.height() + int(kPageHeight * scale + 0.5)});
    setFixedWidth(width);
    // A panel of height 0 stays at 0; its height is only recorded, for SavedHeight to report.
    if (height() != 0)
        setFixedHeight(savedHeight_);
}

void OptionsPanel::ApplyLanguage() {
    SetControlTexts();
    MakeAboutPicture();
    PaintBoxAbout->update();
    BuildOptionsTree();
}

int OptionsPanel::SelectedSlot() const {
    const QTreeWidgetItem* node = TreeView->currentItem();
    return node ? OptionSlotOfData(node->data(0, Qt::UserRole).toLongLong()) : kSlotBookInfo;
}

void OptionsPanel::BuildOptionsTree() {
    // Clearing the tree and setting the current node both emit currentItemChanged; the guard keeps
    // them from switching the page and notifying the options.
    treeGuard = 1;
    // Read before the tree is cleared, since it comes from the current node.
    const int selected = SelectedSlot();
    TreeView->setUpdatesEnabled(false);
    TreeView->clear();
    // The old nodes were deleted by the clear, so no pointer to them may remain.
    optionNodes.fill(nullptr);
    for (int slot = 0; slot < kOptionSlots; ++slot) {
        const TreeRow& row = kTree[slot];
        if (!row.key)
            continue;
        const QString caption = QString::fromStdU16String(window_.GetText(row.key));
        QTreeWidgetItem* node = row.parent < 0 ? new QTreeWidgetItem(TreeView, QStringList{caption})
                                               : new QTreeWidgetItem(optionNodes[size_t(row.parent)], QStringList{caption});
        node->setData(0, Qt::UserRole, qlonglong(kOptionNodeDataBase + slot));
        optionNodes[size_t(slot)] = node;
    }
    if (QTreeWidgetItem* node = optionNodes[size_t(selected)])
        TreeView->setCurrentItem(node);
    TreeView->expandAll();
    // As wide as the tree was laid out, or as its widest node in this language.
    int widest = 0;
    const QFontMetrics metrics(TreeView->font());
    for (const QTreeWidgetItem* node : optionNodes)
        if (node) {
            // Slot 14 lies under 13, which lies under 2: depth 3, so its text starts after 3 * 19
            // = 57 pixels.
            int depth = 1;  // the root's branch sign takes an indent too
            for (const QTreeWidgetItem* up = node->parent(); up; up = up->parent())
                ++depth;
            widest = std::max(widest, depth * TreeView->indentation() + metrics.horizontalAdvance(node->text(0)));
        }
    const int width = std::max(int(kTreeWidth * logicalDpiX() / 96.0 + 0.5),
                               widest + 2 * TreeView->frameWidth() + 8 +
                                   TreeView->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    TreeView->setFixedWidth(width);
    BitBtn1->setFixedWidth(width);
    // Comes after the new tree width is fixed, because the panel's width is derived from it.
    FitSize();
    TreeView->setUpdatesEnabled(true);
    TreeView->update();
    treeGuard = 0;
}

// Handles a new current node; null counts as slot 0.
void OptionsPanel::TreeViewChange(QTreeWidgetItem* node) {
    if (treeGuard)
        return;
    // Also keeps out a tree change set off by the notification or the help hook below.
    treeGuard = 1;
    const int slot = node ? OptionSlotOfData(node->data(0, Qt::UserRole).toLongLong()) : kSlotBookInfo;
    // Raised only around the page switch and cleared again before the options are notified.
    options_.UpdatingControls = 1;
    AA_PageControl->setCurrentWidget(optionPages[size_t(slot)]);
    options_.UpdatingControls = 0;
    // The new page is filled by the notification; the book is not laid out again.
    options_.ChangedAllButLayout();
    // Help shares the About page, so opening the help is what sets this node apart; without a hook
    // only the page changes.
    if (slot == kSlotHelp && hooks_.openHelp)
        hooks_.openHelp();
    treeGuard = 0;
}

void OptionsPanel::PaintBoxCaptionPaint(QPainter& painter) {
    // Drawn afresh at each paint, so it follows the present width and system colours.
    painter.drawImage(0, 0,
                      CaptionStripImage(PaintBoxCaption->width(), PaintBoxCaption->height(),
                                        RgbOf(platform::kSystemColorFlag | kColorActiveCaption),
                                        RgbOf(platform::kSystemColorFlag | kColorGradientActiveCaption)));
}

void OptionsPanel::PaintBoxAboutPaint(QPainter& painter) {
    // Drawn from the top left at the picture's own size, which differs from the box if the resize
    // was refused.
    painter.drawImage(0, 0, aboutPicture->Image());
}

// The product has no home page of its own here: the picture opens the help page.
void OptionsPanel::PaintBoxAboutMouseDown() {
    if (hooks_.openHelp)
        hooks_.openHelp();
}
