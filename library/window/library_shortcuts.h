#pragma once
// The library window's keyboard shortcuts: a table of 50 actions, each with two codes that the
// main window keeps, of which the first 32 run from the grid's and the trees' keys; the menu
// items of the table show their action's first code.

#include <QtCore/qnamespace.h>

#include <cstdint>
#include <string>

class LibraryComponentHost;

class LibraryShortcuts {
public:
    explicit LibraryShortcuts(LibraryComponentHost& host);

    // Runs the action (0 to 31) whose shortcut the key with modifiers is; true when one ran.
    // Of two actions with the same code the lower one runs.
    bool HandleShortcutKey(uint16_t virtualKey, Qt::KeyboardModifiers modifiers);
    // Runs library action 0 to 31 (through its menu item; 25 to 27 show a tree page, 28 commits
    // the edit panel); false for the others.
    bool RunLibraryAction(int action);
    // Each menu item of the table gets its action's first shortcut, or none; taken away while
    // an edit field has the focus, for the field to have its keys.
    void ApplyMenuShortcuts();
    void RemoveMenuShortcuts();
    // The hint of the persistent selection's button with the Select, Deselect and Invert
    // shortcuts in place of its three "%".
    std::u16string PersistentSelectionHint() const;

private:
    LibraryComponentHost& host_;
};
