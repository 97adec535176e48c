#pragma once
// The form variables: the windows that the program makes reach each other through them. The
// program's own library makes the windows (its form table) and fills these.

#include "app/command_line.h"
#include "app/program_folders.h"
#include "platform/forms/form.h"

#include <functional>
#include <memory>
#include <vector>

class TAA_Bookmarks;
class TAA_TelePrompter;
class TAA_Find;
class TAA_Main;
class TAA_SpchDictEdit;
class TAA_Profile;
class TAA_ShortCuts;
class TAA_OpenFile;
class TAA_Percent;
class TAA_Wizard;
class ImportQueueWindow;
class LibraryWindowHost;
struct MainStartupComponents;

// What the start-up reads from outside the program.
struct StartupContext {
    ProgramArguments arguments;
    FolderEnvironment environment;
};

// The form variables.
struct ProgramForms {
    ProgramForms() = default;
    // Frees the windows in the reverse order of their making (the main window last).
    ~ProgramForms();
    ProgramForms(const ProgramForms&) = delete;
    ProgramForms& operator=(const ProgramForms&) = delete;

    const StartupContext* startup = nullptr;
    std::vector<std::unique_ptr<platform::Form>> made;  // in the order of making
    TAA_Main* main = nullptr;
    ImportQueueWindow* import = nullptr;
    LibraryWindowHost* library = nullptr;
    // The speech dictionary editor, which the main window shows for the dictionary to edit.
    TAA_SpchDictEdit* dictionaryEditor = nullptr;
    TAA_Profile* profileEditor = nullptr;
    TAA_ShortCuts* shortcutEditor = nullptr;
    TAA_Find* find = nullptr;
    TAA_Bookmarks* bookmarks = nullptr;
    // The "Move to Percent" dialog of the main window's command and of the bookmarks window.
    TAA_Percent* percent = nullptr;
    // Painted through by the main window from its first showing on; never shown.
    TAA_TelePrompter* teleprompter = nullptr;
    TAA_Wizard* wizard = nullptr;
    TAA_OpenFile* openFile = nullptr;
    // The program's start-up continuation over the main window and these windows, which the
    // main window runs once, at its first showing; empty where no program made the windows.
    std::function<void(const MainStartupComponents& main)> continueStartup;
};
