#pragma once
// The options panel of the main window: a caption strip with a close button, the options tree on
// the left, the settings pages on the right (a stacked widget: the tree alone changes the page),
// the Close button and the profile row. The panel lies over the reading view at the bottom left
// of the window; the Options tool button shows and hides it.
//
// Every control carries its name as its object name, so that the code that wires a control to
// its setting finds it with Control<T>(name). A control's text is the text of the key of its
// name in the main window's table (radio items "<group>_<index>"); a tool button's key gives its
// hint.

#include "platform/gfx/bitmap.h"

#include <QFrame>
#include <QRgb>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QComboBox;
class QGroupBox;
class QImage;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QivOptions;

namespace platform {
class Form;
class FormTexts;
}

inline constexpr int kOptionSlots = 24;
// A tree node's data is this plus its slot.
inline constexpr int kOptionNodeDataBase = 256;
inline constexpr int kSlotBookInfo = 0;
inline constexpr int kSlotSpeech = 13;
inline constexpr int kSlotSpeechVoice = 14;
inline constexpr int kSlotSpeechDictionary = 15;
inline constexpr int kSlotTeleprompter = 20;  // a page without a node
inline constexpr int kSlotHelp = 21;
inline constexpr int kSlotAbout = 22;

// The slot of a node's data: data - 256 for 256..279, else 0 (the book information).
int OptionSlotOfData(int64_t data);

// The caption strip's picture: column c of W takes, per channel, the colour from a (column 0) to
// b (column W - 1) in even steps, rounded. A strip one column wide takes a.
QImage CaptionStripImage(int width, int height, QRgb a, QRgb b);

// The English and Russian texts of the panel, its tree and its pages.
void SetOptionsPanelTexts(platform::FormTexts& texts);

class OptionsPanel final : public QFrame {
public:
    struct Hooks {
        std::function<void()> close;     // the Close buttons: hide the panel
        std::function<void()> openHelp;  // the "Help" node and the About picture
    };

    // Builds the panel on window with its pages; language is the window's combo box, which
    // moves onto the Setup page.
    OptionsPanel(platform::Form& window, QivOptions& options, QComboBox& language, Hooks hooks);
    OptionsPanel(const OptionsPanel&) = delete;
    OptionsPanel& operator=(const OptionsPanel&) = delete;

    // ---- controls
    QWidget* Panel1;           // the caption row
    QWidget* PaintBoxCaption;  // the caption strip
    QToolButton* SpeedButtonClose;
    QTreeWidget* TreeView;
    QStackedWidget* AA_PageControl;
    QPushButton* BitBtn1;
    QLabel* Label25;
    QComboBox* ComboBoxProfile;
    QToolButton* SpeedButtonProfileAdd;
    QToolButton* SpeedButtonProfileDel;
    QToolButton* SpeedButtonProfileDelAll;
    QToolButton* SpeedButtonProfileEdit;
    QWidget* PaintBoxAbout;

    // The pages, and the page and the node of each tree slot (slot 20 has no node).
    QWidget* AA_TabSheetBook;
    QWidget* AA_TabSheetAbout;
    std::array<QWidget*, kOptionSlots> optionPages{};
    std::array<QTreeWidgetItem*, kOptionSlots> optionNodes{};
    uint8_t treeGuard = 0;

    // The picture of the About page: the splash picture with the version, at the paint box's size.
    std::unique_ptr<platform::Bitmap> aboutPicture;

    // A control of the panel by its name; null when there is none of that name and kind.
    template <class T>
    T* Control(const char* name) const {
        return findChild<T*>(QString::fromLatin1(name));
    }

    // The panel's height when shown (its layout's need, at least the design height).
    int SavedHeight() const { return savedHeight_; }
    // The panel takes its design size, or more where its texts in this language need it.
    void FitSize();

    // Rebuilds the tree in the interface language and keeps the selected slot and its page.
    void BuildOptionsTree();
    void TreeViewChange(QTreeWidgetItem* node);
    // The texts of the controls in the interface language, and the tree anew.
    void ApplyLanguage();
    // The slot whose node is selected (0 without one).
    int SelectedSlot() const;

    void PaintBoxCaptionPaint(QPainter& painter);
    void PaintBoxAboutPaint(QPainter& painter);
    void PaintBoxAboutMouseDown();

private:
    void BuildFrame(QComboBox& language);
    void FillPageTable();
    void MakeAboutPicture();
    void SetControlTexts();

    platform::Form& window_;
    QivOptions& options_;
    Hooks hooks_;
    int savedHeight_ = 0;
};
