#pragma once
// What the main window uses of the windows of the layers above it, each of which implements its
// interface: the import window and the library window.

#include "catalogue/library_tree_updates.h"
#include "common/text/wide_string.h"

#include <cstdint>

class QivLibrary;
class QivLibraryFile;
class QivOpt;

// The import window: its queue, shown modally to import it, and the book it stored last.
class ImportQueueWindow {
public:
    // Appends an entry for a file to import (kind 0) at the end of the queue.
    virtual void QueueFile(const QivWideString& path) = 0;
    virtual bool IsShowing() const = 0;
    // Shows the window modally; it imports its queue.
    virtual void ImportModal() = 0;
    // The library record of the book that the last import stored, or null.
    virtual QivLibraryFile* LastStoredBook() const = 0;
    // Fills the import's built-in defaults into the library options record wherever a value
    // is missing and lists the language files (InitLibraryDefaultSettings).
    virtual void InitDefaultSettings(QivOpt& record) = 0;
    // Starts reading, off the interface thread, the language files the next import loads.
    virtual void PrepareLanguages() {}

protected:
    ~ImportQueueWindow() = default;
};

// The library window's values that the configuration keeps.
struct LibraryWindowValues {
    int32_t left = 0, top = 0, width = 800, height = 600;
    int32_t minWidth = 0, minHeight = 0;
    int32_t windowState = 0;  // 0 normal, 1 minimised, 2 maximised
    int32_t panelLeftWidth = 200;
    int32_t previewHeight = 120;
    // The selected node of the library trees; a negative kind: nothing to restore.
    int32_t treeKind = -1;
    QivWideString treeFirst, treeSecond;
    int32_t sortButton = 0;  // 0 ToolButtonSortA, 1 ToolButtonSortB, 2 ToolButtonSortC
    int32_t sortColumn = 0;  // 0: the sort buttons rule
    uint8_t sortDescending = 0;
    // 0: the configuration holds no placement; the window opens in the middle of the screen.
    uint8_t placementStored = 1;
};

// The library window as the configuration reads and restores it.
class LibraryWindowHost : public LibraryTreeUpdates {
public:
    // Set by TAA_Library::PrepareShutdown: nothing is saved any more.
    virtual bool ShutdownMarked() const = 0;
    // Marks the window for the end of the program: no save and no close query passes after it.
    virtual void PrepareShutdown() = 0;
    // Asked by the close of the program before anything is saved: true while a long job of the
    // window runs (the close must wait for it). The job is asked to stop at its next safe step,
    // after the book in hand, or, where it has none, runs to its end; its progress window says
    // which. A window without long jobs never holds the close.
    virtual bool HoldCloseForLongJob() { return false; }
    // The program's close was refused after all (reading aloud, or the program closing already):
    // a job asked to stop for it goes on to its end, and no later job stops for it.
    virtual void CloseRefused() {}
    // A long job of the window runs: a second start's hand-over waits for its end.
    virtual bool LongJobRunning() const { return false; }
    virtual LibraryWindowValues Values() const = 0;
    // Takes the placement, panel sizes, window state, tree selection and sort state.
    virtual void ApplyValues(const LibraryWindowValues& values) = 0;
    // The catalogue with the book list and the library options store.
    virtual QivLibrary& Library() = 0;
    virtual void SaveExpanded(QivOpt& record) = 0;
    virtual void RestoreExpanded(const QivOpt& record) = 0;
    // The window itself, which the main window's library button shows and hides.
    virtual void ShowWindow() = 0;
    virtual void HideWindow() = 0;
    // "Import text from the Clipboard", for the clipboard monitor, and the book it stored
    // opened.
    virtual void ImportFromClipboard() = 0;
    virtual void OpenLastImportedBook() = 0;
    // While a long job runs the monitor's copied text is kept, and imported as the clipboard
    // command imports once the job has ended.
    virtual void KeepClipboard() {}
    virtual void ImportKeptClipboard() {}
    // At start, after the books folder is filed: connects again the outside collections that
    // were connected when the configuration was saved.
    virtual void ReconnectCollections() {}

protected:
    ~LibraryWindowHost() = default;
};
