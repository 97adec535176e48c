// The shortcut editor offscreen: the Library grid's row order, keys recorded into cells (the
// modifier keys too, Down recorded before it moves), right-click clearing, the clashes of the
// reader and library sets as a table, the cells' colours on a grab, and EditShortcuts taking the
// copies back only after OK.

#include "options/shortcut_editor.h"
#include "common/records/property_record.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <set>
#include <tuple>
#include <vector>

namespace {

constexpr uint16_t kCtrl = 0x4000;
constexpr int kReader = 0, kLibrary = 1;
constexpr int kFindRow = 16;  // reader action 16, Ctrl+F

struct Editor {
    QivOpt profiles;
    TAA_ShortCuts form;
    explicit Editor(int profileCount = 0) {
        form.readerCopy = DefaultReaderShortcuts;
        form.libraryCopy = DefaultLibraryShortcuts;
        for (int i = 0; i < profileCount; ++i) {
            QivOpt* p = profiles.FindOrAddChild(uint32_t(i));
            p->SetTextAnsi("p" + std::to_string(i));
            form.profileNodes.push_back(p);
            form.profileShortcuts.push_back({});
        }
        form.profileCount = profileCount;
        form.show();
        form.activateWindow();
    }
    ShortcutGrid* Grid(int page) const { return page == kReader ? form.DrawGrid1 : form.DrawGrid2; }
    // Makes the cell current and presses the key in it.
    void Press(int page, int row, int column, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        form.PageControl1->setCurrentIndex(page);
        Grid(page)->setFocus();
        Grid(page)->setCurrentIndex(Grid(page)->model()->index(row, column));
        QTest::keyClick(Grid(page), key, modifiers);
    }
    QPoint CellCentre(int page, int row, int column) const {
        return Grid(page)->visualRect(Grid(page)->model()->index(row, column)).center();
    }
    void RightClick(int page, int row, int column) {
        form.PageControl1->setCurrentIndex(page);
        QTest::mouseClick(Grid(page)->viewport(), Qt::RightButton, Qt::NoModifier, CellCentre(page, row, column));
    }
    bool Red(int page, int row, int column) const {
        const uint16_t code = form.CodeAt(page, row, column);
        return code != 0 && form.Clashes(page, code);
    }
};

TEST(ShortcutEditor, RowsFollowTheirOrders) {
    Editor e(2);
    const int library[] = {0,  1,  2,  29, 30, 31, 3,  32, 4,  5,  6,  7,  8,  9,  10, 11, 12,
                           13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 42, 38, 43, 34, 35, 39, 36,
                           37, 40, 41, 25, 26, 27, 28, 44, 45, 22, 24, 33, 46, 47, 48, 49};
    for (int r = 0; r < 50; ++r)
        EXPECT_EQ(e.form.RowEntry(kLibrary, r), library[r]) << r;
    for (int r = 0; r < 36; ++r)
        EXPECT_EQ(e.form.RowEntry(kReader, r), r);
    EXPECT_EQ(e.form.DrawGrid1->model()->rowCount(), 36);
    EXPECT_EQ(e.form.DrawGrid2->model()->rowCount(), 50);
    Editor none;
    EXPECT_EQ(none.form.DrawGrid1->model()->rowCount(), 34) << "no profiles: the actions alone";
}

// The clashes: a list of codes put into cells, then which cells are red and whether OK is on.
TEST(ShortcutEditor, ClashesAsTheSetsCountThem) {
    using Cell = std::tuple<int, int, int>;  // page, row, column
    struct Case {
        const char* what;
        std::vector<std::pair<Cell, uint16_t>> codes;
        std::set<Cell> red;
        bool ok;
    };
    const uint16_t ctrlF = kCtrl | 'F', ctrlQ = kCtrl | 'Q';
    const Case cases[] = {
        {"the built-in codes", {}, {}, true},
        {"Ctrl+F in a free reader cell", {{{kReader, 18, 1}, ctrlF}}, {{kReader, 18, 1}, {kReader, kFindRow, 1}}, false},
        {"one code in both cells of an action", {{{kReader, 18, 1}, ctrlQ}, {{kReader, 18, 2}, ctrlQ}},
         {{kReader, 18, 1}, {kReader, 18, 2}}, false},
        {"a profile with a reader action's code", {{{kReader, 34, 1}, ctrlF}}, {{kReader, 34, 1}, {kReader, kFindRow, 1}}, false},
        {"two profiles with one code", {{{kReader, 34, 1}, ctrlQ}, {{kReader, 35, 2}, ctrlQ}},
         {{kReader, 34, 1}, {kReader, 35, 2}}, false},
        // Library row 1 is action 1, Ctrl+P; row 0 is action 0, which has none.
        {"a profile with a library action's code", {{{kReader, 34, 1}, kCtrl | 'P'}}, {}, true},
        {"a library cell with a reader action's code", {{{kLibrary, 0, 1}, kCtrl | 'H'}}, {}, true},
        {"two library actions", {{{kLibrary, 0, 1}, kCtrl | 'P'}}, {{kLibrary, 0, 1}, {kLibrary, 1, 1}}, false},
    };
    for (const Case& c : cases) {
        Editor e(2);
        for (const auto& [cell, code] : c.codes)
            e.form.SetCode(std::get<0>(cell), std::get<1>(cell), std::get<2>(cell), code);
        e.form.CheckDuplicates();
        EXPECT_EQ(e.form.Button1->isEnabled(), c.ok) << c.what;
        for (int page : {kReader, kLibrary})
            for (int row = 0; row < e.Grid(page)->model()->rowCount(); ++row)
                for (int column : {1, 2})
                    EXPECT_EQ(e.Red(page, row, column), c.red.count({page, row, column}) == 1)
                        << c.what << ": page " << page << " row " << row << " column " << column;
    }
}

TEST(ShortcutEditor, KeysTypedIntoCellsAndRightClicksClearingThem) {
    Editor e;
    e.Press(kReader, 18, 1, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(e.form.readerCopy[18].first, kCtrl | 'F');
    EXPECT_TRUE(e.Red(kReader, 18, 1));
    EXPECT_TRUE(e.Red(kReader, kFindRow, 1));
    EXPECT_FALSE(e.form.Button1->isEnabled());
    e.RightClick(kReader, kFindRow, 1);
    EXPECT_EQ(e.form.readerCopy[kFindRow].first, 0);
    EXPECT_FALSE(e.Red(kReader, 18, 1));
    EXPECT_TRUE(e.form.Button1->isEnabled());

    // Ctrl alone is recorded with its flag; the next key in the cell replaces it.
    e.Press(kReader, 21, 2, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(e.form.readerCopy[21].second, kCtrl | 0x11);
    QTest::keyClick(e.form.DrawGrid1, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(e.form.readerCopy[21].second, kCtrl | 'J');

    // Down is recorded, then the grid moves to the cell below.
    e.Press(kReader, 22, 1, Qt::Key_Down);
    EXPECT_EQ(e.form.readerCopy[22].first, 0x28);
    EXPECT_EQ(e.form.DrawGrid1->currentIndex().row(), 23);
    EXPECT_EQ(e.form.DrawGrid1->currentIndex().column(), 1);

    // Escape and Enter are keys here: recorded, the window stays.
    e.Press(kReader, 27, 1, Qt::Key_Escape);
    e.Press(kReader, 28, 1, Qt::Key_Return);
    EXPECT_EQ(e.form.readerCopy[27].first, 0x1B);
    EXPECT_EQ(e.form.readerCopy[28].first, 0x0D);
    EXPECT_TRUE(e.form.isVisible());

    // Column 0 is never the current cell, and a right click there changes nothing.
    const ReaderShortcutTable before = e.form.readerCopy;
    QTest::mouseClick(e.form.DrawGrid1->viewport(), Qt::LeftButton, Qt::NoModifier, e.CellCentre(kReader, 6, 0));
    EXPECT_NE(e.form.DrawGrid1->currentIndex().column(), 0);
    e.RightClick(kReader, 6, 0);
    EXPECT_EQ(e.form.readerCopy, before);

    // The library page records into its own copy.
    e.Press(kLibrary, 3, 2, Qt::Key_F9);  // row 3 is action 29
    EXPECT_EQ(e.form.libraryCopy[29].second, 0x78);
}

// The drawn cells: grey when empty, red when clashing, white otherwise, the highlight when current.
TEST(ShortcutEditor, CellColoursOnAGrab) {
    Editor e;
    e.form.SetCode(kReader, 11, 2, kCtrl | 'F');
    e.form.CheckDuplicates();
    e.form.DrawGrid1->setCurrentIndex(e.form.DrawGrid1->model()->index(8, 1));
    e.form.DrawGrid1->scrollToTop();
    QApplication::processEvents();
    const QImage grab = e.form.DrawGrid1->viewport()->grab().toImage();
    // A point inside the cell left of its text.
    const auto colourAt = [&](int row, int column) {
        const QRect r = e.form.DrawGrid1->visualRect(e.form.DrawGrid1->model()->index(row, column));
        EXPECT_TRUE(e.form.DrawGrid1->viewport()->rect().contains(r)) << "row " << row << " is shown";
        return QColor(grab.pixel(r.left() + 3, r.center().y()));
    };
    EXPECT_EQ(colourAt(12, 2), QColor(128, 128, 128)) << "empty";
    EXPECT_EQ(colourAt(11, 2), QColor(255, 0, 0)) << "clashing";
    EXPECT_EQ(colourAt(kFindRow, 1), QColor(255, 0, 0)) << "the other half of the clash";
    EXPECT_EQ(colourAt(7, 1), QColor(Qt::white)) << "Page Up alone";
    EXPECT_EQ(colourAt(8, 1), e.form.palette().color(QPalette::Highlight)) << "current";
    EXPECT_EQ(colourAt(7, 0), e.form.palette().color(QPalette::Button)) << "the name";
}

void OnModal(QObject* owner, QWidget* form, std::function<void()> act) {
    auto* timer = new QTimer(owner);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, form, act] {
        if (QApplication::activeModalWidget() == form && form->isVisible()) {
            timer->stop();
            act();
        }
    });
    timer->start();
}

TEST(ShortcutEditor, EditShortcutsTakesTheCopiesBackOnlyAfterOk) {
    TAA_ShortCuts editor;
    QivOpt profiles;
    QivOpt* p = profiles.FindOrAddChild(2);
    p->SetTextAnsi("night");
    p->SetChildInt(129, kCtrl | 'N');
    p->SetChildInt(130, kCtrl | 'M');
    ShortcutTables tables;

    // Cancel after changes: nothing moves.
    OnModal(&editor, &editor, [&] {
        EXPECT_EQ(editor.profileCount, 1);
        EXPECT_EQ(editor.profileShortcuts[0], (ShortcutEntry{kCtrl | 'N', kCtrl | 'M'}));
        EXPECT_EQ(editor.PageControl1->currentIndex(), 1);
        editor.SetCode(kReader, 0, 1, kCtrl | 'K');
        editor.SetCode(kReader, 34, 1, 0);
        editor.Button2->click();
    });
    EXPECT_FALSE(EditShortcuts(editor, 1, tables, profiles));
    EXPECT_EQ(tables.reader, DefaultReaderShortcuts);
    EXPECT_EQ(p->GetChildInt(129, 0), kCtrl | 'N');
    EXPECT_EQ(editor.profileCount, 0);

    // OK: the tables take the copies, a cleared profile code removes its child.
    OnModal(&editor, &editor, [&] {
        EXPECT_EQ(editor.PageControl1->currentIndex(), 0);
        editor.SetCode(kReader, 0, 1, kCtrl | 'K');
        editor.SetCode(kLibrary, 0, 2, kCtrl | 'K');
        editor.SetCode(kReader, 34, 1, 0);
        editor.SetCode(kReader, 34, 2, kCtrl | 'L');
        editor.CheckDuplicates();
        editor.Button1->click();
    });
    EXPECT_TRUE(EditShortcuts(editor, 0, tables, profiles));
    EXPECT_EQ(tables.reader[0].first, kCtrl | 'K');
    EXPECT_EQ(tables.library[0].second, kCtrl | 'K');
    EXPECT_EQ(p->FindChild(129), nullptr);
    EXPECT_EQ(p->GetChildInt(130, 0), kCtrl | 'L');
    EXPECT_TRUE(editor.profileNodes.empty());
}

// In either language the editor, with the built-in profiles' rows, fits a 1024 x 768 screen
// beside a window frame; its pictures stay in the build tree.
TEST(ShortcutEditor, FitsA1024By768ScreenInEnglishAndRussian) {
    for (const auto& [language, name] : {std::pair{platform::kEnglish, "English"}, {platform::kRussian, "Russian"}}) {
        platform::SetFormsLanguage(language);
        Editor e(10);
        QApplication::processEvents();
        EXPECT_LE(e.form.width(), 1024 - 16) << name;
        EXPECT_LE(e.form.height(), 768 - 40) << name;
        std::filesystem::create_directories(QIV_PANEL_OUTPUT);
        const std::string file = std::string(QIV_PANEL_OUTPUT) + "/shortcut-editor-" + name + ".png";
        EXPECT_TRUE(e.form.grab().save(QString::fromStdString(file))) << file;
    }
    platform::SetFormsLanguage(platform::kEnglish);
}

}  // namespace
