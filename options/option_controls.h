#pragma once
// From the options panel's controls to the reading settings: every control of the pages Setup,
// Options, Speed, the font pages, Mode, the formats with their presets, scroll settings, colour
// correction, Bars and Tool bar is one row of a table that says which setting it writes, how the
// control's state becomes the value and what is accepted. A handler runs its row under the
// refresh guard, so values the program writes into controls store nothing back. The controls are
// found by their object names under the panel; what the panel does not carry is skipped.

#include "book/options.h"
#include "platform/gfx/bitmap.h"
#include "view/reading_view_host.h"

#include <QAbstractSpinBox>
#include <QStyledItemDelegate>
#include <QTimeEdit>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class QComboBox;
class QLineEdit;
class QRadioButton;
class QSlider;

// A whole number as a user types it: an optional sign and decimal digits, blanks around.
// Nothing for any other text and for a number outside 32 bits.
std::optional<int32_t> ParseWholeNumber(std::u16string_view text);
// A gamma value typed with "." or "," as its decimal mark; nothing for any other text.
std::optional<double> ParseGamma(std::u16string_view text);
// Gamma as its edit shows it: "." and up to 15 significant digits.
std::u16string GammaText(double gamma);
// The gamma bar's position -100 .. 100 as a gamma value of three decimals (0.25 .. 4).
double GammaOfBar(int position);
// The bar position a typed gamma moves the bar to: log2 of it times 50, toward zero.
int BarOfTypedGamma(double gamma);

// The text of a cache choice: the pages' memory at 32 bits a pixel of a w x h page area,
// rounded to megabytes, at least 1, and " MB" (in the interface language).
std::u16string CacheSizeText(int choice, int64_t w, int64_t h);
// The disk cache's choices: 1 MB shifted left by the choice, 0 .. 8.
inline constexpr int kDiskCacheChoices = 9;
// The text of a disk cache choice: "1MB" to "256MB" (in the interface language).
std::u16string DiskCacheText(int choice);

// A numeric edit with its up-down arrows: the arrows step the number within their own range,
// while typing may go anywhere (the handler decides what is stored).
class OptionNumberEdit : public QAbstractSpinBox {
public:
    OptionNumberEdit(int low, int high, QWidget* parent = nullptr);
    QLineEdit* edit() const { return lineEdit(); }
    // Moves the arrows' upper end (never below the lower end).
    void SetStepHigh(int high);
    void stepBy(int steps) override;
    QValidator::State validate(QString&, int&) const override { return QValidator::Acceptable; }

protected:
    StepEnabled stepEnabled() const override;

private:
    int low_, high_;
};

// A time of hours and minutes ("HH:mm") that takes typed digits wherever the caret stands: a digit
// typed into a section that is already full starts it afresh, as if the section were selected
// (the time edit would refuse it), and two digits lead on to the next section. The arrows step
// it as before.
class TimePicker : public QTimeEdit {
public:
    explicit TimePicker(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The items of the cache-size box in two aligned columns: page count, " - ", memory.
class CacheSizeItemDelegate : public QStyledItemDelegate {
public:
    // pageArea gives the reading engine's page area (width, height) in pixels.
    CacheSizeItemDelegate(std::function<QSize()> pageArea, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    std::function<QSize()> pageArea_;
};

// ---- the rows

struct OptionEditRow {
    const char* handler;  // the handler's name, e.g. "EditLinesPerSecChange"
    const char* edit;     // the edit's object name
    QivOptionId setting;
    int32_t low, high;    // accepted, both ends included
    bool upDown;          // the edit has arrows, stepping within upLow .. upHigh
    int32_t upLow, upHigh;
    const char* startText;
};

// How a radio group's chosen item becomes the value.
enum class GroupCoding : uint8_t {
    Index,        // the item's index
    FirstIsOne,   // 1 for item 0, else 0
    SecondIsOne,  // 1 for item 1, else 0
    IndexOf0To1,  // the index; outside 0 .. 1 it gives 0
};

struct OptionGroupRow {
    const char* handler;
    const char* group;
    QivOptionId setting;
    GroupCoding coding;
    int defaultItem;  // the item chosen in a fresh panel
};

struct OptionCheckRow {
    const char* handler;
    const char* box;
    QivOptionId setting;
};

// A radio button of fixed values: book mode (when bookMode >= 0), then the setting's value.
struct OptionButtonRow {
    const char* handler;
    const char* button;
    int bookMode;  // -1: none
    QivOptionId setting;
    int32_t value;
};

std::span<const OptionEditRow> OptionEditRows();
std::span<const OptionGroupRow> OptionGroupRows();
std::span<const OptionCheckRow> OptionCheckRows();
std::span<const OptionButtonRow> OptionButtonRows();

// A radio group is a widget whose radio buttons (its direct children, in their order) are the items.
int RadioGroupIndex(const QWidget& group);
// Checks item index; -1 or an index past the items leaves none checked.
void SetRadioGroupIndex(QWidget& group, int index);
// Item index of a group whose items are named after it: "<group>_<index>"; null when none is.
QRadioButton* RadioGroupItem(QWidget* group, int index);

// Raises the settings record's refresh guard for a scope and puts it back as it was.
class UpdatingControlsScope {
public:
    explicit UpdatingControlsScope(QivOptions& options) : options_(options), saved_(options.UpdatingControls) {
        options.UpdatingControls = 1;
    }
    ~UpdatingControlsScope() { options_.UpdatingControls = saved_; }
    UpdatingControlsScope(const UpdatingControlsScope&) = delete;
    UpdatingControlsScope& operator=(const UpdatingControlsScope&) = delete;

private:
    QivOptions& options_;
    uint8_t saved_;
};

// What the handlers reach beyond the settings record.
class OptionControlsHost {
public:
    virtual ~OptionControlsHost() = default;
    // The reading surface's mouse speed control, toggled by clicks in the click mode "Speed".
    virtual void EndMouseSpeedControl() = 0;
    // The open book's library record takes the right-to-left value; nothing without a book.
    virtual void SetOpenBookRightToLeft(bool rightToLeft) = 0;
    // Whether the book font (kind 2) has a variable pitch.
    virtual bool BookFontIsProportional() = 0;
    // The reading engine's page area in pixels, which the cache choices' memory is counted for.
    virtual QSize CachePageArea() const = 0;
};

class OptionControls {
public:
    OptionControls(QivOptions& options, OptionControlsHost& host);
    OptionControls(const OptionControls&) = delete;
    OptionControls& operator=(const OptionControls&) = delete;

    // Finds the controls under panel by their names, gives the edits their start texts and the
    // groups their default items, and connects each control's event to its handler.
    void Attach(QWidget& panel);
    // Runs the handler of that name as its control's event would; false when no row has it.
    bool Run(std::string_view handler);

    // The preset groups' clicks: item 0 "DOS", 1 "WIN", 2 "Original".
    void RadioGroupPresetSClick();
    void RadioGroupPresetBClick();
    // ---- settings into controls, for the page shown (null: none). Run on every general change:
    // the Speed page's two halves, the controls the priority gates, the book information and the
    // recognised presets.
    void ShowAlwaysShown(const QWidget* activePage);
    // The values of the page shown, under the refresh guard; nothing while the guard is set.
    // Returns false then.
    bool FillActivePage(const QWidget* activePage);
    // The anti-flicker and super-scroll levels the reading view can draw at.
    void EnableDisplayChoices(const DisplayChoices& choices);

    // The preset that follows the current view's state: WIN after DOS, Original after WIN,
    // else DOS. Chooses it in the view's group and applies it; the other group is cleared.
    void NextTextPreset();

private:
    void RunEdit(const OptionEditRow& row);
    void RunGroup(const OptionGroupRow& row);
    void RunCheck(const OptionCheckRow& row);
    void RunButton(const OptionButtonRow& row);
    void RunBar(const char* bar, const char* edit, QivOptionId setting);
    void TrackBarGammaChange();
    void EditGammaChange();
    void ComboBoxCacheSizeClick();
    void ComboBoxDiskCacheChange();
    void ApplyPreset(bool book, int item);

    QWidget* Control(const char* name) const;
    QLineEdit* Edit(const char* name) const;
    QSlider* Bar(const char* name) const;
    QComboBox* Box(const char* name) const;
    bool OnPage(const QWidget* page, const char* name) const;
    void ShowNumber(const char* edit, int64_t value, bool always = false);
    void ShowText(const char* edit, const QString& text);
    void ShowItem(const char* group, int index, bool always = false);
    void ShowTicked(const char* box, bool ticked, bool onlyWhenDiffers = false);
    void CheckOne(std::span<const char* const> buttons, int which);
    void RecognisePreset(bool book);
    void FillSetup();
    void FillFormat(bool book);
    void FillScrollSettings();
    void FillOptions();
    void FillColour();

    QivOptions& options_;
    OptionControlsHost& host_;
    QWidget* panel_ = nullptr;
};

// The tool bar's colour, dark teal.
inline constexpr platform::Color kToolBarColour = platform::RgbColor(0x20, 0x40, 0x40);
// The colour of the boxes' texts.
inline constexpr platform::Color kToolBarTextColour = platform::RgbColor(200, 200, 200);

// A paint box of the tool bar: its picture is painted by onPaint into a bitmap of the box's size
// and shown; presses and releases go to their handlers with the box's coordinates.
class ToolBarPaintBox : public QWidget {
public:
    explicit ToolBarPaintBox(QWidget* parent) : QWidget(parent) {}

    std::function<void(platform::Bitmap&)> onPaint;
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int, int)> onMouseDown;
    std::function<void()> onMouseUp;
    platform::Bitmap picture;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
