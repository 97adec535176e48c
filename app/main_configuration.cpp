/*
 * Settles the program's folders at start, loads the global configuration and writes it back,
 * either on request or in the background when settings have changed. SettleFolders must run before
 * Load, since the configuration is read from the books folder it chooses. Background saving
 * compares the current settings bytes with those last saved, takes a snapshot in short slices and
 * leaves the writing to a future, whose outcome a later call collects. Both ways of saving pass
 * their outcome through Noted, which moves the saved baseline and limits the error boxes.
 */
#include "app/main_configuration.h"

#include "app/error_log.h"
#include "app/main_startup.h"
#include "options/option_controls.h"
#include "options/profiles.h"
#include "app/program_forms.h"
#include "options/skin_pages.h"
#include "app/upper_windows.h"
#include "common/files/file_system.h"
#include "platform/forms/form.h"
#include "platform/forms/message_box.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>

#include <cerrno>
#include <chrono>
#include <system_error>

MainConfiguration::MainConfiguration(platform::Form& window, QComboBox& languages, QivOptions& options,
                                     ProgramForms& forms)
    : window_(window), languages_(languages), options_(options), forms_(forms) {}

// The order matters: the mode file and the switches are read before the folders that depend on
// them are chosen, and the books folder is ensured before old files are moved.
void MainConfiguration::SettleFolders(const StartupContext& startup) {
    folders = ProgramFolderOf(startup.environment);
    EraseFile(QivWideString(std::u16string(folders.program.View()) + u"Log.txt"));
    switches = ReadStartupSwitches(startup.arguments);
    oldSpeechListing = HasOldSpeechListingSwitch(startup.arguments);
    ReadModeFile(QivWideString(std::u16string(folders.program.View()) + u"Mode.cfg"), modeSettings);
    SettleDataFolders(folders, startup.environment, modeSettings);
    // The program's own entries of "Error.log" go with the user's data from here on.
    SetErrorLogFolder(folders.userData);
    folders.books = ChooseBooksFolder(folders, switches, modeSettings, startup.environment);
    EnsureBooksFolder(folders.books);
    RemoveStaleBookTemporaries(folders.books);
    MoveOldConfiguration(folders);
    MoveOldBookFiles(folders);
    // The index saved with the configuration is this list's, so an entry must be present and
    // chosen before Load and Sources use it.
    languages_.addItem(QStringLiteral("Русский"));
    languages_.setCurrentIndex(0);
    NameDataSubFolders(folders);
    folders.temporary = MakeTemporaryFolder(startup.environment);
}

void MainConfiguration::Load() {
    LoadGlobalConfig(config, folders.books, Limits());
    // Kept apart because TakeLastBookPath empties config.lastBook, while TakeSettingsAsSaved still
    // needs the loaded name.
    loadedLastBook_ = config.lastBook;
    if (!config.profilesLoaded)
        AddBuiltInProfiles(config.profiles);
}

ConfigLimits MainConfiguration::Limits() const {
    ConfigLimits limits;
    // Without a screen the sizes keep the defaults of ConfigLimits.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        limits.screenWidth = screen->geometry().width();
        limits.screenHeight = screen->geometry().height();
    }
    // At least 1, so that index 0 stays within the limit even with an empty list.
    limits.languageCount = languages_.count() > 0 ? languages_.count() : 1;
    return limits;
}

// The result points into config and at the library window, so it is for use within the call and
// not for keeping.
ConfigSaveSources MainConfiguration::Sources(const QivWideString& lastBookName, const WindowPlacement& placement) const {
    ConfigSaveSources sources;
    sources.codePage = config.codePage;
    // Without an open book the name already in the configuration is written again.
    sources.lastBook = lastBookName.IsEmpty() ? config.lastBook : lastBookName;
    sources.lastAddFolder = config.lastAddFolder;
    sources.placement = placement;
    sources.languageIndex = languages_.currentIndex();
    sources.profiles = &config.profiles;
    sources.shortcuts = &config.shortcuts;
    sources.library = forms_.library;
    return sources;
}

// Waits for a background write to end, drops its outcome and then writes at once on the calling
// thread.
void MainConfiguration::Save(const QivWideString& lastBookName, const WindowPlacement& placement) {
    // One writer of the files at a time; this save's own outcome is the one told.
    if (writing_.valid())
        writing_.get();
    ConfigSaveSources sources = Sources(lastBookName, placement);
    sources.progressOwner = &window_;
    sources.progressText = window_.GetText("Saving");
    Write(sources);
}

// Without the progress window: a save that nobody asked for shows nothing while it succeeds.
bool MainConfiguration::SaveChanged(const QivWideString& lastBookName, const WindowPlacement& placement) {
    // A return of true means that a write or snapshot is still under way and the call should be
    // repeated; false means there is nothing more to do for now.
    if (writing_.valid()) {
        // A deferred future reports deferred and not timeout, so it passes this test and get()
        // below performs the write on this thread.
        if (writing_.wait_for(std::chrono::seconds(0)) == std::future_status::timeout)
            return true;
        // Its outcome taken, what changed while it was written is saved now; after a failure,
        // with the next change.
        if (!Noted(writing_.get(), std::move(writingSettings_)))
            return false;
    }
    const ConfigSaveSources sources = Sources(lastBookName, placement);
    // Taken before the snapshot and made the baseline only after the write succeeds. A setting
    // changed during the write therefore differs at the next call and is saved then.
    std::vector<uint8_t> settings = SettingsBytes(options_, sources);
    if (settings == savedSettings_ || ConfigSaveRefused(sources))
        return false;
    // A slice short enough to pass for no pause; the rest comes with the next calls.
    constexpr auto kEncodeSlice = std::chrono::milliseconds(25);
    std::optional<ConfigSnapshot> snapshot;
    try {
        snapshot = TakeConfigSnapshot(config, options_, sources, BookListCache::Clock::now() + kEncodeSlice);
        // The time slice ran out before the snapshot was complete; nothing is written yet and the
        // caller comes back.
        if (!snapshot)
            return true;
    } catch (...) {
        Noted(ConfigSaveFailure(folders.books), {});
        return false;
    }
    writingSettings_ = std::move(settings);
    // Written here, at the next look, when no thread can be had.
    writing_ = std::async(std::launch::async | std::launch::deferred,
                          [snapshot = std::move(*snapshot), folder = folders.books]() mutable {
        // The task works on its own snapshot and folder, so the settings may change while it
        // writes.
        return WriteConfigSnapshot(snapshot, folder);
    });
    return true;
}

// Sets the baseline after the start. If the open book is not the one that was loaded, the baseline
// is emptied so that the next SaveChanged sees a difference, and true is returned.
bool MainConfiguration::TakeSettingsAsSaved(const QivWideString& lastBookName, const WindowPlacement& placement) {
    if (!lastBookName.IsEmpty() && !(lastBookName == loadedLastBook_)) {
        savedSettings_.clear();
        return true;
    }
    savedSettings_ = SettingsBytes(options_, Sources(lastBookName, placement));
    return false;
}

void MainConfiguration::Write(const ConfigSaveSources& sources) {
    const std::optional<SaveFailure> failure = ::SaveGlobalConfig(config, options_, sources, folders.books);
    // After a success the bytes just written become the baseline, so SaveChanged does not write
    // them a second time.
    Noted(failure, failure ? std::vector<uint8_t>() : SettingsBytes(options_, sources));
}

// Tells a run of failures once: fail, fail, success, fail shows two boxes. A failure keeps the old
// baseline, so the changed settings are tried again by a later save.
bool MainConfiguration::Noted(const std::optional<SaveFailure>& failure, std::vector<uint8_t> settings) {
    if (!failure) {
        configFailureTold_ = false;
        savedSettings_ = std::move(settings);
        return true;
    }
    if (!configFailureTold_) {
        configFailureTold_ = true;
        ReportSaveFailure("ErrSaveConfig", *failure);
    }
    return false;
}

void MainConfiguration::ReportSaveFailure(const char* headKey, const SaveFailure& failure) {
    const std::u16string text = window_.GetText(headKey) + u"\n" + std::u16string(failure.path.View()) + u"\n" +
                                WriteCauseText(failure.cause);
    platform::MessageDlg(text, platform::DialogType::Error, platform::kButtonOk);
}

// Expects an errno value, with 0 for a failure without a code. A full disk and an exceeded quota
// share one text, and codes not listed get the system's own message.
std::u16string MainConfiguration::WriteCauseText(int cause) {
    switch (cause) {
    case EACCES:
    case EPERM: return window_.GetText("ErrWriteAccess");
    case EROFS: return window_.GetText("ErrWriteReadOnly");
    case ENOSPC:
    case EDQUOT: return window_.GetText("ErrWriteFull");
    case ENOENT:
    case ENOTDIR: return window_.GetText("ErrWriteMissing");
    case 0: return window_.GetText("ErrWriteFailed");
    default: return QString::fromStdString(std::generic_category().message(cause)).toStdU16String();
    }
}

// Once: the damaged files were renamed, so the next start finds them no more.
void MainConfiguration::ReportSetAsideFiles() {
    if (config.setAside.empty())
        return;
    std::u16string text = window_.GetText("ConfigSetAside");
    for (const QivWideString& path : config.setAside)
        text += u"\n" + std::u16string(path.View());
    // Emptied before the box opens, so a call made while it is shown does not report the same
    // files again.
    config.setAside.clear();
    platform::MessageDlg(text, platform::DialogType::Warning, platform::kButtonOk);
}

// Hands the path out once; a second call gives an empty one unless config.lastBook has been set
// again.
QivWideString MainConfiguration::TakeLastBookPath() {
    QivWideString path = config.lastBook;
    config.lastBook = QivWideString();
    return path;
}

void MainConfiguration::RestoreLibraryView() {
    if (forms_.library)
        ::RestoreLibraryView(config.store, *forms_.library, options_);
}

void MainConfiguration::InvalidateSkinPreview(SkinKind kind) {
    // The pages may not exist yet, and then there is no preview to renew.
    if (skinPages)
        skinPages->InvalidateSkinPreview(kind);
}

void MainConfiguration::EnableDisplayChoices(const DisplayChoices& choices) {
    if (optionControls)
        optionControls->EnableDisplayChoices(choices);
}
