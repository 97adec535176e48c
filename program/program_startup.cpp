#include "program/program_startup.h"

#include "app/upper_windows.h"
#include "common/files/file_system.h"
#include "catalogue/catalogue.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

constexpr int kMinWindowWidth = 640;
constexpr int kMinWindowHeight = 480;

// One side of the placement: the position held to the screen, the size at least the minimum
// and no larger than what is left of the screen (or the minimum, when that is more).
void PlaceSide(int64_t saved, int64_t savedSize, int64_t screen, int64_t minimum, int& position, int& size) {
    position = int(saved < 0 ? 0 : std::min(saved, screen));
    size = int(savedSize < minimum ? minimum : std::min(savedSize, std::max(screen - saved, minimum)));
}

}  // namespace

ProgramStartup::ProgramStartup(const MainStartupComponents& main, ImportQueueWindow* import, LibraryWindowHost* library)
    : main_(main), import_(import), library_(library) {}

platform::Rect ProgramStartup::PlacementBounds(const WindowPlacement& saved, platform::Size screen) {
    int left, top, width, height;
    PlaceSide(saved.left, saved.width, screen.cx, kMinWindowWidth, left, width);
    PlaceSide(saved.top, saved.height, screen.cy, kMinWindowHeight, top, height);
    return {left, top, left + width, top + height};
}

void ProgramStartup::Run() {
    main_.window.EndFirstShowing();
    main_.window.LoadSettingsDefaults();
    main_.window.ClearSavingLock();
    PlaceWindow();

    main_.window.ScanBookFolder();
    // Before the view is restored: its saved node may be a collection's.
    if (library_)
        library_->ReconnectCollections();
    main_.configuration.RestoreLibraryView();
    main_.configuration.FreeConfigurationTree();
    main_.speech.ScanSpeechDictionaries();

    // The map stands before this start's own file is imported: a second start meanwhile hands
    // its file over, which waits for the start-up's end instead of being withdrawn.
    OpenInstanceMap();
    ShowFirstBook(LastBookPath());
    main_.window.StartClockTimer();
}

void ProgramStartup::PlaceWindow() {
    const WindowPlacement saved = main_.configuration.SavedPlacement();
    main_.window.PlaceWindow(PlacementBounds(saved, main_.window.ScreenSize()));
    if (saved.state == 0)
        main_.chrome.PopMenuFullscreen1Click();
    else if (saved.state == 1)
        main_.window.Maximize();
    main_.window.UpdateWindow();
}

QivWideString ProgramStartup::LastBookPath() {
    const QivWideString saved = main_.configuration.TakeLastBookPath();
    if (saved.IsEmpty())
        return QivWideString();
    QivWideString path(std::u16string(main_.configuration.BooksFolder().View()) + std::u16string(saved.View()));
    return IsExistingFile(path) ? path : QivWideString();
}

QivLibraryFile* ProgramStartup::ImportFile(const QivWideString& path) {
    if (import_ == nullptr)
        return nullptr;
    import_->QueueFile(path);
    import_->ImportModal();
    return import_->LastStoredBook();
}

// The imported book when the import stored one; else the book read last when the catalogue
// knows it; else the library.
void ProgramStartup::ShowFirstBook(const QivWideString& lastBook) {
    const QivWideString import = main_.configuration.ImportPath();
    if (!import.IsEmpty()) {
        if (QivLibraryFile* stored = ImportFile(import)) {
            main_.book.OpenBookRecord(stored);
            main_.window.BringToFront();
            return;
        }
    }
    QivLibraryFile* record = nullptr;
    if (!lastBook.IsEmpty() && library_)
        record = library_->Library().FindFileByPath(lastBook);
    if (record)
        main_.book.OpenBookRecord(record);
    else
        main_.chrome.ShowLibrary();
}

// A map that cannot be created (another copy made it) is opened.
void ProgramStartup::OpenInstanceMap() {
    if (!main_.window.CreateInstanceMap())
        main_.window.OpenInstanceMap();
}

void ConnectProgramStartup(ProgramForms& forms) {
    forms.continueStartup = [&forms](const MainStartupComponents& main) {
        ProgramStartup(main, forms.import, forms.library).Run();
    };
}
