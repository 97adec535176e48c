// The library window's keyboard shortcuts: the table of the actions' menu items, the keys that
// run them, the menu items' shortcuts and the persistent selection's hint that names three.

#include "library/window/library_shortcuts.h"

#include <QAction>
#include <QMenuBar>

#include "library/window/library_component_host.h"
#include "library/window/library_services.h"
#include "options/shortcuts.h"
#include "platform/forms/form.h"
#include "platform/forms/key_codes.h"

namespace {

// The menu item of each library action; null for the actions without one (25 to 28).
constexpr const char* kActionItems[kLibraryActionCount] = {
    "ImporttheBookfromtheFile1",
    "ImporttextfromtheClipboard1",
    "ReadtheBook1",
    "EdittheBooksInfo1",
    "DetectAuthorandTitle1",
    "DetectAuthorSurname1",
    "ResetSurname1",
    "SetPercentat01",
    "SetPercentat1001",
    "RenametheBooks1",
    "RepacktheBooks1",
    "DeletetheBooks1",
    "FindtheBooks1",
    "Previoustreenode1",
    "Persistentselection1",
    "Select1",
    "Deselect1",
    "Invert1",
    "Applysortmode11",
    "Applysortmode21",
    "Applysortmode31",
    "Options1",
    "ExporttheBooks1",
    "CopytheBooks1",
    "ExporttheBookstoWAVMP3Files1",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "SaveAll1",
    "CloseLibrary1",
    "CloseApplication1",
    "ChangeCase1",
    "ExportImageSequence1",
    "ConnectExternalLibrary1",
    "DisconnectExternalLibrary1",
    "ConnectExternalDatabase1",
    "DisconnectExternalDatabase1",
    "ExportListoftheBookstoDatabase1",
    "CopytheBooksfromtheExternalLibrarytoMainLibrary1",
    "FindDifferencesBetweentheMainLibraryandExternalCollection1",
    "FindDuplicatesBetweentheMainLibraryandExternalCollection1",
    "CopytheBooksfromtheCollection1",
    "ExportListoftheBookstoDatabasefromtheCollection1",
    "ExportListoftheBookstoHTML1",
    "ExportListoftheBookstoHTMLfromtheCollection1",
    "SimpleSearch1",
    "SelectNewDuplicates1",
    "SelectOldDuplicates1",
    "ExportOriginalBook1",
};

// Actions from 32 on are reached through their menu items only.
constexpr int kKeyActionCount = 32;
// First of three consecutive actions, 25 to 27, that have no menu item and open a tree page
// instead; the offset from 25 is the LibraryTree value.
constexpr int kActionCategoryPage = 25;
constexpr int kActionSaveBook = 28;

}  // namespace

LibraryShortcuts::LibraryShortcuts(LibraryComponentHost& host) : host_(host) {}

// Gives each menu item the first code of its action only. The second code, and the keys of actions
// 25 to 28, work solely through HandleShortcutKey.
void LibraryShortcuts::ApplyMenuShortcuts() {
    for (int i = 0; i < kLibraryActionCount; i++) {
        if (!kActionItems[i]) continue;
        if (auto* item = host_.MenuBar().findChild<QAction*>(kActionItems[i]))
            item->setShortcut(platform::KeySequenceOfShortcut(host_.MainWindow().LibraryShortcutEntry(i).first));
    }
}

// Clears what ApplyMenuShortcuts set. HandleShortcutKey reads the codes from the main window, not
// from the menu items, so it still finds them afterwards.
void LibraryShortcuts::RemoveMenuShortcuts() {
    for (const char* name : kActionItems) {
        if (!name) continue;
        if (auto* item = host_.MenuBar().findChild<QAction*>(name)) item->setShortcut(QKeySequence());
    }
}

// Returns true when the key ran an action, false when the caller still has it to deal with. The
// lowest-numbered action holding the code wins, so a duplicate further down is not reached.
bool LibraryShortcuts::HandleShortcutKey(uint16_t virtualKey, Qt::KeyboardModifiers modifiers) {
    if (virtualKey == 0) return false;
    const uint16_t code = platform::ShortcutCode(virtualKey, modifiers);
    // An unassigned shortcut is stored as 0, so a zero code would match the first action with an
    // empty slot.
    if (code == 0) return false;
    for (int i = 0; i < kLibraryActionCount; i++) {
        const ShortcutEntry entry = host_.MainWindow().LibraryShortcutEntry(i);
        if (entry.first != code && entry.second != code) continue;
        // A match at 32 or above ends the search with false, even if a later action shares the
        // code.
        return i < kKeyActionCount && RunLibraryAction(i);
    }
    return false;
}

bool LibraryShortcuts::RunLibraryAction(int action) {
    if (action < 0 || action >= kKeyActionCount) return false;
    // Codes 25 to 27 become pages 0 to 2: action 26 shows LibraryTree(1). Both this branch and the
    // next must come before the menu lookup, because their table names are null.
    if (action >= kActionCategoryPage && action < kActionSaveBook) {
        host_.ShowTreePage(LibraryTree(action - kActionCategoryPage));
        return true;
    }
    if (action == kActionSaveBook) {
        host_.CommitEditPanel();
        return true;
    }
    // The action's menu item carries its handler; a disabled item does nothing, as its menu.
    if (auto* item = host_.MenuBar().findChild<QAction*>(kActionItems[action])) item->trigger();
    // True even when the item is disabled or not found: the key counts as used.
    return true;
}

// Fills the '%' marks of the "TextHintPers" text from left to right with the select, deselect and
// invert shortcuts. With fewer than three marks the remaining shortcuts are dropped.
std::u16string LibraryShortcuts::PersistentSelectionHint() const {
    std::u16string hint = host_.Owner().GetText("TextHintPers");
    for (int action : {kActionSelect, kActionDeselect, kActionInvert}) {
        const size_t mark = hint.find(u'%');
        if (mark == hint.npos) break;
        hint.replace(mark, 1, platform::ShortcutText(host_.MainWindow().LibraryShortcut(action)).toStdU16String());
    }
    return hint;
}
