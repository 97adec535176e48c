/*
 * Builds the widget tree of the options pages inside a stacked widget. BuildOptionPages calls one
 * function per page, and each adds its sheet to the stack, so the order of those calls is the
 * order of the pages. Small helpers make the controls, give them object names and place them in
 * grids; a control can later be looked up by its name, so the names are what the rest of the
 * program can hold on to. Captions are mostly left empty here, and most settings are not read or
 * written. Qt parents own what is created.
 */
#include "options/options_pages.h"

#include "options/option_controls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>
#include <string>
#include <string_view>

namespace {

// The two button sizes equal kColorButtonSize and kSampleButtonSize of option_glyphs.h and have to
// change together with them. A glyph is 4 narrower and 6 lower than its button, so these give
// glyphs of 82 by 13 and 260 by 76 pixels.
constexpr int kColorButtonWidth = 86;
constexpr int kColorButtonHeight = 19;
constexpr int kSampleButtonWidth = 264;
constexpr int kSampleButtonHeight = 82;
// Width of a plain numeric edit. Fields with arrows add 18 to it, giving 58, and the colour page's
// edits add 12, giving 52.
constexpr int kEditWidth = 40;
constexpr int kSpacing = 2;

// Returns the pointer with its own type, so that a control can be created, named and handed to a
// layout in one expression. The name is copied into a QString, so a temporary string's c_str()
// will do.
template <class T>
T* Named(T* control, const char* name) {
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

// Installs the grid as owner's layout through the constructor, so owner must not have a layout
// yet: Qt refuses a second one.
QGridLayout* Grid(QWidget* owner) {
    auto* grid = new QGridLayout(owner);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setSpacing(kSpacing);
    return grid;
}

// The sheet is created without a parent and belongs to the stack once addWidget has taken it. Its
// index is the number of pages added before it.
QWidget* Page(QStackedWidget& pages, const char* name) {
    auto* page = Named(new QWidget, name);
    pages.addWidget(page);
    return page;
}

// A page holding one group box that takes the page; the box's grid is returned.
QGridLayout* GroupPage(QStackedWidget& pages, const char* page, const char* box) {
    QWidget* sheet = Page(pages, page);
    auto* column = new QVBoxLayout(sheet);
    // Without margins the group box reaches the edges of the sheet; the inner spacing comes from
    // the box's own grid.
    column->setContentsMargins(0, 0, 0, 0);
    auto* group = Named(new QGroupBox(sheet), box);
    column->addWidget(group);
    return Grid(group);
}

// A named box with an empty grid already installed. GridOf relies on that, so boxes filled through
// GridOf have to come from here or from RadioGroup.
QGroupBox* Group(QWidget* parent, const char* name) {
    auto* group = Named(new QGroupBox(parent), name);
    Grid(group);
    return group;
}

// An unchecked cast: the widget's layout must be a QGridLayout. With another kind of layout the
// returned pointer would be invalid to use.
QGridLayout* GridOf(QWidget* widget) {
    return static_cast<QGridLayout*>(widget->layout());
}

// Items named "<name>_<index>", laid out in columns; the box's button group makes them one choice.
QGroupBox* RadioGroup(QWidget* parent, const char* name, int items, int columns = 1) {
    QGroupBox* group = Group(parent, name);
    // The button group is a child of the box and goes away with it. It is not a widget and takes
    // no place in the grid.
    auto* buttons = new QButtonGroup(group);
    for (int i = 0; i < items; ++i) {
        auto* item = new QRadioButton(group);
        item->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i));
        // The button id is the item's index, so checkedId() gives the chosen index directly, or -1
        // while nothing is checked. No item is checked here.
        buttons->addButton(item, i);
        // Items fill row by row. With 5 items in 2 columns, item 3 goes to row 1, column 1 and
        // item 4 to row 2, column 0.
        GridOf(group)->addWidget(item, i / columns, i % columns);
    }
    return group;
}

QLabel* Label(QWidget* parent, const char* name) {
    return Named(new QLabel(parent), name);
}

QCheckBox* Check(QWidget* parent, const char* name) {
    return Named(new QCheckBox(parent), name);
}

// The fixed size keeps the layout from stretching the button, so a glyph drawn for that size
// continues to fit.
QPushButton* ColorButton(QWidget* parent, const char* name) {
    auto* button = Named(new QPushButton(parent), name);
    button->setFixedSize(kColorButtonWidth, kColorButtonHeight);
    return button;
}

// A numeric edit with its label above, in two cells of grid at row, column. An edit with arrows
// steps within the range its row of the option controls gives it.
void NumberEdit(QGridLayout* grid, int row, int column, const char* label, const char* edit) {
    // The controls get the widget that the grid is installed on as their parent, so the grid must
    // already belong to a widget.
    QWidget* owner = grid->parentWidget();
    auto* text = Label(owner, label);
    // Bottom alignment keeps the label close to its edit when a neighbouring cell makes the row
    // higher.
    text->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    grid->addWidget(text, row, column);
    QWidget* field = nullptr;
    // The edit's name decides its kind: a row with the same text and upDown set gives a field with
    // arrows limited to upLow and upHigh. The comparison is by text, since some callers build the
    // name at run time and its address says nothing.
    for (const OptionEditRow& r : OptionEditRows())
        if (std::string_view(r.edit) == edit && r.upDown)
            field = new OptionNumberEdit(r.upLow, r.upHigh, owner);
    // An edit without a row, or whose row has no arrows, becomes a plain line edit, with no range
    // applied here.
    if (!field)
        field = new QLineEdit(owner);
    field->setObjectName(QString::fromLatin1(edit));
    // A field that is not itself a line edit has arrows and gets 18 pixels more, 58 instead of 40,
    // so that they do not take the room of the digits.
    field->setFixedWidth(kEditWidth + (qobject_cast<QLineEdit*>(field) ? 0 : 18));
    // The field takes the row below its label, so a caller has to count two rows for each
    // NumberEdit.
    grid->addWidget(field, row + 1, column, Qt::AlignLeft);
}

// A read-only edit with its label before it, on one row of grid.
void InfoRow(QGridLayout* grid, int row, const char* label, const char* edit) {
    QWidget* owner = grid->parentWidget();
    grid->addWidget(Label(owner, label), row, 0);
    auto* field = Named(new QLineEdit(owner), edit);
    // Read-only rather than disabled, so the text can still be selected and copied.
    field->setReadOnly(true);
    grid->addWidget(field, row, 1);
}

// ---- the pages --------------------------------------------------------------------------------

void BookPage(QStackedWidget& pages) {
    QGridLayout* grid = GroupPage(pages, "AA_TabSheetBook", "GroupBoxBookInfo");
    InfoRow(grid, 0, "LabelAuthor", "TntEditAuthor");
    InfoRow(grid, 1, "LabelTitle", "TntEditTitle");
    InfoRow(grid, 2, "LabelCreatedBy", "EditCreatedBy");
    InfoRow(grid, 3, "LabelFileName", "TntEditFileName");
    InfoRow(grid, 4, "LabelBookFileName", "TntEditBookFileName");
    InfoRow(grid, 5, "LabelSourceFileSize", "EditSourceFileSize");
    InfoRow(grid, 6, "LabelBookSize", "EditBookSize");
    InfoRow(grid, 7, "LabelLanguage", "TntEditLanguage");
    QWidget* owner = grid->parentWidget();
    grid->addWidget(Label(owner, "LabelCompression"), 8, 0);
    // Recompression fills and enables it for an open book.
    auto* compression = Named(new QComboBox(owner), "ComboBoxCompressionCurrent");
    compression->setEnabled(false);
    grid->addWidget(compression, 8, 1);
    // The empty row after the last control takes the spare height and keeps the rows above
    // together at the top. The other pages use the same device, so a control added at the end has
    // to move the stretch row down.
    grid->setRowStretch(9, 1);
}

void SetupPage(QStackedWidget& pages, QComboBox& language) {
    QGridLayout* grid = GroupPage(pages, "AA_TabSheetSetup", "GroupBoxSetup");
    QWidget* owner = grid->parentWidget();
    grid->addWidget(Label(owner, "Label7"), 0, 0);
    // The caller creates the language box; from here the group box is its parent and owner.
    // Changing the parent hides a widget in Qt, which is why show() follows.
    language.setParent(owner);
    language.show();
    grid->addWidget(&language, 0, 1);
    grid->addWidget(Label(owner, "LabelCacheSize"), 1, 0);
    // Drawn by its owner: the page count and the memory it takes.
    auto* cache = Named(new QComboBox(owner), "ComboBoxCacheSize");
    // The items carry no text because the drawing supplies it. They are there to give the list its
    // sixteen indices, 0 to 15.
    for (int i = 0; i < 16; ++i)
        cache->addItem(QString());
    grid->addWidget(cache, 1, 1);
    grid->addWidget(Label(owner, "LabelDiskCache"), 2, 0);
    auto* disk = Named(new QComboBox(owner), "ComboBoxDiskCache");
    // The item's index is the choice number given to DiskCacheText, so the list must keep that
    // order.
    for (int i = 0; i < kDiskCacheChoices; ++i)
        disk->addItem(QString::fromStdU16String(DiskCacheText(i)));
    grid->addWidget(disk, 2, 1);
    grid->addWidget(RadioGroup(owner, "RadioGroupToolBarButton", 2), 3, 0, 1, 2);
    grid->addWidget(Named(new QPushButton(owner), "BitBtn2"), 4, 0);
    grid->addWidget(Named(new QPushButton(owner), "BitBtnShortCuts"), 4, 1, Qt::AlignLeft);
    grid->setRowStretch(5, 1);
}

void ModePage(QStackedWidget& pages) {
    QGridLayout* grid = GroupPage(pages, "AA_TabSheetModeNew", "GroupBoxMode");
    QWidget* owner = grid->parentWidget();
    // The six buttons are one choice: book or scroll mode with its reading mode.
    auto* choice = new QButtonGroup(owner);
    int row = 0;
    // Labels and buttons share the counter row, captured by reference, so they stack in the order
    // of the calls: label 0, scroll buttons 1 to 4, label 5, book buttons 6 and 7, which leaves
    // row 8 for the stretch.
    const auto add = [&](const char* name) {
        auto* button = Named(new QRadioButton(owner), name);
        // No id is passed, so Qt assigns negative ones from -2 downwards. The ids say nothing
        // about the mode; a button has to be told by its object name.
        choice->addButton(button);
        grid->addWidget(button, row++, 0);
    };
    grid->addWidget(Label(owner, "LabelScrollMode"), row++, 0);
    for (const char* name : {"RadioButtonModeS0", "RadioButtonModeS1", "RadioButtonModeS2", "RadioButtonModeS3"})
        add(name);
    grid->addWidget(Label(owner, "LabelBookMode"), row++, 0);
    for (const char* name : {"RadioButtonModeB1", "RadioButtonModeB3"})
        add(name);
    grid->setRowStretch(row, 1);
}

// The format page of scroll (S) or book (B) mode.
void FormatPage(QStackedWidget& pages, bool book) {
    QWidget* page = Page(pages, book ? "AA_TabSheetBookFormat" : "AA_TabSheetScrollFormat");
    QGridLayout* grid = Grid(page);
    // The groups lie directly on the sheet and bring their own margins, so the default ones of
    // Grid would only add to them.
    grid->setContentsMargins(0, 0, 0, 0);
    const auto group = [&](const char* part, int items) {
        // The mode letter stands in the middle of the name: "Align" becomes "RadioGroupSAlign" in
        // scroll mode and "RadioGroupBAlign" in book mode. The string has to outlive the
        // RadioGroup call, which copies the name.
        const std::string name = std::string("RadioGroup") + (book ? "B" : "S") + part;
        return RadioGroup(page, name.c_str(), items);
    };
    // The preset group carries its mode letter at the end, so its name cannot come from the lambda
    // above. It spans both columns.
    grid->addWidget(RadioGroup(page, book ? "RadioGroupPresetB" : "RadioGroupPresetS", 3), 0, 0, 1, 2);
    grid->addWidget(group("TextFormating", 2), 1, 0);
    grid->addWidget(group("FontWidth", 2), 1, 1);
    grid->addWidget(group("Spaces", 2), 2, 0);
    grid->addWidget(group("Hyphen", 2), 2, 1);
    grid->addWidget(group("Align", 3), 3, 0);
    grid->addWidget(group("Antialiasing", 4), 3, 1);
    grid->setRowStretch(4, 1);
}

void ScrollSettingsPage(QStackedWidget& pages) {
    QWidget* page = Page(pages, "AA_TabSheetScrollScroll");
    QGridLayout* grid = Grid(page);
    grid->setContentsMargins(0, 0, 0, 0);
    // Which levels can be chosen is the display settings' decision; the form has them off.
    const auto levels = [page](const char* group, const char* button, int count) {
        QGroupBox* box = Group(page, group);
        for (int i = 0; i < count; ++i) {
            auto* level = new QRadioButton(box);
            level->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(button)).arg(i));
            level->setEnabled(false);
            GridOf(box)->addWidget(level, i, 0);
        }
        return box;
    };
    grid->addWidget(levels("GroupBoxSuperScroll", "RadioButtonSuperScroll", 4), 0, 0);
    grid->addWidget(RadioGroup(page, "RadioGroupScrollMode", 4), 0, 1);
    grid->addWidget(levels("GroupBoxAntiFlicker", "RadioButtonAntiFlicker", 5), 1, 0);
    grid->setRowStretch(2, 1);
}

void SpeedPage(QStackedWidget& pages) {
    QGridLayout* grid = GroupPage(pages, "AA_TabSheetSpeed", "GroupBoxSpeed");
    QWidget* owner = grid->parentWidget();
    // Ties the two speed choices together although edits lie between them in the grid.
    auto* choice = new QButtonGroup(owner);
    auto* constant = Named(new QRadioButton(owner), "RadioButtonConst");
    auto* variable = Named(new QRadioButton(owner), "RadioButtonVar");
    choice->addButton(constant);
    choice->addButton(variable);
    grid->addWidget(constant, 0, 0);
    // Each NumberEdit takes two rows, which is why the row numbers jump: 1 and 2 here, then the
    // second button on 3, and the other edits from 4, 6 and 8.
    NumberEdit(grid, 1, 0, "LabelSpeedConst", "EditLinesPerSec");
    grid->addWidget(variable, 3, 0);
    NumberEdit(grid, 4, 0, "LabelSpeedVar", "EditCharsPerSec");
    NumberEdit(grid, 6, 0, "LabelSpeedVarImage", "EditCharsPerSecImage");
    NumberEdit(grid, 8, 0, "LabelMaxScrollSpeed", "EditMaxScrollSpeed");
    grid->addWidget(Check(owner, "CheckBoxSkipScrollFrames"), 10, 0);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(11, 1);
}

// The names and switches by which the three font pages differ. BuildOptionPages fills it by
// position, so the fields must keep their order, or a name lands in the wrong control.
struct FontPageNames {
    const char* page;
    const char* box;
    const char* sample;
    std::array<const char*, 3> columns;  // the labels over the colour buttons
    // Colour buttons by column and row; null for none.
    std::array<std::array<const char*, 2>, 3> colors;
    const char* prefix;  // of the edits: "Prop", "Fix", "Book"
    // Whether the page gets a "Margins" edit; the book font page has none.
    bool margins;
    // Whether the page gets a "ParagInterval" edit; the fixed-width font page has none.
    bool paragraphs;
};

// A font page: the sample button, the colour buttons under their column labels, the edits, and
// for the fixed font the any-fonts box.
void FontPage(QStackedWidget& pages, const FontPageNames& n) {
    QGridLayout* grid = GroupPage(pages, n.page, n.box);
    QWidget* owner = grid->parentWidget();
    auto* sample = Named(new QPushButton(owner), n.sample);
    sample->setFixedSize(kSampleButtonWidth, kSampleButtonHeight);
    grid->addWidget(sample, 0, 0, 1, 3, Qt::AlignLeft);
    // Labels are on row 1 and colour buttons on rows 2 and 3. A null name leaves its cell empty,
    // as in the third column, which has one button on each font page. The font pages thus make 5,
    // 5 and 4 buttons, and with the 5 of the Bars page that is the nineteen rows of
    // ColorButtonRows.
    for (int c = 0; c < 3; ++c) {
        grid->addWidget(Label(owner, n.columns[size_t(c)]), 1, c);
        for (int r = 0; r < 2; ++r)
            if (const char* button = n.colors[size_t(c)][size_t(r)])
                grid->addWidget(ColorButton(owner, button), 2 + r, c);
    }
    // The edits get a widget and grid of their own, so their number and narrow widths do not have
    // to follow the three columns of the colour buttons.
    auto* edits = new QWidget(owner);
    QGridLayout* row = Grid(edits);
    row->setContentsMargins(0, 0, 0, 0);
    int column = 0;
    // Builds both names from the prefix: "Prop" and "Kerning" give "LabelPropKerning" and
    // "EditPropKerning". NumberEdit looks the second one up among the option edits, so a changed
    // spelling could also cost the field its arrows.
    const auto edit = [&](const char* what) {
        const std::string p(n.prefix);
        const std::string label = "Label" + p + what;
        const std::string field = "Edit" + p + what;
        NumberEdit(row, 0, column++, label.c_str(), field.c_str());
    };
    edit("Interval");
    edit("Kerning");
    // The column counter moves on only when an edit is made, so a left-out edit leaves no gap:
    // five columns on the proportional page, four on the other two.
    if (n.margins)
        edit("Margins");
    if (n.paragraphs)
        edit("ParagInterval");
    edit("FirstLineIndent");
    grid->addWidget(edits, 4, 0, 1, 3);
    // Compares the text through std::string; comparing the two char pointers would compare
    // addresses.
    if (std::string(n.prefix) == "Fix")
        grid->addWidget(Check(owner, "CheckBoxFixAnyFonts"), 5, 0, 1, 3);
    grid->setRowStretch(6, 1);
}

// A skin page: the list of installed skins with its "Add" button, and the preview.
void SkinPage(QStackedWidget& pages, const char* page, const char* box, const char* list, const char* add,
              const char* preview, const char* paintBox) {
    QGridLayout* grid = GroupPage(pages, page, box);
    QWidget* owner = grid->parentWidget();
    grid->addWidget(Named(new QComboBox(owner), list), 0, 0);
    grid->addWidget(Named(new QPushButton(owner), add), 0, 1);
    QGroupBox* inner = Group(owner, preview);
    auto* paint = Named(new QWidget(inner), paintBox);
    // The preview has a fixed size of 250 by 167, and the left alignment of its group below keeps
    // the frame from widening with the page.
    paint->setFixedSize(250, 167);
    GridOf(inner)->addWidget(paint, 0, 0);
    grid->addWidget(inner, 1, 0, 1, 2, Qt::AlignLeft);
    // The skin list takes the spare width and the add button keeps its natural one.
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(2, 1);
}

void ColorPage(QStackedWidget& pages) {
    QGridLayout* grid = GroupPage(pages, "AA_TabSheetColor", "GroupBoxColor");
    QWidget* owner = grid->parentWidget();
    // Three items in three columns form a single row across the label, slider and edit columns
    // below.
    grid->addWidget(RadioGroup(owner, "RadioGroupColorCorrection", 3, 3), 0, 0, 1, 3);
    int row = 1;
    for (const char* what : {"Brightness", "Contrast", "Gamma"}) {
        const std::string w(what);
        grid->addWidget(Label(owner, ("Label" + w).c_str()), row, 0);
        auto* bar = Named(new QSlider(Qt::Horizontal, owner), ("TrackBar" + w).c_str());
        // A slider's default range is 0 to 99, which would clamp negative corrections to 0.
        bar->setRange(-100, 100);
        grid->addWidget(bar, row, 1);
        auto* field = Named(new QLineEdit(owner), ("Edit" + w).c_str());
        field->setFixedWidth(kEditWidth + 12);
        grid->addWidget(field, row, 2);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(row, 1);
}

// A page that a later part of the window fills: its group box alone.
// A bar of the Bars page: its state, width and colour buttons.
QGroupBox* BarGroup(QWidget* page, const char* box, const char* state, const char* widthLabel, const char* width,
                    const char* colors, std::initializer_list<const char*> buttons) {
    QGroupBox* group = Group(page, box);
    QGridLayout* grid = GridOf(group);
    // The state group covers rows 0 and 1 of the first column, the same two rows that the width
    // label and its edit take in the second.
    grid->addWidget(RadioGroup(group, state, 2), 0, 0, 2, 1);
    NumberEdit(grid, 0, 1, widthLabel, width);
    grid->addWidget(Label(group, colors), 2, 0, 1, 3);
    // The colour buttons sit in a row of their own, so two or three of them fit without shaping
    // the grid's columns; the stretch at the end keeps them to the left. The grid takes the layout
    // over in addLayout.
    auto* row = new QHBoxLayout;
    row->setSpacing(kSpacing);
    for (const char* button : buttons)
        row->addWidget(ColorButton(group, button));
    row->addStretch(1);
    grid->addLayout(row, 3, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    return group;
}

void BarsPage(QStackedWidget& pages) {
    // Two group boxes share this sheet, so it builds its own column instead of using GroupPage,
    // which makes exactly one box.
    QWidget* page = Page(pages, "AA_TabSheetCursor");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(BarGroup(page, "GroupBoxCursorPage", "RadioGroupCursorPage", "LabelCursorPageWidth",
                               "EditCursorPageWidth", "LabelCursorPageColors",
                               {"SpeedButtonPageBack", "SpeedButtonPageCursor"}));
    column->addWidget(BarGroup(page, "GroupBoxCursorPos", "RadioGroupCursorPos", "LabelCursorPosWidth",
                               "EditCursorPosWidth", "LabelCursorPosColors",
                               {"SpeedButtonPosBack", "SpeedButtonPosCursor", "SpeedButtonPosBookmark"}));
    column->addStretch(1);
}

void ToolBarPage(QStackedWidget& pages) {
    QGridLayout* grid = GroupPage(pages, "AA_TabSheetToolBar", "GroupBoxToolBar");
    QWidget* owner = grid->parentWidget();
    grid->addWidget(Check(owner, "CheckBoxScrolltheTitle"), 0, 0);
    grid->addWidget(Check(owner, "CheckBoxHideToolBar"), 1, 0);
    grid->addWidget(RadioGroup(owner, "RadioGroupNegativeTime", 4, 2), 0, 1, 2, 1);
    QGroupBox* info = Group(owner, "GroupBoxTBInfo");
    constexpr const char* kBoxes[] = {
        "CheckBoxTBShowFileName", "CheckBoxTBBookFileName", "CheckBoxTBAuthor",      "CheckBoxTBTitle",
        "CheckBoxTBCategory",     "CheckBoxTBSeries",       "CheckBoxTBCollection",  "CheckBoxTBSourFileSize",
        "CheckBoxTBBookSize",     "CheckBoxTBLetterCount",  "CheckBoxTBCompression", "CheckBoxTBLanguage",
        "CheckBoxTBCreatedBy",    "CheckBoxTBComments"};
    // Seven boxes to a column: index 6 ends the first at row 6, index 7 starts the second at row
    // 0, and 13 is the last. The limit 14 is the length of kBoxes and has to change with it.
    for (int i = 0; i < 14; ++i)
        GridOf(info)->addWidget(Check(info, kBoxes[i]), i % 7, i / 7);
    grid->addWidget(info, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
}

void OptionsPage(QStackedWidget& pages) {
    QWidget* page = Page(pages, "AA_TabSheetOptions");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    QGroupBox* box = Group(page, "GroupBoxOptions");
    column->addWidget(box);
    QGridLayout* grid = GridOf(box);
    int row = 0;
    for (const char* name : {"CheckBoxTextCrop", "CheckBoxDisableStyles", "CheckBoxHQScale", "CheckBoxFocus"})
        grid->addWidget(Check(box, name), row++, 0);
    QGroupBox* upscale = Group(box, "GroupBoxUpScale");
    GridOf(upscale)->addWidget(Named(new QLineEdit(upscale), "EditImageUpScale"), 0, 0);
    // The right-hand groups each span two rows, beside the four check boxes: this one rows 0 and
    // 1, the search mode rows 2 and 3.
    grid->addWidget(upscale, 0, 1, 2, 1);
    grid->addWidget(RadioGroup(box, "RadioGroupSearchMode", 2, 2), 2, 1, 2, 1);
    for (const char* name : {"CheckBoxConfirmations", "CheckBoxClock24"})
        grid->addWidget(Check(box, name), row++, 0);
    // Two groups share each row from here on, so only the right-hand one advances the counter: row
    // 6 for this pair, 7 for the next, and 8 is left for the stretch.
    grid->addWidget(RadioGroup(box, "RadioGroupTextMovement", 4, 2), row, 0);
    QGroupBox* bidi = RadioGroup(box, "RadioGroupBiDiMode", 2);
    // Disabling the box disables its radio buttons with it, and they stay off until the box is
    // enabled again.
    bidi->setEnabled(false);
    grid->addWidget(bidi, row++, 1);
    grid->addWidget(RadioGroup(box, "RadioGroupTextSelection", 5, 2), row, 0);
    grid->addWidget(RadioGroup(box, "RadioGroupMouseWheel", 4, 2), row++, 1);
    grid->setRowStretch(row, 1);
}

// The speech module page: interface, voice and output, the voice's data, text mode, highlight
// kind and idle mode.
void SpeechPage(QStackedWidget& pages) {
    QGridLayout* grid = GroupPage(pages, "AA_TabSheetSpeech", "GroupBoxSpeech");
    QWidget* box = grid->parentWidget();
    auto combo = [box](const char* name) {
        auto* c = Named(new QComboBox(box), name);
        c->setMaxVisibleItems(32);
        // The width follows the minimum length of 20 characters instead of the longest item, so a
        // long voice or device name does not widen the page.
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(20);
        return c;
    };
    grid->addWidget(combo("ComboBoxSAPIInterface"), 0, 0, 1, 2);
    grid->addWidget(combo("TntComboBoxSAPIEngine"), 1, 0, 1, 2);
    grid->addWidget(Label(box, "LabelSAPIOutput"), 2, 0);
    grid->addWidget(combo("TntComboBoxSAPIOutput"), 2, 1);
    int row = 3;
    for (const auto& [label, edit] : {std::pair{"LabelSAPIVoice", "TntEditSAPIVoice"},
                                      std::pair{"LabelSAPILanguage", "TntEditSAPILanguage"},
                                      std::pair{"LabelSAPIGender", "TntEditSAPIGender"}}) {
        grid->addWidget(Label(box, label), row, 0);
        auto* field = Named(new QLineEdit(box), edit);
        field->setReadOnly(true);
        grid->addWidget(field, row++, 1);
    }
    auto* choices = new QHBoxLayout;
    choices->addWidget(RadioGroup(box, "RadioGroupXML", 2));
    choices->addWidget(RadioGroup(box, "RadioGroupSentence", 2));
    grid->addLayout(choices, row++, 0, 1, 2);
    auto* idle = new QHBoxLayout;
    idle->addWidget(Check(box, "CheckBoxIdle"));
    // The stretch of 1 gives the label the remaining width of the line, and the check box keeps
    // its own.
    idle->addWidget(Label(box, "Label35"), 1);
    grid->addLayout(idle, row++, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(row, 1);
}

// The voice engine page: the volume, speed and pitch bars with their numbers, and Default.
void SpeechSpeedPage(QStackedWidget& pages) {
    QGridLayout* grid = GroupPage(pages, "AA_TabSheetSpeechSpeed", "GroupBoxSpeechSpeed");
    QWidget* box = grid->parentWidget();
    int row = 0;
    for (const char* what : {"Volume", "Speed", "Pitch"}) {
        const std::string w(what);
        // Two labels differ only in their ending: "LabelVolumeText" is the caption and
        // "LabelVolume" the number beside it.
        grid->addWidget(Label(box, ("Label" + w + "Text").c_str()), row, 0);
        auto* number = Label(box, ("Label" + w).c_str());
        // A minimum width keeps room for the number while its label is still empty or its digits
        // change.
        number->setMinimumWidth(kEditWidth);
        grid->addWidget(number, row, 1);
        // The bar lies under its two labels and spans both columns, so each quantity takes two
        // rows: 0 and 1, 2 and 3, 4 and 5. No range is set here, so Qt's 0 to 99 holds until one
        // is set.
        grid->addWidget(Named(new QSlider(Qt::Horizontal, box), ("TrackBar" + w).c_str()), row + 1, 0, 1, 2);
        row += 2;
    }
    grid->addWidget(Named(new QPushButton(box), "ButtonSpeechDefault"), row++, 0, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(row, 1);
}

// The dictionary page: the lists Available and Active side by side, the six picture buttons
// between and below them.
void SpeechDictionaryPage(QStackedWidget& pages) {
    QGridLayout* grid = GroupPage(pages, "AA_TabSheetSpeechDict", "GroupBoxSpeechDict");
    QWidget* box = grid->parentWidget();
    auto list = [box](const char* name) {
        auto* view = Named(new QTreeWidget(box), name);
        QFont font(QStringLiteral("Arial"));
        // A size in pixels does not scale with the screen's resolution setting as one in points
        // would.
        font.setPixelSize(11);
        view->setFont(font);
        return view;
    };
    auto button = [box](const char* name, QStyle::StandardPixmap picture) {
        auto* b = Named(new QToolButton(box), name);
        b->setIcon(box->style()->standardIcon(picture));
        return b;
    };
    // The equal stretches above and below centre the two buttons on the height of the lists. The
    // column to the right of the second list is built the same way.
    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(button("BitBtnDictA", QStyle::SP_ArrowRight));
    middle->addWidget(button("BitBtnDictB", QStyle::SP_ArrowLeft));
    middle->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addStretch(1);
    right->addWidget(button("BitBtnDictUp", QStyle::SP_ArrowUp));
    right->addWidget(button("BitBtnDictDown", QStyle::SP_ArrowDown));
    right->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(button("BitBtnDictAdd", QStyle::SP_FileDialogNewFolder));
    bottom->addStretch(1);
    bottom->addWidget(button("BitBtnDictEdit", QStyle::SP_FileDialogDetailedView));
    grid->addWidget(list("TntListViewDictA"), 0, 0);
    grid->addLayout(middle, 0, 1);
    grid->addWidget(list("TntListViewDictB"), 0, 2);
    grid->addLayout(right, 0, 3);
    grid->addLayout(bottom, 1, 0, 1, 4);
    // Shown only when the dictionaries cannot be added or edited: why, and the folder that could
    // not be made.
    auto* readOnly = Label(box, "LabelDictReadOnly");
    readOnly->setWordWrap(true);
    // A hidden label takes no room in the grid, so the lists have the space until it is shown. The
    // explicit hide() also keeps it hidden when the page itself is shown.
    readOnly->hide();
    grid->addWidget(readOnly, 2, 0, 1, 4);
    auto* folder = Label(box, "LabelDictFolder");
    folder->setWordWrap(true);
    // Lets the user mark the folder's path with the mouse and copy it.
    folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    folder->hide();
    grid->addWidget(folder, 3, 0, 1, 4);
    // Here the lists' own row takes the spare height, not an empty row at the end, so the lists
    // grow with the window.
    grid->setRowStretch(0, 1);
}

// The alarm page: the clock, the alarm time and its clock, the battery alarm, the sound file and
// its mode.
void AlarmPage(QStackedWidget& pages) {
    QGridLayout* grid = GroupPage(pages, "AA_TabSheetAlarm", "GroupBox7");
    QWidget* box = grid->parentWidget();
    // Both clocks are 36 high and differ only in width. The fixed size keeps the layouts from
    // stretching them.
    auto paintBox = [box](const char* name, int width) {
        auto* paint = Named(new ToolBarPaintBox(box), name);
        paint->setFixedSize(width, 36);
        return paint;
    };
    grid->addWidget(paintBox("PaintBoxTime", 264), 0, 0, 1, 3, Qt::AlignLeft);
    auto* alarm = new QHBoxLayout;
    alarm->addWidget(Label(box, "Label33"));
    alarm->addWidget(Check(box, "CheckBoxAlarm"));
    auto* picker = Named(new TimePicker(box), "DateTimePickerAlarm");
    // The time picker starts disabled, whatever the alarm check box beside it shows.
    picker->setEnabled(false);
    alarm->addWidget(picker);
    alarm->addStretch(1);
    alarm->addWidget(paintBox("PaintBoxAlarm", 116));
    grid->addLayout(alarm, 1, 0, 1, 3);
    auto* battery = new QHBoxLayout;
    auto* labels = new QVBoxLayout;
    labels->setSpacing(0);
    labels->addWidget(Label(box, "LabelAlarnA"), 0, Qt::AlignRight);
    labels->addWidget(Label(box, "LabelAlarnB"), 0, Qt::AlignRight);
    battery->addLayout(labels);
    battery->addWidget(Check(box, "CheckBoxAlarmBattery"));
    // Made directly and not through NumberEdit, which would put one label above the field; here
    // two stacked labels stand before it. The level is limited to 1 to 100 and starts at 10, and
    // the width of 58 matches the other fields with arrows.
    auto* level = Named(new OptionNumberEdit(1, 100, box), "EditBatteryLevel");
    level->edit()->setText(QStringLiteral("10"));
    level->setFixedWidth(kEditWidth + 18);
    battery->addWidget(level);
    battery->addStretch(1);
    grid->addLayout(battery, 2, 0, 1, 3);
    grid->addWidget(Label(box, "LabelAlarmSound"), 3, 0, 1, 3);
    grid->addWidget(Named(new QLineEdit(box), "TntEditSound"), 4, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    auto glyphButton = [box](const char* name, QStyle::StandardPixmap picture) {
        auto* b = Named(new QToolButton(box), name);
        b->setIcon(box->style()->standardIcon(picture));
        return b;
    };
    buttons->addWidget(glyphButton("BitBtnPlay", QStyle::SP_MediaPlay));
    buttons->addWidget(glyphButton("BitBtnStop", QStyle::SP_MediaStop));
    buttons->addStretch(1);
    buttons->addWidget(Named(new QPushButton(box), "BitBtn5"));
    grid->addLayout(buttons, 5, 0, 1, 3);
    QGroupBox* mode = RadioGroup(box, "RadioGroupSoundMode", 2);
    // Finds the item by the name RadioGroup composes, the group's name with "_0". The result is
    // used without a check, so a change to that naming scheme would break this line and the one in
    // TelePage.
    mode->findChild<QRadioButton*>(QStringLiteral("RadioGroupSoundMode_0"))->setChecked(true);
    grid->addWidget(mode, 6, 0, 1, 3);
    grid->setRowStretch(7, 1);
}

// The teleprompter page, which no node of the tree shows: the two groups keep their first item.
void TelePage(QStackedWidget& pages) {
    QGridLayout* grid = GroupPage(pages, "AA_TabSheetTele", "GroupBox23");
    QWidget* box = grid->parentWidget();
    int row = 0;
    // Each pair is a group's name and its number of items; the suffix "_0" then picks the item
    // that is checked.
    for (const auto& [name, items] : {std::pair{"RadioGroupTeleA", 2}, std::pair{"RadioGroupTeleB", 3}}) {
        QGroupBox* group = RadioGroup(box, name, items);
        group->findChild<QRadioButton*>(QStringLiteral("%1_0").arg(QLatin1String(name)))->setChecked(true);
        grid->addWidget(group, row++, 0);
    }
    grid->setRowStretch(row, 1);
}

void AboutPage(QStackedWidget& pages) {
    QWidget* page = Page(pages, "AA_TabSheetAbout");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    QGroupBox* box = Group(page, "GroupBoxAbout");
    // The alignment keeps the box at its own size in the top left corner instead of stretching it
    // over the page. Its grid is still empty here.
    column->addWidget(box, 0, Qt::AlignLeft | Qt::AlignTop);
    column->addStretch(1);
}

}  // namespace

// Meant to run once for a stack: a second run would add the same object names again and move the
// language box to the new page. On an empty stack the book page gets index 0 and the about page
// 21, so inserting a page shifts the index of those after it.
void BuildOptionPages(QStackedWidget& pages, QComboBox& language) {
    BookPage(pages);
    SetupPage(pages, language);
    ModePage(pages);
    FormatPage(pages, false);
    ScrollSettingsPage(pages);
    SpeedPage(pages);
    // In the colour table each inner pair is one column from top to bottom, not a row: the
    // background button stands above the font colour button, and the first letter's above the
    // header's.
    FontPage(pages, {"AA_TabSheetFontProp", "GroupBoxFontProp", "SpeedButtonProp", {"Label1", "Label3", "Label4"},
                     {{{"SpeedButtonPropBackColor", "SpeedButtonPropFontColor"},
                       {"SpeedButtonPropFontColorFirstLetter", "SpeedButtonPropFontColorHeader"},
                       {"SpeedButtonPropBackColorSelected", nullptr}}},
                     "Prop", true, true});
    // The prefix "Fix" also adds the any-fonts check box, and the last false leaves out the
    // paragraph interval.
    FontPage(pages, {"AA_TabSheetFontFix", "GroupBoxFontFix", "SpeedButtonFix", {"Label10", "Label11", "Label12"},
                     {{{"SpeedButtonFixBackColor", "SpeedButtonFixFontColor"},
                       {"SpeedButtonFixFontColorFirstLetter", "SpeedButtonFixFontColorHeader"},
                       {"SpeedButtonFixBackColorSelected", nullptr}}},
                     "Fix", true, false});
    FormatPage(pages, true);
    // The first column has only a font colour button and no background one, since the book skin
    // supplies the page's background.
    FontPage(pages, {"AA_TabSheetFontBook", "GroupBoxFontBook", "SpeedButtonBook", {"Label24", "Label26", "Label27"},
                     {{{"SpeedButtonBookFontColor", nullptr},
                       {"SpeedButtonBookFontColorFirstLetter", "SpeedButtonBookFontColorHeader"},
                       {"SpeedButtonBookBackColorSelected", nullptr}}},
                     "Book", false, true});
    SkinPage(pages, "AA_TabSheetBookSkin", "GroupBoxBookSkin", "TntComboBoxSkins", "SpeedButtonAddSkin",
             "GroupBoxBookSkinPreview", "PaintBoxSkin");
    SkinPage(pages, "AA_TabSheetScrollSkin", "GroupBoxScrollSkin", "TntComboBoxScrollSkins", "SpeedButtonAddScrollSkin",
             "GroupBoxScrollSkinPreview", "PaintBoxScrollSkin");
    ColorPage(pages);
    SpeechPage(pages);
    SpeechSpeedPage(pages);
    SpeechDictionaryPage(pages);
    BarsPage(pages);
    ToolBarPage(pages);
    OptionsPage(pages);
    AlarmPage(pages);
    TelePage(pages);
    AboutPage(pages);
}
