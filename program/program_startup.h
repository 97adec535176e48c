#pragma once
// The program's start-up continuation, run once when the main window is first shown: the
// settings and the window's place, the books folder filed, the outside collections connected
// again and the library view restored, the "/IMPORT=" file imported or else the book read last
// opened (or the library shown), and the instance map that later starts hand their files over
// through. It runs over the windows' interfaces: the main window's components, the import window's
// queue and the library's catalogue.

#include "app/main_startup.h"
#include "app/program_forms.h"

class ImportQueueWindow;
class LibraryWindowHost;
class QivLibraryFile;

class ProgramStartup {
public:
    // import and library may be null: the start-up then leaves out what concerns those windows.
    ProgramStartup(const MainStartupComponents& main, ImportQueueWindow* import, LibraryWindowHost* library);

    void Run();

    // The main window's bounds from its saved placement on a screen of that size.
    static platform::Rect PlacementBounds(const WindowPlacement& saved, platform::Size screen);

private:
    void PlaceWindow();
    // The saved book's full path when its file is still there, else empty.
    QivWideString LastBookPath();
    // Queues the file in the import window and shows it modally: the book it stored, or null.
    QivLibraryFile* ImportFile(const QivWideString& path);
    void ShowFirstBook(const QivWideString& lastBook);
    void OpenInstanceMap();

    MainStartupComponents main_;
    ImportQueueWindow* import_;
    LibraryWindowHost* library_;
};

// Has the main window of forms run the program's start-up over itself and the windows of forms.
void ConnectProgramStartup(ProgramForms& forms);
