#pragma once
// "Global.cfg": everything the program remembers between runs apart from the books and their
// own state. The load falls back to "GlobalOld.cfg"; the save writes "Global.tmp" and rotates
// it in, so that a whole configuration survives a crash at any moment.

#include "app/book_list_cache.h"
#include "app/save_failure.h"
#include "options/shortcuts.h"
#include "app/upper_windows.h"
#include "book/options.h"
#include "common/records/property_record.h"
#include "common/text/wide_string.h"
#include "view/reading_view_host.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QivProgress;

namespace platform {
class Form;
}

// What the load settles; the program-wide defaults of the reading settings among it.
struct GlobalConfig {
    GlobalConfig();

    // The file's tree from the load until the start-up continuation clears it, and from each
    // save until the next.
    QivOpt store;
    // One default per reading setting: the built-in value until the load replaces it.
    QivOptions defaults;
    uint8_t rightToLeftDefault = 0;  // ID 293
    int32_t codePage;                // ID 3
    QivWideString lastBook;          // ID 18 (or 6)
    QivWideString lastAddFolder;     // ID 20
    WindowPlacement placement;
    int32_t languageIndex = -1;      // ID 9 once checked against the language list
    QivOpt profiles;                 // the profile store (record 2304)
    bool profilesLoaded = false;     // record 2304 was there: no built-in profile is added
    ShortcutTables shortcuts;
    // The configuration files that failed their check and were renamed aside, by the load;
    // the user is told of them once.
    std::vector<QivWideString> setAside;
    // The book list as the saves encoded it, kept for the next.
    BookListCache bookList;
};

// Limits the load checks stored values against.
struct ConfigLimits {
    int32_t screenWidth = 640;
    int32_t screenHeight = 480;
    int32_t diskCacheChoices = 11;  // entries of ComboBoxDiskCache
    int32_t languageCount = 1;      // entries of ComboBoxLanguage
};

// Loads books folder + "Global.cfg", else "GlobalOld.cfg". Never fails: a missing or unusable
// file leaves the built-in defaults. A file that fails its check is renamed aside (never
// deleted); a file of the older form is converted into a new file renamed over it. True when
// a file loaded.
bool LoadGlobalConfig(GlobalConfig& config, const QivWideString& booksFolder, const ConfigLimits& limits);

// Moves values into the settings record: with programWide every reading setting takes its
// program-wide default; the per-book settings then take bookOptions' values (the open book's
// "Options", null without a book), with the program-wide defaults as their defaults.
void LoadSettingsDefaults(QivOptions& options, const GlobalConfig& config, const QivOpt* bookOptions,
                          bool programWide);

// The library window at the main window's first showing: panel sizes, placement (centred
// without record 2312), window state, library options (InitDefaultSettings fills what is
// missing), name format, disk cache.
void PlaceLibraryWindow(GlobalConfig& config, LibraryWindowHost& library, ImportQueueWindow& import,
                        const QivOptions& options, const ConfigLimits& limits);
// Expanded index items, tree selection, sort state and the delete choice from store.
void RestoreLibraryView(const QivOpt& store, LibraryWindowHost& library, QivOptions& options);

// What the save writes besides the settings record.
struct ConfigSaveSources {
    int32_t codePage = 0;
    QivWideString lastBook;
    QivWideString lastAddFolder;
    WindowPlacement placement;
    int32_t languageIndex = 0;
    const QivOpt* profiles = nullptr;
    const ShortcutTables* shortcuts = nullptr;
    LibraryWindowHost* library = nullptr;  // null: no library values are written
    platform::Form* progressOwner = nullptr;
    std::u16string progressText;
};

// Builds the configuration from the live state, every book's record encoded anew, and writes
// "Global.tmp", rotates "Global.cfg" to "GlobalOld.cfg" and "Global.tmp" to "Global.cfg", each
// step on the disk before the next. Returns at once while the no-save flag is raised or the
// library window carries its shut-down mark (ConfigSaveRefused). A failing step gives the save
// up: the configuration files stay as they were (a "Global.tmp" it wrote is removed) and the
// failure is returned, for the caller to tell the user; nothing when the configuration was
// written or nothing was to be saved. config.store is left as it was.
std::optional<SaveFailure> SaveGlobalConfig(GlobalConfig& config, QivOptions& options,
                                            const ConfigSaveSources& sources, const QivWideString& booksFolder);
// The write and the swap alone: false when a step failed.
bool WriteGlobalConfigFiles(QivOpt& store, const QivWideString& booksFolder);
// True while nothing may be saved: the no-save flag, the library window's shut-down mark.
bool ConfigSaveRefused(const ConfigSaveSources& sources);

// The same save in two halves, for a save that leaves the interface thread free while the file
// is written: what it writes is taken from the live state on that thread, and written on any.
struct ConfigSnapshot {
    std::unique_ptr<QivOpt> settings;             // everything but the book list
    std::shared_ptr<const QivOptBlock> bookList;  // the binary form of record 2311; none without a library
};
// The live state, the book list from config's cache: the records changed since it last took the
// list are encoded until deadline passes (BookListCache::Take). Nothing when the time ran out
// first (a later call goes on). Throws what building the tree throws.
std::optional<ConfigSnapshot> TakeConfigSnapshot(GlobalConfig& config, QivOptions& options,
                                                 const ConfigSaveSources& sources,
                                                 BookListCache::Clock::time_point deadline,
                                                 QivProgress* progress = nullptr);
// Writes the snapshot as SaveGlobalConfig writes (the snapshot is used up), with its result.
std::optional<SaveFailure> WriteConfigSnapshot(ConfigSnapshot& snapshot, const QivWideString& booksFolder);
// The failure of a save given up before the write, as the write's are told.
SaveFailure ConfigSaveFailure(const QivWideString& booksFolder);

// What SaveGlobalConfig writes from the live state but the book list (a cache of the book files'
// own records), in binary form: the settings changed since a save when it differs from the one
// taken then. Empty when it could not be made.
std::vector<uint8_t> SettingsBytes(QivOptions& options, const ConfigSaveSources& sources);
// The binary form of a record tree, for telling a state from the one saved before.
std::vector<uint8_t> BinaryFormOf(QivOpt& record);
