#pragma once
// The library window's components and their host: made once by the window, after its catalogue and
// its grid, and gone before them and the other widgets. It owns the components, each made with it
// as their LibraryComponentHost, and gives them the window's services: the windows and dialogs
// around it, the choice of books a command works on, the long jobs with their progress window and
// the close that waits for them. What shows on the window's widgets it hands on to the window's
// grid, tree pages and status bar.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "library/window/book_copies.h"
#include "library/window/book_opening.h"
#include "library/window/bulk_commands.h"
#include "library/window/detection_commands.h"
#include "library/window/import_commands.h"
#include "library/window/library_edit_panel.h"
#include "library/window/library_component_host.h"
#include "library/window/library_preview.h"
#include "library/window/library_shortcuts.h"
#include "library/window/list_commands.h"
#include "library/window/outside_collections.h"
#include "library/window/search_commands.h"
#include "library/window/sort_and_selection.h"
#include "library/window/window_list_services.h"

class TAA_Library;

class LibraryWindowComponents : public LibraryComponentHost {
public:
    explicit LibraryWindowComponents(TAA_Library& window);
    LibraryWindowComponents(const LibraryWindowComponents&) = delete;
    LibraryWindowComponents& operator=(const LibraryWindowComponents&) = delete;

    BookCopies& copies() { return copies_; }
    OutsideCollections& outsideCollections() { return outside_; }
    BulkCommands& bulk() { return bulk_; }
    DetectionCommands& detection() { return detection_; }
    // The criteria the dialogs leave and the dialogs; the program puts the real ones in place.
    SearchCommands& search() { return search_; }
    ListCommands& list() { return list_; }
    LibraryShortcuts& shortcuts() { return shortcuts_; }
    SortAndSelection& sortAndSelection() { return sortAndSelection_; }
    const SortAndSelection& sortAndSelection() const { return sortAndSelection_; }
    LibraryPreview& preview() { return preview_; }
    LibraryEditPanel& editPanel() { return editPanel_; }
    // The open command by row, the import's filing table and the book stored last.
    BookOpening& opening() { return opening_; }
    // The Add File and clipboard commands, with the open-file dialog the program puts in place.
    ImportCommands& importCommands() { return import_; }
    // The list builder's services over the search and the comparison, until the program puts
    // others in the window's place of them.
    BookListServices& ownListServices() { return ownServices_; }

    // The program's close asks while a long job runs: true holds the close, and the job is asked
    // to stop after the book in hand, or runs to its end; its progress window says which.
    bool HoldCloseForLongJob();
    // The program's close was refused after all: a job asked to stop for it goes on to its end,
    // its progress window no longer saying that it stops, and no later job stops for it.
    void CloseRefused();

    // The lines of the progress window's painted box (two, or three for the repack).
    std::u16string progressTexts[3];

    // LibraryComponentHost: the window and what is around it
    platform::Form& Owner() override;
    QivLibrary& Library() override;
    QMenuBar& MenuBar() override;
    LibraryMainWindow& MainWindow() override;
    LibraryBulkServices& Bulk() override;
    LibraryMountDialogs& MountDialogs() override;
    BookDetection& Detection() override;
    TAA_Import* ImportWindow() override;
    // when a command may run; a long job (the timed search, the jobs over books) keeps the
    // window from new commands, node changes and ticks of work, and from closing meanwhile.
    bool LongJobRunning() const override { return longJobs_ > 0; }
    bool ShutdownMarked() const override;
    bool GridHasFocus() const override;
    bool PersistentSelectionShown() const override { return sortAndSelection_.persistentSelection != 0; }
    // the books and places a command works on
    int32_t MarkChosenBooks(bool markedOnlyAvailable) override;
    int32_t MarkOwnTargets() override;
    QivWideString ChooseExistingFolder() override;
    QivLibraryCollection* PickCollection(int captionNumber, uint32_t kindMask) override;
    QivLibraryFile* CopyBookIntoLibrary(const QivWideString& source, bool existing) override;
    void ForgetStoredBook() override { opening_.storedLast = nullptr; }
    // long jobs
    LongJobGuard GuardLongJob() override;
    ScopedFlag StoppableJob() override { return ScopedFlag(jobStoppable_, true); }
    bool JobStopped() const override;
    std::vector<QivLibraryFile*> RunBookJob(const char* captionKey, int32_t count, const BookJobStep& step) override;
    std::span<std::u16string, 3> ProgressLines() override { return progressTexts; }
    void ReportBooks(const char* key, const std::vector<QivLibraryFile*>& books) override;
    // what is shown
    void CommitEditPanel() override { editPanel_.Commit(); }
    void ShowCurrentBook() override;
    void RepaintPreview() override { preview_.Repaint(); }
    void SelectBook(QivLibraryFile* book) override;
    bool LoadShownPreviewFailed(QivLibraryFile* book) override { return preview_.LoadFailed(book); }
    void FollowChangedBook(QivLibraryFile* book) override;
    QivLibraryIndexItem& FixedEntry(NodeKind kind) override;
    void ImportQueuedBooks() override { opening_.ImportQueuedBooks(); }
    // the search and the list commands
    BookListServices& ListServices() override;
    void RefreshBookGrid() override;
    void SelectFixedNode(NodeKind kind) override;
    BookOrder& Order() override;
    void RepaintGrid() override;
    void ShowTreePage(LibraryTree tree) override;
    // sort sets, persistent selection, status bar, tree selection kept across starts
    std::vector<GridColumn>& GridColumns() override;
    void SetUpColumns() override;
    void ApplyColumns() override;
    int32_t GridRowHeight() const override;
    void ShowSortSetDown(int32_t set) override;
    void ShowPersistentSelection(bool on) override;
    void SayInStatusBar(const char* key) override;
    void ShowStatusTexts(const std::array<std::u16string, 6>& texts, bool marked) override;
    QivLibraryIndexItem* SelectedNodeEntry() override;
    void SelectEntryNode(QivLibraryIndexItem& entry) override;
    void ShowGridRow(int32_t position) override;
    // the edit panel
    void FocusGrid() override;
    // the opening of books: the bulk commands' rule for an outside book's copy
    QivLibraryFile* FindLibraryCopy(const QivLibraryFile& book) override { return bulk_.FindLibraryCopy(book); }
    // LibraryTreeUpdates: the trees' holds and the refresh of the selected node's list
    void BeginTreeUpdate(LibraryTree tree) override;
    void EndTreeUpdate(LibraryTree tree) override;
    void RefreshCurrentTreeNode() override;
    // what the grid and the tree pages ask of the other components
    void SearchFoundBooks() override { search_.SearchFoundBooks(); }
    void UpdateStatusBar() override { sortAndSelection_.UpdateStatusBar(); }
    void ShowInEditPanel(QivLibraryFile* book) override { editPanel_.Show(book); }
    int32_t ReadSortSet() override;
    void CheckSortButtons() override { sortAndSelection_.CheckSortButtons(); }
    void OpenSelectedBook() override { opening_.ToolButtonOpenClick(); }
    bool HandleShortcutKey(uint16_t virtualKey, Qt::KeyboardModifiers modifiers) override {
        return shortcuts_.HandleShortcutKey(virtualKey, modifiers);
    }
    // the edit panel's find buttons and the import commands' steps after they queued their jobs
    void FindPreset(const std::vector<LibrarySearchDialog::PresetRow>& rows) override { search_.FindPreset(rows); }
    void ShowImportWindow() override { opening_.ShowImportWindow(); }
    void ShowNewestImport() override { opening_.ShowNewestImport(); }
    QivLibraryFile* StoredLastBook() override { return opening_.storedLast; }

private:
    TAA_Library& window_;
    int longJobs_ = 0;
    // The running job stops at its next safe step when asked to (set for the loop's life).
    bool jobStoppable_ = false;
    // The program's close waits for the running job, which it asked to stop.
    bool stopForClose_ = false;
    BookCopies copies_{*this};
    OutsideCollections outside_{*this};
    BulkCommands bulk_{*this};
    DetectionCommands detection_{*this};
    SearchCommands search_{*this};
    ListCommands list_{*this};
    LibraryShortcuts shortcuts_{*this};
    SortAndSelection sortAndSelection_{*this};
    LibraryPreview preview_{*this};
    LibraryEditPanel editPanel_{*this};
    BookOpening opening_{*this};
    ImportCommands import_{*this};
    // Made after the search and the comparison it reaches.
    WindowListServices ownServices_;
};
