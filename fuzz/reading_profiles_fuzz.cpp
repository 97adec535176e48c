// The reading profiles of "Global.cfg" (its record 2304, the profile store) and the shortcut
// records they carry: the store's bytes in the binary form of property records (the sealed
// file around it is option_file's). Each of its first profiles is applied to factory settings,
// its choice read, stored and applied again; the list is built and searched; the settings are
// reset. What must hold:
// - a profile stored from the choice it shows shows that choice again, and applying it gives
//   settings that store the same profile again;
// - a shortcut record read, written and read again gives the same tables;
// - the list holds the reset entry first and every profile's name, each found by its name;
// - the reset after any profile gives the factory settings and the built-in shortcuts.

#include <algorithm>
#include <string>

#include "options/profile_settings.h"
#include "options/shortcuts.h"
#include "book/options.h"
#include "common/records/property_record.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/opt_dump.h"

using namespace fuzzsupport;

namespace {

// Profiles past the first few take the same paths: checking them would only slow every input.
constexpr int kMostProfiles = 4;
// Names looked up in the list (each lookup walks the store).
constexpr int kMostListed = 16;

// Every box the reset clears (all but the speech records and settings, 96 and 112 to 123, the
// active dictionaries, 128, the battery alarm, 100 and 101, and skip-frames, 302) except the
// shortcut record (283): the reset's shortcut tables are compared with the built-in ones directly,
// and the record is written from the tables alone (its 168 children were two thirds of the
// records each reset check stored).
ProfileChoice ResetBoxes() {
    ProfileChoice choice;
    for (const ProfileBox& box : ProfileItemBoxes()) {
        const uint32_t tag = box.tag;
        const bool kept = tag == 96 || (tag >= 100 && tag <= 101) || (tag >= 112 && tag <= 123) || tag == 128 ||
                          tag == 302;
        if (tag != 0 && !kept && tag != kProfileShortcutsRecordId)
            choice.ids.insert(tag);
    }
    choice.ids.insert(kProfileViewModeId);
    choice.propAttributes = choice.fixAttributes = choice.bookAttributes = true;
    return choice;
}

// The boxes are the same for every input: chosen once.
const ProfileChoice& Resetting() {
    static const ProfileChoice boxes = ResetBoxes();
    return boxes;
}

const QivOpt& StoreReset(QivOpt& store, const QivOptions& options, const ShortcutTables& shortcuts) {
    return StoreProfile(store, 1, "profile", Resetting(), options, shortcuts);
}

// The factory settings as a profile of the reset boxes, stored in the set-up.
const QivOpt* gFactory = nullptr;

// The factory settings, reset once in the set-up: each profile starts from a copy of them.
const QivOptions& FactoryOptions() {
    static const QivOptions options = [] {
        QivOptions reset;
        ShortcutTables shortcuts;
        ResetSettings(reset, shortcuts, {});
        return reset;
    }();
    return options;
}

void Factory(QivOptions& options, ShortcutTables& shortcuts) {
    options = FactoryOptions();
    shortcuts = ShortcutTables{};
}

void CheckShortcutRecord(const QivOpt& record) {
    ShortcutTables read, again;
    ReadShortcutRecord(record, read);
    QivOpt written;
    WriteShortcutRecord(read, written);
    ReadShortcutRecord(written, again);
    Check(read.reader == again.reader && read.library == again.library,
          "a shortcut record written from its tables reads back the same");
}

void CheckProfile(const QivOpt& profile, const QivOpt& factory) {
    QivOptions applied;
    ShortcutTables shortcuts;
    Factory(applied, shortcuts);
    ApplyProfileSettings(profile, applied, shortcuts, {});
    const ProfileChoice choice = ChoiceOfProfile(profile);
    QivOpt store;
    const QivOpt& stored = StoreProfile(store, 1, profile.GetTextAnsi(), choice, applied, shortcuts);
    Check(ChoiceOfProfile(stored) == choice, "a stored profile shows the choice it was stored with");

    QivOptions again;
    ShortcutTables againShortcuts;
    Factory(again, againShortcuts);
    ApplyProfileSettings(stored, again, againShortcuts, {});
    QivOpt storeAgain;
    Check(SameOpt(StoreProfile(storeAgain, 1, profile.GetTextAnsi(), choice, again, againShortcuts), stored),
          "a stored profile applied gives the settings it was stored from");
    if (const QivOpt* record = profile.FindChild(kProfileShortcutsRecordId))
        CheckShortcutRecord(*record);

    ResetSettings(applied, shortcuts, {});
    Check(shortcuts.reader == DefaultReaderShortcuts && shortcuts.library == DefaultLibraryShortcuts,
          "the reset gives the built-in shortcuts");
    QivOpt resetStore;
    Check(SameOpt(StoreReset(resetStore, applied, shortcuts), factory), "the reset gives the factory settings");
}

void CheckList(const QivOpt& store) {
    const std::vector<std::string> entries = ProfileListEntries(store, "reset");
    Check(int(entries.size()) == store.ChildCount() + 1 && entries.front() == "reset",
          "the list holds the reset entry and one entry a profile");
    int profiles = 0;
    for (const QivOpt* profile = store.FirstChild(); profile && profiles < kMostListed;
         profile = store.NextChild(profile), ++profiles) {
        const std::string name = profile->GetTextAnsi();
        const QivOpt* found = FindProfileByName(store, name);
        Check(found != nullptr && found->GetTextAnsi() == name, "a profile is found by its name");
        if (name.empty())
            continue;
        const int selected = ProfileListSelection(entries, name);
        Check(selected >= 0 && entries[size_t(selected)] == name, "a profile's name is selected in the list");
        const std::string trimmed = TrimProfileName(name);
        const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
        Check(trimmed.empty() || (!blank(trimmed.front()) && !blank(trimmed.back())), "a trimmed name has no blank ends");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QivOptions options;
    ShortcutTables shortcuts;
    Factory(options, shortcuts);
    static QivOpt store;
    gFactory = &StoreReset(store, options, shortcuts);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QivOpt store;
    try {
        ReadOptFromMemory(&store, data, int64_t(size));
    } catch (int) {
    }
    int profiles = 0;
    for (const QivOpt* profile = store.FirstChild(); profile && profiles < kMostProfiles;
         profile = store.NextChild(profile), ++profiles)
        CheckProfile(*profile, *gFactory);
    if (const QivOpt* record = store.FindChild(kProfileShortcutsRecordId))
        CheckShortcutRecord(*record);
    CheckList(store);
    return 0;
}
