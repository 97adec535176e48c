#pragma once
// The options panel's two skin pages: the lists of installed book and scroll skins, the "Add"
// buttons that copy packages into the skin folders, the choice of a skin (which the settings
// record's change events then load and apply) and the previews of the loaded skins.

#include "common/text/wide_string.h"
#include "view/reading_view_host.h"

#include <QImage>
#include <QObject>
#include <QStringList>

#include <functional>

class QComboBox;
class QPainter;
class QWidget;
class QivOptions;
class QivSkinColumn;
struct ViewSkin;

namespace platform {
class Form;
}

// What a kind's page works on.
struct SkinKindParts {
    QivWideString folder;  // "Skins" or "SkinsScr", with a trailing separator
    ViewSkin& skin;        // the reading view's loaded skin of the kind
};

class SkinPages final : public QObject {
public:
    // Files chosen in an open dialog with that title and Qt name filter; empty when cancelled.
    using ChooseFiles = std::function<QStringList(QWidget* parent, const QString& title, const QString& filter)>;

    SkinPages(platform::Form& window, QivOptions& options, QivSkinColumn& columns, SkinKindParts book,
              SkinKindParts scroll);
    SkinPages(const SkinPages&) = delete;
    SkinPages& operator=(const SkinPages&) = delete;

    // Finds the pages' controls under panel by name and connects them.
    void Attach(QWidget& panel);

    // Without force nothing happens while the box holds items. The box gets the empty entry and
    // the folder's skins, the settings' skin selected (compared without case); when it is not
    // among them the settings' skin name of the kind is emptied.
    void ListBookSkins(bool force);
    void ListScrollSkins(bool force);
    void SpeedButtonAddSkinClick();
    void SpeedButtonAddScrollSkinClick();
    void TntComboBoxSkinsChange();
    void TntComboBoxScrollSkinsChange();
    void PaintBoxSkinPaint(QPainter& painter, int width, int height);
    void PaintBoxScrollSkinPaint(QPainter& painter, int width, int height);
    void InvalidateSkinPreview(SkinKind kind);
    // When the view has just become book view without a book skin, the first listed skin.
    void ChooseFirstBookSkin();

    ChooseFiles chooseFiles;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void ListSkins(bool force, bool book);
    void AddSkins(bool book);

    platform::Form& window_;
    QivOptions& options_;
    QivSkinColumn& columns_;
    SkinKindParts book_;
    SkinKindParts scroll_;
    QComboBox* bookBox_ = nullptr;
    QComboBox* scrollBox_ = nullptr;
    QWidget* bookPreview_ = nullptr;
    QWidget* scrollPreview_ = nullptr;
    bool lastBookMode_ = false;
};

// The pictures the previews draw, by the kind's skin state: 2 the picture stretched (a book
// skin's text columns as a checkerboard of lightened and darkened pixels), 1 the error picture
// repeated, else black crossed in red.
QImage SkinPreview(const ViewSkin& skin, const QivSkinColumn* columns, int width, int height);
