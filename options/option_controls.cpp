/*
 * Keeps the controls of the options panel and the fields of QivOptions in step, in both
 * directions. Constant tables tie a control's object name and handler name to a setting; Attach
 * connects the controls it finds, and Run reaches the same handlers by name. A user's change goes
 * through a handler that checks the value and stores it, while FillActivePage and ShowAlwaysShown
 * write the settings back into the page being shown. Both directions share
 * options_.UpdatingControls: while it is set, the table handlers and FillActivePage return at
 * once, so a control written by the program stores nothing. Attach must come first, since the
 * controls are looked up in the panel it remembers.
 */
#include "options/option_controls.h"

#include "common/text/text_utils.h"
#include "platform/forms/form.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QRadioButton>
#include <QSlider>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

using Id = QivOptionId;

// Rows as the pages carry them. A text that is no number gives a value below the accepted
// range, so it stores nothing; no row needs that value itself.
constexpr OptionEditRow kEditRows[] = {
    {"EditLinesPerSecChange", "EditLinesPerSec", Id::LinesPerSec, 1, 500, true, 1, 500, "1"},
    {"EditCharsPerSecChange", "EditCharsPerSec", Id::CharsPerSec, 1, 500, true, 1, 500, "1"},
    {"EditCharsPerSecImageChange", "EditCharsPerSecImage", Id::CharsPerSecImage, 0, 100, true, 0, 100, "50"},
    {"EditMaxScrollSpeedChange", "EditMaxScrollSpeed", Id::MaxScrollSpeed, 1, 500, true, 1, 100, "1"},
    {"EditPropMarginsChange", "EditPropMargins", Id::PropMargins, 0, std::numeric_limits<int32_t>::max(), true, 0, 256, "0"},
    {"EditFixMarginsChange", "EditFixMargins", Id::FixMargins, 0, std::numeric_limits<int32_t>::max(), true, 0, 256, "0"},
    {"EditPropIntervalChange", "EditPropInterval", Id::PropInterval, -100, 100, true, -100, 100, "0"},
    {"EditFixIntervalChange", "EditFixInterval", Id::FixInterval, -100, 100, true, -100, 100, "0"},
    {"EditBookIntervalChange", "EditBookInterval", Id::BookInterval, -100, 100, true, -100, 100, "0"},
    {"EditPropKerningChange", "EditPropKerning", Id::PropKerning, -100, 100, true, -100, 100, "0"},
    {"EditFixKerningChange", "EditFixKerning", Id::FixKerning, -1000, 100, true, -1000, 100, "0"},
    {"EditBookKerningChange", "EditBookKerning", Id::BookKerning, -100, 100, true, -100, 100, "0"},
    {"EditPropParagIntervalChange", "EditPropParagInterval", Id::PropParagInterval, 0, 100, true, 0, 100, "0"},
    {"EditBookParagIntervalChange", "EditBookParagInterval", Id::BookParagInterval, 0, 100, true, 0, 100, "0"},
    {"EditPropFirstLineIndentChange", "EditPropFirstLineIndent", Id::PropFirstLineIndent, 0, 32, true, 0, 32, "0"},
    {"EditFixFirstLineIndentChange", "EditFixFirstLineIndent", Id::FixFirstLineIndent, 0, 32, true, 0, 32, "0"},
    {"EditBookFirstLineIndentChange", "EditBookFirstLineIndent", Id::BookFirstLineIndent, 0, 32, true, 0, 32, "0"},
    {"EditCursorPageWidthChange", "EditCursorPageWidth", Id::ProgressBarWidth, 1, 32, true, 1, 32, "8"},
    {"EditCursorPosWidthChange", "EditCursorPosWidth", Id::NavigationBarWidth, 1, 32, true, 1, 32, "12"},
    {"EditImageUpScaleChange", "EditImageUpScale", Id::ImageUpScale, 100, 1600, false, 0, 0, ""},
    {"EditBrightnessChange", "EditBrightness", Id::Brightness, -100, 100, false, 0, 0, ""},
    {"EditContrastChange", "EditContrast", Id::Contrast, -100, 100, false, 0, 0, ""},
};

// The coding tells RunGroup how an item becomes the stored value, and the last number is the item
// Attach checks at the start. For RadioGroupCursorPos that is item 1, which under FirstIsOne
// stands for the value 0. The Fill methods must apply the reverse of the same coding, so a changed
// coding has to be changed there too.
constexpr OptionGroupRow kGroupRows[] = {
    {"RadioGroupSFontWidthClick", "RadioGroupSFontWidth", Id::ScrollProportional, GroupCoding::FirstIsOne, 0},
    {"RadioGroupBFontWidthClick", "RadioGroupBFontWidth", Id::BookProportional, GroupCoding::FirstIsOne, 0},
    {"RadioGroupSTextFormatingClick", "RadioGroupSTextFormating", Id::ScrollTextFormat, GroupCoding::Index, 0},
    {"RadioGroupBTextFormatingClick", "RadioGroupBTextFormating", Id::BookTextFormat, GroupCoding::Index, 0},
    {"RadioGroupSSpacesClick", "RadioGroupSSpaces", Id::ScrollSpaces, GroupCoding::FirstIsOne, 0},
    {"RadioGroupBSpacesClick", "RadioGroupBSpaces", Id::BookSpaces, GroupCoding::FirstIsOne, 0},
    {"RadioGroupSHyphenClick", "RadioGroupSHyphen", Id::ScrollHyphen, GroupCoding::FirstIsOne, 0},
    {"RadioGroupBHyphenClick", "RadioGroupBHyphen", Id::BookHyphen, GroupCoding::FirstIsOne, 0},
    {"RadioGroupSAlignClick", "RadioGroupSAlign", Id::ScrollAlign, GroupCoding::Index, 0},
    {"RadioGroupBAlignClick", "RadioGroupBAlign", Id::BookAlign, GroupCoding::Index, 0},
    {"RadioGroupSAntialiasingClick", "RadioGroupSAntialiasing", Id::ScrollAntialiasing, GroupCoding::Index, 0},
    {"RadioGroupBAntialiasingClick", "RadioGroupBAntialiasing", Id::BookAntialiasing, GroupCoding::Index, 0},
    {"RadioGroupScrollModeClick", "RadioGroupScrollMode", Id::ScrollMode, GroupCoding::Index, 1},
    {"RadioGroupTextMovementClick", "RadioGroupTextMovement", Id::TextMovement, GroupCoding::Index, 0},
    {"RadioGroupSearchModeClick", "RadioGroupSearchMode", Id::QualityPriority, GroupCoding::FirstIsOne, 0},
    {"RadioGroupTextSelectionClick", "RadioGroupTextSelection", Id::TextSelection, GroupCoding::Index, 0},
    {"RadioGroupMouseWheelClick", "RadioGroupMouseWheel", Id::MouseWheel, GroupCoding::Index, 0},
    {"RadioGroupBiDiModeClick", "RadioGroupBiDiMode", Id::BiDiMode, GroupCoding::SecondIsOne, 0},
    {"RadioGroupNegativeTimeClick", "RadioGroupNegativeTime", Id::ClockMode, GroupCoding::Index, 0},
    {"RadioGroupColorCorrectionClick", "RadioGroupColorCorrection", Id::ColorCorrection, GroupCoding::Index, 0},
    {"RadioGroupCursorPageClick", "RadioGroupCursorPage", Id::ProgressBarEnabled, GroupCoding::FirstIsOne, 0},
    {"RadioGroupCursorPosClick", "RadioGroupCursorPos", Id::NavigationBarEnabled, GroupCoding::FirstIsOne, 1},
    {"RadioGroupToolBarButtonClick", "RadioGroupToolBarButton", Id::ToolBarButton, GroupCoding::IndexOf0To1, 0},
};

// The stored value is 1 for a ticked box and 0 for an unticked one. Rows whose box name begins
// with CheckBoxTB are also filled by FillActivePage through that prefix, so a new box of that kind
// needs only its row here, while any other box needs its own line in a Fill method.
constexpr OptionCheckRow kCheckRows[] = {
    {"CheckBoxFixAnyFontsClick", "CheckBoxFixAnyFonts", Id::FixAnyFonts},
    {"CheckBoxTextCropClick", "CheckBoxTextCrop", Id::TextCrop},
    {"CheckBoxDisableStylesClick", "CheckBoxDisableStyles", Id::DisableStyles},
    {"CheckBoxHQScaleClick", "CheckBoxHQScale", Id::HQScale},
    {"CheckBoxFocusClick", "CheckBoxFocus", Id::StopOnFocusLoss},
    {"CheckBoxConfirmationsClick", "CheckBoxConfirmations", Id::Confirmations},
    {"CheckBoxClock24Click", "CheckBoxClock24", Id::Clock24},
    {"CheckBoxSkipScrollFramesClick", "CheckBoxSkipScrollFrames", Id::SkipScrollFrames},
    {"CheckBoxScrolltheTitleClick", "CheckBoxScrolltheTitle", Id::ScrollTheTitle},
    {"CheckBoxHideToolBarClick", "CheckBoxHideToolBar", Id::HideToolBar},
    {"CheckBoxTBShowFileNameClick", "CheckBoxTBShowFileName", Id::TBShowFileName},
    {"CheckBoxTBBookFileNameClick", "CheckBoxTBBookFileName", Id::TBBookFileName},
    {"CheckBoxTBAuthorClick", "CheckBoxTBAuthor", Id::TBAuthor},
    {"CheckBoxTBTitleClick", "CheckBoxTBTitle", Id::TBTitle},
    {"CheckBoxTBCategoryClick", "CheckBoxTBCategory", Id::TBCategory},
    {"CheckBoxTBSeriesClick", "CheckBoxTBSeries", Id::TBSeries},
    {"CheckBoxTBCollectionClick", "CheckBoxTBCollection", Id::TBCollection},
    {"CheckBoxTBSourFileSizeClick", "CheckBoxTBSourFileSize", Id::TBSourFileSize},
    {"CheckBoxTBBookSizeClick", "CheckBoxTBBookSize", Id::TBBookSize},
    {"CheckBoxTBLetterCountClick", "CheckBoxTBLetterCount", Id::TBLetterCount},
    {"CheckBoxTBCompressionClick", "CheckBoxTBCompression", Id::TBCompression},
    {"CheckBoxTBLanguageClick", "CheckBoxTBLanguage", Id::TBLanguage},
    {"CheckBoxTBCreatedByClick", "CheckBoxTBCreatedBy", Id::TBCreatedBy},
    {"CheckBoxTBCommentsClick", "CheckBoxTBComments", Id::TBComments},
};

// The third value is the view to switch to before storing, 0 or 1 for SetBookMode, and -1 leaves
// the view alone. The last is the value stored. Several rows share one setting, each button
// standing for one of its values.
constexpr OptionButtonRow kButtonRows[] = {
    {"RadioButtonConstClick", "RadioButtonConst", -1, Id::ConstantSpeed, 1},
    {"RadioButtonVarClick", "RadioButtonVar", -1, Id::ConstantSpeed, 0},
    {"RadioButtonAntiFlicker0Click", "RadioButtonAntiFlicker0", -1, Id::AntiFlicker, 0},
    {"RadioButtonAntiFlicker1Click", "RadioButtonAntiFlicker1", -1, Id::AntiFlicker, 1},
    {"RadioButtonAntiFlicker2Click", "RadioButtonAntiFlicker2", -1, Id::AntiFlicker, 2},
    {"RadioButtonAntiFlicker3Click", "RadioButtonAntiFlicker3", -1, Id::AntiFlicker, 3},
    {"RadioButtonAntiFlicker4Click", "RadioButtonAntiFlicker4", -1, Id::AntiFlicker, 4},
    {"RadioButtonSuperScroll0Click", "RadioButtonSuperScroll0", -1, Id::SuperScroll, 0},
    {"RadioButtonSuperScroll1Click", "RadioButtonSuperScroll1", -1, Id::SuperScroll, 1},
    {"RadioButtonSuperScroll2Click", "RadioButtonSuperScroll2", -1, Id::SuperScroll, 2},
    {"RadioButtonSuperScroll3Click", "RadioButtonSuperScroll3", -1, Id::SuperScroll, 3},
    {"RadioButtonModeS0Click", "RadioButtonModeS0", 0, Id::ReadingMode, 0},
    {"RadioButtonModeS1Click", "RadioButtonModeS1", 0, Id::ReadingMode, 1},
    {"RadioButtonModeS2Click", "RadioButtonModeS2", 0, Id::ReadingMode, 2},
    {"RadioButtonModeS3Click", "RadioButtonModeS3", 0, Id::ReadingMode, 3},
    {"RadioButtonModeB1Click", "RadioButtonModeB1", 1, Id::ReadingMode, 1},
    {"RadioButtonModeB3Click", "RadioButtonModeB3", 1, Id::ReadingMode, 3},
};

// The value of a text that is no number: below every row's accepted range.
int32_t BelowRange(int32_t low) {
    // The result has to stay below low for each lower bound in kEditRows: -1000 gives -10000, -100
    // gives -1000, 0 gives -1, and 1 or 100 gives 0. A row with a bound between -99 and -1 would
    // get 0, which is inside its range, so it would need a case of its own.
    if (low <= -1000)
        return low * 10;
    // Reached for bounds from -999 to -100; those at -1000 or lower have returned above, where
    // -1000 itself would not be low enough.
    if (low <= -100)
        return -1000;
    return low == 0 ? -1 : 0;
}

// The refresh guard of one handler: none runs while the program writes into the controls.
class RefreshGuard {
public:
    // Only the outermost guard finds the flag at 0 and takes it. A handler started by a control's
    // signal while another one is writing gets a guard that is not free, and returns without
    // storing.
    explicit RefreshGuard(QivOptions& options) : options_(options), free_(options.UpdatingControls == 0) {
        if (free_)
            options_.UpdatingControls = 1;
    }
    // A guard that did not take the flag must leave it set, or an inner handler would lift the
    // protection while the outer one is still writing.
    ~RefreshGuard() {
        if (free_)
            options_.UpdatingControls = 0;
    }
    // A copy would clear the flag a second time, possibly while another guard holds it.
    RefreshGuard(const RefreshGuard&) = delete;
    RefreshGuard& operator=(const RefreshGuard&) = delete;
    // Handlers must ask this before they touch a control or setting; creating the guard does not
    // stop them by itself.
    bool Free() const { return free_; }

private:
    // A reference, so the options must outlive the guard; as a local variable of a handler it ends
    // with that handler.
    QivOptions& options_;
    bool free_;
};

// QChar and char16_t are both 16-bit units, so the text is taken over without conversion. The
// length is passed along, so the view needs no closing zero, and QString makes its own copy, so
// the view may end afterwards.
QString QText(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

// Only space and tab count; a no-break space or a line break makes ParseWholeNumber refuse the
// text.
bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

}  // namespace

// ---- numbers

std::optional<int32_t> ParseWholeNumber(std::u16string_view text) {
    // Blanks are dropped at both ends only. One between the sign and the digits, as in "- 5", or
    // between digits reaches the digit loop and makes the text no number.
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    // At most one sign is taken; a second one fails the digit test below.
    if (!text.empty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text.remove_prefix(1);
    }
    // Catches an empty text, one of blanks alone and a sign without digits, which would otherwise
    // pass the loop and read as 0.
    if (text.empty())
        return std::nullopt;
    // 64 bits leave room for one digit more than the limit before the check in the loop is made.
    int64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        // The limit is one above the largest int32_t, because 2147483648 is still valid after a
        // minus sign. Checking after each digit stops a long row of digits before the 64-bit value
        // can overflow.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return std::nullopt;
    }
    value = negative ? -value : value;
    // Only an unsigned or plus-signed 2147483648 gets this far and fails; "-2147483648" passes as
    // the smallest int32_t.
    if (value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return int32_t(value);
}

// Accepts both a decimal comma and a decimal point, whatever the system's locale: "0,8" and "0.8"
// both give 0.8. A comma is never a thousands separator here, so "1,000" reads as 1. The range is
// the caller's to check.
std::optional<double> ParseGamma(std::u16string_view text) {
    QString typed = QText(text).trimmed();
    typed.replace(u',', u'.');
    bool ok = false;
    const double value = QLocale::c().toDouble(typed, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// Fifteen significant digits hide the binary remainder of a value such as 1320 * 0.001, and the
// 'g' form drops trailing zeros, so it reads 1.32. The decimal sign is a point in any locale,
// which ParseGamma reads back.
std::u16string GammaText(double gamma) {
    return QString::number(gamma, 'g', 15).toStdU16String();
}

// Fifty steps of the bar double the gamma: -100 gives 0.25, 0 gives 1, 50 gives 2 and 100 gives 4.
// The result is rounded to thousandths, so 20 gives 2^0.4 = 1.3195, stored as 1.32.
double GammaOfBar(int position) {
    return std::floor(std::exp2(position * 0.02) * 1000 + 0.5) * 0.001;
}

// The inverse of GammaOfBar, cut toward zero: 3 gives log2(3) * 50 = 79.2 and so 79, and 0.3 gives
// -86.8 and so -86. The gamma must be above zero and finite for the conversion to int to be
// defined; EditGammaChange checks the range 0.25 to 4 before calling.
int BarOfTypedGamma(double gamma) {
    return int(std::trunc(std::log2(gamma) * 50));
}

namespace {

// The sizes of the Setup page's two memory boxes in the interface language.
const platform::FormTexts& SizeTexts() {
    // Built once, at the first call, and shared from then on. The %1 in each text is the place
    // SizeText fills with the number, so a further language has to keep it.
    static const platform::FormTexts texts = [] {
        platform::FormTexts t;
        t.Set(platform::kEnglish, "CacheSize", u"%1 MB");
        t.Set(platform::kRussian, "CacheSize", u"%1 МБ");
        t.Set(platform::kEnglish, "DiskCache", u"%1MB");
        t.Set(platform::kRussian, "DiskCache", u"%1 МБ");
        return t;
    }();
    return texts;
}

// The key must be one of those set in SizeTexts; the text is looked up at each call, not kept.
std::u16string SizeText(const char* key, int64_t megabytes) {
    return QString::fromStdU16String(SizeTexts().GetText(key)).arg(megabytes).toStdU16String();
}

}  // namespace

// The size is 8 bytes for each unit of area and page, rounded to the nearest megabyte. An area of
// 800 by 600 with 10 pages makes 38400000 bytes, which is 36.6 MB and shown as 37. The lower bound
// of 1 keeps a small or still empty area from showing 0 MB. The 64-bit parameters keep the product
// from overflowing at 32 bits.
std::u16string CacheSizeText(int choice, int64_t w, int64_t h) {
    const int64_t pages = QivCachePages(choice);
    return SizeText("CacheSize", std::max<int64_t>(1, (8 * w * h * pages + 524288) / 1048576));
}

// Choice 0 stands for 1 MB and each further one doubles it, up to the last. The clamp keeps a
// choice outside the table from becoming a negative or oversized shift.
std::u16string DiskCacheText(int choice) {
    return SizeText("DiskCache", int64_t(1) << std::clamp(choice, 0, kDiskCacheChoices - 1));
}

// ---- the edit with arrows

TimePicker::TimePicker(QWidget* parent) : QTimeEdit(parent) {
    // Two digits in each section, on the 24-hour clock; keyPressEvent counts on that width to know
    // when a section is full.
    setDisplayFormat(QStringLiteral("HH:mm"));
}

// Lets a digit typed into a full section start that section anew. With 12 in the hour section and
// nothing selected, typing 3 first selects the 12, so the digit replaces it instead of meeting a
// section with no room left.
void TimePicker::keyPressEvent(QKeyEvent* event) {
    constexpr qsizetype kSectionDigits = 2;
    const QString typed = event->text();
    // Other keys and a section with room for a digit go on unchanged, and an existing selection is
    // left alone because typing replaces it anyway.
    if (typed.size() == 1 && typed[0].isDigit() && !lineEdit()->hasSelectedText() &&
        sectionText(currentSection()).size() >= kSectionDigits)
        setSelectedSection(currentSection());
    // The base class handles the key in either case; only the selection has been prepared.
    QTimeEdit::keyPressEvent(event);
}

// The bounds limit the arrows, not the typing: text outside them stays as typed, and the handler
// reading the edit decides what is stored. low must not be above high, since stepBy clamps between
// them.
OptionNumberEdit::OptionNumberEdit(int low, int high, QWidget* parent)
    : QAbstractSpinBox(parent), low_(low), high_(high) {}

void OptionNumberEdit::SetStepHigh(int high) {
    // Never below low_, because std::clamp in stepBy is undefined when its bounds are crossed.
    high_ = std::max(high, low_);
}

// Steps from the text as it stands now, not from a kept number. A text that is no number counts as
// low_, so one step up from an empty edit with low 1 gives 2. A typed 900 with an upper bound of
// 500 goes to 500 on a step in either direction.
void OptionNumberEdit::stepBy(int steps) {
    const std::optional<int32_t> now = ParseWholeNumber(text().toStdU16String());
    // The sum is made in 64 bits, since a typed number near the int32_t limit plus the steps could
    // overflow.
    const int64_t next = std::clamp<int64_t>(int64_t(now.value_or(low_)) + steps, low_, high_);
    // This sets off textChanged, so once attached, a step is stored by the same handler as typing.
    lineEdit()->setText(QString::number(next));
}

// Follows the typed text, so an arrow goes off at its bound. A number above high_ leaves only the
// down arrow, and one below low_ only the up arrow.
QAbstractSpinBox::StepEnabled OptionNumberEdit::stepEnabled() const {
    const std::optional<int32_t> now = ParseWholeNumber(text().toStdU16String());
    // With no number in the edit both arrows stay on, and stepBy brings it back to a valid one.
    if (!now)
        return StepUpEnabled | StepDownEnabled;
    StepEnabled enabled = StepNone;
    if (*now < high_)
        enabled |= StepUpEnabled;
    if (*now > low_)
        enabled |= StepDownEnabled;
    return enabled;
}

// ---- the cache-size items

CacheSizeItemDelegate::CacheSizeItemDelegate(std::function<QSize()> pageArea, QObject* parent)
    : QStyledItemDelegate(parent), pageArea_(std::move(pageArea)) {}

// Draws one row of the open list as page count, dash and size, each number flush right in its
// column. The text is worked out from the row number, not from the item's own text, so the rows of
// the box must stand in the order of kQivCachePages.
void CacheSizeItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const QRect r = option.rect;
    const bool focused = option.state & QStyle::State_Selected;
    painter->save();
    painter->fillRect(r, option.palette.brush(focused ? QPalette::Highlight : QPalette::Base));
    const int i = index.row();
    // A row past the table gets its background only. The painter is restored on this way out too,
    // because the view goes on using it for other rows.
    if (i < 0 || i >= kQivCachePageChoices) {
        painter->restore();
        return;
    }
    const QPalette::ColorRole role = focused ? QPalette::HighlightedText : QPalette::Text;
    const QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    painter->setPen(option.palette.color(group, role));
    painter->setFont(option.font);
    const QFontMetrics metrics(option.font);
    // Asked at each painting, so the sizes follow the page area of the moment.
    const QSize area = pageArea_();
    int countWidth = 0, sizeWidth = 0;
    // The widths are taken over all choices, not this row alone; otherwise each row would place
    // its columns differently.
    for (int k = 0; k < kQivCachePageChoices; ++k) {
        countWidth = std::max(countWidth, metrics.horizontalAdvance(QString::number(kQivCachePages[k])));
        sizeWidth = std::max(sizeWidth, metrics.horizontalAdvance(QText(CacheSizeText(k, area.width(), area.height()))));
    }
    const QString dash = QStringLiteral(" - ");
    const int dashWidth = metrics.horizontalAdvance(dash);
    const QString count = QString::number(kQivCachePages[i]);
    const QString size = QText(CacheSizeText(i, area.width(), area.height()));
    // drawText with a point takes the baseline, so the ascent is added to put the top of the text
    // at the top of the row.
    const int baseline = r.top() + metrics.ascent();
    const int left = r.left() + 4;
    // Right alignment by the missing width: with a widest count of 24 pixels and this one 8 wide,
    // it starts 16 pixels to the right of left.
    painter->drawText(left + countWidth - metrics.horizontalAdvance(count), baseline, count);
    painter->drawText(left + countWidth, baseline, dash);
    painter->drawText(left + countWidth + dashWidth + sizeWidth - metrics.horizontalAdvance(size), baseline, size);
    painter->restore();
}

// Raises the row to the font's height where the style's hint is smaller, since paint draws from
// the top of the row and needs that much room.
QSize CacheSizeItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), QFontMetrics(option.font).height()));
    return size;
}

// ---- rows

std::span<const OptionEditRow> OptionEditRows() {
    return kEditRows;
}
std::span<const OptionGroupRow> OptionGroupRows() {
    return kGroupRows;
}
std::span<const OptionCheckRow> OptionCheckRows() {
    return kCheckRows;
}
std::span<const OptionButtonRow> OptionButtonRows() {
    return kButtonRows;
}

namespace {
// Only direct children count, so buttons of a group nested inside are not mixed in. The place in
// this list is the item's index throughout, which makes the order of the children part of the
// stored meaning.
QList<QRadioButton*> GroupItems(const QWidget& group) {
    return group.findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
}
}  // namespace

// Finds the item by its object name, the group's name with "_" and the index, not by its place
// among the children. Null when there is none; the group itself must not be null.
QRadioButton* RadioGroupItem(QWidget* group, int index) {
    return group->findChild<QRadioButton*>(group->objectName() + QStringLiteral("_%1").arg(index));
}

// The first checked item, or -1 when none is. Callers have to expect -1, as the preset groups
// often stand without a choice.
int RadioGroupIndex(const QWidget& group) {
    const QList<QRadioButton*> items = GroupItems(group);
    for (int i = 0; i < items.size(); ++i)
        if (items[i]->isChecked())
            return i;
    return -1;
}

namespace {
// Radio buttons exclude each other (by themselves or through their button group), so unchecking
// one, or checking one beside another, needs the exclusion off for a moment.
void SetCheckedAlone(QAbstractButton& b, bool checked) {
    // Besides saving work, this avoids touching the exclusion when there is nothing to change.
    if (b.isChecked() == checked)
        return;
    // A button in a QButtonGroup is governed by that group, and one without by its own
    // autoExclusive flag, so the same one of the two must be read, switched off and put back.
    QButtonGroup* group = b.group();
    const bool exclusive = group ? group->exclusive() : b.autoExclusive();
    group ? group->setExclusive(false) : b.setAutoExclusive(false);
    // setChecked emits toggled but not clicked. The handlers are connected to clicked, so a check
    // made by the program does not run them.
    b.setChecked(checked);
    // Puts back what was there before instead of simply true, so a group that was not exclusive
    // stays that way.
    group ? group->setExclusive(exclusive) : b.setAutoExclusive(exclusive);
}
}  // namespace

// Unchecks the others before checking the wanted one, so two items are not left checked while
// exclusion is off. An index of -1, or one past the items, leaves the group without a choice.
void SetRadioGroupIndex(QWidget& group, int index) {
    const QList<QRadioButton*> items = GroupItems(group);
    for (int i = 0; i < items.size(); ++i)
        if (i != index)
            SetCheckedAlone(*items[i], false);
    if (index >= 0 && index < items.size())
        SetCheckedAlone(*items[index], true);
}

// ---- the handlers

OptionControls::OptionControls(QivOptions& options, OptionControlsHost& host) : options_(options), host_(host) {}

// Searches the whole panel by object name. Before Attach, or when the panel has no such control,
// the result is null, and callers skip that control; a misspelt name therefore shows up only as a
// control that does nothing.
QWidget* OptionControls::Control(const char* name) const {
    return panel_ ? panel_->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
}

// A number may sit in a plain line edit or in an OptionNumberEdit; either way the caller gets the
// line edit that holds the text and emits textChanged.
QLineEdit* OptionControls::Edit(const char* name) const {
    QWidget* control = Control(name);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit;
    if (auto* arrows = dynamic_cast<OptionNumberEdit*>(control))
        return arrows->edit();
    return nullptr;
}

// Null as well when the name belongs to a control of another kind.
QSlider* OptionControls::Bar(const char* name) const {
    return qobject_cast<QSlider*>(Control(name));
}

QComboBox* OptionControls::Box(const char* name) const {
    return qobject_cast<QComboBox*>(Control(name));
}

// Sets the starting state of the controls and connects them. Call it once for a panel: a second
// call would connect each control again and run its handler twice per change. The connections end
// with the controls, but they hold this object's address, so it must live as long as the controls
// can send signals.
void OptionControls::Attach(QWidget& panel) {
    panel_ = &panel;
    // Held to the end of the method, so no starting value written below can be stored over a
    // setting.
    const RefreshGuard guard(options_);
    for (const OptionEditRow& row : kEditRows)
        if (QLineEdit* edit = Edit(row.edit)) {
            // The starting text is set before the connection is made. The row captured by
            // reference afterwards stays valid because the table is constant data that lasts as
            // long as the program.
            edit->setText(QString::fromLatin1(row.startText));
            QObject::connect(edit, &QLineEdit::textChanged, edit, [this, &row] { RunEdit(row); });
        }
    for (const OptionGroupRow& row : kGroupRows)
        if (QWidget* group = Control(row.group)) {
            // Shows the default item only; the setting itself stays as it is until a click or a
            // refresh.
            SetRadioGroupIndex(*group, row.defaultItem);
            for (QRadioButton* item : GroupItems(*group))
                QObject::connect(item, &QRadioButton::clicked, group, [this, &row] { RunGroup(row); });
        }
    for (const OptionCheckRow& row : kCheckRows)
        if (auto* box = qobject_cast<QAbstractButton*>(Control(row.box)))
            QObject::connect(box, &QAbstractButton::clicked, box, [this, &row] { RunCheck(row); });
    for (const OptionButtonRow& row : kButtonRows)
        if (auto* button = qobject_cast<QAbstractButton*>(Control(row.button)))
            QObject::connect(button, &QAbstractButton::clicked, button, [this, &row] { RunButton(row); });
    // The presets are not in kGroupRows because one choice sets several values instead of a single
    // one. They begin without a choice, and RecognisePreset finds the fitting one.
    for (const bool book : {false, true})
        if (QWidget* group = Control(book ? "RadioGroupPresetB" : "RadioGroupPresetS")) {
            SetRadioGroupIndex(*group, -1);
            for (QRadioButton* item : GroupItems(*group))
                QObject::connect(item, &QRadioButton::clicked, group,
                                 [this, book] { book ? RadioGroupPresetBClick() : RadioGroupPresetSClick(); });
        }
    const struct {
        const char* name;
        void (OptionControls::*handler)();
    } bars[] = {{"TrackBarBrightness", nullptr}, {"TrackBarContrast", nullptr}, {"TrackBarGamma", &OptionControls::TrackBarGammaChange}};
    for (const auto& bar : bars)
        if (QSlider* slider = Bar(bar.name)) {
            // The range comes before the value, and GammaOfBar counts on it: its ends make gamma
            // 0.25 and 4.
            slider->setRange(-100, 100);
            slider->setSingleStep(1);
            slider->setValue(0);
            // valueChanged also comes when the program moves the bar, unlike clicked, so here the
            // guard is what tells the two apart. The handler name is put together from the bar's
            // name and must match one Run knows.
            QObject::connect(slider, &QSlider::valueChanged, slider, [this, name = bar.name] { Run(std::string(name) + "Change"); });
        }
    // Gamma is a fraction, so it has its own handler and is not among the whole-number rows.
    if (QLineEdit* gamma = Edit("EditGamma"))
        QObject::connect(gamma, &QLineEdit::textChanged, gamma, [this] { EditGammaChange(); });
    if (QComboBox* cache = Box("ComboBoxCacheSize")) {
        // A view does not take over its delegate; making the box its parent is what deletes it in
        // time.
        cache->setItemDelegate(new CacheSizeItemDelegate([this] { return host_.CachePageArea(); }, cache));
        // activated comes only from the user's choice, so setCurrentIndex in FillSetup does not
        // end up here.
        QObject::connect(cache, &QComboBox::activated, cache, [this] { ComboBoxCacheSizeClick(); });
    }
    if (QComboBox* disk = Box("ComboBoxDiskCache"))
        QObject::connect(disk, &QComboBox::activated, disk, [this] { ComboBoxDiskCacheChange(); });
}

// Runs a handler by its name, searching the tables before the single ones. True means that the
// name is known, not that something was stored: the handler may still have returned because of the
// guard, a missing control or a value out of range. An unknown name gives false.
bool OptionControls::Run(std::string_view handler) {
    for (const OptionEditRow& row : kEditRows)
        if (handler == row.handler)
            return RunEdit(row), true;
    for (const OptionGroupRow& row : kGroupRows)
        if (handler == row.handler)
            return RunGroup(row), true;
    for (const OptionCheckRow& row : kCheckRows)
        if (handler == row.handler)
            return RunCheck(row), true;
    for (const OptionButtonRow& row : kButtonRows)
        if (handler == row.handler)
            return RunButton(row), true;
    if (handler == "TrackBarBrightnessChange")
        return RunBar("TrackBarBrightness", "EditBrightness", Id::Brightness), true;
    if (handler == "TrackBarContrastChange")
        return RunBar("TrackBarContrast", "EditContrast", Id::Contrast), true;
    if (handler == "TrackBarGammaChange")
        return TrackBarGammaChange(), true;
    if (handler == "EditGammaChange")
        return EditGammaChange(), true;
    if (handler == "ComboBoxCacheSizeClick")
        return ComboBoxCacheSizeClick(), true;
    if (handler == "ComboBoxDiskCacheChange")
        return ComboBoxDiskCacheChange(), true;
    if (handler == "RadioGroupPresetSClick")
        return RadioGroupPresetSClick(), true;
    if (handler == "RadioGroupPresetBClick")
        return RadioGroupPresetBClick(), true;
    return false;
}

// Runs at each change of the text, so it also sees half-typed numbers. With a range of 100 to
// 1600, typing 150 stores nothing at 1 and 15 and stores the value at 150. Refused text stays in
// the edit and the setting keeps its last good value.
void OptionControls::RunEdit(const OptionEditRow& row) {
    const RefreshGuard guard(options_);
    QLineEdit* edit = Edit(row.edit);
    if (!guard.Free() || !edit)
        return;
    // No number becomes a value below the range, for example -1000 for a row from -100, and the
    // range check that follows turns it away.
    const int32_t value = ParseWholeNumber(edit->text().toStdU16String()).value_or(BelowRange(row.low));
    if (value < row.low || value > row.high)
        return;
    // Brightness and contrast move their bar first; its event is a no-op under the guard.
    const char* bar = row.setting == Id::Brightness ? "TrackBarBrightness"
                      : row.setting == Id::Contrast ? "TrackBarContrast"
                                                    : nullptr;
    if (QSlider* slider = bar ? Bar(bar) : nullptr)
        slider->setValue(value);
    // Stored while the guard is held, so a refresh set off by this change cannot rewrite the edit
    // the user is typing in: FillActivePage returns at once.
    options_.SetInt(row.setting, value);
}

void OptionControls::RunGroup(const OptionGroupRow& row) {
    QWidget* group = Control(row.group);
    if (!group)
        return;
    {
        // The guard has a block of its own so that it ends before ChangedAll below. With the flag
        // still set, FillActivePage would refuse the refresh that a new priority calls for.
        const RefreshGuard guard(options_);
        if (!guard.Free())
            return;
        const int index = RadioGroupIndex(*group);
        int32_t value = index;
        switch (row.coding) {
        case GroupCoding::Index:
            break;
        // Item 0 is the "on" choice; a second item, and also no choice at all, stores 0.
        case GroupCoding::FirstIsOne:
            value = index == 0 ? 1 : 0;
            break;
        case GroupCoding::SecondIsOne:
            value = index == 1 ? 1 : 0;
            break;
        // Reads like the case above: item 1 gives 1, and anything else, including -1, gives 0.
        case GroupCoding::IndexOf0To1:
            value = index == 1 ? 1 : 0;
            break;
        }
        // Only the plain index can still be -1 here; the other codings have already made it 0 or
        // 1.
        if (row.coding == GroupCoding::Index && index < 0)
            return;  // no item chosen: nothing to store
        options_.SetInt(row.setting, value);
        // Any selection mode but 4 ends the mouse speed control, so it does not stay active after
        // the mode has been changed.
        if (row.setting == Id::TextSelection && value != 4)
            host_.EndMouseSpeedControl();
        if (row.setting == Id::BiDiMode)
            host_.SetOpenBookRightToLeft(value != 0);
    }
    // A new priority opens or closes the gate of many settings: everything follows at once.
    if (row.setting == Id::QualityPriority)
        options_.ChangedAll();
}

// clicked arrives after the box has changed, so isChecked already gives the new state.
void OptionControls::RunCheck(const OptionCheckRow& row) {
    const RefreshGuard guard(options_);
    auto* box = qobject_cast<QAbstractButton*>(Control(row.box));
    if (!guard.Free() || !box)
        return;
    options_.SetInt(row.setting, box->isChecked() ? 1 : 0);
}

void OptionControls::RunButton(const OptionButtonRow& row) {
    const RefreshGuard guard(options_);
    if (!guard.Free())
        return;
    // The view is switched before the value is stored: RadioButtonModeB3 first sets book mode 1
    // and then reading mode 3. The other way round, the reading mode would be set while the old
    // view is still in force.
    if (row.bookMode >= 0)
        options_.SetBookMode(uint8_t(row.bookMode));
    options_.SetInt(row.setting, row.value);
}

// The counterpart of RunEdit for a bar with a number edit beside it. Writing the edit sets off its
// textChanged, but RunEdit then finds the guard taken, so the value is stored once, here.
void OptionControls::RunBar(const char* bar, const char* edit, QivOptionId setting) {
    const RefreshGuard guard(options_);
    QSlider* slider = Bar(bar);
    if (!guard.Free() || !slider)
        return;
    if (QLineEdit* text = Edit(edit))
        text->setText(QString::number(slider->value()));
    options_.SetInt(setting, slider->value());
}

void OptionControls::TrackBarGammaChange() {
    const RefreshGuard guard(options_);
    QSlider* slider = Bar("TrackBarGamma");
    if (!guard.Free() || !slider)
        return;
    // The rounded value is both stored and shown, so the text beside the bar matches the setting.
    const double gamma = GammaOfBar(slider->value());
    options_.SetGamma(gamma);
    if (QLineEdit* text = Edit("EditGamma"))
        text->setText(QText(GammaText(gamma)));
}

void OptionControls::EditGammaChange() {
    const RefreshGuard guard(options_);
    QLineEdit* edit = Edit("EditGamma");
    // An emptied edit is left alone, so the user can clear it and type a new number.
    if (!guard.Free() || !edit || edit->text().isEmpty())
        return;
    // The accepted range, 0.25 to 4, is the same as the two ends of the bar, so each accepted
    // gamma has a position on it.
    const std::optional<double> gamma = ParseGamma(edit->text().toStdU16String());
    // NaN fails both comparisons: it stores nothing.
    if (!gamma || !(*gamma >= 0.25 && *gamma <= 4))
        return;
    if (QSlider* slider = Bar("TrackBarGamma"))
        slider->setValue(BarOfTypedGamma(*gamma));
    // The typed gamma is stored, not the one of the bar's step: 3 moves the bar to 79, which alone
    // would mean 2.99. The guard keeps the bar's own event from storing that.
    options_.SetGamma(*gamma);
}

void OptionControls::ComboBoxCacheSizeClick() {
    const RefreshGuard guard(options_);
    QComboBox* box = Box("ComboBoxCacheSize");
    if (!guard.Free() || !box)
        return;
    const int index = box->currentIndex();
    // No choice, or an item past the table, stores the first choice, so the stored index fits
    // kQivCachePages.
    options_.SetCacheSize(index >= 0 && index < kQivCachePageChoices ? index : 0);
}

void OptionControls::ComboBoxDiskCacheChange() {
    const RefreshGuard guard(options_);
    QComboBox* box = Box("ComboBoxDiskCache");
    if (!guard.Free() || !box)
        return;
    const int index = box->currentIndex();
    // Without a choice the value is 3, not the first item as for the cache size above.
    options_.SetDiskCache(index < 0 ? 3 : index);
}

// ---- presets

void OptionControls::RadioGroupPresetSClick() {
    // Passes on the item as it stands; ApplyPreset copes with -1 when none is checked.
    QWidget* group = Control("RadioGroupPresetS");
    if (group)
        ApplyPreset(false, RadioGroupIndex(*group));
}

void OptionControls::RadioGroupPresetBClick() {
    QWidget* group = Control("RadioGroupPresetB");
    if (group)
        ApplyPreset(true, RadioGroupIndex(*group));
}

// Applies a preset to one view, switching to that view first. Item 0 stores format 0 with spaces
// 1, item 1 format 1 with spaces 1, and item 2 format 1 with spaces 0. Any other item stores no
// text values but still switches the view and clears the other group.
void OptionControls::ApplyPreset(bool book, int item) {
    // Keeps a preset being applied or recognised from starting another one through the changes it
    // makes itself.
    if (options_.PresetGuard)
        return;
    options_.PresetGuard = 1;
    // HoldCount is raised before the first setter and EndHold called after the last, so the group
    // of changes stands inside one hold. Each way out between the two would have to call EndHold.
    ++options_.HoldCount;
    if (book != (options_.BookMode != 0))
        options_.SetBookMode(book ? 1 : 0);
    // DOS, WIN, Original: text format, proportional font, reformatted spaces.
    const uint8_t format = item == 0 ? 0 : 1;
    const uint8_t spaces = item == 2 ? 0 : 1;
    if (item >= 0 && item <= 2) {
        if (book) {
            options_.SetBookTextFormat(format);
            // For Original the book view takes the width from its font, while the scroll view
            // below is set to fixed width. PresetOf allows for this by ignoring the book's width
            // there.
            options_.SetBookProportional(item == 2 ? (host_.BookFontIsProportional() ? 1 : 0) : 1);
            options_.SetBookSpaces(spaces);
        } else {
            options_.SetScrollTextFormat(format);
            options_.SetScrollProportional(item == 2 ? 0 : 1);
            options_.SetScrollSpaces(spaces);
        }
    }
    // The two groups show one choice between them, so choosing in one clears the other.
    if (QWidget* other = Control(book ? "RadioGroupPresetS" : "RadioGroupPresetB"))
        SetRadioGroupIndex(*other, -1);
    // Lowered before EndHold, so that RecognisePreset is not turned away if ending the hold brings
    // a refresh.
    options_.PresetGuard = 0;
    options_.EndHold();
}

// Goes round the presets of the current view in the order 0, 1, 2 and back to 0. The present one
// is worked out from the settings, not from the checked item, so it works without a panel too.
void OptionControls::NextTextPreset() {
    const bool book = options_.BookMode != 0;
    const uint8_t format = book ? options_.BookTextFormat : options_.ScrollTextFormat;
    const bool proportional = (book ? options_.BookProportional : options_.ScrollProportional) != 0;
    const bool spaces = (book ? options_.BookSpaces : options_.ScrollSpaces) != 0;
    int item = 0;
    // Format 0 leads to item 1 and format 1 to item 2. Item 2 itself has spaces 0, so it fails
    // this test and item stays 0, which closes the circle. Values that fit no preset go to 0 as
    // well, unless only the format is out of the ordinary, where the result is also 0.
    if (proportional && spaces)
        item = format == 0 ? 1 : format == 1 ? 2 : 0;
    if (QWidget* other = Control(book ? "RadioGroupPresetS" : "RadioGroupPresetB"))
        SetRadioGroupIndex(*other, -1);
    // Checking an item from the program does not emit clicked, so the group only shows the choice
    // here and ApplyPreset must be called for it.
    if (QWidget* group = Control(book ? "RadioGroupPresetB" : "RadioGroupPresetS"))
        SetRadioGroupIndex(*group, item);
    ApplyPreset(book, item);
}

// ---- settings into controls

namespace {

// The page each gated control lies on.
constexpr struct {
    // Both fields are object names. ShowAlwaysShown touches a control only while its page is the
    // active one, so a wrong page name would leave the control's enabled state unchanged.
    const char* control;
    const char* page;
} kGatedControls[] = {
    {"ComboBoxCacheSize", "AA_TabSheetSetup"},
    {"RadioGroupSAntialiasing", "AA_TabSheetScrollFormat"},
    {"RadioGroupBAntialiasing", "AA_TabSheetBookFormat"},
    {"RadioGroupScrollMode", "AA_TabSheetScrollScroll"},
    {"RadioGroupTextMovement", "AA_TabSheetOptions"},
    {"LabelTextCrop", "AA_TabSheetOptions"},
    {"CheckBoxTextCrop", "AA_TabSheetOptions"},
    {"LabelScrollMode", "AA_TabSheetModeNew"},
    {"LabelBookMode", "AA_TabSheetModeNew"},
    {"RadioButtonModeS0", "AA_TabSheetModeNew"},
    {"RadioButtonModeS1", "AA_TabSheetModeNew"},
    {"RadioButtonModeS2", "AA_TabSheetModeNew"},
    {"RadioButtonModeS3", "AA_TabSheetModeNew"},
    {"RadioButtonModeB1", "AA_TabSheetModeNew"},
    {"RadioButtonModeB3", "AA_TabSheetModeNew"},
};

// The order matters: places 0 to 3 are the scroll view's modes by their value, 4 is the book's
// mode 1 and 5 the book's mode 3. FillActivePage works out the place from the mode.
constexpr const char* kModeButtons[] = {"RadioButtonModeS0", "RadioButtonModeS1", "RadioButtonModeS2",
                                        "RadioButtonModeS3", "RadioButtonModeB1", "RadioButtonModeB3"};
// The place in this list and in the next is the setting's value, and EnableDisplayChoices uses the
// same places for its flags.
constexpr const char* kAntiFlickerButtons[] = {"RadioButtonAntiFlicker0", "RadioButtonAntiFlicker1",
                                               "RadioButtonAntiFlicker2", "RadioButtonAntiFlicker3",
                                               "RadioButtonAntiFlicker4"};
constexpr const char* kSuperScrollButtons[] = {"RadioButtonSuperScroll0", "RadioButtonSuperScroll1",
                                               "RadioButtonSuperScroll2", "RadioButtonSuperScroll3"};

// The preset a view's text values make: DOS, WIN, Original or none (-1). The book's Original
// does not look at the font width, which its preset takes from the font.
int PresetOf(uint8_t format, uint8_t proportional, uint8_t spaces, bool book) {
    // These tests mirror the values ApplyPreset stores; a preset changed in one place must be
    // changed in the other, or it would no longer be recognised after being chosen.
    if (format == 0 && proportional == 1 && spaces == 1)
        return 0;
    if (format == 1 && proportional == 1 && spaces == 1)
        return 1;
    if (format == 1 && spaces == 0 && (book || proportional == 0))
        return 2;
    return -1;
}

// The converted string is a temporary that lasts to the end of the statement, which is long enough
// because QText copies it.
QString AnsiText(const std::string& text) {
    return QText(QivWideString::FromAnsiString(text).View());
}

}  // namespace

// A null page matches no name, so a refresh without an active page fills nothing.
bool OptionControls::OnPage(const QWidget* page, const char* name) const {
    return page && page->objectName() == QLatin1String(name);
}

// Text that already reads the same is left alone, because setText would move the cursor to the end
// and drop the selection. With always it is written regardless.
void OptionControls::ShowNumber(const char* edit, int64_t value, bool always) {
    if (QLineEdit* e = Edit(edit); e && (always || e->text() != QString::number(value)))
        e->setText(QString::number(value));
}

void OptionControls::ShowText(const char* edit, const QString& text) {
    if (QLineEdit* e = Edit(edit); e && e->text() != text)
        e->setText(text);
}

// Compares by index, so a group without a choice counts as -1 and is set when the index is
// different.
void OptionControls::ShowItem(const char* group, int index, bool always) {
    if (QWidget* g = Control(group); g && (always || RadioGroupIndex(*g) != index))
        SetRadioGroupIndex(*g, index);
}

void OptionControls::ShowTicked(const char* box, bool ticked, bool onlyWhenDiffers) {
    if (auto* b = qobject_cast<QAbstractButton*>(Control(box)); b && !(onlyWhenDiffers && b->isChecked() == ticked))
        b->setChecked(ticked);
}

// Checks buttons[which] alone; a value past them checks none.
void OptionControls::CheckOne(std::span<const char* const> buttons, int which) {
    for (size_t i = 0; i < buttons.size(); ++i)
        if (auto* b = qobject_cast<QAbstractButton*>(Control(buttons[i])))
            SetCheckedAlone(*b, int(i) == which);
}

// Unlike FillActivePage, this does not return while the controls are being written, so enabled
// states, book details and presets follow even during a handler's own change.
void OptionControls::ShowAlwaysShown(const QWidget* activePage) {
    if (OnPage(activePage, "AA_TabSheetSpeed")) {
        // The flag's former value is kept and put back, since this may run both inside and outside
        // a handler; clearing it to 0 would end an outer handler's protection.
        const uint8_t saved = options_.UpdatingControls;
        options_.UpdatingControls = 1;
        const bool constant = options_.ConstantSpeed != 0;
        // Constant speed uses the lines per second and variable speed the characters per second,
        // so just one set of controls is enabled at a time.
        for (const char* name : {"LabelSpeedConst", "EditLinesPerSec", "UpDownConst"})
            if (QWidget* w = Control(name))
                w->setEnabled(constant);
        for (const char* name : {"LabelSpeedVar", "EditCharsPerSec", "UpDownVar", "LabelSpeedVarImage",
                                 "EditCharsPerSecImage", "UpDownVarImage"})
            if (QWidget* w = Control(name))
                w->setEnabled(!constant);
        CheckOne(std::array{"RadioButtonConst", "RadioButtonVar"}, constant ? 0 : 1);
        options_.UpdatingControls = saved;
    }
    // These controls can be used only while QualityPriority is on. The loop enables and disables,
    // so switching the priority back releases them again.
    for (const auto& gated : kGatedControls)
        if (QWidget* w = Control(gated.control); w && OnPage(activePage, gated.page))
            w->setEnabled(options_.QualityPriority != 0);
    if (OnPage(activePage, "AA_TabSheetBook")) {
        ShowText("TntEditAuthor", QText(options_.BookAuthor.View()));
        ShowText("TntEditTitle", QText(options_.BookTitle.View()));
        ShowText("EditCreatedBy", AnsiText(options_.BookCreatedBy));
        ShowText("TntEditFileName", QText(options_.OriginalFileName.View()));
        ShowText("TntEditBookFileName", QText(options_.BookFileName.View()));
        ShowText("EditSourceFileSize", AnsiText(GroupDigits(options_.SourceFileSize)));
        ShowText("EditBookSize", AnsiText(GroupDigits(options_.BookSize)));
    }
    if (OnPage(activePage, "AA_TabSheetScrollFormat"))
        RecognisePreset(false);
    if (OnPage(activePage, "AA_TabSheetBookFormat"))
        RecognisePreset(true);
}

void OptionControls::RecognisePreset(bool book) {
    // While ApplyPreset is storing its values one by one, a mixture of old and new would be
    // recognised as the wrong preset or none.
    if (options_.PresetGuard)
        return;
    options_.PresetGuard = 1;
    if (QWidget* group = Control(book ? "RadioGroupPresetB" : "RadioGroupPresetS")) {
        // The group is cleared first and then set from the settings, so values that make no preset
        // leave it without a choice.
        SetRadioGroupIndex(*group, -1);
        SetRadioGroupIndex(*group, book ? PresetOf(options_.BookTextFormat, options_.BookProportional, options_.BookSpaces, true)
                                        : PresetOf(options_.ScrollTextFormat, options_.ScrollProportional,
                                                   options_.ScrollSpaces, false));
    }
    options_.PresetGuard = 0;
}

// Writes the settings into the controls of the active page only; other pages are filled when they
// become active. False means nothing was written because a handler or another refresh was under
// way.
bool OptionControls::FillActivePage(const QWidget* activePage) {
    if (options_.UpdatingControls)
        return false;
    const RefreshGuard guard(options_);
    const auto on = [&](const char* page) { return OnPage(activePage, page); };
    if (on("AA_TabSheetSetup"))
        FillSetup();
    if (on("AA_TabSheetSpeed")) {
        ShowNumber("EditLinesPerSec", options_.LinesPerSec);
        ShowNumber("EditCharsPerSec", options_.CharsPerSec);
        ShowNumber("EditCharsPerSecImage", options_.CharsPerSecImage);
        ShowNumber("EditMaxScrollSpeed", options_.MaxScrollSpeed);
        ShowTicked("CheckBoxSkipScrollFrames", options_.SkipScrollFrames != 0, true);
    }
    if (on("AA_TabSheetFontProp")) {
        ShowNumber("EditPropInterval", options_.PropInterval);
        ShowNumber("EditPropKerning", options_.PropKerning);
        ShowNumber("EditPropMargins", options_.PropMargins);
        ShowNumber("EditPropParagInterval", options_.PropParagInterval);
        ShowNumber("EditPropFirstLineIndent", options_.PropFirstLineIndent);
    }
    if (on("AA_TabSheetFontFix")) {
        ShowNumber("EditFixInterval", options_.FixInterval);
        ShowNumber("EditFixKerning", options_.FixKerning);
        ShowNumber("EditFixMargins", options_.FixMargins);
        ShowNumber("EditFixFirstLineIndent", options_.FixFirstLineIndent);
        ShowTicked("CheckBoxFixAnyFonts", options_.FixAnyFonts != 0, true);
    }
    if (on("AA_TabSheetFontBook")) {
        ShowNumber("EditBookInterval", options_.BookInterval);
        ShowNumber("EditBookKerning", options_.BookKerning);
        ShowNumber("EditBookParagInterval", options_.BookParagInterval);
        ShowNumber("EditBookFirstLineIndent", options_.BookFirstLineIndent);
    }
    if (on("AA_TabSheetModeNew")) {
        const int mode = options_.GetReadingMode();
        // In the book view mode 3 is place 5 and any other mode place 4, the button for mode 1. In
        // the scroll view the mode is the place itself.
        CheckOne(kModeButtons, options_.BookMode ? (mode == 3 ? 5 : 4) : mode);
    }
    if (on("AA_TabSheetScrollFormat"))
        FillFormat(false);
    if (on("AA_TabSheetBookFormat"))
        FillFormat(true);
    if (on("AA_TabSheetScrollScroll"))
        FillScrollSettings();
    if (on("AA_TabSheetOptions"))
        FillOptions();
    if (on("AA_TabSheetToolBar")) {
        ShowTicked("CheckBoxScrolltheTitle", options_.ScrollTheTitle != 0);
        ShowItem("RadioGroupNegativeTime", options_.ClockMode);
        ShowTicked("CheckBoxHideToolBar", options_.HideToolBar != 0);
        // The rows themselves say which setting belongs to which box, so these boxes need no list
        // of their own here.
        for (const OptionCheckRow& row : kCheckRows)
            if (std::string_view(row.box).starts_with("CheckBoxTB"))
                ShowTicked(row.box, options_.GetInt(row.setting) != 0);
    }
    if (on("AA_TabSheetColor"))
        FillColour();
    if (on("AA_TabSheetCursor")) {
        // The reverse of FirstIsOne in kGroupRows: an enabled bar is item 0, a disabled one item
        // 1.
        ShowItem("RadioGroupCursorPage", options_.ProgressBarEnabled ? 0 : 1);
        ShowItem("RadioGroupCursorPos", options_.NavigationBarEnabled ? 0 : 1);
        ShowNumber("EditCursorPageWidth", options_.ProgressBarWidth);
        ShowNumber("EditCursorPosWidth", options_.NavigationBarWidth);
    }
    if (on("AA_TabSheetAlarm")) {
        ShowText("TntEditSound", QText(options_.AlarmSound.View()));
        ShowItem("RadioGroupSoundMode", options_.AlarmContinuous ? 1 : 0);
        ShowTicked("CheckBoxAlarmBattery", options_.BatteryAlarm != 0);
        ShowNumber("EditBatteryLevel", options_.BatteryAlarmLevel);
    }
    return true;
}

void OptionControls::FillSetup() {
    // A compression value that the box has no item for shows an empty choice instead of selecting
    // past the end.
    if (QComboBox* compression = Box("ComboBoxCompressionCurrent"); compression && compression->currentIndex() != options_.BookCompression)
        compression->setCurrentIndex(options_.BookCompression >= 0 && options_.BookCompression < compression->count()
                                         ? options_.BookCompression
                                         : -1);
    // A choice past the table (a crafted configuration) goes back to the first.
    if (options_.CacheSize < 0 || options_.CacheSize >= kQivCachePageChoices)
        options_.SetCacheSize(0);
    // The closed box shows its item's text; the open list draws both columns aligned.
    if (QComboBox* cache = Box("ComboBoxCacheSize")) {
        // The sizes depend on the page area, so the item texts are written anew at each filling of
        // the page.
        const QSize area = host_.CachePageArea();
        // Bounded by both counts, so neither a box with fewer items nor one with more than the
        // table is read past its end.
        for (int i = 0; i < std::min(cache->count(), kQivCachePageChoices); ++i)
            cache->setItemText(i, QString::number(kQivCachePages[i]) + QStringLiteral(" - ") +
                                      QText(CacheSizeText(i, area.width(), area.height())));
    }
    if (QComboBox* disk = Box("ComboBoxDiskCache"))
        for (int i = 0; i < std::min(disk->count(), kDiskCacheChoices); ++i)
            disk->setItemText(i, QText(DiskCacheText(i)));
    // A value without an item in the box gives -1, an empty choice; the setting itself is not
    // changed by that.
    for (const auto& [name, value] : {std::pair{"ComboBoxCacheSize", options_.CacheSize},
                                      std::pair{"ComboBoxDiskCache", options_.DiskCache}})
        if (QComboBox* box = Box(name))
            box->setCurrentIndex(value >= 0 && value < box->count() ? value : -1);
    ShowItem("RadioGroupToolBarButton", options_.ToolBarButton);
}

void OptionControls::FillFormat(bool book) {
    const std::string side = book ? "B" : "S";
    // Puts together names such as RadioGroupSSpaces or RadioGroupBAlign, so both views share this
    // code. The string made for each call lives until the call returns, which is as long as
    // c_str() is needed.
    const auto group = [&](const char* what) { return "RadioGroup" + side + what; };
    const uint8_t spaces = book ? options_.BookSpaces : options_.ScrollSpaces;
    const uint8_t hyphen = book ? options_.BookHyphen : options_.ScrollHyphen;
    const uint8_t format = book ? options_.BookTextFormat : options_.ScrollTextFormat;
    const uint8_t proportional = book ? options_.BookProportional : options_.ScrollProportional;
    const uint8_t align = book ? options_.BookAlign : options_.ScrollAlign;
    // Antialiasing is read through a method, unlike its neighbours, so the item shows what the
    // options report for the view rather than the bare field.
    const uint8_t antialiasing = book ? options_.GetBookAntialiasing() : options_.GetScrollAntialiasing();
    // Spaces, hyphens and font width are coded FirstIsOne, so a set value is item 0; the text
    // format is a plain index, so its set value is item 1.
    ShowItem(group("Spaces").c_str(), spaces ? 0 : 1);
    ShowItem(group("Hyphen").c_str(), hyphen ? 0 : 1);
    ShowItem(group("TextFormating").c_str(), format ? 1 : 0);
    ShowItem(group("FontWidth").c_str(), proportional ? 0 : 1);
    ShowItem(group("Align").c_str(), align);
    ShowItem(group("Antialiasing").c_str(), antialiasing);
}

void OptionControls::FillScrollSettings() {
    // Set regardless of what is checked now, while CheckOne below leaves buttons alone that are
    // already right.
    ShowItem("RadioGroupScrollMode", options_.GetScrollMode(), true);
    CheckOne(kAntiFlickerButtons, options_.GetAntiFlicker());
    CheckOne(kSuperScrollButtons, options_.GetSuperScroll());
}

void OptionControls::FillOptions() {
    ShowTicked("CheckBoxTextCrop", options_.GetTextCrop() != 0);
    ShowTicked("CheckBoxDisableStyles", options_.DisableStyles != 0);
    ShowTicked("CheckBoxHQScale", options_.HQScale != 0);
    ShowNumber("EditImageUpScale", options_.ImageUpScale, true);
    ShowItem("RadioGroupSearchMode", options_.QualityPriority ? 0 : 1);
    // The DirectX modes always stop on focus loss: the box shows it without changing the setting.
    if (auto* focus = qobject_cast<QAbstractButton*>(Control("CheckBoxFocus"))) {
        // Scroll modes 2 and above are the DirectX ones. There the box is ticked and disabled, and
        // its stored value comes back into view with modes 0 and 1.
        const bool directX = options_.GetScrollMode() >= 2;
        focus->setEnabled(!directX);
        focus->setChecked(directX || options_.StopOnFocusLoss != 0);
    }
    ShowItem("RadioGroupTextMovement", options_.GetTextMovement());
    if (QWidget* bidi = Control("RadioGroupBiDiMode")) {
        // The group shows the setting but takes no clicks once this page has been filled.
        bidi->setEnabled(false);
        ShowItem("RadioGroupBiDiMode", options_.BiDiMode == 1 ? 1 : 0);
    }
    ShowItem("RadioGroupTextSelection", options_.TextSelection);
    ShowItem("RadioGroupMouseWheel", options_.MouseWheel);
    ShowTicked("CheckBoxConfirmations", options_.Confirmations != 0);
    ShowTicked("CheckBoxClock24", options_.Clock24 != 0);
}

void OptionControls::FillColour() {
    ShowItem("RadioGroupColorCorrection", options_.ColorCorrection);
    for (const auto& [bar, value] : {std::pair{"TrackBarBrightness", options_.Brightness},
                                     std::pair{"TrackBarContrast", options_.Contrast}})
        if (QSlider* slider = Bar(bar); slider && slider->value() != value)
            slider->setValue(value);
    // A gamma that is no finite number (a crafted configuration) shows the bar in the middle.
    const double gamma = options_.Gamma;
    // The reverse of GammaOfBar, rounded to the nearest step: 2 gives 50, and 1.028 gives 1.99 and
    // so 2, where BarOfTypedGamma would cut it to 1. The clamp comes before the logarithm, since
    // zero or a negative gamma has none, and it keeps the position within -100 to 100.
    const int position = std::isfinite(gamma) ? int(std::floor(std::log2(std::clamp(gamma, 0.25, 4.0)) * 50 + 0.5)) : 0;
    if (QSlider* slider = Bar("TrackBarGamma"))
        slider->setValue(position);
    ShowNumber("EditBrightness", options_.Brightness);
    ShowNumber("EditContrast", options_.Contrast);
    // Shows the stored gamma itself, not the clamped one: a setting of 5 puts the bar at its end,
    // 100, and the text still reads 5.
    ShowText("EditGamma", QText(GammaText(gamma)));
}

// Changes only whether the buttons can be used, not which one is checked. The counts 5 and 4 must
// match the button lists above and the flags in DisplayChoices.
void OptionControls::EnableDisplayChoices(const DisplayChoices& choices) {
    for (int i = 0; i < 5; ++i)
        if (QWidget* w = Control(kAntiFlickerButtons[i]))
            w->setEnabled(choices.antiFlicker[i]);
    for (int i = 0; i < 4; ++i)
        if (QWidget* w = Control(kSuperScrollButtons[i]))
            w->setEnabled(choices.superScroll[i]);
}

void ToolBarPaintBox::paintEvent(QPaintEvent*) {
    // The picture is kept between paintings and follows the widget's size, so it is resized only
    // after the widget has changed.
    if (picture.Width() != width() || picture.Height() != height()) {
        picture.GetCanvas().SetBrushColor(kToolBarColour);
        picture.SetSize(width(), height());
    }
    // The owner draws into the picture, not onto the widget, and does so at each painting before
    // the result is copied over in one step.
    if (onPaint)
        onPaint(picture);
    // A widget without width or height has nothing to show, so no painter is opened for it.
    if (picture.Width() > 0 && picture.Height() > 0) {
        QPainter painter(this);
        painter.drawImage(0, 0, picture.Image());
    }
}

// The position is relative to this widget and rounded to whole pixels, as Qt gives it in
// fractions.
void ToolBarPaintBox::mousePressEvent(QMouseEvent* event) {
    if (onMouseDown)
        onMouseDown(event->button(), event->modifiers(), event->position().toPoint().x(), event->position().toPoint().y());
}

// Passes on neither button nor position; an owner that needs them has to keep those from the
// press.
void ToolBarPaintBox::mouseReleaseEvent(QMouseEvent*) {
    if (onMouseUp)
        onMouseUp();
}
