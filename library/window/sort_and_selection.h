#pragma once
// The library window's sort sets and persistent selection, its status bar's texts, and its tree
// selection kept across starts.
//
// Three sort sets (tool buttons A, B, C and their menu items) each keep their columns, widths
// and sort keys in the library options; one of them is current. In persistent-selection mode the
// grid shows a mark column first, Select, Deselect and Invert change the marks of the selected
// listed books, and the commands work on the marked books instead of the selected ones.

#include <cstdint>

#include "common/text/wide_string.h"

class LibraryComponentHost;

class SortAndSelection {
public:
    explicit SortAndSelection(LibraryComponentHost& host);

    // ---- sort sets
    // Keeps the grid's column order and widths in the current set, then makes set (0 to 2)
    // current and lists the books in its order; not while a long job runs.
    void ChooseSortSet(int32_t set);
    void ToolButtonSortAClick() { ChooseSortSet(0); }
    void ToolButtonSortBClick() { ChooseSortSet(1); }
    void ToolButtonSortCClick() { ChooseSortSet(2); }
    // The grid's column widths into the current set.
    void SaveColumnWidths();
    // The current set's sort keys into the window's order.
    void ReadSortSet();
    // The current set's button and item stay down unless a heading click rules the order.
    void CheckSortButtons();
    int32_t currentSortSet = 0;

    // ---- persistent selection
    // The mode on or off: the mark column comes first or goes, Select, Deselect and Invert are
    // enabled with it.
    void SetPersistentSelection(bool on);
    // The button's and the menu item's command: the mode switched.
    void TogglePersistentSelection() { SetPersistentSelection(persistentSelection == 0); }
    void ToolButtonCheckClick() { TogglePersistentSelection(); }
    void Persistentselection1Click() { TogglePersistentSelection(); }
    // The selected listed books marked, unmarked, or their marks inverted.
    void Select1Click() { ChangeSelectedMarks(MarkChange::Set); }
    void Deselect1Click() { ChangeSelectedMarks(MarkChange::Clear); }
    void Invert1Click() { ChangeSelectedMarks(MarkChange::Invert); }
    uint8_t persistentSelection = 0;

    // ---- status bar
    // The six panels' texts from the catalogue as it stands; the last two with marks only.
    void UpdateStatusBar();

    // ---- tree selection kept across starts
    // The kind and text of the active tree's selected node and the current book's file name.
    void GetTreeSelection(int32_t& kind, QivWideString& nodeText, QivWideString& fileName) const;
    // Selects the saved node (a named author or category while it has a node, else its root or
    // the fixed node of its kind, "All books" for the lists built on demand), then the book at
    // the books folder under the saved name as the only selected one; a book not found leaves the
    // selection as it is.
    void RestoreTreeSelection(int32_t kind, const QivWideString& nodeText, const QivWideString& fileName);
    // The same for the saved values, unless they are the ones shown or kind is below 0.
    void RestoreSavedTreeSelection(int32_t kind, const QivWideString& nodeText, const QivWideString& fileName);

private:
    enum class MarkChange { Set, Clear, Invert };
    // The grid's column order and widths into the current set.
    void StoreColumnLayout();
    // The marks of the selected listed books changed, the grid and the status bar shown anew.
    void ChangeSelectedMarks(MarkChange change);

    LibraryComponentHost& host_;
};
