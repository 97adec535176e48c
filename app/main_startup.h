#pragma once
// The main window's part of the program's start-up continuation, which the program runs over
// the main window, the import window and the library window once the main window is first
// shown. It is cut by the main window's component that answers: the window itself, its
// configuration, its chrome, reading aloud and the open book. Each component implements its own
// interface; tests fake them.

#include "common/text/wide_string.h"
#include "platform/gfx/graphics.h"
#include "view/reading_view_host.h"

class QivLibraryFile;

// The main window itself.
class MainWindowStartup {
public:
    // Clears the first-show flag that the main window's show handler posts the start-up under.
    virtual void EndFirstShowing() = 0;
    // Copies the loaded settings (all groups) into the settings record.
    virtual void LoadSettingsDefaults() = 0;
    // From here on the book's state and the configuration may be saved.
    virtual void ClearSavingLock() = 0;
    virtual platform::Size ScreenSize() const = 0;
    virtual void PlaceWindow(const platform::Rect& bounds) = 0;
    virtual void Maximize() = 0;
    // Paints the window at once.
    virtual void UpdateWindow() = 0;
    // Loads the main collection over the books folder.
    virtual void ScanBookFolder() = 0;
    // Brings the main window to the foreground and the application to the front.
    virtual void BringToFront() = 0;
    // The instance message map: true when it could be created, respectively opened.
    virtual bool CreateInstanceMap() = 0;
    virtual bool OpenInstanceMap() = 0;
    virtual void StartClockTimer() = 0;

protected:
    ~MainWindowStartup() = default;
};

// The main window's configuration: the loaded tree, the folders and the command line.
class ConfigurationStartup {
public:
    virtual WindowPlacement SavedPlacement() const = 0;
    // The library window's placement, trees and sort state from the loaded configuration.
    virtual void RestoreLibraryView() = 0;
    // Empties the loaded configuration tree; the reading view has it freed after the first frame.
    virtual void FreeConfigurationTree() = 0;
    virtual QivWideString BooksFolder() const = 0;
    // The saved relative path of the book read last, which the call clears.
    virtual QivWideString TakeLastBookPath() = 0;
    // The "/IMPORT=" file, empty when none was given.
    virtual QivWideString ImportPath() const = 0;

protected:
    ~ConfigurationStartup() = default;
};

// The main window's chrome: full screen and the library button.
class ChromeStartup {
public:
    virtual void PopMenuFullscreen1Click() = 0;
    // Presses the library tool button and shows the library window.
    virtual void ShowLibrary() = 0;

protected:
    ~ChromeStartup() = default;
};

// Reading aloud: the pronunciation dictionaries.
class SpeechStartup {
public:
    // The dictionaries of the dictionary folder.
    virtual void ScanSpeechDictionaries() = 0;

protected:
    ~SpeechStartup() = default;
};

// The open book.
class BookStartup {
public:
    // 0 when the book is open; 1 when it failed, which has told the user already.
    virtual int OpenBookRecord(QivLibraryFile* record) = 0;

protected:
    ~BookStartup() = default;
};

// The main window's components that the start-up runs over.
struct MainStartupComponents {
    MainWindowStartup& window;
    ConfigurationStartup& configuration;
    ChromeStartup& chrome;
    SpeechStartup& speech;
    BookStartup& book;
};
