// Every window of the program as its own table makes them, and the splash and the message boxes, shown at their default sizes in each interface language: every text
// they show is their table's text in that language (a Russian one of the key's own; the other
// languages may fall back to English), and no label, button, tab or column heading is cut: its
// text, measured by QFontMetrics, fits the room its control gives it. A picture of each window in
// each language stays in the build tree (QIV_FORMS_OUTPUT).

#include "app/global_config.h"
#include "app/main_form.h"
#include "app/program_forms.h"
#include "app/program_folders.h"
#include "app/program_state.h"
#include "app/bookmarks_form.h"
#include "app/splash.h"
#include "library/dialogs/library_options_dialog.h"
#include "library/dialogs/change_case_dialog.h"
#include "library/dialogs/delete_dialog.h"
#include "library/dialogs/index_export_dialog.h"
#include "library/dialogs/mount_dialogs.h"
#include "library/window/library_edit_panel.h"
#include "library/window/library_window.h"
#include "library/window/library_window_components.h"
#include "library/window/tree_node_placement.h"
#include "platform/forms/message_box.h"
#include "program/program_windows.h"
#include "tests/support/fatal_child.h"
#include "tests/support/qt_environment.h"
#include "tests/support/test_files.h"
#include "view/percent_form.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QAbstractProxyModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <typeinfo>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const auto* environment = testing::AddGlobalTestEnvironment(new testsupport::QtEnvironment);

constexpr int kLanguages[] = {platform::kEnglish, platform::kRussian, platform::kGerman, platform::kFrench,
                              platform::kSpanish};

std::string LanguageName(int language) {
    constexpr const char* kNames[] = {"English", "Russian", "German", "French", "Spanish"};
    return kNames[language - 1];
}

// ---- what a window shows ------------------------------------------------------------------------

// One text that a window shows: where, and, for a text in a control that must hold it whole, the
// room the control gives it and the size the text needs there; a control that holds just this
// text is named too. An item of a list box may be data (a code page's name, a voice's), not a
// text of the window's table.
struct ShownText {
    std::string where;
    QString text;
    bool measured = false;
    QSize room;
    QSize needed;
    QWidget* control = nullptr;
    bool tableText = true;
};

std::string Where(const QWidget* w, const char* what) {
    QString where = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        where += QLatin1Char(' ') + w->objectName();
    return (where + QLatin1Char(' ') + QLatin1String(what)).toStdString();
}

QSize TextSize(const QWidget* w, const QString& text, int flags = 0) {
    return QFontMetrics(w->font()).size(flags, text);
}

QStyleOptionButton ButtonOption(const QAbstractButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    if (auto* push = qobject_cast<const QPushButton*>(button); push && (push->autoDefault() || push->isDefault()))
        option.features |= QStyleOptionButton::AutoDefaultButton;
    return option;
}

// The rectangle in which the style draws a button's text.
QRect ButtonTextRoom(const QAbstractButton* button) {
    const QStyleOptionButton option = ButtonOption(button);
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(button))
        element = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(button))
        element = QStyle::SE_RadioButtonContents;
    return button->style()->subElementRect(element, &option, button);
}

void AddButton(std::vector<ShownText>& shown, QAbstractButton* button) {
    if (auto* tool = qobject_cast<QToolButton*>(button)) {
        // A tool button that shows its text lays itself out by it: what the style adds around
        // the text is the same in its size and in its size hint.
        if (tool->toolButtonStyle() != Qt::ToolButtonIconOnly && !tool->text().isEmpty())
            shown.push_back({Where(tool, "text"), tool->text(), true, tool->size(), tool->sizeHint(), tool});
        return;
    }
    if (!button->text().isEmpty())
        shown.push_back({Where(button, "text"), button->text(), true, ButtonTextRoom(button).size(),
                         TextSize(button, button->text(), Qt::TextShowMnemonic), button});
}

void AddLabel(std::vector<ShownText>& shown, QLabel* label) {
    if (label->text().isEmpty() || label->objectName().startsWith(QStringLiteral("qt_msgbox")))
        return;  // a message box's message is its caller's
    const int margin = label->margin();
    const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    QSize needed = TextSize(label, label->text());
    if (label->wordWrap())
        needed = QSize(room.width(), label->heightForWidth(label->width()) - 2 * margin);
    shown.push_back({Where(label, "text"), label->text(), true, room.size(), needed, label});
}

void AddHeadings(std::vector<ShownText>& shown, QHeaderView* header) {
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section))
            continue;
        const QString text = header->model()->headerData(section, header->orientation()).toString();
        QStyleOptionHeader option;
        option.initFrom(header);
        option.section = section;
        option.orientation = header->orientation();
        option.text = text;
        if (header->isSortIndicatorShown())
            option.sortIndicator = QStyleOptionHeader::SortDown;
        const QSize needed = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
        const QSize room(header->sectionSize(section), header->height());
        shown.push_back({Where(header, "heading"), text, true, room, QSize(needed.width(), 0), nullptr});
    }
}

void AddTabs(std::vector<ShownText>& shown, QTabBar* tabs) {
    const bool vertical = tabs->shape() == QTabBar::RoundedWest || tabs->shape() == QTabBar::RoundedEast ||
                          tabs->shape() == QTabBar::TriangularWest || tabs->shape() == QTabBar::TriangularEast;
    const int space = tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
    for (int i = 0; i < tabs->count(); ++i) {
        const QRect r = tabs->tabRect(i);
        const QSize text = TextSize(tabs, tabs->tabText(i), Qt::TextShowMnemonic);
        shown.push_back({Where(tabs, "tab"), tabs->tabText(i), true, QSize(vertical ? r.height() : r.width(), 0),
                         QSize(text.width() + space, 0), nullptr});
    }
}

// Each item of a combo box, which shows it whole when the box is as wide as the style makes one
// for the item's text (the box's own size hint, were it the only item).
void AddComboItems(std::vector<ShownText>& shown, QComboBox* box) {
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.frame = box->hasFrame();
    for (int i = 0; i < box->count(); ++i) {
        const QString text = box->itemText(i);
        QSize content(QFontMetrics(box->font()).boundingRect(text).width(), QFontMetrics(box->font()).height());
        if (!box->itemIcon(i).isNull())
            content.rwidth() += box->iconSize().width() + 4;
        const QSize needed = box->style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, box);
        shown.push_back({Where(box, "item"), text, true, QSize(box->width(), 0), QSize(needed.width(), 0), nullptr, false});
    }
}

// Whether the view lists the disk's files and folders, whose names are the user's, not a table's.
bool ListsTheDisk(const QAbstractItemView* view) {
    const QAbstractItemModel* model = view->model();
    if (auto* proxy = qobject_cast<const QAbstractProxyModel*>(model))
        model = proxy->sourceModel();
    return qobject_cast<const QFileSystemModel*>(model) != nullptr;
}

// The texts of a list's or tree's items, to the third level.
void AddItems(std::vector<ShownText>& shown, QAbstractItemView* view, const QModelIndex& parent = {}, int depth = 0) {
    const QAbstractItemModel* model = view->model();
    if (!model || depth > 2 || ListsTheDisk(view))
        return;
    for (int row = 0; row < model->rowCount(parent); ++row)
        for (int column = 0; column < model->columnCount(parent); ++column) {
            const QModelIndex index = model->index(row, column, parent);
            // A collection's node under "Collections" shows the collection's name: the user's data.
            const QivLibraryIndexItem* entry = dynamic_cast<TAA_Library*>(view->window()) ? NodeEntryAt(index) : nullptr;
            if (entry && entry->number >= kNodeCollectionFirst)
                continue;
            shown.push_back({Where(view, "item"), model->data(index).toString(), false, {}, {}, nullptr});
            if (column == 0)
                AddItems(shown, view, index, depth + 1);
        }
}

// The texts a window shows; its caption when it is one of its own (the main window's is the
// program's name and version, the progress window's its opener's).
std::vector<ShownText> ShownTexts(QWidget* window, bool ownCaption) {
    std::vector<ShownText> shown;
    if (ownCaption)
        shown.push_back({Where(window, "caption"), window->windowTitle(), false, {}, {}, nullptr});
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window))
            continue;
        shown.push_back({Where(w, "hint"), w->toolTip(), false, {}, {}, nullptr});
        if (auto* label = qobject_cast<QLabel*>(w))
            AddLabel(shown, label);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            AddButton(shown, button);
        else if (auto* box = qobject_cast<QGroupBox*>(w))
            shown.push_back({Where(box, "title"), box->title(), true, QSize(box->contentsRect().width(), 0),
                             QSize(TextSize(box, box->title(), Qt::TextShowMnemonic).width(), 0), box});
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            AddComboItems(shown, combo);
        else if (auto* tabs = qobject_cast<QTabBar*>(w))
            AddTabs(shown, tabs);
        else if (auto* header = qobject_cast<QHeaderView*>(w))
            AddHeadings(shown, header);
        else if (auto* view = qobject_cast<QAbstractItemView*>(w))
            AddItems(shown, view);
    }
    return shown;
}

// ---- the checks -----------------------------------------------------------------------------------

// A text of the table in the language; a Russian text must be the key's own, not the English one
// that stands in for a missing one. A text without letters (a counter, a number) is no text of
// any language.
bool FromTable(const platform::FormTexts& table, const QString& text, int language) {
    if (!text.contains(QRegularExpression(QStringLiteral("\\p{L}"))))
        return true;
    const std::u16string wanted = text.toStdU16String();
    // A table text whose '%' marks stand for inserted texts (shortcuts in a hint) matches with
    // anything in their places.
    // A status bar panel shows its table text followed by a count, or by a size in bytes and in
    // kilobytes ("1536  (2KB)").
    static const QRegularExpression figures(QRegularExpression::anchoredPattern(QStringLiteral("\\d+(  \\(\\d+KB\\))?")));
    const auto matches = [&](const std::u16string& own) {
        if (own == wanted) return true;
        if (!own.empty() && wanted.starts_with(own) &&
            figures.match(QString::fromStdU16String(wanted.substr(own.size()))).hasMatch())
            return true;
        if (own.find(u'%') == own.npos) return false;
        QStringList parts = QString::fromStdU16String(own).split(QLatin1Char('%'));
        for (QString& part : parts) part = QRegularExpression::escape(part);
        const QString pattern = parts.join(QStringLiteral(".+"));
        return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                  QRegularExpression::DotMatchesEverythingOption)
            .match(text)
            .hasMatch();
    };
    for (const std::string& key : table.Keys())
        if (matches(table.GetText(key, language)) && (language != platform::kRussian || table.HasText(key, language)))
            return true;
    return false;
}

// Whether the control lies in a scrolled area, which may hold it out of sight.
bool InScrolledArea(const QWidget* control, const QWidget* window) {
    for (const QWidget* w = control->parentWidget(); w && w != window; w = w->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(w))
            return true;
    return false;
}

// A control with a text lies whole inside its parent and inside the window, and over no other
// such control: a panel too small for its buttons piles them up, a window narrower than its
// row of buttons cuts the last ones off.
void CheckPlaces(const QWidget* window, const std::vector<ShownText>& shown) {
    for (const ShownText& a : shown) {
        if (!a.control)
            continue;
        EXPECT_TRUE(a.control->parentWidget()->rect().contains(a.control->geometry()))
            << a.where << ": \"" << a.text.toStdString() << "\" reaches out of its panel";
        if (!InScrolledArea(a.control, window)) {
            EXPECT_TRUE(window->rect().contains(QRect(a.control->mapTo(window, QPoint(0, 0)), a.control->size())))
                << a.where << ": \"" << a.text.toStdString() << "\" reaches out of the window";
        }
        for (const ShownText& b : shown) {
            if (!b.control || &b >= &a || b.control->parentWidget() != a.control->parentWidget())
                continue;
            EXPECT_FALSE(a.control->geometry().intersects(b.control->geometry()))
                << a.where << ": \"" << a.text.toStdString() << "\" lies over \"" << b.text.toStdString() << "\"";
        }
    }
}

void CheckFits(const ShownText& t) {
    if (!t.measured)
        return;
    EXPECT_TRUE(t.needed.width() <= t.room.width() && t.needed.height() <= t.room.height())
        << t.where << ": \"" << t.text.toStdString() << "\" needs " << t.needed.width() << "x" << t.needed.height()
        << ", has " << t.room.width() << "x" << t.room.height();
}

void CheckShownTexts(QWidget* window, const platform::FormTexts& table, int language) {
    const std::vector<ShownText> shown =
        ShownTexts(window, qobject_cast<QMessageBox*>(window) || !table.GetText("TextCaption", language).empty());
    CheckPlaces(window, shown);
    for (const ShownText& t : shown) {
        if (t.tableText) {
            EXPECT_TRUE(FromTable(table, t.text, language))
                << t.where << ": \"" << t.text.toStdString() << "\" is no " << LanguageName(language) << " text of its table";
        }
        CheckFits(t);
    }
}

// ---- the screen and the title bar -------------------------------------------------------------

// The smallest screen the windows must fit, less a desktop panel along one edge, and what a
// window manager adds around a window: its borders and its title bar.
constexpr QSize kScreen(1366, 768 - 32);
constexpr QSize kFrame(8, 34);

// What a window manager's title bar needs to show a caption whole: the caption in its usual
// font, the interface font bold and a fifth larger, and the window's icon and three buttons.
int TitleBarNeed(const QString& caption) {
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    return QFontMetrics(font).horizontalAdvance(caption) + 120;
}

// The window with its frame lies within the screen, and its title bar shows its caption whole.
void CheckFitsTheScreen(const QWidget* window) {
    const QSize framed = window->size() + kFrame;
    EXPECT_TRUE(framed.width() <= kScreen.width() && framed.height() <= kScreen.height())
        << "the window with its frame takes " << framed.width() << "x" << framed.height() << " of a screen of "
        << kScreen.width() << "x" << kScreen.height();
}

void CheckCaptionFits(const QWidget* window) {
    if (window->windowTitle().isEmpty() || (window->windowFlags() & Qt::FramelessWindowHint))
        return;
    EXPECT_GE(window->width(), TitleBarNeed(window->windowTitle()))
        << "caption \"" << window->windowTitle().toStdString() << "\" is cut by the title bar";
}

void KeepPicture(QWidget* window, const std::string& name, int language) {
    fs::create_directories(QIV_FORMS_OUTPUT);
    const std::string file = std::string(QIV_FORMS_OUTPUT) + "/" + name + "-" + LanguageName(language) + ".png";
    EXPECT_TRUE(window->grab().save(QString::fromStdString(file))) << file;
}

// Each caption of the table ("TextCaption" and the captions of a window's modes), shown as the
// window's caption, fits its title bar.
void CheckEveryCaptionFits(platform::Form& form, int language) {
    const std::u16string shown = form.Caption();
    for (const std::string& key : form.Texts().Keys()) {
        if (!key.starts_with("TextCaption") || !form.Texts().HasText(key, language))
            continue;
        SCOPED_TRACE(key);
        form.hide();
        form.SetCaption(form.Texts().GetText(key, language));
        form.show();
        QApplication::processEvents();
        CheckCaptionFits(&form);
    }
    form.hide();
    form.SetCaption(shown);
}

// Shows the window as its opener would (not modally), checks it and keeps its picture; then,
// made as small as it lets a person make it, checks its texts again.
void CheckWindow(platform::Form& form, const std::string& name, int language) {
    form.show();
    QApplication::processEvents();
    CheckShownTexts(&form, form.Texts(), language);
    CheckFitsTheScreen(&form);
    CheckCaptionFits(&form);
    KeepPicture(&form, name, language);
    const QSize shownSize = form.size();
    if (form.minimumSize() != shownSize) {
        SCOPED_TRACE("at its smallest size");
        form.resize(form.minimumSize().expandedTo(QSize(1, 1)));
        QApplication::processEvents();
        CheckShownTexts(&form, form.Texts(), language);
        form.resize(shownSize);
    }
    if (form.windowTitle().size() > 0)
        CheckEveryCaptionFits(form, language);
    form.hide();
    QApplication::processEvents();
}

// Closes every message box that a window opens while it is checked (the import window's run,
// for one, ends with a box when no language file is installed).
class BoxCloser {
public:
    BoxCloser() {
        QObject::connect(&timer_, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->done(0);
        });
        timer_.start(20);
    }

private:
    QTimer timer_;
};

// ---- the program's windows ----------------------------------------------------------------------

// All 36 windows, made once by the program's table in a fresh set of folders.
class EveryWindow : public testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite() {
        dir_ = new testsupport::TempDir;
        fs::create_directories(*dir_ / "prog");
        auto wide = [](const fs::path& p) {
            return QivWideString(std::u16string_view(QString::fromStdString(p.string()).toStdU16String()));
        };
        startup_ = new StartupContext;
        startup_->environment = {wide(*dir_ / "prog/lumivexaranthos"), wide(*dir_ / "data"), QivWideString(u"reader"),
                                 wide(*dir_ / "tmp")};
        forms_ = new ProgramForms;
        forms_->startup = startup_;
        MakeForms(*forms_, ProgramFormTable());
        // What a new user's start does to the library window, without the main window's
        // first showing, which would start the frame loop.
        TAA_Main& main = *forms_->main;
        PlaceLibraryWindow(main.configuration().config, *forms_->library, *forms_->import, main.options, main.configuration().Limits());
        main.startupSteps->ScanBookFolder();
        main.configuration().RestoreLibraryView();
        FirstShowingPending = false;
    }
    static void TearDownTestSuite() {
        delete forms_;
        delete startup_;
        delete dir_;
        FirstShowingPending = true;
        platform::SetFormsLanguage(platform::kEnglish);
    }

    // The window made from the table's entry of the class.
    static platform::Form* Window(const std::string& className) {
        const FormTable table = ProgramFormTable();
        for (size_t i = 0; i < table.size() && i < forms_->made.size(); ++i)
            if (table[i].className == className)
                return forms_->made[i].get();
        return nullptr;
    }

    static testsupport::TempDir* dir_;
    static StartupContext* startup_;
    static ProgramForms* forms_;
};

testsupport::TempDir* EveryWindow::dir_ = nullptr;
StartupContext* EveryWindow::startup_ = nullptr;
ProgramForms* EveryWindow::forms_ = nullptr;

std::vector<std::string> ClassNames() {
    std::vector<std::string> names;
    for (const FormTableEntry& entry : ProgramFormTable())
        names.push_back(entry.className);
    return names;
}

TEST_P(EveryWindow, ShowsItsTablesTextsUncutInEachLanguage) {
    platform::Form* form = Window(GetParam());
    ASSERT_NE(form, nullptr) << GetParam() << " was not made";
    BoxCloser closer;
    for (const int language : kLanguages) {
        SCOPED_TRACE(LanguageName(language));
        platform::SetFormsLanguage(language);
        // The layouts take the new texts' sizes as a person's later opening finds them.
        QApplication::processEvents();
        CheckWindow(*form, GetParam(), language);
    }
}

// The table makes the real window of each class, no empty form in its place.
TEST_P(EveryWindow, IsAnObjectOfItsOwnClass) {
    platform::Form* form = Window(GetParam());
    ASSERT_NE(form, nullptr) << GetParam() << " was not made";
    char* name = abi::__cxa_demangle(typeid(*form).name(), nullptr, nullptr, nullptr);
    ASSERT_NE(name, nullptr);
    const std::string made(name);
    std::free(name);
    EXPECT_EQ(made, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Program, EveryWindow, testing::ValuesIn(ClassNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// The library window's Add File command starts in the configuration's folder (ID 20), which the
// configuration keeps across starts; before, the window kept its own copy for the run only.
class ProgramLibraryWindow : public EveryWindow {};

TEST_F(ProgramLibraryWindow, TheAddFileFolderIsTheConfigurations) {
    auto* library = dynamic_cast<TAA_Library*>(forms_->library);
    ASSERT_NE(library, nullptr);
    QivWideString& kept = forms_->main->configuration().config.lastAddFolder;
    const QivWideString chosen(u"/somewhere/chosen");
    library->mainWindow->SetLastImportFolder(chosen);
    EXPECT_EQ(kept, chosen);
    kept = QivWideString(u"/read/from/the/configuration");
    EXPECT_EQ(library->mainWindow->LastImportFolder(), kept);
}

// The Columns button of the library window opens the options dialog that the table made.
TEST_F(ProgramLibraryWindow, TheOptionsDialogIsTheOneTheTableMade) {
    auto* library = dynamic_cast<TAA_Library*>(forms_->library);
    ASSERT_NE(library, nullptr);
    auto* dialog = dynamic_cast<TAA_Columns*>(Window("TAA_Columns"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(library->optionsDialog, static_cast<LibraryOptionsDialog*>(dialog));
}

// The library window's delete, change-case and connect dialogs are the real ones over its
// catalogue; Delete asks through the delete dialog, whose trash box is the main window's setting
// however the dialog closes.
TEST_F(ProgramLibraryWindow, TheLibrarysSmallDialogsAreTheRealOnes) {
    auto* library = dynamic_cast<TAA_Library*>(forms_->library);
    ASSERT_NE(library, nullptr);
    EXPECT_NE(dynamic_cast<TAA_LibChangeCase*>(Window("TAA_LibChangeCase")), nullptr);
    EXPECT_NE(dynamic_cast<TAA_MountMyHomeLib*>(Window("TAA_MountMyHomeLib")), nullptr);
    EXPECT_NE(dynamic_cast<TAA_Mount*>(Window("TAA_Mount")), nullptr);
    EXPECT_NE(dynamic_cast<FormMountDialogs*>(library->mountDialogs), nullptr);
    auto* unmount = dynamic_cast<TAA_UnMount*>(Window("TAA_UnMount"));
    ASSERT_NE(unmount, nullptr);
    unmount->kindMask = 1u << QivLibraryCollection::kOwnLibrary;
    unmount->FormShow();
    EXPECT_EQ(unmount->TntComboBoxName->count(), 1) << "the library window's own library";

    auto* dialog = dynamic_cast<TAA_Delete*>(Window("TAA_Delete"));
    ASSERT_NE(dialog, nullptr);
    uint8_t& setting = forms_->main->options.DeleteToRecycleBin;
    setting = 1;
    QTimer::singleShot(0, dialog, [dialog] {
        dialog->CheckBox1->click();
        dialog->Button2->click();
    });
    EXPECT_FALSE(library->bulk->ConfirmDelete());
    EXPECT_EQ(setting, 0);
    EXPECT_FALSE(library->bulk->DeleteToTrash());
    QTimer::singleShot(0, dialog, [dialog] {
        EXPECT_FALSE(dialog->CheckBox1->isChecked());
        dialog->CheckBox1->click();
        dialog->Button1->click();
    });
    EXPECT_TRUE(library->bulk->ConfirmDelete());
    EXPECT_EQ(setting, 1);
}

// The width a line edit needs to show the text whole, as its own size hint reckons one.
int LineEditNeed(const QLineEdit* edit, const QString& text) {
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    const QMargins margins = edit->textMargins();
    const QSize content(edit->fontMetrics().horizontalAdvance(text) + 4 + margins.left() + margins.right(),
                        edit->fontMetrics().height());
    return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, content, edit).width();
}

// The library window at the size it opens with at first, in each language: the edit panel's
// fields hold a book's texts whole (the series beside its number too), and with several books
// selected the panel shows its notice of how to edit them whole.
TEST_F(ProgramLibraryWindow, ItsPanelsShowTheirTextsWholeAtTheFirstSize) {
    auto* library = dynamic_cast<TAA_Library*>(forms_->library);
    ASSERT_NE(library, nullptr);
    LibraryEditPanel& panel = library->components().editPanel();
    const struct {
        QLineEdit* field;
        const char* text;
    } book[] = {{panel.TntEditTitle, "The Count of Monte Cristo"}, {panel.TntEditSeries, "Foundation"},
                {panel.TntEditNumber, "12"}};
    for (const int language : kLanguages) {
        SCOPED_TRACE(LanguageName(language));
        platform::SetFormsLanguage(language);
        library->show();
        QApplication::processEvents();
        EXPECT_EQ(library->size(), QSize(800, 600));
        for (const auto& b : book) {
            b.field->setText(QString::fromLatin1(b.text));
            EXPECT_GE(b.field->width(), LineEditNeed(b.field, b.field->text()))
                << b.field->objectName().toStdString() << ": \"" << b.text << "\"";
        }
        panel.Clear(true);
        QApplication::processEvents();
        ASSERT_TRUE(panel.LabelGroupNotice->isVisible());
        EXPECT_EQ(panel.LabelGroupNotice->text(), panel.TntEditTitle->text());
        for (const ShownText& t : ShownTexts(panel.PanelEdit, false))
            CheckFits(t);
        KeepPicture(library, "TAA_Library-group", language);
        panel.Clear(false);
        library->hide();
        QApplication::processEvents();
    }
    platform::SetFormsLanguage(platform::kEnglish);
}

// ---- what the windows show beside their controls -------------------------------------------------------

// The reading page's menu speaks each language: every item (its text before the shortcut) is a
// text of the main window's table in that language, and the menu fits the screen.
class ProgramMainWindow : public EveryWindow {};

TEST_F(ProgramMainWindow, ThePageMenuShowsTheMainWindowsTextsInEachLanguage) {
    TAA_Main& main = *forms_->main;
    QMenu& menu = main.keys().PopupMenu1.Menu();
    for (const int language : kLanguages) {
        SCOPED_TRACE(LanguageName(language));
        platform::SetFormsLanguage(language);
        int items = 0;
        for (const QAction* item : menu.actions()) {
            if (item->isSeparator())
                continue;
            ++items;
            const QString text = item->text().section(QLatin1Char('\t'), 0, 0);
            EXPECT_TRUE(FromTable(main.Texts(), text, language))
                << "menu item \"" << text.toStdString() << "\" is no " << LanguageName(language) << " text of its table";
        }
        EXPECT_EQ(items, 20);
        EXPECT_LE(menu.sizeHint().height(), kScreen.height());
    }
    platform::SetFormsLanguage(platform::kEnglish);
}

// The main window's "Move to Percent" command and the bookmarks window's "go to a custom
// position" open the one dialog that the table made.
TEST_F(ProgramMainWindow, TheGoToPercentageCommandAndTheBookmarksWindowOpenTheTablesDialog) {
    auto* percent = dynamic_cast<TAA_Percent*>(Window("TAA_Percent"));
    ASSERT_NE(percent, nullptr);
    TAA_Main& main = *forms_->main;
    EXPECT_EQ(forms_->percent, percent);
    EXPECT_EQ(static_cast<ViewWindowHost&>(main).PercentDialog(), percent) << "what the view's command shows";

    auto* bookmarks = dynamic_cast<TAA_Bookmarks*>(Window("TAA_Bookmarks"));
    ASSERT_NE(bookmarks, nullptr);
    QWidget* shown = nullptr;
    bool bookmarksShown = false;
    QTimer::singleShot(0, [&] {
        bookmarksShown = QApplication::activeModalWidget() == bookmarks;
        QTimer::singleShot(0, [&] {
            shown = QApplication::activeModalWidget();
            percent->BitBtn2->click();
        });
        bookmarks->ToolButton6->click();
        bookmarks->ToolButton5->click();
    });
    main.commands->ToolButton4Click();
    EXPECT_TRUE(bookmarksShown);
    EXPECT_EQ(shown, percent);
}

// The HTML book list's title is the job window's text in each language.
TEST_F(ProgramLibraryWindow, TheExportedListsTitleIsTheJobWindowsTextInEachLanguage) {
    auto* options = dynamic_cast<TAA_ExportIndex*>(Window("TAA_ExportIndex"));
    auto* job = dynamic_cast<TAA_ExportIndex_Do*>(Window("TAA_ExportIndex_Do"));
    ASSERT_TRUE(options && job);
    std::vector<std::u16string> failures;
    job->reportFailure = [&failures](const std::u16string& text) { failures.push_back(text); };
    const fs::path list = *dir_ / "list.html";
    options->TntEditPath->setText(QString::fromStdString(list.string()));
    static const QRegularExpression title(QStringLiteral("<title>(.*)</title>"));
    for (const int language : kLanguages) {
        SCOPED_TRACE(LanguageName(language));
        platform::SetFormsLanguage(language);
        job->HtmlMode = 1;
        job->RunExport();
        ASSERT_TRUE(failures.empty()) << QString::fromStdU16String(failures.front()).toStdString();
        const QRegularExpressionMatch found = title.match(QString::fromStdString(testsupport::ReadText(list)));
        ASSERT_TRUE(found.hasMatch());
        EXPECT_TRUE(FromTable(job->Texts(), found.captured(1), language))
            << "the list's title \"" << found.captured(1).toStdString() << "\" is no " << LanguageName(language)
            << " text of the job window's table";
    }
    platform::SetFormsLanguage(platform::kEnglish);
}

// ---- the windows the table does not make ------------------------------------------------------------

// The windows that others make when they need them.
struct LoneWindow {
    const char* name;
    std::unique_ptr<platform::Form> (*make)();
};

const LoneWindow kLoneWindows[] = {
    {"TAA_Splash", [] { return std::unique_ptr<platform::Form>(new TAA_Splash); }},
};

void PrintTo(const LoneWindow& window, std::ostream* out) {
    *out << window.name;
}

class OtherWindow : public testing::TestWithParam<LoneWindow> {};

TEST_P(OtherWindow, ShowsItsTablesTextsUncutInEachLanguage) {
    for (const int language : kLanguages) {
        SCOPED_TRACE(LanguageName(language));
        platform::SetFormsLanguage(language);
        const std::unique_ptr<platform::Form> form = GetParam().make();
        CheckWindow(*form, GetParam().name, language);
    }
    platform::SetFormsLanguage(platform::kEnglish);
}

INSTANTIATE_TEST_SUITE_P(Program, OtherWindow, testing::ValuesIn(kLoneWindows),
                         [](const testing::TestParamInfo<LoneWindow>& info) { return std::string(info.param.name); });

// A box of each kind with its buttons: caption and buttons from the dialog texts, uncut.
TEST(MessageBoxes, ShowTheDialogTextsUncutInEachLanguage) {
    struct Kind {
        platform::DialogType type;
        const char* name;
        unsigned buttons;
    };
    constexpr unsigned kAll = platform::kButtonYes | platform::kButtonNo | platform::kButtonOk |
                              platform::kButtonCancel | platform::kButtonAbort | platform::kButtonRetry |
                              platform::kButtonIgnore;
    // The error box is the one of a fatal end.
    const Kind kinds[] = {{platform::DialogType::Warning, "Warning", kAll},
                          {platform::DialogType::Error, "Error", platform::kButtonAbort},
                          {platform::DialogType::Information, "Information", kAll},
                          {platform::DialogType::Information, "Information OK", platform::kButtonOk},
                          {platform::DialogType::Confirmation, "Confirmation", kAll}};
    // A short message makes the narrowest box, which must still hold its caption.
    const std::u16string messages[] = {u"Internal error at - TAA_Main\r\nAccess violation", u"Done."};
    for (const int language : kLanguages) {
        platform::SetFormsLanguage(language);
        for (const Kind& kind : kinds)
        for (const std::u16string& message : messages) {
            SCOPED_TRACE(LanguageName(language) + " " + kind.name + " " + QString::fromStdU16String(message).toStdString());
            bool seen = false;
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                seen = true;
                CheckShownTexts(box, platform::DialogTexts(), language);
                CheckFitsTheScreen(box);
                CheckCaptionFits(box);
                if (kind.type == platform::DialogType::Error && message.size() > 10)
                    KeepPicture(box, "MessageBox-Error", language);
                box->done(0);
            });
            platform::MessageDlg(message, kind.type, kind.buttons);
            EXPECT_TRUE(seen);
        }
    }
    platform::SetFormsLanguage(platform::kEnglish);
}

}  // namespace

// ---- the Russian texts ------------------------------------------------------------------------

namespace {

// The file-type patterns of a filter text ("Books (*.ibk)|*.ibk|All|*.*"): every second part.
std::vector<std::string> FilterPatterns(const std::u16string& text) {
    std::vector<std::string> patterns;
    const QStringList parts = QString::fromStdU16String(text).split(QLatin1Char('|'));
    for (qsizetype i = 1; i < parts.size(); i += 2)
        patterns.push_back(parts[i].toStdString());
    return patterns;
}

// Every key with an English text has a Russian one of its own, in as many lines and with the
// same file-type patterns (the program runs in Russian: a missing text would show in English).
void CheckRussian(const platform::FormTexts& table, const std::string& where) {
    for (const std::string& key : table.Keys()) {
        if (!table.HasText(key, platform::kEnglish))
            continue;
        const std::u16string english = table.GetText(key, platform::kEnglish);
        if (!table.HasText(key, platform::kRussian)) {
            ADD_FAILURE() << where << ": \"" << key << "\" has no Russian text";
            continue;
        }
        const std::u16string russian = table.GetText(key, platform::kRussian);
        EXPECT_EQ(std::count(russian.begin(), russian.end(), u'\n'), std::count(english.begin(), english.end(), u'\n'))
            << where << ": \"" << key << "\" has another line count in Russian";
        EXPECT_EQ(FilterPatterns(russian), FilterPatterns(english)) << where << ": \"" << key << "\"'s file patterns";
    }
}

}  // namespace

TEST_P(EveryWindow, HasARussianTextForEveryEnglishOne) {
    platform::Form* form = Window(GetParam());
    ASSERT_NE(form, nullptr) << GetParam() << " was not made";
    CheckRussian(form->Texts(), GetParam());
}

TEST_P(OtherWindow, HasARussianTextForEveryEnglishOne) {
    const std::unique_ptr<platform::Form> form = GetParam().make();
    CheckRussian(form->Texts(), GetParam().name);
}

TEST(MessageBoxes, HaveARussianTextForEveryEnglishOne) {
    CheckRussian(platform::DialogTexts(), "the message boxes");
}

namespace {

// Words of the Russian texts that the Russian dictionary lacks: terms of the program and of
// computing, and abbreviations.
const std::set<std::string> kRussianTerms = {
    "Автопрокрутка", "Антимерцание", "ГБ", "Кэш", "кэш", "Листание", "МБ", "Межбуквенный", "Межстрочный", "Моно",
    "ОК", "Суперпрокрутка", "суперпрокрутки", "суперпрокрутку", "Телесуфлёр", "неподдерживаемым",
};

// The words of the table's Russian texts that hunspell's Russian dictionary does not know.
std::set<std::string> UnknownRussianWords(const platform::FormTexts& table) {
    std::string words;
    for (const std::string& key : table.Keys())
        if (table.HasText(key, platform::kRussian))
            for (const QString& word : QString::fromStdU16String(table.GetText(key, platform::kRussian))
                                           .split(QRegularExpression(QStringLiteral("[^\\p{Cyrillic}]+")), Qt::SkipEmptyParts))
                words += word.toStdString() + "\n";
    testsupport::TempDir dir;
    testsupport::WriteAll(dir / "words.txt", words);
    const std::string out = testsupport::CaptureText("hunspell -d ru_RU -l < " + (dir / "words.txt"));
    std::set<std::string> unknown;
    for (const QString& word : QString::fromStdString(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!kRussianTerms.count(word.toStdString()))
            unknown.insert(word.toStdString());
    return unknown;
}

}  // namespace

TEST_P(EveryWindow, HunspellKnowsEveryRussianWordButTheProgramsTerms) {
    if (!fs::exists("/usr/bin/hunspell"))
        GTEST_SKIP() << "the spelling check needs hunspell";
    platform::Form* form = Window(GetParam());
    ASSERT_NE(form, nullptr) << GetParam() << " was not made";
    for (const std::string& word : UnknownRussianWords(form->Texts()))
        ADD_FAILURE() << GetParam() << ": \"" << word << "\" is not a Russian word";
}

TEST(MessageBoxes, HunspellKnowsEveryRussianWord) {
    if (!fs::exists("/usr/bin/hunspell"))
        GTEST_SKIP() << "the spelling check needs hunspell";
    for (const std::string& word : UnknownRussianWords(platform::DialogTexts()))
        ADD_FAILURE() << "the message boxes: \"" << word << "\" is not a Russian word";
}

// The boxes of the start-up checks (a books folder or a temporary folder that cannot be made, a
// folder without full access) speak the active language: the message is its table's text, the
// folder follows it, and the box shows the dialog texts uncut.
TEST(StartupChecks, BoxesSpeakEachLanguage) {
    platform::FormTexts messages;
    messages.Set(FolderMessageRows());
    CheckRussian(messages, "the start-up checks");
    if (fs::exists("/usr/bin/hunspell"))
        for (const std::string& word : UnknownRussianWords(messages))
            ADD_FAILURE() << "the start-up checks: \"" << word << "\" is not a Russian word";
    const auto wide = [](const char* path) { return QivWideString(std::u16string_view(QString::fromUtf8(path).toStdU16String())); };
    const std::function<void()> checks[] = {
        [&] { EnsureBooksFolder(wide("/proc/qiv-books/")); },
        [&] { CheckFolderAccess(wide("/proc/")); },
        [&] {
            FolderEnvironment environment;
            environment.temporaryRoot = wide("/proc");
            MakeTemporaryFolder(environment);
        },
    };
    for (const int language : {platform::kEnglish, platform::kRussian}) {
        SCOPED_TRACE(LanguageName(language));
        platform::SetFormsLanguage(language);
        for (const std::function<void()>& check : checks) {
            const apptest::ChildEnd end = apptest::RunInChild(check);
            EXPECT_EQ(end.exitCode, kFatalExitCode);
            const QString text = QString::fromStdString(end.boxText);
            EXPECT_TRUE(FromTable(messages, text.section(QLatin1Char('\n'), 0, 0), language))
                << "\"" << end.boxText << "\" is no " << LanguageName(language) << " text of the start-up checks";
            EXPECT_TRUE(text.section(QLatin1Char('\n'), 1).startsWith(QLatin1String("/proc/"))) << end.boxText;
            bool seen = false;
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                seen = true;
                CheckShownTexts(box, platform::DialogTexts(), language);
                CheckFitsTheScreen(box);
                CheckCaptionFits(box);
                box->done(0);
            });
            testing::internal::CaptureStderr();
            platform::ShowFatalBox(text.toStdU16String());
            testing::internal::GetCapturedStderr();
            EXPECT_TRUE(seen);
        }
    }
    platform::SetFormsLanguage(platform::kEnglish);
}
