#pragma once
// The main window's steps of the program's start-up continuation: the settings applied, the
// window placed and brought forward, the books folder filed, the instance map made or opened and
// the clock timer started. The instance map also carries the files a second start hands over,
// which the window's message hook takes here between the loop's timer events and imports once
// no import window is on screen; and the open book's information goes into the settings record
// and the window's caption.

#include "app/main_startup.h"
#include "common/threads/file_mapping.h"

#include <string>
#include <vector>

class BookReader;
class MainBookScan;
class MainClockTimer;
class MainConfiguration;
class QivOptions;
class QivRenderParag;
class ReadingView;
class SkinPages;
struct ProgramForms;

namespace platform {
class Form;
}

// The main window's caption: the program title and the full version text.
std::u16string MainWindowCaption();
// The window's title: the caption, then " / " and the open book's author and " / " and its
// title, each only when it is not empty.
std::u16string MainWindowTitle(const QivWideString& author, const QivWideString& title);

// What the steps reach of the window and its components.
struct StartupStepComponents {
    platform::Form& window;
    QivOptions& options;
    QivRenderParag& engine;
    MainConfiguration& configuration;
    BookReader& reader;
    ReadingView& view;
    SkinPages& skinPages;
    MainBookScan& scan;
    MainClockTimer& clockTimer;
    ProgramForms& forms;
};

class MainStartupSteps final : public MainWindowStartup {
public:
    explicit MainStartupSteps(const StartupStepComponents& components) : components_(components) {}
    MainStartupSteps(const MainStartupSteps&) = delete;
    MainStartupSteps& operator=(const MainStartupSteps&) = delete;

    bool mapUsable = false;  // the instance message map; also the hook's re-entry guard
    QivFileMemStream instanceMap;

    // The loaded settings into the settings record: the program-wide groups too when asked, the
    // open book's own over them; then the skin lists.
    void LoadSettingsDefaults(bool programWide);
    // The open book's information in the settings record, and its author and title in the
    // window's caption.
    void ShowBookInfo();
    // One hand-over message of a second start, when one waits; then the import of the files
    // handed over, unless an import window is on screen or a long job of the library window
    // runs (they wait until it has gone).
    void TakeHandOver();

    void EndFirstShowing() override;
    void LoadSettingsDefaults() override { LoadSettingsDefaults(true); }
    void ClearSavingLock() override;
    platform::Size ScreenSize() const override;
    void PlaceWindow(const platform::Rect& bounds) override;
    void Maximize() override;
    void UpdateWindow() override;
    // The books folder into the main collection, from the loaded configuration tree.
    void ScanBookFolder() override;
    void BringToFront() override;
    bool CreateInstanceMap() override;
    bool OpenInstanceMap() override;
    void StartClockTimer() override;

private:
    void ReceiveHandOver();
    bool LibraryJobRunning() const;
    void ImportHandedOver();

    StartupStepComponents components_;
    // Files taken from the map at once, so that the second start does not withdraw them, and
    // imported in the order they came once no import window is on screen and no library job runs.
    std::vector<QivWideString> handedOver_;
    bool importingHandedOver_ = false;  // their import and the opening of its book under way
    bool startupOver_ = false;          // the start-up's own import and first book are done
};
