#pragma once
// TAA_ShortCuts, the shortcut editor: the modal window in which the user gives keys to the
// reader actions, the reading profiles and the library actions. It works on copies that
// EditShortcuts puts into it and takes back after OK. Two grids, one a page: "Reader" (the 34
// reader actions, then one row a profile) and "Library" (the 50 library actions). A key pressed
// in a shortcut cell becomes its code, a right click clears the cell, and a code used twice in
// one set is drawn red and keeps OK disabled.

#include "options/shortcuts.h"
#include "common/records/shared_lists.h"
#include "platform/forms/form.h"

#include <QTableView>

#include <vector>

class QLabel;
class QPainter;
class QPushButton;
class QTabWidget;
class QivOpt;
class ShortcutGridModel;

// The English and Russian texts of the editor, the action names among them.
void SetShortcutEditorTexts(platform::FormTexts& texts);

// A grid of the editor: keys are recorded by the editor before the grid moves its current cell,
// and none goes on to the window (Enter and Escape are keys here, not OK and Cancel).
class ShortcutGrid final : public QTableView {
public:
    ShortcutGrid(QWidget* parent, std::function<void(QKeyEvent&)> keyDown, std::function<void(QMouseEvent&)> mouseDown);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Letters are keys to record, not a search for a row.
    void keyboardSearch(const QString&) override {}

private:
    std::function<void(QKeyEvent&)> keyDown_;
    std::function<void(QMouseEvent&)> mouseDown_;
};

class TAA_ShortCuts final : public platform::Form {
public:
    TAA_ShortCuts();
    ~TAA_ShortCuts() override;

    // ---- the working copies, set by EditShortcuts before showing and read back after OK
    ReaderShortcutTable readerCopy{};
    LibraryShortcutTable libraryCopy{};
    int profileCount = 0;
    std::vector<QivOpt*> profileNodes;
    std::vector<ShortcutEntry> profileShortcuts;
    // Row to action number of each grid.
    QivCustomOrder readerOrder;
    QivCustomOrder libraryOrder;

    // ---- controls
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    ShortcutGrid* DrawGrid1;
    ShortcutGrid* DrawGrid2;
    QLabel* Label1;
    QLabel* Label2;
    QPushButton* Button1;  // OK
    QPushButton* Button2;  // Cancel

    void BuildRowOrder();
    // Enables OK exactly when no code repeats within the reader set (reader actions and
    // profiles) or within the library set.
    void CheckDuplicates();
    // The action number of a grid's row (page 0 Reader, 1 Library); on the Reader page 34 and
    // up stand for profile number - 34.
    int RowEntry(int page, int row) const;
    // The code of a half (column 1 or 2) of a grid's row, and setting it; 0 where the row is none.
    uint16_t CodeAt(int page, int row, int column) const;
    void SetCode(int page, int row, int column, uint16_t code);
    // Whether the code stands in its set other than exactly once.
    bool Clashes(int page, uint16_t code) const;

    // ---- handlers
    void FormShow();
    void DrawCell(int page, int column, int row, const QRect& rect, QPainter& painter, bool focused) const;
    void GridKeyDown(int page, QKeyEvent& event);
    void GridMouseDown(int page, QMouseEvent& event);
    void ApplyLanguage() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    ShortcutGrid* Grid(int page) const { return page == 0 ? DrawGrid1 : DrawGrid2; }
    void SetTexts();
    void ScaleGrids();

    ShortcutGridModel* readerModel_;
    ShortcutGridModel* libraryModel_;
};

// Opens the editor on page (0 Reader, 1 Library) with copies of both tables and of the
// profiles' shortcuts (children 129 and 130); after OK takes them back, a cleared profile code
// removing its child. True when the editor closed with OK.
bool EditShortcuts(TAA_ShortCuts& editor, int page, ShortcutTables& tables, QivOpt& profiles);
