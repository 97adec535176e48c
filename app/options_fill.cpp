// What the active options page shows of the settings record.

#include "app/options_panel.h"

#include "book/options.h"
#include "common/text/text_utils.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Copies values from the settings record into the widgets of whichever options page is current,
// leaving the other pages alone. FillActivePage picks its branch by the page's object name, while
// FillBookInfo serves the book page by comparing widget pointers. Both look controls up by name
// and write through the small setters below, several of which compare first so that an unchanged
// control is not touched. Filling is nearly one-way: the exception is a cache size outside the
// list, which is put right in the record before it is shown.
constexpr int kCacheChoices = 16;

void SetText(QLineEdit* edit, const QString& text) {
    // Setting even an equal text would move the cursor to the end and drop the selection and undo
    // history, so a refill while the user is in the field must leave it alone.
    if (edit && edit->text() != text)
        edit->setText(text);
}

void SetWideText(QLineEdit* edit, const QivWideString& text) {
    SetText(edit, QString::fromStdU16String(std::u16string(text.View())));
}

void SetNumber(QLineEdit* edit, int64_t value) {
    SetText(edit, QString::number(value));
}

void SetIndex(QGroupBox* group, int index) {
    // The group's index is read back and compared, so a refill with an unchanged setting does not
    // set the buttons again.
    if (group && RadioGroupIndex(*group) != index)
        SetRadioGroupIndex(*group, index);
}

void SetIndex(QComboBox* box, int index) {
    if (box && box->currentIndex() != index)
        box->setCurrentIndex(index);
}

void SetCheck(QAbstractButton* box, bool on) {
    // No comparison is needed here: Qt's setChecked does nothing when the state is already the
    // wanted one.
    if (box)
        box->setChecked(on);
}

// Checks one of buttons, or none for an index outside them.
void CheckOne(std::initializer_list<QRadioButton*> buttons, int index) {
    int i = 0;
    for (QRadioButton* button : buttons) {
        if (button && i == index)
            button->setChecked(true);
        // Null entries are counted too, so a missing button does not shift the positions of those
        // after it.
        ++i;
    }
    // An index inside the list is done, as the buttons' exclusivity clears the others. With five
    // buttons, 0 to 4 return here, while -1 or 5 goes on to clear them all.
    if (index >= 0 && index < i)
        return;
    for (QRadioButton* button : buttons) {
        if (!button)
            continue;
        QButtonGroup* group = button->group();
        // Qt refuses to uncheck the checked button of an exclusive set, so exclusivity has to be
        // lifted around setChecked(false). The group's own setting is remembered to be put back
        // afterwards.
        const bool exclusive = group ? group->exclusive() : button->autoExclusive();
        if (group)
            group->setExclusive(false);
        button->setAutoExclusive(false);
        button->setChecked(false);
        // Auto-exclusivity is turned on again whatever it was before, so buttons passed here end
        // up auto-exclusive after a clearing.
        button->setAutoExclusive(true);
        if (group)
            group->setExclusive(exclusive);
    }
}

}  // namespace

int GammaBarPosition(double gamma) {
    // NaN and the infinities get the middle position, the same as gamma 1. This must come before
    // the clamp and the conversion to int, which is undefined for NaN.
    if (!std::isfinite(gamma))
        return 0;
    // The scale is logarithmic, 50 steps for each doubling, so the result lies between -100 (0.25
    // or less) and 100 (4 or more): gamma 2 gives 50 and 0.5 gives -50. Adding 0.5 before floor
    // rounds to the nearest step on both sides of zero: 0.7 gives about -25.7 and so -26, where
    // plain truncation would give -25.
    return int(std::floor(std::log2(std::clamp(gamma, 0.25, 4.0)) * 50 + 0.5));
}

// Free of the C locale, which may write a comma.
QString GammaText(double gamma) {
    char text[32];
    // Fifteen significant digits hide binary rounding noise, so 0.1 + 0.2 reads 0.3, and the
    // general format drops trailing zeros, so 1.0 reads 1. The longest such text fits in the 32
    // characters. to_chars writes no terminating zero, which is why the length is passed on.
    const auto end = std::to_chars(text, text + sizeof text, gamma, std::chars_format::general, 15).ptr;
    return QString::fromLatin1(text, int(end - text));
}

void OptionsPanel::FillBookInfo() {
    // Returns at once unless the book page is showing, so a caller need not check which page is
    // current.
    if (AA_PageControl->currentWidget() != AA_TabSheetBook)
        return;
    const QivOptions& o = options_;
    SetWideText(Control<QLineEdit>("TntEditAuthor"), o.BookAuthor);
    SetWideText(Control<QLineEdit>("TntEditTitle"), o.BookTitle);
    SetText(Control<QLineEdit>("EditCreatedBy"), QString::fromStdString(o.BookCreatedBy));
    SetWideText(Control<QLineEdit>("TntEditFileName"), o.OriginalFileName);
    SetWideText(Control<QLineEdit>("TntEditBookFileName"), o.BookFileName);
    SetText(Control<QLineEdit>("EditSourceFileSize"), QString::fromStdString(GroupDigits(o.SourceFileSize)));
    SetText(Control<QLineEdit>("EditBookSize"), QString::fromStdString(GroupDigits(o.BookSize)));
}

void OptionsPanel::FillActivePage() {
    QivOptions& o = options_;
    // A page must be current, since its name is read without a check. A name that matches no
    // branch leaves every control as it is.
    const QWidget* page = AA_PageControl->currentWidget();
    const auto is = [&](const char* name) { return page->objectName() == QLatin1String(name); };
    const auto edit = [&](const char* name, int64_t value) { SetNumber(Control<QLineEdit>(name), value); };
    const auto group = [&](const char* name, int index) { SetIndex(Control<QGroupBox>(name), index); };
    const auto check = [&](const char* name, bool on) { SetCheck(Control<QAbstractButton>(name), on); };
    const auto radio = [&](const char* name) { return Control<QRadioButton>(name); };
    if (is("AA_TabSheetSetup")) {
        SetIndex(Control<QComboBox>("ComboBoxCompressionCurrent"), o.BookCompression);
        // The valid choices are 0 to 15. Anything else, such as 16 or -1, becomes 0 in the record
        // itself, so the box and the setting agree.
        if (o.CacheSize < 0 || o.CacheSize >= kCacheChoices)
            o.SetCacheSize(0);
        SetIndex(Control<QComboBox>("ComboBoxCacheSize"), o.CacheSize);
        SetIndex(Control<QComboBox>("ComboBoxDiskCache"), o.DiskCache);
        group("RadioGroupToolBarButton", o.ToolBarButton);
    } else if (is("AA_TabSheetSpeed")) {
        edit("EditLinesPerSec", o.LinesPerSec);
        edit("EditCharsPerSec", o.CharsPerSec);
        edit("EditCharsPerSecImage", o.CharsPerSecImage);
        edit("EditMaxScrollSpeed", o.MaxScrollSpeed);
        auto* skip = Control<QCheckBox>("CheckBoxSkipScrollFrames");
        if (skip->isChecked() != (o.SkipScrollFrames != 0))
            skip->setChecked(o.SkipScrollFrames != 0);
    } else if (is("AA_TabSheetFontProp")) {
        edit("EditPropInterval", o.PropInterval);
        edit("EditPropKerning", o.PropKerning);
        edit("EditPropMargins", o.PropMargins);
        edit("EditPropParagInterval", o.PropParagInterval);
        edit("EditPropFirstLineIndent", o.PropFirstLineIndent);
    } else if (is("AA_TabSheetFontFix")) {
        edit("EditFixInterval", o.FixInterval);
        edit("EditFixKerning", o.FixKerning);
        edit("EditFixMargins", o.FixMargins);
        edit("EditFixFirstLineIndent", o.FixFirstLineIndent);
        auto* any = Control<QCheckBox>("CheckBoxFixAnyFonts");
        if (any->isChecked() != (o.FixAnyFonts != 0))
            any->setChecked(o.FixAnyFonts != 0);
    } else if (is("AA_TabSheetFontBook")) {
        edit("EditBookInterval", o.BookInterval);
        edit("EditBookKerning", o.BookKerning);
        edit("EditBookParagInterval", o.BookParagInterval);
        edit("EditBookFirstLineIndent", o.BookFirstLineIndent);
    } else if (is("AA_TabSheetModeNew")) {
        const int mode = o.GetReadingMode();
        // In book mode, mode 3 picks the second button and every other value the first, so one is
        // always chosen. In scroll mode the value is the button's position, and one outside 0 to 3
        // leaves all four unchecked.
        if (o.BookMode)
            CheckOne({radio("RadioButtonModeB1"), radio("RadioButtonModeB3")}, mode == 3 ? 1 : 0);
        else
            CheckOne({radio("RadioButtonModeS0"), radio("RadioButtonModeS1"), radio("RadioButtonModeS2"),
                      radio("RadioButtonModeS3")},
                     mode);
    } else if (is("AA_TabSheetScrollFormat") || is("AA_TabSheetBookFormat")) {
        // Both format pages have the same groups, differing only in the prefix: "Align" becomes
        // RadioGroupBAlign on the book page and RadioGroupSAlign on the scroll page.
        const bool book = is("AA_TabSheetBookFormat");
        const auto name = [book](const char* part) {
            return QString::fromLatin1(book ? "RadioGroupB" : "RadioGroupS") + QLatin1String(part);
        };
        const auto side = [&](const char* part, int index) {
            SetIndex(findChild<QGroupBox*>(name(part)), index);
        };
        // For these switches the first button means on, so a nonzero setting gives index 0.
        // TextFormating runs the other way, with nonzero giving 1; keep that difference when
        // adding a group.
        side("Spaces", (book ? o.BookSpaces : o.ScrollSpaces) ? 0 : 1);
        side("Hyphen", (book ? o.BookHyphen : o.ScrollHyphen) ? 0 : 1);
        side("TextFormating", (book ? o.BookTextFormat : o.ScrollTextFormat) ? 1 : 0);
        side("FontWidth", (book ? o.BookProportional : o.ScrollProportional) ? 0 : 1);
        side("Align", book ? o.BookAlign : o.ScrollAlign);
        side("Antialiasing", book ? o.GetBookAntialiasing() : o.GetScrollAntialiasing());
    } else if (is("AA_TabSheetScrollScroll")) {
        SetRadioGroupIndex(*Control<QGroupBox>("RadioGroupScrollMode"), o.GetScrollMode());
        CheckOne({radio("RadioButtonAntiFlicker0"), radio("RadioButtonAntiFlicker1"), radio("RadioButtonAntiFlicker2"),
                  radio("RadioButtonAntiFlicker3"), radio("RadioButtonAntiFlicker4")},
                 o.GetAntiFlicker());
        CheckOne({radio("RadioButtonSuperScroll0"), radio("RadioButtonSuperScroll1"), radio("RadioButtonSuperScroll2"),
                  radio("RadioButtonSuperScroll3")},
                 o.GetSuperScroll());
    } else if (is("AA_TabSheetOptions")) {
        check("CheckBoxTextCrop", o.GetTextCrop() != 0);
        check("CheckBoxDisableStyles", o.DisableStyles != 0);
        check("CheckBoxHQScale", o.HQScale != 0);
        SetText(Control<QLineEdit>("EditImageUpScale"), QString::number(o.ImageUpScale));
        group("RadioGroupSearchMode", o.QualityPriority ? 0 : 1);
        // The DirectX modes always stop on focus loss; the setting keeps its value.
        auto* focus = Control<QCheckBox>("CheckBoxFocus");
        const bool directX = o.GetScrollMode() >= 2;
        focus->setEnabled(!directX);
        // With scroll mode 2 and StopOnFocusLoss 0 the box is checked but greyed out; after a
        // return to mode 1, the next fill shows it unchecked again.
        focus->setChecked(directX || o.StopOnFocusLoss != 0);
        group("RadioGroupTextMovement", o.GetTextMovement());
        auto* bidi = Control<QGroupBox>("RadioGroupBiDiMode");
        // The group is disabled whatever the setting, so it only displays the mode: 1 picks the
        // second button, any other value the first.
        bidi->setEnabled(false);
        SetIndex(bidi, o.BiDiMode == 1 ? 1 : 0);
        group("RadioGroupTextSelection", o.TextSelection);
        group("RadioGroupMouseWheel", o.MouseWheel);
        check("CheckBoxConfirmations", o.Confirmations != 0);
        check("CheckBoxClock24", o.Clock24 != 0);
    } else if (is("AA_TabSheetToolBar")) {
        check("CheckBoxScrolltheTitle", o.ScrollTheTitle != 0);
        group("RadioGroupNegativeTime", o.ClockMode);
        check("CheckBoxHideToolBar", o.HideToolBar != 0);
        const std::pair<const char*, uint8_t> boxes[] = {
            {"CheckBoxTBShowFileName", o.TBShowFileName}, {"CheckBoxTBBookFileName", o.TBBookFileName},
            {"CheckBoxTBAuthor", o.TBAuthor},             {"CheckBoxTBTitle", o.TBTitle},
            {"CheckBoxTBCategory", o.TBCategory},         {"CheckBoxTBSeries", o.TBSeries},
            {"CheckBoxTBCollection", o.TBCollection},     {"CheckBoxTBSourFileSize", o.TBSourFileSize},
            {"CheckBoxTBBookSize", o.TBBookSize},         {"CheckBoxTBLetterCount", o.TBLetterCount},
            {"CheckBoxTBCompression", o.TBCompression},   {"CheckBoxTBLanguage", o.TBLanguage},
            {"CheckBoxTBCreatedBy", o.TBCreatedBy},       {"CheckBoxTBComments", o.TBComments}};
        for (const auto& [name, on] : boxes)
            check(name, on != 0);
    } else if (is("AA_TabSheetColor")) {
        group("RadioGroupColorCorrection", o.ColorCorrection);
        for (const auto& [bar, value] : {std::pair{"TrackBarBrightness", o.Brightness}, {"TrackBarContrast", o.Contrast}})
            if (auto* slider = Control<QSlider>(bar); slider->value() != value)
                slider->setValue(value);
        // The slider shows the clamped, rounded position while the edit below shows the gamma
        // itself: a gamma of 8 asks for position 100 but reads 8 in the edit.
        Control<QSlider>("TrackBarGamma")->setValue(GammaBarPosition(o.Gamma));
        edit("EditBrightness", o.Brightness);
        edit("EditContrast", o.Contrast);
        SetText(Control<QLineEdit>("EditGamma"), GammaText(o.Gamma));
    } else if (is("AA_TabSheetCursor")) {
        // As with the format switches, index 0 stands for enabled and 1 for disabled.
        group("RadioGroupCursorPage", o.ProgressBarEnabled ? 0 : 1);
        group("RadioGroupCursorPos", o.NavigationBarEnabled ? 0 : 1);
        edit("EditCursorPageWidth", o.ProgressBarWidth);
        edit("EditCursorPosWidth", o.NavigationBarWidth);
    }
}
