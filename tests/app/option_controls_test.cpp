// The option pages' controls writing the reading settings: what each control stores from what a
// user types or clicks, the refresh and preset guards, gamma's bar and edit, the cache texts.

#include "options/option_controls.h"
#include "platform/forms/form.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>

#include <cmath>
#include <set>
#include <sstream>

namespace {

// Exercises the option controls on real Qt widgets, from a user's action to the stored setting and
// back. Most tests build a panel that loads factory settings, creates the widgets the row tables
// name, and only then attaches the controls and the notification counters. User actions go through
// the widgets' own signals into the settings object, while filling a page or running a handler by
// name stands for the program's side. What leaves the settings altogether ends in the fake host,
// which records calls or answers with fixed values. Two counters in the settings, one for control
// updates and one for presets, must be back at zero after each operation that raises them.
struct FakeHost : OptionControlsHost {
    int speedControlEnded = 0;
    // Keeps the calls in order instead of the last value, so a test sees a missing or doubled call
    // too.
    std::vector<bool> rightToLeft;
    bool proportionalBookFont = true;
    void EndMouseSpeedControl() override { ++speedControlEnded; }
    void SetOpenBookRightToLeft(bool value) override { rightToLeft.push_back(value); }
    bool BookFontIsProportional() override { return proportionalBookFont; }
    // The cache texts are computed from this area: 1024 x 768 x 8 bytes is exactly 6 MB, the unit
    // behind the 6 MB and 1536 MB expected below.
    QSize CachePageArea() const override { return {1024, 768}; }
};

// Counts the owner's notifications.
struct Notifications {
    int general = 0, layout = 0;
    // The callbacks hold the address of this object, so it must stay where it is while the options
    // can notify. Assigning an empty value to it, as tests do, only zeroes the counters and leaves
    // the callbacks connected.
    void Attach(QivOptions& o) {
        o.OnChange = {[](void* self, int) { ++static_cast<Notifications*>(self)->general; }, this};
        o.OnLayoutChange = {[](void* self, int) { ++static_cast<Notifications*>(self)->layout; }, this};
    }
};

// A panel carrying every control of the rows by its name, as the options pages do.
struct Panel {
    // Members are built in this order and destroyed in reverse: the controls refer to the options
    // and the host, so they come last, and the root with all its widgets goes after everything
    // that may point into it.
    QWidget root;
    QivOptions options;
    FakeHost host;
    Notifications seen;
    OptionControls controls{options, host};

    Panel() {
        {
            // Both guards end with this block, so the defaults are in place and loading is over
            // before the first widget exists.
            QivOptionsLoading loading(options);
            QivOptionsHold hold(options);
            options.ApplyFactoryDefaults();
        }
        // The widgets come from the row tables, so a new row gets its control here without a
        // change. The range passed to a number edit is that of its arrows, which may be narrower
        // than what typing accepts.
        for (const OptionEditRow& row : OptionEditRows()) {
            QWidget* edit = row.upDown ? static_cast<QWidget*>(new OptionNumberEdit(row.upLow, row.upHigh, &root))
                                       : new QLineEdit(&root);
            edit->setObjectName(QString::fromLatin1(row.edit));
        }
        // Five items give the indexes 0 to 4, and 4 is the highest one a test clicks.
        for (const OptionGroupRow& row : OptionGroupRows())
            AddGroup(row.group, 5);
        // The preset groups exclude through a button group, the others by themselves.
        AddGroup("RadioGroupPresetS", 3, true);
        AddGroup("RadioGroupPresetB", 3, true);
        for (const OptionCheckRow& row : OptionCheckRows())
            (new QCheckBox(&root))->setObjectName(QString::fromLatin1(row.box));
        // Qt makes radio buttons with a common parent exclude one another by default, so as
        // created here all of these form one set across their rows: ticking one can untick a
        // button of an unrelated row.
        for (const OptionButtonRow& row : OptionButtonRows())
            (new QRadioButton(&root))->setObjectName(QString::fromLatin1(row.button));
        for (const char* bar : {"TrackBarBrightness", "TrackBarContrast", "TrackBarGamma"})
            (new QSlider(&root))->setObjectName(QString::fromLatin1(bar));
        (new QLineEdit(&root))->setObjectName(QStringLiteral("EditGamma"));
        // Sixteen entries make 15 the last index, the highest cache choice used. The numbers are
        // placeholders, and filling the setup page replaces the cache box's texts.
        for (const char* name : {"ComboBoxCacheSize", "ComboBoxDiskCache"}) {
            auto* box = new QComboBox(&root);
            box->setObjectName(QString::fromLatin1(name));
            for (int i = 0; i < 16; ++i)
                box->addItem(QString::number(i));
        }
        // Plain widgets are enough for these names, since the tests ask at most whether they are
        // enabled.
        for (const char* name : {"LabelSpeedConst", "UpDownConst", "LabelSpeedVar", "UpDownVar", "LabelSpeedVarImage",
                                 "UpDownVarImage", "LabelTextCrop", "LabelScrollMode", "LabelBookMode"})
            (new QWidget(&root))->setObjectName(QString::fromLatin1(name));
        for (const char* name : {"TntEditAuthor", "TntEditTitle", "EditCreatedBy", "TntEditFileName",
                                 "TntEditBookFileName", "EditSourceFileSize", "EditBookSize"})
            (new QLineEdit(&root))->setObjectName(QString::fromLatin1(name));
        // Ten entries, so that a stored compression of 12 lies past the end of the list.
        auto* compression = new QComboBox(&root);
        compression->setObjectName(QStringLiteral("ComboBoxCompressionCurrent"));
        for (int i = 0; i < 10; ++i)
            compression->addItem(QString::number(i));
        // The controls receive the finished widget tree, so every named widget has to be created
        // above this call. The counters are connected last, and whatever attaching does to the
        // options is not counted.
        controls.Attach(root);
        seen.Attach(options);
    }

    // The order of creation is the item index that clicks and checks use. The buttons must be
    // direct children of the group box, because the click helper does not search deeper.
    void AddGroup(const char* name, int items, bool buttonGroup = false) {
        auto* group = new QGroupBox(&root);
        group->setObjectName(QString::fromLatin1(name));
        auto* exclusion = buttonGroup ? new QButtonGroup(group) : nullptr;
        for (int i = 0; i < items; ++i) {
            auto* item = new QRadioButton(group);
            if (exclusion)
                exclusion->addButton(item);
        }
    }

    template <class T = QWidget>
    T* Find(const char* name) {
        // The search covers the whole tree and matches name and type together, so a widget of
        // another class gives null just like a missing one. The name goes into the failure message
        // to tell which lookup it was.
        T* control = root.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    QLineEdit* Edit(const char* name) {
        QWidget* control = Find(name);
        // Rows with arrows wrap their line edit in a composite widget, the others are line edits
        // themselves. Unwrapping here lets tests type into both by the row's name.
        if (auto* arrows = dynamic_cast<OptionNumberEdit*>(control))
            return arrows->edit();
        return qobject_cast<QLineEdit*>(control);
    }
    // Setting the text raises textChanged once with the whole text, not once per key, so no
    // half-typed number such as the 5 of 500 is stored on the way. Qt raises nothing if the text
    // is the same as before.
    void Type(const char* edit, const char* text) { Edit(edit)->setText(QString::fromUtf8(text)); }
    // A user's click on item i of a radio group.
    void Choose(const char* group, int item) {
        // A real click, unlike setting the checked state, also raises the clicked signal. The item
        // counts the group's own radio buttons from 0 in the order they were added.
        Find(group)->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly).at(item)->click();
    }
    void Click(const char* button) { Find<QAbstractButton>(button)->click(); }
    bool Ticked(const char* box) { return Find<QAbstractButton>(box)->isChecked(); }
    bool Enabled(const char* name) { return Find(name)->isEnabled(); }
    int Item(const char* group) { return RadioGroupIndex(*Find(group)); }
    // Fills the page of that name as the panel shows it.
    bool Fill(const char* page) {
        // An empty widget with the page's name is enough: the page is told by its object name, and
        // the controls that get filled are those under the root. It lives only for this call.
        QWidget shown;
        shown.setObjectName(QString::fromLatin1(page));
        controls.ShowAlwaysShown(&shown);
        return controls.FillActivePage(&shown);
    }
};

TEST(OptionControls, WholeNumbersAsUsersTypeThem) {
    // Blanks around the number and a leading plus are accepted, a blank inside it is not. The
    // limits are those of int32_t, each tried with the value just past the upper one. The lowest
    // value is written as a subtraction because 2147483648 alone does not fit an int.
    const struct {
        const char16_t* text;
        std::optional<int32_t> value;
    } cases[] = {
        {u"12", 12},          {u" 12 ", 12},  {u"+5", 5},      {u"-5", -5},       {u"", std::nullopt},
        {u"-", std::nullopt}, {u"1e3", std::nullopt},           {u"12a", std::nullopt},
        {u"2147483647", 2147483647},           {u"-2147483648", -2147483647 - 1},
        {u"2147483648", std::nullopt},         {u"99999999999999999999", std::nullopt},
        {u"1 2", std::nullopt}, {u"\t7", 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseWholeNumber(c.text), c.value) << QString::fromStdU16String(c.text).toStdString();
}

// Each edit stores a typed number inside its accepted range and keeps the old value otherwise.
TEST(OptionControls, EditsStoreWhatTheirRowAccepts) {
    // Several rows stand on both sides of a limit: -1000 is stored and -1001 refused for
    // EditFixKerning, 1600 stored and 1601 refused for EditImageUpScale.
    const struct {
        const char* edit;
        QivOptionId setting;
        const char* typed;
        // When false, the value beside it is ignored and the setting is compared with what it held
        // before typing.
        bool stored;
        int32_t value;
    } cases[] = {
        {"EditLinesPerSec", QivOptionId::LinesPerSec, "600", false, 0},
        {"EditLinesPerSec", QivOptionId::LinesPerSec, "500", true, 500},
        {"EditLinesPerSec", QivOptionId::LinesPerSec, "0", false, 0},
        {"EditLinesPerSec", QivOptionId::LinesPerSec, "", false, 0},
        {"EditLinesPerSec", QivOptionId::LinesPerSec, " 12", true, 12},
        {"EditLinesPerSec", QivOptionId::LinesPerSec, "+5", true, 5},
        {"EditLinesPerSec", QivOptionId::LinesPerSec, "1e3", false, 0},
        {"EditLinesPerSec", QivOptionId::LinesPerSec, "12a", false, 0},
        {"EditMaxScrollSpeed", QivOptionId::MaxScrollSpeed, "500", true, 500},
        {"EditPropMargins", QivOptionId::PropMargins, "-5", false, 0},
        {"EditPropMargins", QivOptionId::PropMargins, "1000", true, 1000},
        {"EditPropMargins", QivOptionId::PropMargins, "", false, 0},
        {"EditFixKerning", QivOptionId::FixKerning, "-1000", true, -1000},
        {"EditFixKerning", QivOptionId::FixKerning, "-1001", false, 0},
        {"EditFixKerning", QivOptionId::FixKerning, "x", false, 0},
        {"EditPropKerning", QivOptionId::PropKerning, "-1000", false, 0},
        {"EditPropKerning", QivOptionId::PropKerning, "-100", true, -100},
        {"EditBookKerning", QivOptionId::BookKerning, "-101", false, 0},
        {"EditImageUpScale", QivOptionId::ImageUpScale, "99", false, 0},
        {"EditImageUpScale", QivOptionId::ImageUpScale, "1600", true, 1600},
        {"EditImageUpScale", QivOptionId::ImageUpScale, "1601", false, 0},
        {"EditCharsPerSecImage", QivOptionId::CharsPerSecImage, "0", true, 0},
        {"EditCursorPageWidth", QivOptionId::ProgressBarWidth, "33", false, 0},
        {"EditBookFirstLineIndent", QivOptionId::BookFirstLineIndent, "32", true, 32},
        {"EditContrast", QivOptionId::Contrast, "-100", true, -100},
    };
    for (const auto& c : cases) {
        // A fresh panel for each case, so that a value stored by one row cannot pass for the kept
        // value of the next.
        Panel panel;
        // Read from the panel instead of written into the table, so refused cases do not depend on
        // what the factory defaults are.
        const int64_t before = panel.options.GetInt(c.setting);
        panel.Type(c.edit, c.typed);
        EXPECT_EQ(panel.options.GetInt(c.setting), c.stored ? c.value : before) << c.edit << " \"" << c.typed << '"';
        EXPECT_EQ(panel.options.UpdatingControls, 0) << c.edit;
    }
}

// Values the program writes into the controls store nothing back.
TEST(OptionControls, TheRefreshGuardTurnsEventsIntoNothing) {
    Panel panel;
    // Set by hand, this is the state the controls see while the program itself writes into them.
    panel.options.UpdatingControls = 1;
    panel.Type("EditLinesPerSec", "250");
    panel.Choose("RadioGroupSAlign", 2);
    panel.Click("CheckBoxTBComments");
    // Without the guard, position 50 would store a gamma of 2, as 2 to the power 50 x 0.02.
    panel.Find<QSlider>("TrackBarGamma")->setValue(50);
    EXPECT_NE(panel.options.LinesPerSec, 250);
    EXPECT_EQ(panel.options.ScrollAlign, 0);
    EXPECT_EQ(panel.options.TBComments, 0);
    EXPECT_EQ(panel.options.Gamma, 1.0);
    EXPECT_EQ(panel.options.UpdatingControls, 1) << "left as the program set it";
}

TEST(OptionControls, ArrowsStepWithinTheirOwnRange) {
    Panel panel;
    auto* margins = panel.Find<OptionNumberEdit>("EditPropMargins");
    margins->edit()->setText(QStringLiteral("255"));
    // 255 + 5 would be 260, which the arrows cut to their upper end, 256. The new text is then
    // stored like a typed one.
    margins->stepBy(5);
    EXPECT_EQ(margins->text(), QStringLiteral("256"));
    EXPECT_EQ(panel.options.PropMargins, 256);
    panel.Type("EditPropMargins", "1000");
    EXPECT_EQ(panel.options.PropMargins, 1000) << "typing goes past the arrows' range";
    // 1000 - 1 is 999, still above the arrows' range, so the result is 256 and not 999.
    margins->stepBy(-1);
    EXPECT_EQ(margins->text(), QStringLiteral("256")) << "an arrow brings it back into theirs";
    auto* maxSpeed = panel.Find<OptionNumberEdit>("EditMaxScrollSpeed");
    maxSpeed->edit()->setText(QStringLiteral("abc"));
    // The arrows' range starts at 1 here, and one step up from there gives the 2.
    maxSpeed->stepBy(1);
    EXPECT_EQ(maxSpeed->text(), QStringLiteral("2")) << "from the lowest value when the text is no number";
    EXPECT_EQ(panel.Edit("EditCursorPosWidth")->text(), QStringLiteral("12")) << "start text";
}

// A click on a group's item stores the item by the row's coding.
TEST(OptionControls, GroupsStoreTheirItemByTheRowsCoding) {
    // Some groups store the item index as it is, such as RadioGroupSAlign. Others are turned
    // round: in RadioGroupSFontWidth item 0 stores 1 and item 1 stores 0, and item 0 of
    // RadioGroupCursorPos switches the bar on.
    const struct {
        const char* group;
        int item;
        QivOptionId setting;
        int64_t value;
    } cases[] = {
        {"RadioGroupSFontWidth", 1, QivOptionId::ScrollProportional, 0},
        {"RadioGroupSFontWidth", 0, QivOptionId::ScrollProportional, 1},
        {"RadioGroupBSpaces", 1, QivOptionId::BookSpaces, 0},
        {"RadioGroupSAlign", 2, QivOptionId::ScrollAlign, 2},
        {"RadioGroupBiDiMode", 1, QivOptionId::BiDiMode, 1},
        {"RadioGroupBiDiMode", 0, QivOptionId::BiDiMode, 0},
        {"RadioGroupColorCorrection", 2, QivOptionId::ColorCorrection, 2},
        {"RadioGroupCursorPos", 0, QivOptionId::NavigationBarEnabled, 1},
        {"RadioGroupToolBarButton", 1, QivOptionId::ToolBarButton, 1},
        {"RadioGroupToolBarButton", 3, QivOptionId::ToolBarButton, 0},
        {"RadioGroupMouseWheel", 3, QivOptionId::MouseWheel, 3},
        {"RadioGroupScrollMode", 3, QivOptionId::ScrollMode, 3},
    };
    for (const auto& c : cases) {
        Panel panel;
        panel.Choose(c.group, c.item);
        EXPECT_EQ(panel.options.GetInt(c.setting), c.value) << c.group << " item " << c.item;
    }
    // No page has been filled on this panel, so the items seen are those present right after
    // attaching.
    Panel fresh;
    EXPECT_EQ(RadioGroupIndex(*fresh.Find("RadioGroupScrollMode")), 1) << "the form's default item";
    EXPECT_EQ(RadioGroupIndex(*fresh.Find("RadioGroupPresetS")), -1) << "presets have none";
}

TEST(OptionControls, PriorityGatesAndWakesEverything) {
    Panel panel;
    panel.Choose("RadioGroupScrollMode", 3);
    // Crop starts at 0, so that a click on its box getting through under Speed further down would
    // show as 1.
    panel.options.SetTextCrop(0);
    ASSERT_EQ(panel.options.GetScrollMode(), 3);
    // Clears what the setup above has counted, leaving only the notifications of the priority
    // switch.
    panel.seen = {};
    panel.Choose("RadioGroupSearchMode", 1);
    EXPECT_EQ(panel.options.QualityPriority, 0);
    // The getter answers with the fixed value while the field keeps the user's 3, so the choice is
    // not lost by going to Speed. That is why the next check reads the field and not the getter.
    EXPECT_EQ(panel.options.GetScrollMode(), 1) << "the gated default";
    EXPECT_GE(panel.seen.general, 2) << "the store, then every flag at once";
    panel.Choose("RadioGroupScrollMode", 2);
    EXPECT_EQ(panel.options.ScrollMode, 3) << "a gated setter under Speed changes nothing";
    panel.Click("CheckBoxTextCrop");
    EXPECT_EQ(panel.options.TextCrop, 0);
}

TEST(OptionControls, MouseClickModeAndBiDiReachBeyondTheSettings) {
    Panel panel;
    panel.Choose("RadioGroupTextSelection", 4);
    EXPECT_EQ(panel.host.speedControlEnded, 0) << "Speed keeps the mouse speed control";
    panel.Choose("RadioGroupTextSelection", 1);
    EXPECT_EQ(panel.host.speedControlEnded, 1);
    // Item 1 goes first so that the return to item 0 is a change as well; the host has to hear of
    // both, in this order.
    panel.Choose("RadioGroupBiDiMode", 1);
    panel.Choose("RadioGroupBiDiMode", 0);
    EXPECT_EQ(panel.host.rightToLeft, (std::vector<bool>{true, false}));
}

// The check boxes and the fixed-value buttons; the mode buttons set book mode, then the gated
// reading mode.
TEST(OptionControls, BoxesAndModeButtons) {
    Panel panel;
    panel.Click("CheckBoxTBComments");
    EXPECT_EQ(panel.options.TBComments, 1);
    panel.Click("CheckBoxTBComments");
    EXPECT_EQ(panel.options.TBComments, 0);
    panel.Click("RadioButtonVar");
    EXPECT_EQ(panel.options.ConstantSpeed, 0);
    panel.Click("RadioButtonConst");
    EXPECT_EQ(panel.options.ConstantSpeed, 1);

    const struct {
        const char* button;
        // The digit in the button's name is the reading mode, and S or B before it stands for book
        // mode off or on.
        uint8_t bookMode, readingMode;
    } modes[] = {{"RadioButtonModeS0", 0, 0}, {"RadioButtonModeS1", 0, 1}, {"RadioButtonModeS2", 0, 2},
                 {"RadioButtonModeS3", 0, 3}, {"RadioButtonModeB1", 1, 1}, {"RadioButtonModeB3", 1, 3}};
    for (const auto& m : modes) {
        Panel quality;
        // Starts in the opposite book mode, so the click has to change it and cannot pass by
        // finding it already right.
        quality.options.SetBookMode(m.bookMode ? 0 : 1);
        quality.Click(m.button);
        EXPECT_EQ(quality.options.BookMode, m.bookMode) << m.button;
        EXPECT_EQ(quality.options.ReadingMode, m.readingMode) << m.button;
    }
    Panel speed;
    // Only the reading mode is gated. The click still switches book mode, so the two halves of one
    // button part ways here.
    speed.options.SetQualityPriority(0);
    speed.options.SetBookMode(1);
    speed.Click("RadioButtonModeS2");
    EXPECT_EQ(speed.options.BookMode, 0) << "book mode goes off under Speed";
    EXPECT_EQ(speed.options.ReadingMode, 0) << "the gated reading mode stays";
}

TEST(OptionControls, PresetsApplyInOneNotification) {
    Panel panel;
    // Starting in book mode with a book preset chosen gives the scroll preset something to undo:
    // the mode and the other group's mark.
    panel.options.SetBookMode(1);
    panel.Choose("RadioGroupPresetB", 1);
    panel.seen = {};
    panel.Choose("RadioGroupPresetS", 2);
    EXPECT_EQ(panel.options.BookMode, 0) << "a scroll preset leaves book mode";
    EXPECT_EQ(panel.options.ScrollTextFormat, 1);
    EXPECT_EQ(panel.options.ScrollProportional, 0);
    EXPECT_EQ(panel.options.ScrollSpaces, 0);
    // The preset changes several settings and the book mode at once, yet the owner hears of it a
    // single time per kind, because the changes are held until the last is made.
    EXPECT_EQ(panel.seen.general, 1);
    EXPECT_EQ(panel.seen.layout, 1);
    EXPECT_EQ(RadioGroupIndex(*panel.Find("RadioGroupPresetB")), -1) << "the other group cleared";
    // Both counters must return to zero. A guard left raised would keep later clicks from working,
    // and a hold left open would keep back later notifications.
    EXPECT_EQ(panel.options.PresetGuard, 0);
    EXPECT_EQ(panel.options.HoldCount, 0);

    // "Original" in book mode takes the font width from the book font's pitch.
    for (bool proportional : {false, true}) {
        Panel book;
        // Set before the click, because the preset asks the host for the pitch while it is being
        // applied.
        book.host.proportionalBookFont = proportional;
        book.Choose("RadioGroupPresetB", 2);
        EXPECT_EQ(book.options.BookMode, 1);
        EXPECT_EQ(book.options.BookTextFormat, 1);
        EXPECT_EQ(book.options.BookSpaces, 0);
        EXPECT_EQ(book.options.BookProportional, proportional ? 1 : 0);
    }
}

// The text-mode button walks DOS -> WIN -> Original -> DOS in the current view.
TEST(OptionControls, TheNextPresetFollowsTheViewsState) {
    Panel panel;
    // Three digits in the order text format, proportional, spaces; the factory state 0, 1, 1 reads
    // "011".
    const auto state = [&] {
        std::ostringstream s;
        s << int(panel.options.ScrollTextFormat) << int(panel.options.ScrollProportional) << int(panel.options.ScrollSpaces);
        return s.str();
    };
    // The starting state is entry 0, so entry 3 is the state after three presses and must equal
    // it.
    std::vector<std::string> walk{state()};
    ASSERT_EQ(walk[0], "011") << "the factory settings are DOS";
    for (int i = 0; i < 3; ++i) {
        panel.controls.NextTextPreset();
        walk.push_back(state());
    }
    // DOS is 0 1 1, WIN 1 1 1, Original 1 0 0.
    EXPECT_EQ(walk[1], "111");
    EXPECT_EQ(walk[2], "100");
    EXPECT_EQ(walk[3], "011");
    EXPECT_EQ(RadioGroupIndex(*panel.Find("RadioGroupPresetS")), 0);
    // The next preset is chosen from the settings of the view in use. Where the book view starts
    // is not fixed here, so the last check only asks for some item in its group.
    panel.options.SetBookMode(1);
    panel.controls.NextTextPreset();
    EXPECT_EQ(RadioGroupIndex(*panel.Find("RadioGroupPresetS")), -1) << "the other view's group cleared";
    EXPECT_GE(RadioGroupIndex(*panel.Find("RadioGroupPresetB")), 0);
}

// The 201 bar positions against the formula computed apart, by Python.
TEST(OptionControls, GammaBarPositions) {
    // The result is rounded to three decimals: position 10 gives 2 to the power 0.2, about 1.1487,
    // so 1149 thousandths. repr prints enough digits to read back the very same double, which
    // allows an exact comparison. The test needs python3 to run.
    const std::string python = testsupport::CaptureText(
        "python3 -c 'import math\nfor p in range(-100, 101): print(repr(math.floor(2**(p*0.02)*1000+0.5)*0.001))'");
    std::istringstream lines(python);
    int position = -100;
    for (std::string line; std::getline(lines, line); ++position)
        EXPECT_EQ(GammaOfBar(position), std::stod(line)) << "bar " << position;
    // One line for each position from -100 to 100 leaves the counter at 101. With no output from
    // Python the loop would check nothing, and this line is what fails.
    EXPECT_EQ(position, 101);
}

TEST(OptionControls, GammaBarAndEditFollowEachOther) {
    Panel panel;
    auto* bar = panel.Find<QSlider>("TrackBarGamma");
    QLineEdit* edit = panel.Edit("EditGamma");
    bar->setValue(-100);
    EXPECT_EQ(panel.options.Gamma, 0.25);
    EXPECT_EQ(edit->text(), QStringLiteral("0.25"));
    bar->setValue(10);
    // Compared with a small tolerance, since 1149 x 0.001 need not be the same double as the
    // literal 1.149.
    EXPECT_DOUBLE_EQ(panel.options.Gamma, 1.149);
    EXPECT_EQ(edit->text(), QStringLiteral("1.149"));
    bar->setValue(100);
    EXPECT_EQ(edit->text(), QStringLiteral("4"));

    // Gamma is accepted from 0.25 to 4, the ends of the bar, with a comma or a point. The position
    // is 50 x log2(gamma): 2 gives 50 and 0.5 gives -50, while 0.3 gives about -86.85 and is
    // expected at -86, not -87.
    const struct {
        const char* typed;
        bool stored;
        double gamma;
        int bar;
    } typed[] = {
        {"2", true, 2, 50}, {"0,5", true, 0.5, -50}, {"0.3", true, 0.3, -86}, {"0.2", false, 0, 0},
        {"4.01", false, 0, 0}, {"abc", false, 0, 0}, {"nan", false, 0, 0}, {"inf", false, 0, 0}, {"", false, 0, 0},
    };
    for (const auto& t : typed) {
        Panel p;
        // Moves bar and gamma off their defaults first, to 20 and 1.32, so a refused text that
        // reset either of them would be noticed.
        p.Find<QSlider>("TrackBarGamma")->setValue(20);
        const double before = p.options.Gamma;
        p.Type("EditGamma", t.typed);
        // The typed number must stay exact although the bar follows it. Were the bar's move stored
        // back, 0.3 would turn into 0.304, the value of position -86.
        EXPECT_EQ(p.options.Gamma, t.stored ? t.gamma : before) << t.typed;
        EXPECT_EQ(p.Find<QSlider>("TrackBarGamma")->value(), t.stored ? t.bar : 20) << t.typed;
    }
}

TEST(OptionControls, BrightnessEditAndBarFollowEachOther) {
    Panel panel;
    panel.Type("EditBrightness", "-40");
    EXPECT_EQ(panel.Find<QSlider>("TrackBarBrightness")->value(), -40);
    EXPECT_EQ(panel.options.Brightness, -40);
    panel.Find<QSlider>("TrackBarContrast")->setValue(33);
    EXPECT_EQ(panel.Edit("EditContrast")->text(), QStringLiteral("33"));
    EXPECT_EQ(panel.options.Contrast, 33);
}

TEST(OptionControls, CacheChoices) {
    // The size is width x height x 8 bytes times the choice's factor, 1 for choice 0 and 256 for
    // choice 15: 6 MB x 256 is 1536 MB. Anything below 1 MB, an empty area included, shows as 1
    // MB, and a choice past the list counts as choice 0. The 65535 row needs 64-bit arithmetic.
    const struct {
        int choice;
        int64_t w, h;
        const char16_t* text;
    } cases[] = {
        {0, 1, 1, u"1 MB"},           {0, 1024, 768, u"6 MB"},       {15, 1024, 768, u"1536 MB"},
        {15, 65535, 65535, u"8388352 MB"}, {99, 1024, 768, u"6 MB"},  {3, 0, 0, u"1 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CacheSizeText(c.choice, c.w, c.h), c.text) << c.choice << ' ' << c.w << 'x' << c.h;
    // The sizes in the interface language: the disk cache's as the page lists them.
    const struct {
        int language;
        std::u16string cache, firstDisk, lastDisk;
    } languages[] = {{platform::kEnglish, u"6 MB", u"1MB", u"256MB"}, {platform::kRussian, u"6 МБ", u"1 МБ", u"256 МБ"}};
    for (const auto& l : languages) {
        platform::SetFormsLanguage(l.language);
        EXPECT_EQ(CacheSizeText(0, 1024, 768), l.cache);
        EXPECT_EQ(DiskCacheText(0), l.firstDisk);
        EXPECT_EQ(DiskCacheText(kDiskCacheChoices - 1), l.lastDisk);
    }
    // The language outlives this test, so it is put back for the tests that expect English texts.
    platform::SetFormsLanguage(platform::kEnglish);

    Panel panel;
    auto* disk = panel.Find<QComboBox>("ComboBoxDiskCache");
    disk->setCurrentIndex(-1);
    // Set after the box was emptied, so that the 3 expected below can only come from the handler.
    panel.options.SetDiskCache(5);
    panel.controls.Run("ComboBoxDiskCacheChange");
    EXPECT_EQ(panel.options.DiskCache, 3) << "no choice stores 8 MB";
    auto* cache = panel.Find<QComboBox>("ComboBoxCacheSize");
    cache->setCurrentIndex(15);
    panel.controls.Run("ComboBoxCacheSizeClick");
    EXPECT_EQ(panel.options.CacheSize, 15);
    // With nothing chosen the cache falls back to its first entry, unlike the disk cache, which
    // falls back to index 3.
    cache->setCurrentIndex(-1);
    panel.controls.Run("ComboBoxCacheSizeClick");
    EXPECT_EQ(panel.options.CacheSize, 0);
}

TEST(OptionControls, EveryRowsControlAndHandlerIsNamedOnce) {
    // One set for all four tables, so a name used in two different tables fails as well. Handlers
    // are run and controls looked up by these names, and a repeated one could not be told apart.
    std::set<std::string> names;
    for (const OptionEditRow& row : OptionEditRows())
        EXPECT_TRUE(names.insert(row.handler).second && names.insert(row.edit).second) << row.handler;
    for (const OptionGroupRow& row : OptionGroupRows())
        EXPECT_TRUE(names.insert(row.handler).second && names.insert(row.group).second) << row.handler;
    for (const OptionCheckRow& row : OptionCheckRows())
        EXPECT_TRUE(names.insert(row.handler).second && names.insert(row.box).second) << row.handler;
    for (const OptionButtonRow& row : OptionButtonRows())
        EXPECT_TRUE(names.insert(row.handler).second && names.insert(row.button).second) << row.handler;
    Panel panel;
    EXPECT_FALSE(panel.controls.Run("NoSuchHandler"));
}

// The page shown takes the settings; quality-gated ones show their fixed values under Speed.
TEST(OptionControls, ThePageShownTakesTheSettings) {
    for (const bool quality : {true, false}) {
        SCOPED_TRACE(quality ? "quality" : "speed");
        Panel panel;
        QivOptions& o = panel.options;
        {
            // While loading, the gated setters store their values even under Speed. Without this
            // guard, setting scroll mode 3 after the priority would change nothing in the second
            // round, and the check for a kept 3 at the end would fail.
            QivOptionsLoading loading(o);
            o.SetQualityPriority(quality);
            o.SetScrollMode(3);
            o.SetTextMovement(2);
            o.SetScrollAntialiasing(2);
            o.SetAntiFlicker(3);
            o.SetTextCrop(1);
            o.SetScrollSpaces(0);
            o.SetScrollAlign(2);
            o.SetLinesPerSec(42);
            o.SetImageUpScale(250);
            o.SetTBAuthor(1);
            o.SetTBTitle(0);
            o.SetClockMode(3);
            o.SetNavigationBarEnabled(0);
        }
        ASSERT_TRUE(panel.Fill("AA_TabSheetScrollScroll"));
        EXPECT_EQ(panel.Item("RadioGroupScrollMode"), quality ? 3 : 1) << "Hardware under Speed";
        EXPECT_TRUE(panel.Ticked(quality ? "RadioButtonAntiFlicker3" : "RadioButtonAntiFlicker0"));
        EXPECT_EQ(panel.Enabled("RadioGroupScrollMode"), quality);
        panel.Fill("AA_TabSheetScrollFormat");
        EXPECT_EQ(panel.Item("RadioGroupSAntialiasing"), quality ? 2 : 0) << "None under Speed";
        // Spaces were set to 0, which is item 1: filling has to turn the coding round just as
        // clicking does.
        EXPECT_EQ(panel.Item("RadioGroupSSpaces"), 1);
        EXPECT_EQ(panel.Item("RadioGroupSAlign"), 2);
        panel.Fill("AA_TabSheetOptions");
        EXPECT_EQ(panel.Item("RadioGroupTextMovement"), quality ? 2 : 1) << "Jump under Speed";
        EXPECT_EQ(panel.Ticked("CheckBoxTextCrop"), quality) << "crop off under Speed";
        EXPECT_EQ(panel.Enabled("CheckBoxTextCrop"), quality);
        EXPECT_EQ(panel.Item("RadioGroupSearchMode"), quality ? 0 : 1);
        EXPECT_EQ(panel.Edit("EditImageUpScale")->text(), QStringLiteral("250"));
        panel.Fill("AA_TabSheetSpeed");
        EXPECT_EQ(panel.Edit("EditLinesPerSec")->text(), QStringLiteral("42"));
        panel.Fill("AA_TabSheetToolBar");
        EXPECT_TRUE(panel.Ticked("CheckBoxTBAuthor"));
        EXPECT_FALSE(panel.Ticked("CheckBoxTBTitle"));
        EXPECT_EQ(panel.Item("RadioGroupNegativeTime"), 3);
        panel.Fill("AA_TabSheetCursor");
        EXPECT_EQ(panel.Item("RadioGroupCursorPos"), 1);
        EXPECT_EQ(panel.Item("RadioGroupCursorPage"), 0);
        EXPECT_EQ(panel.options.UpdatingControls, 0);
        // The field is read and not the getter, which would answer 1 under Speed and hide whether
        // the 3 survived.
        EXPECT_EQ(panel.options.ScrollMode, 3) << "filling stores nothing back";
        EXPECT_EQ(panel.options.LinesPerSec, 42);
    }
}

// Only the page shown is filled, and nothing while the program is already writing controls.
TEST(OptionControls, OnlyThePageShownIsFilledAndNotTwice) {
    Panel panel;
    panel.options.SetLinesPerSec(77);
    panel.Fill("AA_TabSheetOptions");
    // The edit still holds its start text, although the setting is already 77.
    EXPECT_EQ(panel.Edit("EditLinesPerSec")->text(), QStringLiteral("1")) << "the Speed page is not shown";
    // The same page is filled twice, first with the guard raised and then without it, so the guard
    // alone accounts for the difference.
    panel.options.UpdatingControls = 1;
    EXPECT_FALSE(panel.Fill("AA_TabSheetSpeed"));
    EXPECT_EQ(panel.Edit("EditLinesPerSec")->text(), QStringLiteral("1"));
    panel.options.UpdatingControls = 0;
    panel.Fill("AA_TabSheetSpeed");
    EXPECT_EQ(panel.Edit("EditLinesPerSec")->text(), QStringLiteral("77"));
}

TEST(OptionControls, TheFocusBoxTheBiDiGroupAndTheSpeedHalves) {
    Panel panel;
    panel.options.SetStopOnFocusLoss(0);
    // In scroll mode 2 the box shows a forced tick and is locked, while the stored 0 stays
    // untouched and comes back into view in mode 0.
    panel.options.SetScrollMode(2);
    panel.options.SetBiDiMode(1);
    panel.Fill("AA_TabSheetOptions");
    EXPECT_TRUE(panel.Ticked("CheckBoxFocus")) << "DirectX always stops on focus loss";
    EXPECT_FALSE(panel.Enabled("CheckBoxFocus"));
    EXPECT_EQ(panel.options.StopOnFocusLoss, 0) << "the setting keeps its value";
    EXPECT_FALSE(panel.Enabled("RadioGroupBiDiMode"));
    EXPECT_EQ(panel.Item("RadioGroupBiDiMode"), 1) << "Right-to-Left";
    panel.options.SetScrollMode(0);
    panel.Fill("AA_TabSheetOptions");
    EXPECT_FALSE(panel.Ticked("CheckBoxFocus")) << "Software shows the setting";
    EXPECT_TRUE(panel.Enabled("CheckBoxFocus"));

    // Constant speed goes first, so the second round must enable again the half that the first one
    // disabled. The names are samples from each half: edits, labels and arrows.
    for (const uint8_t constant : {1, 0}) {
        panel.options.SetConstantSpeed(constant);
        panel.Fill("AA_TabSheetSpeed");
        EXPECT_EQ(panel.Ticked("RadioButtonConst"), constant == 1);
        EXPECT_EQ(panel.Ticked("RadioButtonVar"), constant == 0);
        for (const char* name : {"LabelSpeedConst", "EditLinesPerSec", "UpDownConst"})
            EXPECT_EQ(panel.Enabled(name), constant == 1) << name;
        for (const char* name : {"EditCharsPerSec", "UpDownVarImage", "LabelSpeedVarImage"})
            EXPECT_EQ(panel.Enabled(name), constant == 0) << name;
    }
    EXPECT_EQ(panel.options.UpdatingControls, 0);
}

TEST(OptionControls, TheFormatPagesRecogniseTheirPreset) {
    // The book view accepts 1 1 0 and 1 0 0 as preset 2, because there the width depends on the
    // book font. In the scroll view only 1 0 0 matches, and 1 1 0 is no preset. A preset of -1
    // means that no item is ticked.
    const struct {
        bool book;
        uint8_t format, proportional, spaces;
        int preset;
    } cases[] = {
        {false, 0, 1, 1, 0}, {false, 1, 1, 1, 1}, {false, 1, 0, 0, 2}, {false, 0, 0, 1, -1}, {false, 1, 1, 0, -1},
        {true, 0, 1, 1, 0},  {true, 1, 1, 1, 1},  {true, 1, 1, 0, 2},  {true, 1, 0, 0, 2},   {true, 0, 1, 0, -1},
    };
    for (const auto& c : cases) {
        Panel panel;
        QivOptions& o = panel.options;
        if (c.book) {
            o.SetBookTextFormat(c.format);
            o.SetBookProportional(c.proportional);
            o.SetBookSpaces(c.spaces);
        } else {
            o.SetScrollTextFormat(c.format);
            o.SetScrollProportional(c.proportional);
            o.SetScrollSpaces(c.spaces);
        }
        // Ticking the matching item while filling must not apply that preset, so the guard is
        // raised meanwhile and has to be down again afterwards.
        panel.Fill(c.book ? "AA_TabSheetBookFormat" : "AA_TabSheetScrollFormat");
        EXPECT_EQ(panel.Item(c.book ? "RadioGroupPresetB" : "RadioGroupPresetS"), c.preset)
            << (c.book ? "book " : "scroll ") << int(c.format) << int(c.proportional) << int(c.spaces);
        EXPECT_EQ(o.PresetGuard, 0);
    }
}

// A crafted configuration: choices past their lists and a gamma that is no number.
TEST(OptionControls, CraftedValuesShowNoItemPastTheLists) {
    Panel panel;
    QivOptions& o = panel.options;
    // Written straight into the fields, so that no setter has a chance to alter the values first.
    o.CacheSize = 99;
    o.DiskCache = 50;
    o.ToolBarButton = 7;
    o.BookCompression = 12;
    panel.Fill("AA_TabSheetSetup");
    // The cache size is corrected in the setting itself, whereas the other lists simply show
    // nothing chosen.
    EXPECT_EQ(o.CacheSize, 0) << "reset to the first choice";
    EXPECT_EQ(panel.Find<QComboBox>("ComboBoxCacheSize")->currentIndex(), 0);
    EXPECT_EQ(panel.Find<QComboBox>("ComboBoxDiskCache")->currentIndex(), -1);
    EXPECT_EQ(panel.Find<QComboBox>("ComboBoxCompressionCurrent")->currentIndex(), -1);
    EXPECT_EQ(panel.Item("RadioGroupToolBarButton"), -1);
    auto* cache = panel.Find<QComboBox>("ComboBoxCacheSize");
    EXPECT_EQ(cache->itemText(15), QStringLiteral("256 - 1536 MB")) << "the memory of the engine's page area";
    EXPECT_NE(dynamic_cast<CacheSizeItemDelegate*>(cache->itemDelegate()), nullptr) << "the list draws two columns";
    for (const double gamma : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
        // Moves the bar away from 0, as otherwise the 0 expected after filling could be left from
        // before. The move also stores a gamma, so the odd value is written after it.
        panel.Find<QSlider>("TrackBarGamma")->setValue(33);
        o.Gamma = gamma;
        panel.Fill("AA_TabSheetColor");
        EXPECT_EQ(panel.Find<QSlider>("TrackBarGamma")->value(), 0) << gamma;
    }
    o.Gamma = 1.149;
    panel.Fill("AA_TabSheetColor");
    // 50 x log2(1.149) is about 10.02, which gives position 10.
    EXPECT_EQ(panel.Find<QSlider>("TrackBarGamma")->value(), 10) << "rounded to the nearest position";
    EXPECT_EQ(panel.Edit("EditGamma")->text(), QStringLiteral("1.149"));
}

TEST(OptionControls, BookInformationAndDisplayChoices) {
    Panel panel;
    panel.options.SetBookAuthor(QivWideString(u"Лев Толстой"));
    panel.options.SetSourceFileSize("1234567");
    panel.Fill("AA_TabSheetBook");
    EXPECT_EQ(panel.Edit("TntEditAuthor")->text(), QStringLiteral("Лев Толстой"));
    // Only the digits are compared, because the grouping character may vary. The length check
    // after it then proves that some separator was there.
    EXPECT_EQ(panel.Edit("EditSourceFileSize")->text().remove(QRegularExpression(QStringLiteral("[^0-9]"))),
              QStringLiteral("1234567"));
    EXPECT_GT(panel.Edit("EditSourceFileSize")->text().size(), 7) << "digits grouped";
    DisplayChoices choices;
    // Entries not set here stay false, so the tests see both an enabled and a disabled button in
    // each group.
    choices.antiFlicker[0] = choices.antiFlicker[2] = true;
    choices.superScroll[3] = true;
    panel.controls.EnableDisplayChoices(choices);
    EXPECT_TRUE(panel.Enabled("RadioButtonAntiFlicker2"));
    EXPECT_FALSE(panel.Enabled("RadioButtonAntiFlicker1"));
    EXPECT_TRUE(panel.Enabled("RadioButtonSuperScroll3"));
    EXPECT_FALSE(panel.Enabled("RadioButtonSuperScroll0"));
}

}  // namespace
