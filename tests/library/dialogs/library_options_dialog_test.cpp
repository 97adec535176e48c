// The library options dialog offscreen: the page it opens on, what closing stores from the
// edits, the column and sort sets' buttons, Cancel against OK, and the copying of language files.
// The search dialogs' test registers the program's Qt environment.

#include "library/dialogs/library_options_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QColorDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "catalogue/library_options.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace {

using Opt = LibraryOptions;
// Column numbers as the lists carry them in their item data. The available list keeps catalogue
// order, so kFileName (1) comes before kSeries (9) there, whatever order a test names them in.
constexpr int kAuthor = 3, kTitle = 4, kSeries = 9, kFileName = 1;

// Stands in for the library window: the languages folder is whatever a test puts in folder, and a
// request to edit shortcuts is recorded instead of opening anything.
struct FakeMain : LibraryMainWindow {
    QivWideString LanguagesFolder() const override { return folder; }
    void EditShortcuts(int page) override { shortcutPages.push_back(page); }
    QivWideString folder;
    std::vector<int> shortcutPages;
};

// The tree node whose tag is 256 + node.
QTreeWidgetItem* Node(QTreeWidget& tree, int node) {
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == 256 + node) return *it;
    return nullptr;
}

std::vector<int> Shown(const QTreeWidget& list) {
    std::vector<int> columns;
    for (int i = 0; i < list.topLevelItemCount(); ++i) columns.push_back(list.topLevelItem(i)->data(0, Qt::UserRole).toInt());
    return columns;
}

// Walks the rows instead of asking for selectedItems(), whose order Qt does not promise; the
// result is therefore in row order and can be compared with a plain vector.
std::vector<int> SelectedShown(const QTreeWidget& list) {
    std::vector<int> columns;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        if (list.topLevelItem(i)->isSelected()) columns.push_back(list.topLevelItem(i)->data(0, Qt::UserRole).toInt());
    return columns;
}

// Replaces the selection rather than adding to it. The order of columns has no effect, and a
// number the list does not show is passed over without a failure, so a later check has to catch
// it.
void Select(QTreeWidget& list, const std::vector<int>& columns) {
    list.clearSelection();
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        for (const int column : columns)
            if (list.topLevelItem(i)->data(0, Qt::UserRole).toInt() == column) list.topLevelItem(i)->setSelected(true);
}

std::vector<int> SetColumns(const QivOpt& record, uint32_t set) {
    std::vector<int> columns;
    for (const LibrarySetEntry& entry : ReadSetEntries(record.FindChild(set))) columns.push_back(entry.column);
    return columns;
}

struct DialogRig {
    // The dialog on a record whose set 1 reads the given columns (column and sort set alike),
    // showing node (4 the columns of set 1, 5 its sort keys).
    void Open(const std::vector<int>& columns, int node, bool reverseFirst = false) {
        for (const uint32_t id : {uint32_t(Opt::kIdColumnSet1), uint32_t(Opt::kIdSortSet1)}) {
            QivOpt* set = record.FindOrAddChild(id);
            for (size_t i = 0; i < columns.size(); ++i) AddSetEntry(*set, columns[i], reverseFirst && i == 0);
        }
        // The record must be filled before this, because the dialog edits its own WorkOptions and
        // not the record. Choosing the node comes last, as it is what sets the page and
        // CurrentSet.
        dialog.Load(record);
        dialog.TreeView->setCurrentItem(Node(*dialog.TreeView, node));
    }

    FakeMain main;
    QivOpt record;
    TAA_Columns dialog{main};
};

TEST(LibraryOptionsDialog, OpensOnTheLanguagesFirstAndThenWhereTheUserLeftIt) {
    DialogRig rig;
    rig.dialog.Load(rig.record);
    ASSERT_NE(rig.dialog.TreeView->currentItem(), nullptr);
    EXPECT_EQ(rig.dialog.TreeView->currentItem()->data(0, Qt::UserRole).toInt(), 256 + 12);
    EXPECT_EQ(rig.dialog.PageControl->currentIndex(), 5);
    // Compared by address: the dialog must edit the child inside WorkOptions, not the one in the
    // record that was passed to Load.
    EXPECT_EQ(rig.dialog.CurrentSet, rig.dialog.WorkOptions.FindChild(Opt::kIdLanguages));

    rig.dialog.TreeView->setCurrentItem(Node(*rig.dialog.TreeView, 7));  // Set 2 - Sort
    EXPECT_EQ(rig.dialog.GroupBoxSort->title().toStdString(), "Set 2 - Sort");
    // A second Load of the same dialog keeps node 7, and CurrentSet must then be the set found in
    // the newly loaded working copy.
    rig.dialog.Load(rig.record);
    EXPECT_EQ(rig.dialog.TreeView->currentItem()->data(0, Qt::UserRole).toInt(), 256 + 7);
    EXPECT_EQ(rig.dialog.CurrentSet, rig.dialog.WorkOptions.FindChild(260));
    // The new sort set shows the whole catalogue as available.
    EXPECT_EQ(rig.dialog.TntListViewSortA->topLevelItemCount(), int(kLibraryColumns.size()));
}

TEST(LibraryOptionsDialog, ClosingStoresOnlyUsableValues) {
    // The values index edits[] below, so the two orders must agree. The two templates come first,
    // which lets c.edit <= ExportTemplate tell the text values from the numbers.
    enum Edit { BookTemplate, ExportTemplate, BookLength, ExportLength, SpellSize, ParagraphSize, ImageWidth };
    // The rows take the limits from both sides: lengths 7 and 8, detection 100 and 128, then
    // 1048575 and 1048576, paragraph size 31 and 32, image width 0 and 1. A refused value leaves
    // the one seeded below, so typing 12a as the book length still reads 100. Both templates lose
    // the blank and the tab around them; the backslash before %T goes from the book name but stays
    // in the export name.
    const struct {
        const char* what;
        Edit edit;
        const char* typed;
        uint32_t id;
        const char* stored;  // text, or integer as decimal
    } cases[] = {
        {"a backslash dropped from the book template", BookTemplate, " %A\\%T - %F\t", Opt::kIdBookNameTemplate, "%A%T - %F"},
        {"a backslash kept in the export template", ExportTemplate, " %A\\%T - %F\t", Opt::kIdExportNameTemplate, "%A\\%T - %F"},
        {"book length 7 refused", BookLength, "7", Opt::kIdBookNameMaxLength, "100"},
        {"book length 8 stored", BookLength, "8", Opt::kIdBookNameMaxLength, "8"},
        {"book length no number", BookLength, "12a", Opt::kIdBookNameMaxLength, "100"},
        {"export length 7 refused", ExportLength, "7", Opt::kIdExportNameMaxLength, "50"},
        {"export length 8 stored", ExportLength, "8", Opt::kIdExportNameMaxLength, "8"},
        {"detection 100 refused", SpellSize, "100", Opt::kIdDetectionLength, "5000"},
        {"detection 128 stored", SpellSize, "128", Opt::kIdDetectionLength, "128"},
        {"detection 1048576 refused", SpellSize, "1048576", Opt::kIdDetectionLength, "5000"},
        {"detection 1048575 stored", SpellSize, "1048575", Opt::kIdDetectionLength, "1048575"},
        {"paragraph 31 refused", ParagraphSize, "31", Opt::kIdMaxParagraphSize, "4000"},
        {"paragraph 32 stored", ParagraphSize, "32", Opt::kIdMaxParagraphSize, "32"},
        {"image width 0 refused", ImageWidth, "0", Opt::kIdMinImageWidth, "70"},
        {"image width empty refused", ImageWidth, "", Opt::kIdMinImageWidth, "70"},
        {"image width 1 stored", ImageWidth, "1", Opt::kIdMinImageWidth, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DialogRig rig;
        // Each number starts with a usable value of its own, for the lengths 100 and 50 where the
        // dialog's defaults would be 128 and 64. A refused edit can thus be told from one that
        // fell back to the default.
        for (const auto& [id, value] : {std::pair{Opt::kIdBookNameMaxLength, 100}, {Opt::kIdExportNameMaxLength, 50},
                                        {Opt::kIdDetectionLength, 5000}, {Opt::kIdMaxParagraphSize, 4000},
                                        {Opt::kIdMinImageWidth, 70}})
            rig.record.SetChildInt(id, value);
        rig.dialog.Load(rig.record);
        QLineEdit* const edits[] = {rig.dialog.TntEditA,      rig.dialog.TntEditB,         rig.dialog.EditBookLength,
                                    rig.dialog.EditExportLength, rig.dialog.EditSpellSize, rig.dialog.EditMaxParagSize,
                                    rig.dialog.EditImageWidthMin};
        edits[c.edit]->setText(QString::fromUtf8(c.typed));
        rig.dialog.FormCloseQuery();
        if (c.edit <= ExportTemplate)
            EXPECT_EQ(QString::fromStdU16String(rig.dialog.WorkOptions.GetChildTextWide(c.id, u"")).toStdString(), c.stored);
        else
            EXPECT_EQ(std::to_string(rig.dialog.WorkOptions.GetChildInt(c.id, -2)), c.stored);
    }
}

TEST(LibraryOptionsDialog, AnEmptyRecordShowsTheDefaultsAndTheClipboardModeDropsTheRememberedOne) {
    DialogRig rig;
    rig.dialog.Load(rig.record);
    EXPECT_EQ(rig.dialog.TntEditA->text().toStdString(), "%A - %T - %F");
    EXPECT_EQ(rig.dialog.EditBookLength->text().toStdString(), "128");
    EXPECT_EQ(rig.dialog.EditExportLength->text().toStdString(), "64");
    EXPECT_EQ(rig.dialog.RadioGroupPreview->checkedId(), 2);
    EXPECT_EQ(rig.dialog.RadioGroupMiddleMouse->checkedId(), 1);
    EXPECT_EQ(rig.dialog.RadioGroupStorePreview->checkedId(), 1);

    // 0x0201 has 1 in the low byte and 2 in the high byte. The radio group shows the low byte, and
    // closing writes plain 1 back, so the high byte is gone.
    rig.record.SetChildInt(Opt::kIdClipboardMonitor, 0x0201);
    rig.dialog.Load(rig.record);
    EXPECT_EQ(rig.dialog.RadioGroupClipboard->checkedId(), 1);
    rig.dialog.FormCloseQuery();
    EXPECT_EQ(rig.dialog.WorkOptions.GetChildInt(Opt::kIdClipboardMonitor, -1), 1);
}

TEST(LibraryOptionsDialog, UpAndDownMoveBlocksOfSelectedColumns) {
    // Selected neighbours move as one block and stop at the end of the list instead of changing
    // places with each other. In the last row, from Author, Title, Series, FileName, Title passes
    // Author and FileName passes Series, which gives Title, Author, FileName, Series.
    const struct {
        const char* what;
        bool down;
        std::vector<int> selected;
        std::vector<int> after;
    } cases[] = {
        {"a block at the top stays", false, {kAuthor, kTitle}, {kAuthor, kTitle, kSeries}},
        {"a block moves up together", false, {kTitle, kSeries}, {kTitle, kSeries, kAuthor}},
        {"the first moves down", true, {kAuthor}, {kTitle, kAuthor, kSeries}},
        {"a block at the bottom stays", true, {kTitle, kSeries}, {kAuthor, kTitle, kSeries}},
        {"apart, each moves", false, {kTitle, kFileName}, {kTitle, kAuthor, kFileName, kSeries}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DialogRig rig;
        // Moving never adds or removes an entry, so the length of the expected list also tells
        // which starting list the row needs.
        const bool four = c.after.size() == 4;
        rig.Open(four ? std::vector<int>{kAuthor, kTitle, kSeries, kFileName} : std::vector<int>{kAuthor, kTitle, kSeries}, 4);
        Select(*rig.dialog.TntListViewColumnsB, c.selected);
        if (c.down)
            rig.dialog.BitBtnColumnsDownClick();
        else
            rig.dialog.BitBtnColumnsUpClick();
        EXPECT_EQ(SetColumns(rig.dialog.WorkOptions, Opt::kIdColumnSet1), c.after);
        EXPECT_EQ(Shown(*rig.dialog.TntListViewColumnsB), c.after);
        // SelectedShown() answers in row order, so the expected selection is put into the order
        // the columns have after the move.
        std::vector<int> selected;
        for (const int column : c.after)
            if (std::find(c.selected.begin(), c.selected.end(), column) != c.selected.end()) selected.push_back(column);
        EXPECT_EQ(SelectedShown(*rig.dialog.TntListViewColumnsB), selected) << "the selection follows the columns";
        // No entry keeps the transient mark.
        for (const QivOpt* e = rig.dialog.CurrentSet->FirstChild(); e; e = rig.dialog.CurrentSet->NextChild(e))
            EXPECT_EQ(e->ValueLength(), 0u);
    }
}

// A sort entry is a column together with its reverse mark, and moving it must carry both. Author
// starts reversed at the top; moving Title up puts Author second, still reversed, and Title must
// not take over the mark that stood in the first place.
TEST(LibraryOptionsDialog, AReverseMarkTravelsWithItsSortKey) {
    DialogRig rig;
    rig.Open({kAuthor, kTitle, kSeries}, 5, /*reverseFirst=*/true);
    Select(*rig.dialog.TntListViewSortB, {kTitle});
    rig.dialog.BitBtnSortUpClick();
    const std::vector<LibrarySetEntry> entries = ReadSetEntries(rig.dialog.WorkOptions.FindChild(Opt::kIdSortSet1));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].column, kTitle);
    EXPECT_FALSE(entries[0].reverse);
    EXPECT_EQ(entries[1].column, kAuthor);
    EXPECT_TRUE(entries[1].reverse);
    EXPECT_EQ(rig.dialog.TntListViewSortB->topLevelItem(0)->text(1).toStdString(), "");
    EXPECT_EQ(rig.dialog.TntListViewSortB->topLevelItem(1)->text(1).toStdString(), "Yes");

    // Reverse inverts the selected keys' marks.
    Select(*rig.dialog.TntListViewSortB, {kAuthor, kSeries});
    // Each selected key is inverted on its own: Author was reversed and loses its mark, Series had
    // none and gains it.
    rig.dialog.BitBtn1Click();
    EXPECT_EQ(rig.dialog.TntListViewSortB->topLevelItem(1)->text(1).toStdString(), "");
    EXPECT_EQ(rig.dialog.TntListViewSortB->topLevelItem(2)->text(1).toStdString(), "Yes");
}

TEST(LibraryOptionsDialog, AddAndRemoveKeepTheIdsAndTheSelectionOfWhatStays) {
    DialogRig rig;
    rig.Open({kAuthor, kTitle}, 4);
    Select(*rig.dialog.TntListViewColumnsA, {kFileName, kSeries});
    rig.dialog.BitBtnColumnsAClick();
    // Added in the available list's (catalogue) order, arriving unselected.
    EXPECT_EQ(SetColumns(rig.dialog.WorkOptions, Opt::kIdColumnSet1), (std::vector<int>{kAuthor, kTitle, kFileName, kSeries}));
    EXPECT_TRUE(SelectedShown(*rig.dialog.TntListViewColumnsB).empty());
    // Entry ids count from 0, so id 3 is the fourth entry, and after Author, Title and FileName
    // that is Series.
    EXPECT_EQ(rig.dialog.CurrentSet->FindChild(3)->GetChildInt(Opt::kIdEntryColumn, 0), kSeries);

    // Column 5 has no part in the removal that follows. It is selected beforehand to show that the
    // available list does not lose its selection when the removed columns return to it.
    Select(*rig.dialog.TntListViewColumnsA, {5});
    Select(*rig.dialog.TntListViewColumnsB, {kTitle, kSeries});
    rig.dialog.BitBtnColumnsBClick();
    EXPECT_EQ(SetColumns(rig.dialog.WorkOptions, Opt::kIdColumnSet1), (std::vector<int>{kAuthor, kFileName}));
    EXPECT_EQ(SelectedShown(*rig.dialog.TntListViewColumnsA), std::vector<int>{5}) << "a column that stays keeps its selection";
    std::vector<int> available = Shown(*rig.dialog.TntListViewColumnsA);
    // Author and FileName are in use, hence two fewer than the whole catalogue; FileName is column
    // 1, so the first one still available is 2.
    EXPECT_EQ(available.size(), kLibraryColumns.size() - 2);
    EXPECT_EQ(available[0], 2) << "the available list keeps catalogue order";
}

TEST(LibraryOptionsDialog, CancelAndEscapeLeaveTheOptionsAsTheyWereAndOkTakesTheEdits) {
    enum Close { OkButton, CancelButton, EscapeKey };
    for (const Close close : {OkButton, CancelButton, EscapeKey}) {
        SCOPED_TRACE(close);
        const bool ok = close == OkButton;
        DialogRig rig;
        AddSetEntry(*rig.record.FindOrAddChild(Opt::kIdColumnSet1), kAuthor);
        // The node chosen here stays current when Edit() loads the record, so the column lists of
        // set 1 are ready when the timer fires.
        rig.dialog.TreeView->setCurrentItem(Node(*rig.dialog.TreeView, 4));
        // Edit() does not return until the dialog closes, so the user's actions are queued first
        // and run from the dialog's own event loop.
        QTimer::singleShot(0, &rig.dialog, [&rig, close] {
            Select(*rig.dialog.TntListViewColumnsA, {kTitle});
            rig.dialog.BitBtnColumnsAClick();
            rig.dialog.EditBookLength->setText(QStringLiteral("20"));
            if (close == EscapeKey)
                QTest::keyClick(rig.dialog.EditBookLength, Qt::Key_Escape);
            else
                (close == OkButton ? rig.dialog.BitBtnOK : rig.dialog.BitBtnCancel)->click();
        });
        EXPECT_EQ(rig.dialog.Edit(rig.record), ok);
        const std::vector<int> expected = ok ? std::vector<int>{kAuthor, kTitle} : std::vector<int>{kAuthor};
        EXPECT_EQ(SetColumns(rig.record, Opt::kIdColumnSet1), expected);
        // The number was never in the record, so after Cancel or Escape it must still be missing
        // and read as -1, not as a default written on the way.
        EXPECT_EQ(rig.record.GetChildInt(Opt::kIdBookNameMaxLength, -1), ok ? 20 : -1);
    }
}

TEST(LibraryOptionsDialog, LanguagesAreSelectedAndCopiedWithoutReplacingAFile) {
    testsupport::TempDir dir;
    const std::string languages = dir / "data/Languages";
    std::filesystem::create_directories(languages);
    std::filesystem::create_directories(dir / "new");
    // The file holds a 0 and a 0xFF byte and is compared as raw bytes later, so any rewriting of
    // it as text would show.
    const testsupport::Bytes kept = {'o', 'l', 'd', 0, 0xFF};
    testsupport::WriteAll(languages + "/English.lng", kept);
    testsupport::WriteAll(dir / "new/English.lng", std::string("new english"));
    testsupport::WriteAll(dir / "new/German.lng", std::string("german"));

    DialogRig rig;
    rig.main.folder = testsupport::WidePath(languages + "/");
    LoadLanguageFiles(*rig.record.FindOrAddChild(Opt::kIdLanguages), rig.main.folder);
    rig.dialog.Load(rig.record);
    ASSERT_EQ(rig.dialog.TntListViewLangB->topLevelItemCount(), 1);
    EXPECT_EQ(rig.dialog.TntListViewLangB->topLevelItem(0)->text(0).toStdString(), "English");

    // The three sources cover a name already in the folder, a new one and a source that does not
    // exist. Only German.lng may be written; the missing file must not leave an empty one behind.
    rig.dialog.CopyLanguageFiles({testsupport::WidePath(dir / "new/English.lng"), testsupport::WidePath(dir / "new/German.lng"),
                                  testsupport::WidePath(dir / "new/Missing.lng")});
    EXPECT_EQ(testsupport::ReadAll(languages + "/English.lng"), kept);
    EXPECT_EQ(testsupport::ReadText(languages + "/German.lng"), "german");
    EXPECT_FALSE(std::filesystem::exists(languages + "/Missing.lng"));
    // The list is rebuilt from the folder: English keeps its mark, German comes in unselected.
    ASSERT_EQ(rig.dialog.TntListViewLangA->topLevelItemCount(), 1);
    EXPECT_EQ(rig.dialog.TntListViewLangA->topLevelItem(0)->text(0).toStdString(), "German");

    rig.dialog.TntListViewLangA->topLevelItem(0)->setSelected(true);
    rig.dialog.BitBtnLangAClick();
    EXPECT_EQ(rig.dialog.TntListViewLangB->topLevelItemCount(), 2);
    EXPECT_EQ(LibraryOptions(rig.dialog.WorkOptions).EnabledLanguageFiles().size(), 2u);
    rig.dialog.TntListViewLangB->selectAll();
    rig.dialog.BitBtnLangBClick();
    EXPECT_EQ(rig.dialog.TntListViewLangA->topLevelItemCount(), 2);

    rig.dialog.BitBtnShortCutsClick();
    EXPECT_EQ(rig.main.shortcutPages, std::vector<int>{1});

    // A shipped language shows by its name in the interface's language.
    rig.dialog.TntListViewLangA->selectAll();
    rig.dialog.BitBtnLangAClick();
    // The language is a setting of the whole process. The item's text is therefore copied while
    // Russian is set, and English is restored before the check, so that later tests find it as
    // before.
    platform::SetFormsLanguage(platform::kRussian);
    const QTreeWidgetItem* shown = rig.dialog.TntListViewLangB->topLevelItem(0);
    const std::string english = shown ? shown->text(0).toStdString() : std::string();
    platform::SetFormsLanguage(platform::kEnglish);
    EXPECT_EQ(english, "Английский");
}

TEST(LibraryOptionsDialog, DefaultResetsFontAndTreeColoursButKeepsTheFontColour) {
    DialogRig rig;
    rig.dialog.Load(rig.record);
    QFont font(QStringLiteral("Courier"));
    font.setPointSize(14);
    font.setBold(true);
    // Colours are stored with red in the low byte: QColor(0x10, 0x20, 0x30) becomes 0x302010, and
    // QColor(1, 2, 3) becomes 0x030201.
    rig.dialog.StoreLibraryFont(font, QColor(0x10, 0x20, 0x30));
    rig.dialog.StoreTreeColour(1, QColor(1, 2, 3));
    // Made once and read again after Button2Click(), so it must read through to WorkOptions; it
    // sees the reset values without being made anew.
    const LibraryOptions options(rig.dialog.WorkOptions);
    EXPECT_EQ(options.FontSize(), 14);
    EXPECT_TRUE(options.FontBold());
    EXPECT_EQ(options.FontColor(), 0x302010);
    EXPECT_EQ(options.AuthorTreeColor(), 0x030201);
    rig.dialog.Button2Click();
    EXPECT_EQ(options.FontName(), "Arial");
    EXPECT_EQ(options.FontSize(), 8);
    EXPECT_FALSE(options.FontBold());
    EXPECT_EQ(options.FontColor(), 0x302010);
    EXPECT_EQ(options.AuthorTreeColor(), 0xFFE0E0);
}

// Answers the colour dialog that the next click opens: the colour chosen, or Cancel (invalid).
void AnswerColourDialog(const QColor& colour) {
    // Call this directly before the click: the click blocks in the colour dialog until it is
    // answered, so the answer has to come from a timer that runs inside the dialog's event loop.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, colour] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        // deleteLater() because the timer is still running this lambda; deleting it at once would
        // destroy the closure in use.
        poll->deleteLater();
        if (colour.isValid()) {
            // The colour must be set before accept(), which takes the current one as the choice.
            dialog->setCurrentColor(colour);
            dialog->accept();
        } else {
            dialog->reject();
        }
    });
    poll->start(10);
}

// Reads one pixel a little inside the icon and drops the alpha byte, so qRgb(0, 0xFF, 0), which is
// 0xFF00FF00, compares as 0x00FF00.
QRgb SwatchColour(const QToolButton& button) {
    return button.icon().pixmap(button.iconSize()).toImage().pixel(2, 2) & 0xFFFFFF;
}

// The font dialog has no colour: the swatch beside the sample chooses the library font's colour
// (ID 271) in the colour dialog, as the tree colours are chosen; Cancel keeps it.
TEST(LibraryOptionsDialog, TheFontColourIsChosenBesideTheFont) {
    DialogRig rig;
    // Green reads the same in both byte orders; the next colour, 0x302010 against 0x102030, is the
    // one that would show red and blue exchanged.
    rig.record.SetChildColor(Opt::kIdFontColor, 0x00FF00);
    rig.dialog.Load(rig.record);
    // Without this check two buttons that both lack a parent would pass the comparison that
    // follows.
    ASSERT_NE(rig.dialog.SpeedButtonFontColor->parentWidget(), nullptr);
    EXPECT_EQ(rig.dialog.SpeedButtonFontColor->parentWidget(), rig.dialog.SpeedButtonFont->parentWidget())
        << "in the font's group";
    EXPECT_EQ(SwatchColour(*rig.dialog.SpeedButtonFontColor), qRgb(0, 0xFF, 0) & 0xFFFFFF);
    AnswerColourDialog(QColor(0x10, 0x20, 0x30));
    rig.dialog.SpeedButtonFontColor->click();
    EXPECT_EQ(LibraryOptions(rig.dialog.WorkOptions).FontColor(), 0x302010);
    EXPECT_EQ(SwatchColour(*rig.dialog.SpeedButtonFontColor), qRgb(0x10, 0x20, 0x30) & 0xFFFFFF);
    AnswerColourDialog(QColor());
    rig.dialog.SpeedButtonFontColor->click();
    EXPECT_EQ(LibraryOptions(rig.dialog.WorkOptions).FontColor(), 0x302010) << "Cancel keeps the colour";
    EXPECT_EQ(rig.record.GetChildColor(Opt::kIdFontColor, 0), 0x00FF00) << "only the working copy changed";
}

}  // namespace
