#pragma once
// Reading profiles: named sets of reading settings in the profile store (record 2304 of
// "Global.cfg"). A profile's children carry the settings' configuration IDs, grouped as the
// profile editor shows them; a setting without a child is not part of the profile. Applying,
// storing, the factory reset and the ordered list of names live here, without a window.

#include "options/shortcuts.h"

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <vector>

class QivOpt;
class QivOptions;

// One item box of the profile editor: its name, its group letter (A to L) and the setting ID it
// stands for (0 for the three font-attribute boxes, which stand for four IDs each).
struct ProfileBox {
    const char* name;
    char group;
    uint32_t tag;
};
// Every item box, group by group in the editor's order (CBI_00, group I's only box, is its own
// group box and is not listed).
std::span<const ProfileBox> ProfileItemBoxes();
inline constexpr uint32_t kProfileViewModeId = 284;  // CBI_00

// Profile children that are no setting: the profile's two shortcut codes.
inline constexpr uint32_t kProfileShortcut1Id = 129;
inline constexpr uint32_t kProfileShortcut2Id = 130;
inline constexpr uint32_t kProfileShortcutsRecordId = 283;

// What the editor's ticked boxes choose: the setting IDs of the ticked boxes (records and the
// three IDs with their own form included) and the three font-attribute boxes.
struct ProfileChoice {
    std::set<uint32_t> ids;
    bool propAttributes = false;  // CBA_02: 519, 520, 521, 528
    bool fixAttributes = false;   // CBB_02: 775, 776, 777, 784
    bool bookAttributes = false;  // CBC_02: 1543, 1544, 1545, 1552
    bool operator==(const ProfileChoice&) const = default;
};

// What applying or resetting reaches beyond the settings record.
struct ProfileHooks {
    std::function<void()> applyMenuShortcuts;    // after the shortcut tables changed
    std::function<void()> fillDictionaryLists;   // after the active dictionaries changed
};

// Applies profile's children in ID order through the settings' setters, inside one hold of the
// record (the loading flag stays down: under the speed priority the gated settings keep their
// values). Children that no group lists are ignored; record 283 resets both shortcut tables to
// their built-in codes before taking its children, cut to 16 bits.
void ApplyProfileSettings(const QivOpt& profile, QivOptions& options, ShortcutTables& shortcuts,
                          const ProfileHooks& hooks);

// The first list entry: every reading setting back to its factory default but the speech
// settings (112 to 123), the active dictionaries (128), the battery alarm (100, 101) and
// skip-frames (302); the right-to-left copy 0; both shortcut tables their built-in codes.
void ResetSettings(QivOptions& options, ShortcutTables& shortcuts, const ProfileHooks& hooks);

// Writes the chosen settings' current values (the gated ones as their getters report them)
// into the store's child id (made when missing) and names it. Children whose box is not chosen
// stay as they are. Returns the profile.
QivOpt& StoreProfile(QivOpt& store, uint16_t id, const std::string& name, const ProfileChoice& choice,
                     const QivOptions& options, const ShortcutTables& shortcuts);

// The boxes a profile ticks: the IDs it has children for, and the attribute boxes for which it
// has at least one of their four IDs.
ProfileChoice ChoiceOfProfile(const QivOpt& profile);

// The first profile in ID order whose name (8-bit, byte for byte) is name; null when none.
QivOpt* FindProfileByName(const QivOpt& store, const std::string& name);

// The profile list's entries: resetText first, then every profile's name sorted without regard
// to case in the Russian collation (equal names keep their ID order).
std::vector<std::string> ProfileListEntries(const QivOpt& store, const std::string& resetText);
// The last entry equal to name, byte for byte; -1 for an empty name or none.
int ProfileListSelection(const std::vector<std::string>& entries, const std::string& name);

// The text without leading and trailing bytes of code 32 and below.
std::string TrimProfileName(const std::string& name);
