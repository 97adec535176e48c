#pragma once
// PopupMenu1, the reading surface's menu: its items in menu order, their texts "Menu_NN" by tag,
// the first shortcut of their reader action shown beside them, the enabled rules, and the keys
// the menu takes before the main window's key handler while the surface has the focus.

#include "options/shortcuts.h"

#include <QMenu>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class QAction;
class QWidget;

namespace platform {
class FormTexts;
}

// Item tags (the number in the item's text key).
enum MenuTag {
    kTagScrollChange = 0, kTagConstantVariableSpeed = 1, kTagFasterScroll = 2, kTagSlowerScroll = 3,
    kTagFullscreen = 4, kTagOptions = 5, kTagHideToolBar = 6, kTagHelp = 7, kTagCopy = 8,
    kTagSearch = 9, kTagFindNext = 10, kTagEdit = 11, kTagCloseBook = 12, kTagSaveBook = 13,
    kTagCloseApplication = 14, kTagMinimize = 15, kTagMinimizeToTray = 16, kTagSpeechDictionary = 17,
    kTagBack = 18, kTagAppend = 19, kMenuTagCount = 20
};

// The items' English texts ("Menu_00" .. "Menu_19").
void SetPopupMenuTexts(platform::FormTexts& texts);

// The reader action whose first shortcut an item shows and whose command it runs; -1 for the
// two items with fixed keys (Close the Book Ctrl+F4, Help F1).
int ReaderActionOfMenuTag(int tag);

// What the enabled rules look at.
struct MenuState {
    bool hasSelection = false;
    // A mouse click selects text (the click mode "Selection"); the selection's items need it.
    bool clickSelects = true;
    bool bookOpen = false;
    bool dictionaryEntryFocused = false;
};

class ReaderPopupMenu {
public:
    // click runs an item's command by its tag.
    explicit ReaderPopupMenu(std::function<void(int tag)> click);

    // Texts from the owner's localisation (key "Menu_" and the tag as two digits).
    void SetTexts(const std::function<std::u16string(const std::string& key)>& text);
    void ApplyMenuShortcuts(const ReaderShortcutTable& table);
    void UpdateEnabled(const MenuState& state);
    // Puts the items on the surface as its context menu, or takes them off it.
    void AttachTo(QWidget& surface, bool attach);
    bool IsAttached() const { return attached_; }

    // The key of an item goes to the menu: its command runs when the item is enabled, and the
    // key is used up either way. False when no item carries code.
    bool TakeKey(uint16_t code);
    uint16_t ShortcutOf(int tag) const { return codes_[tag]; }
    QAction* Item(int tag) const { return items_[tag]; }
    QMenu& Menu() { return menu_; }

private:
    void ShowText(int tag);

    QMenu menu_;
    std::function<void(int)> click_;
    std::array<QAction*, kMenuTagCount> items_{};
    std::array<uint16_t, kMenuTagCount> codes_{};
    std::array<std::u16string, kMenuTagCount> texts_{};
    bool attached_ = false;
    QMetaObject::Connection menuRequest_;
};
