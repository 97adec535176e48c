/*
 * Runs the book and scroll skin pages: it lists the packages of each skin folder, copies new ones
 * in, passes the user's choice to the settings and paints the previews. Attach has to come first,
 * since the lists and handlers do nothing while their boxes are null. A choice goes from a box's
 * signal to the settings' setters, and then the preview is asked to repaint. A repaint comes back
 * through eventFilter, which draws the skin as it is loaded at that moment.
 * options_.UpdatingControls keeps the change handlers from reacting to changes made by code.
 */
#include "options/skin_pages.h"

#include "book/options.h"
#include "book/skin_column.h"
#include "common/files/file_system.h"
#include "common/text/wide_text.h"
#include "platform/forms/form.h"
#include "view/page_painters.h"
#include "view/skin_loader.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QSignalBlocker>

#include <algorithm>

namespace {

QString ToQString(const QivWideString& text) {
    return QString::fromStdU16String(text.ToWideString());
}

QivWideString FromQString(const QString& text) {
    return QivWideString::FromWideString(text.toStdU16String());
}

bool SameNameNoCase(const QivWideString& a, const QivWideString& b) {
    return WideCompareNoCase(a.View().data(), a.Length(), b.View().data(), b.Length()) == 0;
}

// "Description|pattern" pairs as Qt's name filters; a description already naming its patterns in
// parentheses stays as it is.
QString QtNameFilter(const QString& filter) {
    // "Skins|*.a;*.b" becomes "Skins (*.a *.b)", and several pairs are joined with ";;". A part
    // left without a partner is dropped, and text without any pair is returned unchanged.
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << (parts[i].contains(u'(') ? parts[i]
                                            : QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(u';', u' ')));
    return filters.isEmpty() ? filter : filters.join(QStringLiteral(";;"));
}

QStringList ChooseWithQtDialog(QWidget* parent, const QString& title, const QString& filter) {
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Cancelling gives an empty list, which AddSkins takes as nothing to do.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

// Copies source into folder under its own name, never over a file of that name, also one that
// appears while the copy is written.
void CopyWithoutReplacing(const QString& source, const QivWideString& folder) {
    const QString name = QFileInfo(source).fileName();
    // Plain joining works because the folder ends with a separator.
    const QivWideString target = FromQString(ToQString(folder) + name);
    // A name already taken is skipped without a message, and AddSkins goes on with the next file.
    if (IsExistingPath(target))
        return;
    CopyFileNoReplaceTo(FromQString(source), target, 16);
}

void Crossed(QImage& image) {
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::red, 3));
    painter.drawLine(0, 0, image.width(), image.height());
    painter.drawLine(image.width(), 0, 0, image.height());
}

// Lightens the pixels of the rectangle whose x + y is even by 96 and darkens the others by 96.
void Checkerboard(QImage& image, int x0, int y0, int w, int h) {
    // The rectangle is clipped to the image because the loop writes raw bytes. The sums are 64-bit
    // so that a large position plus size cannot overflow. With x0 = -5 and w = 20, columns 0 to 14
    // are changed.
    const int left = std::max(x0, 0), top = std::max(y0, 0);
    const int right = std::min<int64_t>(int64_t(x0) + w, image.width());
    const int bottom = std::min<int64_t>(int64_t(y0) + h, image.height());
    for (int y = top; y < bottom; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = left; x < right; ++x)
            for (int c = 0; c < 3; ++c) {
                // Three bytes per pixel, so the image must be Format_RGB888, as SkinPreview
                // creates it.
                uchar& v = row[x * 3 + c];
                // The parity uses image coordinates, not the rectangle's own, so the pattern runs
                // on unbroken between neighbouring rectangles. Values are clamped: 200 becomes 255
                // when lightened, and 50 becomes 0 when darkened.
                v = (x + y) % 2 == 0 ? uchar(std::min(v + 96, 255)) : uchar(std::max(v - 96, 0));
            }
    }
}

}  // namespace

QImage SkinPreview(const ViewSkin& skin, const QivSkinColumn* columns, int width, int height) {
    // A QImage with a zero side is null and cannot be painted on, so each side is at least 1.
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB888);
    const QImage& picture = skin.picture.Image();
    // A picture without a side cannot be stretched or repeated: the crossed-out page instead.
    if (skin.picture.Width() < 1 || skin.picture.Height() < 1 || (skin.state != 1 && skin.state != 2)) {
        Crossed(image);
        return image;
    }
    QPainter painter(&image);
    if (skin.state == 1) {
        // Tiles start at the top left corner, and those crossing the right or bottom edge are cut
        // off.
        for (int y = 0; y < image.height(); y += picture.height())
            for (int x = 0; x < image.width(); x += picture.width())
                painter.drawImage(x, y, picture);
        return image;
    }
    painter.drawImage(QRect(0, 0, image.width(), image.height()), picture);
    // Checkerboard writes to the pixels directly, so painting has to be finished first.
    painter.end();
    if (columns != nullptr)
        for (const QivSkinColumnObject* c = columns->First; c != nullptr; c = c->Next)
            Checkerboard(image, c->ScaledLeft(image.width()), c->ScaledTop(image.height()), c->ScaledWidth(image.width()),
                         c->ScaledHeight(image.height()));
    return image;
}

// lastBookMode_ starts from the current mode, so a window opened in book view does not count as
// having just switched to it in ChooseFirstBookSkin.
SkinPages::SkinPages(platform::Form& window, QivOptions& options, QivSkinColumn& columns, SkinKindParts book,
                     SkinKindParts scroll)
    : chooseFiles(&ChooseWithQtDialog),
      window_(window),
      options_(options),
      columns_(columns),
      book_(book),
      scroll_(scroll),
      lastBookMode_(options.BookMode != 0) {}

// Controls are looked up by object name. One that is missing stays null or unconnected, and the
// rest of the page still works.
void SkinPages::Attach(QWidget& panel) {
    bookBox_ = panel.findChild<QComboBox*>(QStringLiteral("TntComboBoxSkins"));
    scrollBox_ = panel.findChild<QComboBox*>(QStringLiteral("TntComboBoxScrollSkins"));
    bookPreview_ = panel.findChild<QWidget*>(QStringLiteral("PaintBoxSkin"));
    scrollPreview_ = panel.findChild<QWidget*>(QStringLiteral("PaintBoxScrollSkin"));
    if (bookBox_)
        connect(bookBox_, &QComboBox::currentIndexChanged, this, [this] { TntComboBoxSkinsChange(); });
    if (scrollBox_)
        connect(scrollBox_, &QComboBox::currentIndexChanged, this, [this] { TntComboBoxScrollSkinsChange(); });
    // The previews are plain widgets, so their painting is taken over by an event filter instead
    // of a subclass.
    for (QWidget* preview : {bookPreview_, scrollPreview_})
        if (preview)
            preview->installEventFilter(this);
    if (auto* add = panel.findChild<QAbstractButton*>(QStringLiteral("SpeedButtonAddSkin")))
        connect(add, &QAbstractButton::clicked, this, [this] { SpeedButtonAddSkinClick(); });
    if (auto* add = panel.findChild<QAbstractButton*>(QStringLiteral("SpeedButtonAddScrollSkin")))
        connect(add, &QAbstractButton::clicked, this, [this] { SpeedButtonAddScrollSkinClick(); });
}

// Returning true ends the paint event here, so the widget's own painting does not run. Other
// events pass through untouched.
bool SkinPages::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Paint || (watched != bookPreview_ && watched != scrollPreview_))
        return false;
    auto* preview = static_cast<QWidget*>(watched);
    QPainter painter(preview);
    if (watched == bookPreview_)
        PaintBoxSkinPaint(painter, preview->width(), preview->height());
    else
        PaintBoxScrollSkinPaint(painter, preview->width(), preview->height());
    return true;
}

void SkinPages::ListBookSkins(bool force) {
    ListSkins(force, true);
}
void SkinPages::ListScrollSkins(bool force) {
    ListSkins(force, false);
}

// Entry 0 of the box is the empty choice, so the first package gets index 1. That lets selection 0
// also mean that the settings' skin was not found.
void SkinPages::ListSkins(bool force, bool book) {
    QComboBox* box = book ? bookBox_ : scrollBox_;
    if (box == nullptr || (!force && box->count() > 0))
        return;
    const QivWideString& chosen = book ? options_.BookSkin : options_.ScrollSkin;
    QStringList items{QString()};
    int selection = 0;
    for (const QivWideString& name : ListSkinPackages((book ? book_ : scroll_).folder)) {
        // The index is taken before the name is appended, so items.size() is the place the name is
        // about to get. The first match is kept.
        if (selection == 0 && SameNameNoCase(name, chosen))
            selection = int(items.size());
        items << ToQString(name);
    }
    {
        // Filling the box is no choice of the user's.
        const QSignalBlocker quiet(box);
        box->clear();
        box->addItems(items);
        box->setCurrentIndex(selection);
    }
    // The signals were blocked while the box was filled, so the change handler has not run and the
    // setting must be emptied here to agree with the box.
    if (selection == 0)
        book ? options_.SetBookSkin(QivWideString()) : options_.SetScrollSkin(QivWideString());
}

void SkinPages::SpeedButtonAddSkinClick() {
    AddSkins(true);
}
void SkinPages::SpeedButtonAddScrollSkinClick() {
    AddSkins(false);
}

void SkinPages::AddSkins(bool book) {
    const QivWideString& folder = (book ? book_ : scroll_).folder;
    // The folder is created before the dialog opens. If that fails, the user is not asked for
    // files that could not be copied.
    if (!ForceFolders(folder))
        return;
    // chooseFiles is a public member preset to the Qt dialog, so another way of choosing files can
    // be put in its place.
    const QStringList files = chooseFiles(&window_, QString::fromStdU16String(window_.GetText("CopySkinTitle")),
                                          QtNameFilter(QString::fromStdU16String(window_.GetText("CopySkinFilter"))));
    if (files.isEmpty())
        return;
    for (const QString& file : files)
        CopyWithoutReplacing(file, folder);
    // The refill is forced because a filled box holds at least the empty entry and would otherwise
    // keep its old list.
    ListSkins(true, book);
}

void SkinPages::TntComboBoxSkinsChange() {
    if (options_.UpdatingControls || bookBox_ == nullptr)
        return;
    // The guard was 0 on entry, so setting it back to 0 below restores it. It covers SetBookSkin
    // but is lowered before SetBookMode.
    options_.UpdatingControls = 1;
    book_.skin.applyFont = true;
    // Index 0 is the empty entry and -1 is no selection, and both give an empty name.
    const QivWideString name = bookBox_->currentIndex() > 0 ? FromQString(bookBox_->currentText()) : QivWideString();
    if (!SameNameNoCase(name, options_.BookSkin))
        options_.SetBookSkin(name);
    options_.UpdatingControls = 0;
    // A named skin turns book view on, and the empty entry turns it off.
    options_.SetBookMode(name.IsEmpty() ? 0 : 1);
    InvalidateSkinPreview(SkinKind::Book);
}

void SkinPages::TntComboBoxScrollSkinsChange() {
    if (options_.UpdatingControls || scrollBox_ == nullptr)
        return;
    options_.UpdatingControls = 1;
    scroll_.skin.applyFont = true;
    const QivWideString name = scrollBox_->currentIndex() >= 0 ? FromQString(scrollBox_->currentText()) : QivWideString();
    if (!SameNameNoCase(name, options_.ScrollSkin))
        options_.SetScrollSkin(name);
    options_.UpdatingControls = 0;
    // Unlike the book page, the empty entry leaves the view mode alone. It only resets the state,
    // so the preview becomes the crossed-out page. Choosing a scroll skin leaves book view.
    if (name.IsEmpty())
        scroll_.skin.state = 0;
    else
        options_.SetBookMode(0);
    InvalidateSkinPreview(SkinKind::Scroll);
}

void SkinPages::PaintBoxSkinPaint(QPainter& painter, int width, int height) {
    // Only book skins have text columns. The scroll preview passes null instead, which skips the
    // checkerboard.
    painter.drawImage(0, 0, SkinPreview(book_.skin, &columns_, width, height));
}

void SkinPages::PaintBoxScrollSkinPaint(QPainter& painter, int width, int height) {
    painter.drawImage(0, 0, SkinPreview(scroll_.skin, nullptr, width, height));
}

void SkinPages::InvalidateSkinPreview(SkinKind kind) {
    // update() only schedules a paint event, so the drawing happens later, in eventFilter.
    if (QWidget* preview = kind == SkinKind::Book ? bookPreview_ : scrollPreview_)
        preview->update();
}

void SkinPages::ChooseFirstBookSkin() {
    const bool bookMode = options_.BookMode != 0;
    // Only the change from another mode to book view counts, judged against the previous call. At
    // least two entries are needed because the first one is the empty choice.
    if (bookMode && !lastBookMode_ && bookBox_ && bookBox_->count() >= 2 && options_.BookSkin.IsEmpty()) {
        // Set before the setter so that a nested call caused by the new skin does not see the same
        // switch again.
        lastBookMode_ = true;
        // The old guard value is restored rather than zeroed, because this may run while a caller
        // already holds the guard.
        const uint8_t guard = options_.UpdatingControls;
        options_.UpdatingControls = 1;
        options_.SetBookSkin(FromQString(bookBox_->itemText(1)));
        // Filling the list again moves the selection to the skin just set.
        ListBookSkins(true);
        options_.UpdatingControls = guard;
    }
    lastBookMode_ = bookMode;
}
