/*
 * Reads the program's configuration into a tree of records keyed by ID and writes it back. Loading
 * tries the current file, then the old one, and only after a successful read spreads the values
 * over GlobalConfig; the library window takes its share later from the same kept tree. Saving goes
 * the other way in two stages: a snapshot gathers the live values into a fresh tree beside the
 * encoded book list, then the write puts that into a temporary file and renames it into place. The
 * second stage touches neither the window nor the live options.
 */
#include "app/global_config.h"

#include "app/codepage_list.h"
#include "app/config_ids.h"
#include "app/program_state.h"
#include "app/program_values.h"
#include "options/profiles.h"
#include "book/options_store.h"
#include "common/files/cached_file.h"
#include "common/files/file_system.h"
#include "common/files/format_constants.h"
#include "common/containers/option_file.h"
#include "common/files/path_names.h"
#include "common/text/text_conversions.h"
#include "common/threads/progress.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "platform/files.h"
#include "platform/native_path.h"

#include <algorithm>
#include <optional>
#include <span>

namespace {

using enum QivOptionTrait;

// Both the load and the save go through three clusters of 4 MiB.
constexpr int kConfigClusterExponent = 22;
constexpr int kConfigClusterCount = 3;
constexpr int32_t kDefaultDiskCacheChoice = 4;
// Below this much free space a failed save of the configuration counts as one on a full disk.
constexpr uint64_t kConfigRoomNeeded = 64 * 1024;
// Names tried for a configuration file set aside: "Global.cfg.bad", then ".bad1" to ".bad99".
constexpr int kSetAsideNames = 100;

// One stored value of a values struct, named once for the load and the save: a number, a flag
// (one byte) or a text, by the member it fills.
template <typename Values>
struct StoredField {
    // Exactly one of the three member pointers must be set. The load and the save test number,
    // then flag, and take text when both are null, so an entry with none set would go through a
    // null member pointer.
    uint32_t id;
    int32_t Values::*number = nullptr;
    uint8_t Values::*flag = nullptr;
    QivWideString Values::*text = nullptr;
};

// Each field from its record, the field of defaults where the record is missing.
template <typename Values>
void ReadFields(const QivOpt& store, std::span<const StoredField<Values>> fields, const Values& defaults,
                Values& values) {
    // Members without an entry in fields keep what values held before, so callers can pass a
    // filled struct and have only part of it replaced.
    for (const StoredField<Values>& f : fields) {
        if (f.number)
            values.*f.number = store.GetChildInt(f.id, defaults.*f.number);
        else if (f.flag)
            values.*f.flag = store.GetChildBool(f.id, defaults.*f.flag);
        else
            values.*f.text = store.GetChildText(f.id, defaults.*f.text);
    }
}

template <typename Values>
void WriteFields(QivOpt& store, std::span<const StoredField<Values>> fields, const Values& values) {
    for (const StoredField<Values>& f : fields) {
        if (f.number)
            store.SetChildInt(f.id, values.*f.number);
        else if (f.flag)
            store.SetChildBool(f.id, values.*f.flag);
        else
            store.SetChildText(f.id, values.*f.text);
    }
}

using PlacementField = StoredField<WindowPlacement>;
constexpr PlacementField kPlacementFields[] = {
    {kCfgWindowState, &WindowPlacement::state}, {kCfgWindowLeft, &WindowPlacement::left},
    {kCfgWindowTop, &WindowPlacement::top},     {kCfgWindowWidth, &WindowPlacement::width},
    {kCfgWindowHeight, &WindowPlacement::height},
};

// The library window's values: those placed with the window at its first showing, and those of
// its view restored after the first scan. Their defaults are LibraryWindowValues' own.
using LibraryField = StoredField<LibraryWindowValues>;
constexpr LibraryField kLibraryPanelFields[] = {
    {kCfgLibraryPanelLeft, &LibraryWindowValues::panelLeftWidth},
    {kCfgLibraryPreviewHeight, &LibraryWindowValues::previewHeight},
    {kCfgLibraryWindowState, &LibraryWindowValues::windowState},
};
// The place in the braces decides the kind: ID, number, flag, text. A flag therefore needs one
// nullptr before it and a text two.
constexpr LibraryField kLibraryViewFields[] = {
    {kCfgTreeSelectionKind, &LibraryWindowValues::treeKind},
    {kCfgTreeSelectionFirst, nullptr, nullptr, &LibraryWindowValues::treeFirst},
    {kCfgTreeSelectionSecond, nullptr, nullptr, &LibraryWindowValues::treeSecond},
    {kCfgSortButton, &LibraryWindowValues::sortButton},
    {kCfgSortColumn, &LibraryWindowValues::sortColumn},
    {kCfgSortDescending, nullptr, &LibraryWindowValues::sortDescending},
};

QivWideString InFolder(const QivWideString& folder, const char16_t* name) {
    return QivWideString(std::u16string(AddTrailingBackslash(folder).View()) + name);
}

// Renames a file that failed its check aside, never over anything; the name it got, or empty.
QivWideString SetAside(const QivWideString& path) {
    // Whatever the reason a move fails, the next name is tried, so a folder that refuses renames
    // costs 100 attempts before the empty result.
    for (int k = 0; k < kSetAsideNames; ++k) {
        std::u16string name = std::u16string(path.View()) + u".bad";
        if (k > 0)
            name += QivWideString::FromAnsiString(std::to_string(k)).View();
        if (platform::MoveNoReplace(NativePath(path), platform::ToNativePath(name)))
            return QivWideString(name);
    }
    return QivWideString();
}

// The older form is converted into a new file that replaces the old one only once it is
// whole; the tree in memory stands even when the folder refuses the new file.
void ConvertOlderForm(QivOpt& tree, const QivWideString& path) {
    tree.SetChildTextAnsi(kCfgLastBookOld, std::string());
    SaveSealedOptFile(&tree, path);
}

// Missing also covers a file that cannot be opened or read at the moment. The difference matters
// to LoadGlobalConfig, which renames a Damaged file but leaves a Missing one untouched.
enum class LoadResult { Missing, Loaded, Damaged };

LoadResult LoadConfigFile(QivOpt& store, const QivWideString& path) {
    if (!IsExistingFile(path))
        return LoadResult::Missing;
    const platform::FileHandle handle = platform::OpenFileExisting(NativePath(path), false);
    if (handle == platform::kInvalidHandle)
        return LoadResult::Missing;
    SealedOptForm form = SealedOptForm::None;
    try {
        // The try block ends the life of this QivFile before ConvertOlderForm below writes to the
        // same path.
        QivFile file;
        file.Attach(handle, kConfigClusterExponent, kConfigClusterCount);
        form = ReadSealedOptForm(&store, &file);
    } catch (const QivFileError&) {
        // Drops the records read before the failure. After the last file name nothing else would
        // clear them, and PlaceLibraryWindow reads this same tree later.
        store.Clear();
        return LoadResult::Missing;  // unreadable now, not proven damaged: left where it is
    }
    if (form == SealedOptForm::None)
        return LoadResult::Damaged;
    if (form == SealedOptForm::Older)
        ConvertOlderForm(store, path);
    return LoadResult::Loaded;
}

// Cuts the Add File folder back to an existing folder, or to nothing.
QivWideString ExistingAddFolder(QivWideString folder) {
    // Each pass cuts the last path component, so the loop ends at an existing folder or at an
    // empty text. With only "D:\Books" present, "D:\Books\New\Old" becomes "D:\Books\New" and then
    // "D:\Books". The trailing separator goes first, as otherwise a pass would remove that alone.
    while (!folder.IsEmpty() && !IsExistingFolder(folder)) {
        std::u16string text(RemoveTrailingBackslash(folder).View());
        const size_t slash = text.find_last_of(u"\\/");
        if (slash == std::u16string::npos)
            return QivWideString();
        folder = QivWideString(text.substr(0, slash));
    }
    return folder;
}

void ReadReadingSettings(GlobalConfig& config, const ConfigLimits& limits) {
    // config.defaults is both the fallback and the target, so a setting without a record keeps the
    // value it already has there.
    for (const QivOptionField& field : QivOptionFields())
        if (IsConfigSetting(field))
            LoadOptionSetting(field, config.store, config.defaults, config.defaults);
    // The value is an index into the cache choices: with 6 choices 0 to 5 are kept, while -1 or 6
    // from a file becomes kDefaultDiskCacheChoice.
    const int32_t cache = config.defaults.DiskCache;
    if (cache < 0 || cache >= limits.diskCacheChoices)
        config.defaults.SetDiskCache(kDefaultDiskCacheChoice);
    config.rightToLeftDefault = config.store.GetChildBool(kCfgRightToLeft, 0);
}

void ReadRootValues(GlobalConfig& config, const ConfigLimits& limits) {
    const QivOpt& store = config.store;
    config.codePage = store.GetChildInt(kCfgCodePage, kNoStoredCodePage);
    // The presence of the newer record decides, not its content: an empty one does not fall back
    // to the older form. The name ends at its first zero character; without one, find gives npos
    // and substr keeps the whole text.
    if (store.FindChild(kCfgLastBook)) {
        const std::u16string name = store.GetChildTextWide(kCfgLastBook, u"");
        config.lastBook = QivWideString(std::u16string_view(name).substr(0, name.find(u'\0')));
    } else {
        config.lastBook = QivWideString::FromAnsiString(store.GetChildTextAnsi(kCfgLastBookOld, ""));
    }
    config.lastAddFolder = ExistingAddFolder(store.GetChildText(kCfgAddFileFolder, QivWideString()));
    // Only width and height are named here; the other members keep the initial values that
    // WindowPlacement gives them.
    const WindowPlacement placementDefaults{.width = limits.screenWidth, .height = limits.screenHeight};
    ReadFields<WindowPlacement>(store, kPlacementFields, placementDefaults, config.placement);
    // The fallback -1 fails the range check just as a stale index does, so in both cases
    // languageIndex stays as it was.
    const int32_t language = store.GetChildInt(kCfgLanguage, -1);
    if (language >= 0 && language < limits.languageCount)
        config.languageIndex = language;
    // The flag lets a file without a profile record be told from one whose record is empty.
    if (const QivOpt* profiles = store.FindChild(kCfgProfiles)) {
        config.profiles.CopyFrom(*profiles);
        config.profilesLoaded = true;
    }
    config.shortcuts = ShortcutTables{};
    if (const QivOpt* shortcuts = store.FindChild(kCfgShortcuts))
        ReadShortcutRecord(*shortcuts, config.shortcuts);
}


void WriteReadingSettings(QivOpt& store, const QivOptions& options) {
    for (const QivOptionField& field : QivOptionFields())
        if (IsConfigSetting(field))
            StoreOptionSetting(field, options, store);
    store.SetChildBool(kCfgRightToLeft, options.RightToLeft);
}

void WriteRootValues(QivOpt& store, const QivOptions& options, const ConfigSaveSources& sources) {
    for (QivOptionId id : {QivOptionId::PositionMode, QivOptionId::PageCount, QivOptionId::PageSize})
        StoreOptionSetting(QivOptionFieldOf(id), options, store);
    store.SetChildInt(kCfgCodePage, sources.codePage);
    // An empty name or folder writes no record. The tree of a save starts empty, so the file then
    // holds none and the next load gives an empty value again.
    if (!sources.lastBook.IsEmpty())
        store.SetChildText(kCfgLastBook, sources.lastBook);
    if (!sources.lastAddFolder.IsEmpty())
        store.SetChildText(kCfgAddFileFolder, sources.lastAddFolder);
    store.SetChildInt(kCfgWriterVersion, kConfigWriterVersion);
    WriteFields<WindowPlacement>(store, kPlacementFields, sources.placement);
    store.SetChildInt(kCfgLanguage, sources.languageIndex);
    if (sources.profiles)
        store.FindOrAddChild(kCfgProfiles)->CopyFrom(*sources.profiles);
    if (sources.shortcuts)
        WriteShortcutRecord(*sources.shortcuts, *store.FindOrAddChild(kCfgShortcuts));
}

// The library window's values and options; the book list is written apart.
void WriteLibraryValues(QivOpt& store, LibraryWindowHost& window, const QivOptions& options) {
    const LibraryWindowValues v = window.Values();
    // Each value is cut to 16 bits and stored low byte first. A left of -100 becomes 65436, or
    // 0xFF9C, and is written as 9C FF; PlaceLibraryWindow casts it back to int16_t and gets -100.
    const uint16_t placement[4] = {uint16_t(v.left), uint16_t(v.top), uint16_t(v.width), uint16_t(v.height)};
    uint8_t bytes[8];
    for (int k = 0; k < 4; ++k) {
        bytes[2 * k] = uint8_t(placement[k] & 0xFF);
        bytes[2 * k + 1] = uint8_t(placement[k] >> 8);
    }
    store.SetChildBinary(kCfgLibraryPlacement, bytes, sizeof bytes);
    WriteFields<LibraryWindowValues>(store, kLibraryPanelFields, v);
    store.FindOrAddChild(kCfgLibraryOptions)->CopyFrom(window.Library().libraryOptions);
    window.SaveExpanded(*store.FindOrAddChild(kCfgExpandedItems));
    WriteFields<LibraryWindowValues>(store, kLibraryViewFields, v);
    store.SetChildBool(kCfgDeleteToRecycleBin, options.DeleteToRecycleBin);
}

// The book list carries the books' preview paragraphs.
bool StorePreviews(const QivLibrary& library) {
    return LibraryOptions(library.libraryOptions).StorePreview() == 1;
}

// Everything the save writes but the book list.
void WriteSettings(QivOpt& store, const QivOptions& options, const ConfigSaveSources& sources) {
    WriteReadingSettings(store, options);
    WriteRootValues(store, options, sources);
    if (sources.library)
        WriteLibraryValues(store, *sources.library, options);
}

// The callback that BinaryFormOf hands to WriteBinary, with the vector as userData. It appends, so
// a record delivered in several pieces comes out whole and in order.
void AppendBytes(void* userData, const void* data, uint32_t count) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(userData);
    const auto* from = static_cast<const uint8_t*>(data);
    bytes->insert(bytes->end(), from, from + count);
}

// False covers a file that cannot be created and a QivFileError while writing; other exceptions
// pass through to WriteConfigSnapshot, which catches them. A partly written file is left behind
// here, and ConfigSaveFailure erases it.
bool WriteTemporaryFile(QivOpt& store, const std::string& path) {
    const platform::FileHandle handle = platform::CreateFileTruncating(path);
    if (handle == platform::kInvalidHandle)
        return false;
    try {
        QivFile file;
        file.Attach(handle, kConfigClusterExponent, kConfigClusterCount);
        WriteSealedOpt(&store, &file);
        file.Close();  // puts the data on the disk before any rename names it
    } catch (const QivFileError&) {
        return false;
    }
    return true;
}

}  // namespace

GlobalConfig::GlobalConfig() : codePage(kNoStoredCodePage) {
    defaults.Loading = 1;  // the gated settings store what they are given
    defaults.ApplyFactoryDefaults();
}

bool LoadGlobalConfig(GlobalConfig& config, const QivWideString& booksFolder, const ConfigLimits& limits) {
    config.placement = {};
    bool loaded = false;
    // The old file is the fallback for a current one that is missing, unreadable or damaged. The
    // store is cleared on each turn so that records of a failed read do not mix with those of the
    // next file.
    for (const char16_t* name : {kGlobalConfigName, kGlobalOldConfigName}) {
        const QivWideString path = InFolder(booksFolder, name);
        config.store.Clear();
        const LoadResult result = LoadConfigFile(config.store, path);
        if (result == LoadResult::Loaded) {
            loaded = true;
            break;
        }
        if (result == LoadResult::Damaged) {
            config.store.Clear();
            const QivWideString aside = SetAside(path);
            // When no new name could be had, the original path is noted instead, so setAside gets
            // an entry for a damaged file whether or not it was moved.
            config.setAside.push_back(aside.IsEmpty() ? path : aside);
        }
    }
    // No value has been spread over config at this point, so a caller that gets false still has
    // its earlier defaults, apart from the placement reset above.
    if (!loaded)
        return false;
    ReadReadingSettings(config, limits);
    ReadRootValues(config, limits);
    return true;
}

// Fills options for a book that is being opened, or for none when bookOptions is null. With
// programWide the program's defaults are copied in first; then the per-book settings listed below
// come from the book's record, or from the defaults where the book has none.
void LoadSettingsDefaults(QivOptions& options, const GlobalConfig& config, const QivOpt* bookOptions,
                          bool programWide) {
    QivOptionsHold hold(options);
    options.SetScrolling(0);
    QivOptionsLoading loading(options);
    static const QivOpt kNoBook;
    const QivOpt& book = bookOptions ? *bookOptions : kNoBook;
    const QivOptions& defaults = config.defaults;
    for (QivOptionId id : {QivOptionId::ScrollProportional, QivOptionId::BookProportional})
        LoadOptionSetting(QivOptionFieldOf(id), book, defaults, options);
    if (programWide) {
        for (const QivOptionField& field : QivOptionFields())
            if (IsConfigSetting(field))
                CopyOptionSetting(field, defaults, options);
        options.RightToLeft = config.rightToLeftDefault;
        // These three start from their fields' default numbers, not from the configuration,
        // although WriteRootValues stores them. The reset must follow the copy above to have the
        // last word.
        for (QivOptionId id : {QivOptionId::PositionMode, QivOptionId::PageCount, QivOptionId::PageSize})
            options.SetInt(id, int64_t(QivOptionFieldOf(id).DefaultNumber));
    }
    QivOptions bookDefaults;  // the program-wide defaults, with right to left from ID 293
    bookDefaults.Loading = 1;
    for (const QivOptionField& field : QivOptionFields())
        if (field.Has(PerBook))
            CopyOptionSetting(field, defaults, bookDefaults);
    bookDefaults.SetBiDiMode(config.rightToLeftDefault);
    for (QivOptionId id : {QivOptionId::ScrollTextFormat, QivOptionId::BookTextFormat, QivOptionId::BookMode,
                           QivOptionId::ScrollSpaces, QivOptionId::BookSpaces, QivOptionId::ScrollHyphen,
                           QivOptionId::BookHyphen, QivOptionId::BiDiMode, QivOptionId::ConstantSpeed})
        LoadOptionSetting(QivOptionFieldOf(id), book, bookDefaults, options);
    // ConstantSpeed has just been loaded and picks the speeds to read: lines per second when it is
    // set, otherwise the two character speeds. The speeds not picked keep what options held.
    if (options.ConstantSpeed)
        LoadOptionSetting(QivOptionFieldOf(QivOptionId::LinesPerSec), book, bookDefaults, options);
    else
        for (QivOptionId id : {QivOptionId::CharsPerSec, QivOptionId::CharsPerSecImage})
            LoadOptionSetting(QivOptionFieldOf(id), book, bookDefaults, options);
}

void PlaceLibraryWindow(GlobalConfig& config, LibraryWindowHost& window, ImportQueueWindow& import,
                        const QivOptions& options, const ConfigLimits& limits) {
    QivOpt& store = config.store;
    // Starts from the window's present values, so that the members not read here, such as the
    // minimum sizes and the tree selection, go back unchanged through ApplyValues.
    LibraryWindowValues v = window.Values();
    ReadFields<LibraryWindowValues>(store, kLibraryPanelFields, LibraryWindowValues{}, v);
    if (const QivOpt* placement = store.FindChild(kCfgLibraryPlacement)) {
        uint8_t bytes[8] = {};
        // A record shorter than 8 bytes leaves the remaining values at zero, and of a longer one
        // only the first 8 bytes are used.
        std::copy_n(placement->Value(), std::min<uint32_t>(placement->ValueLength(), 8), bytes);
        const auto at = [&](int k) { return uint16_t(bytes[2 * k] | (bytes[2 * k + 1] << 8)); };
        const int32_t sw = limits.screenWidth, sh = limits.screenHeight;
        // The minimum is applied before the screen limit, so on a small screen the screen wins. On
        // a screen 1920 wide, a stored width of 800 with left 1500 moves to left 1120, so that the
        // right edge fits; a stored width of 3000 becomes 1920 and allows no left above 0.
        const int32_t width = std::min(std::max<int32_t>(at(2), v.minWidth), sw);
        const int32_t height = std::min(std::max<int32_t>(at(3), v.minHeight), sh);
        // Left and top are signed: a window on a screen left of or above the main one stands at
        // negative coordinates. The bytes are the same either way for every place on a screen.
        v.left = std::min(std::min<int32_t>(int16_t(at(0)), sw), sw - width);
        v.top = std::min(std::min<int32_t>(int16_t(at(1)), sh), sh - height);
        v.width = width;
        v.height = height;
        v.placementStored = 1;
    } else {
        // Without a stored record the window keeps its own size and is centred: 800 wide on a 1920
        // screen gives left 560.
        v.placementStored = 0;
        v.left = (limits.screenWidth - v.width) / 2;
        v.top = (limits.screenHeight - v.height) / 2;
    }
    window.ApplyValues(v);
    // The record is completed in place before it is copied, so what InitDefaultSettings puts there
    // reaches both the library's copy and the name format read below.
    QivOpt* record = store.FindOrAddChild(kCfgLibraryOptions);
    import.InitDefaultSettings(*record);
    QivLibrary& library = window.Library();
    library.libraryOptions.CopyFrom(*record);
    const LibraryOptions values(*record);
    library.SetNameFormat(values.AuthorHierarchy(), values.AuthorFormat());
    // Taken from the live options, which must therefore hold the loaded disk cache setting before
    // this runs.
    library.containerCacheLimit = options.GetDiskCacheBytes();
}

void RestoreLibraryView(const QivOpt& store, LibraryWindowHost& window, QivOptions& options) {
    if (const QivOpt* expanded = store.FindChild(kCfgExpandedItems))
        window.RestoreExpanded(*expanded);
    // Read after RestoreExpanded, so that ApplyValues does not put back values from before that
    // call.
    LibraryWindowValues v = window.Values();
    ReadFields<LibraryWindowValues>(store, kLibraryViewFields, LibraryWindowValues{}, v);
    window.ApplyValues(v);
    options.DeleteToRecycleBin = store.GetChildBool(kCfgDeleteToRecycleBin, 1);
}

// Writes the temporary file, moves the current file to the old name, then moves the temporary one
// to the current name. If the process ends between the two renames there is no "Global.cfg", and
// LoadGlobalConfig falls back to "GlobalOld.cfg" with the previous save. On a first save there is
// no current file, and the first rename is skipped.
bool WriteGlobalConfigFiles(QivOpt& store, const QivWideString& booksFolder) {
    const std::string temporary = NativePath(InFolder(booksFolder, kGlobalTempConfigName));
    const std::string current = NativePath(InFolder(booksFolder, kGlobalConfigName));
    const std::string old = NativePath(InFolder(booksFolder, kGlobalOldConfigName));
    if (!WriteTemporaryFile(store, temporary))
        return false;
    // Each rename replaces its target in one step, so a crash between them leaves a whole
    // "GlobalOld.cfg" and, after the second, a whole "Global.cfg".
    if (platform::PathAttributes(current) != platform::kInvalidAttributes &&
        !platform::RenameReplacing(current, old))
        return false;
    if (!platform::RenameReplacing(temporary, current))
        return false;
    // The data reached the disk before the renames; this is for the renames themselves, and its
    // outcome does not change the answer.
    platform::SyncFolder(NativePath(booksFolder));
    return true;
}

// AppException and the out-of-memory path raise NoSaveFlag, so a program that is failing does not
// replace a good file with doubtful values. TakeConfigSnapshot does not ask this itself; its
// callers have to.
bool ConfigSaveRefused(const ConfigSaveSources& sources) {
    return NoSaveFlag || (sources.library && sources.library->ShutdownMarked());
}

std::optional<ConfigSnapshot> TakeConfigSnapshot(GlobalConfig& config, QivOptions& options,
                                                 const ConfigSaveSources& sources,
                                                 BookListCache::Clock::time_point deadline, QivProgress* progress) {
    ConfigSnapshot snapshot;
    if (sources.library) {
        QivLibrary& library = sources.library->Library();
        // An empty result is passed on as "no snapshot yet", not as a failure. The settings are
        // gathered only once the list is there, so they are as fresh as the snapshot that carries
        // them.
        snapshot.bookList = config.bookList.Take(library, StorePreviews(library), deadline, progress);
        if (!snapshot.bookList)
            return std::nullopt;
    }
    snapshot.settings = std::make_unique<QivOpt>();
    const QivOptionsLoading loading(options);
    WriteSettings(*snapshot.settings, options, sources);
    return snapshot;
}

// Reports "Global.cfg" as the file that failed, even when it was the temporary file that could not
// be written.
SaveFailure ConfigSaveFailure(const QivWideString& booksFolder) {
    // The cause is looked for before the part written is removed: a full disk is full still.
    const QivWideString current = InFolder(booksFolder, kGlobalConfigName);
    SaveFailure failure{current, WriteFailureCause(current, false, kConfigRoomNeeded)};
    EraseFile(InFolder(booksFolder, kGlobalTempConfigName));
    return failure;
}

std::optional<SaveFailure> WriteConfigSnapshot(ConfigSnapshot& snapshot, const QivWideString& booksFolder) {
    bool written = false;
    try {
        QivOpt& store = *snapshot.settings;
        // The list's records stay in their binary form: they are written as they are.
        if (snapshot.bookList)
            store.FindOrAddChild(kCfgBookList)->ReadBinaryShared(snapshot.bookList);
        written = WriteGlobalConfigFiles(store, booksFolder);
    } catch (...) {
        written = false;
    }
    // The snapshot is used up on failure as well as on success, so another attempt needs a new
    // one. It has to last until here because the tree was given the shared book list bytes.
    snapshot = ConfigSnapshot{};
    if (written)
        return std::nullopt;
    return ConfigSaveFailure(booksFolder);
}

std::optional<SaveFailure> SaveGlobalConfig(GlobalConfig& config, QivOptions& options,
                                            const ConfigSaveSources& sources, const QivWideString& booksFolder) {
    // A refused save returns the same empty value as a successful one, so no failure is shown for
    // it.
    if (ConfigSaveRefused(sources))
        return std::nullopt;
    std::optional<QivProgress> progress;
    if (sources.progressOwner)
        progress.emplace(sources.progressOwner, BookListCache::kProgressSteps, sources.progressText);
    std::optional<ConfigSnapshot> snapshot;
    try {
        // Every record anew: a save the user asks for, or the close, takes nothing on trust.
        config.bookList.Clear();
        // The farthest possible deadline keeps Take from stopping early for lack of time; the
        // dereference of snapshot below relies on a list being delivered.
        snapshot = TakeConfigSnapshot(config, options, sources, BookListCache::Clock::time_point::max(),
                                      progress ? &*progress : nullptr);
    } catch (...) {
        return ConfigSaveFailure(booksFolder);
    }
    return WriteConfigSnapshot(*snapshot, booksFolder);
}

std::vector<uint8_t> BinaryFormOf(QivOpt& record) {
    std::vector<uint8_t> bytes;
    record.WriteBinary(&AppendBytes, &bytes);
    return bytes;
}

// Gives the settings as bytes that can be compared with those of another moment. They come from
// the same WriteSettings as a snapshot's, so a setting that would be saved is also compared. The
// book list is not included, and a change in it does not show here.
std::vector<uint8_t> SettingsBytes(QivOptions& options, const ConfigSaveSources& sources) {
    QivOpt store;
    const QivOptionsLoading loading(options);
    try {
        WriteSettings(store, options, sources);
    } catch (...) {
        return {};  // told apart from any saved state: the save tries, and tells what fails
    }
    return BinaryFormOf(store);
}
