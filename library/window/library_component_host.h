#pragma once
// What the library window's components (its groups of commands, each made once by the window and
// built and tested alone) reach of the window: the catalogue, the windows and dialogs around it,
// the choice of books a command works on, the long-job rules and the refresh of what is shown. The
// components' host beside the window (LibraryWindowComponents) implements it; tests put a fake in
// its place. No component includes the window's header. The trees' holds and the refresh of the
// selected node's list are those a folder scan uses (LibraryTreeUpdates); the host hands them on to
// the window's one definition of each, which serves both.

#include <QtCore/qnamespace.h>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <QtCore/qnamespace.h>

#include "catalogue/library_tree_updates.h"
#include "common/base/scoped_flag.h"
#include "common/text/wide_string.h"
#include "library/window/book_list.h"
#include "library/window/library_services.h"
#include "library/window/long_job.h"

class QMenuBar;
class QivLibrary;
class QivLibraryCollection;
class QivLibraryFile;
class QivLibraryIndexItem;
class BookDetection;
struct BookOrder;
class LibraryBulkServices;
class LibraryMainWindow;
class LibraryMountDialogs;
class TAA_Import;
struct GridColumn;
namespace platform {
class Form;
}

class LibraryComponentHost : public LibraryTreeUpdates {
public:
    virtual ~LibraryComponentHost() = default;

    // ---- the window and what is around it
    // The window: the owner of the components' progress windows and the table of their texts.
    virtual platform::Form& Owner() = 0;
    virtual QivLibrary& Library() = 0;
    // The main menu, whose items the components fill and enable.
    virtual QMenuBar& MenuBar() = 0;
    // The windows and dialogs around the window; each a base answering "nothing" until the
    // program (or a test) puts the real one in place.
    virtual LibraryMainWindow& MainWindow() = 0;
    virtual LibraryBulkServices& Bulk() = 0;
    virtual LibraryMountDialogs& MountDialogs() = 0;
    // The detection of authors and titles.
    virtual BookDetection& Detection() = 0;
    // The import window, or null.
    virtual TAA_Import* ImportWindow() = 0;

    // ---- when a command may run
    virtual bool LongJobRunning() const = 0;
    // The window is closing for the program's end: nothing new starts.
    virtual bool ShutdownMarked() const = 0;
    // The commands of the selected books run only with the book grid focused.
    virtual bool GridHasFocus() const = 0;
    // The commands of the chosen books run with the grid focused, no job running and no close
    // under way. One held back by the grid's focus says so in the status bar: the person who
    // chose it is told to pick the books in the list first, or, with books selected in the list,
    // how to give the list the focus without losing them.
    bool GridCommandAllowed();
    // The persistent selection is shown: the marked books are the chosen ones.
    virtual bool PersistentSelectionShown() const = 0;

    // ---- the books and places a command works on
    // Job-marks the chosen books (persistent selection: every marked one, unavailable ones too
    // unless markedOnlyAvailable; else the selected listed ones of the own library and outside
    // folders) and returns their count.
    virtual int32_t MarkChosenBooks(bool markedOnlyAvailable) = 0;
    // Job-marks the selected listed books of the own library that are available.
    virtual int32_t MarkOwnTargets() = 0;
    // A folder the user chooses, ending with a separator; empty when cancelled or not a folder.
    virtual QivWideString ChooseExistingFolder() = 0;
    // The collection (of a kind in kindMask: bit k for kind k) the user picks in the chooser
    // with the caption numbered captionNumber; null when cancelled.
    virtual QivLibraryCollection* PickCollection(int captionNumber, uint32_t kindMask) = 0;
    // Copies a book file into the books folder under a free name and files the copy; null when
    // the copy failed (nothing is filed then).
    virtual QivLibraryFile* CopyBookIntoLibrary(const QivWideString& source, bool existing) = 0;
    // The book stored last is forgotten (books are about to be deleted).
    virtual void ForgetStoredBook() = 0;

    // ---- long jobs
    // Held for the life of a long job: the window takes no new work and its close waits.
    virtual LongJobGuard GuardLongJob() = 0;
    // Held while the job can stop at its next book: the program's close then stops it.
    virtual ScopedFlag StoppableJob() = 0;
    // The running job is to stop after the book in hand (Escape, or the program's close).
    virtual bool JobStopped() const = 0;
    // Runs step over the job-marked books in library order (under the caller's long-job guard)
    // with the progress window of captionKey's text; the books for which step failed.
    using BookJobStep = std::function<bool(QivLibraryFile* book)>;
    virtual std::vector<QivLibraryFile*> RunBookJob(const char* captionKey, int32_t count,
                                                    const BookJobStep& step) = 0;
    // The lines a job's painted progress box shows; the close of the program writes its notice
    // into the second.
    virtual std::span<std::u16string, 3> ProgressLines() = 0;
    // One message naming the books (by file name) for which what failed, under the key's text.
    virtual void ReportBooks(const char* key, const std::vector<QivLibraryFile*>& books) = 0;

    // ---- what is shown
    // The edit panel's fields go into the shown book before a command changes books.
    virtual void CommitEditPanel() = 0;
    // The edit panel and the status bar show the current book; the preview box is repainted.
    virtual void ShowCurrentBook() = 0;
    virtual void RepaintPreview() = 0;
    // Makes the listed book the current and only selected one, its row in view, and shows it.
    virtual void SelectBook(QivLibraryFile* book) = 0;
    // The preview box shows the book; true when no preview can be had for it.
    virtual bool LoadShownPreviewFailed(QivLibraryFile* book) = 0;
    // After a command changed the book's fields: the tree node it now stands under is selected
    // and its row brought into view.
    virtual void FollowChangedBook(QivLibraryFile* book) = 0;
    // The entry of a fixed node of the trees (its tree node in treeNode).
    virtual QivLibraryIndexItem& FixedEntry(NodeKind kind) = 0;
    // The import window over its queued jobs, then "Last books" listed from its first row.
    virtual void ImportQueuedBooks() = 0;

    // ---- the search and the list commands
    // What the list builder asks of the search, the duplicates and the comparison.
    virtual BookListServices& ListServices() = 0;
    // The list put in the current order (its index built anew when it was emptied) and shown in
    // the grid, the current book in view and shown.
    virtual void RefreshBookGrid() = 0;
    // The fixed node selected in its tree, its page made the active one; its list built anew.
    virtual void SelectFixedNode(NodeKind kind) = 0;
    // The order of the listed books, which the duplicates' selection changes and hands back.
    virtual BookOrder& Order() = 0;
    // The grid repainted as it stands.
    virtual void RepaintGrid() = 0;
    // The page of the tree made the active one: its selected node is listed.
    virtual void ShowTreePage(LibraryTree tree) = 0;

    // ---- sort sets, persistent selection, status bar, tree selection kept across starts
    // The grid's columns in their order, with the widths the user gave them.
    virtual std::vector<GridColumn>& GridColumns() = 0;
    // The grid's columns made anew from the current sort set, with its sort keys.
    virtual void SetUpColumns() = 0;
    // The columns as they stand put into the grid, and the list shown again.
    virtual void ApplyColumns() = 0;
    // A grid row's height in pixels.
    virtual int32_t GridRowHeight() const = 0;
    // The tool button and menu item of sort set 0 to 2 down, the others up; -1: all up.
    virtual void ShowSortSetDown(int32_t set) = 0;
    // The persistent selection's button and item checked, and Select, Deselect and Invert
    // enabled, while on.
    virtual void ShowPersistentSelection(bool on) = 0;
    // The status bar says the text of key for a few seconds: why a command did nothing.
    virtual void SayInStatusBar(const char* key) = 0;
    // The status bar's six panels show texts; the last two only when marked.
    virtual void ShowStatusTexts(const std::array<std::u16string, 6>& texts, bool marked) = 0;
    // The entry of the active tree's selected node, or null.
    virtual QivLibraryIndexItem* SelectedNodeEntry() = 0;
    // The tree node of entry (which has one) selected on its page, and its list built.
    virtual void SelectEntryNode(QivLibraryIndexItem& entry) = 0;
    // The row of the listed book at position brought into view and made the grid's current row.
    virtual void ShowGridRow(int32_t position) = 0;

    // ---- the edit panel
    // The book grid takes the keyboard focus (after the panel's fields were committed).
    virtual void FocusGrid() = 0;

    // ---- the opening of books and the filing of imported ones
    // The own library's copy of an outside library's book (the bulk commands' rule), or null.
    virtual QivLibraryFile* FindLibraryCopy(const QivLibraryFile& book) = 0;

    // ---- the tree pages
    // The "Found" node's list: the timed search through the books' texts.
    virtual void SearchFoundBooks() = 0;

    // ---- the book grid (LibraryBookGrid)
    // The status bar's panels filled from the catalogue as it stands.
    virtual void UpdateStatusBar() = 0;
    // The edit panel shows the book (null: none).
    virtual void ShowInEditPanel(QivLibraryFile* book) = 0;
    // The current sort set's sort keys read into the order; the set's number, 0 to 2.
    virtual int32_t ReadSortSet() = 0;
    // The current sort set's button and item down unless a heading click rules the order.
    virtual void CheckSortButtons() = 0;
    // The open command on the selected book (a double click on its row).
    virtual void OpenSelectedBook() = 0;

    // ---- keys of the grid and the trees
    // Runs the library action whose shortcut the key with modifiers is; true when one ran.
    virtual bool HandleShortcutKey(uint16_t virtualKey, Qt::KeyboardModifiers modifiers) = 0;
    // ---- the edit panel's find buttons
    // The full search dialog preset with the rows' texts, then "Find".
    virtual void FindPreset(const std::vector<LibrarySearchDialog::PresetRow>& rows) = 0;

    // ---- the import commands
    // The import window over its queued jobs, if any.
    virtual void ShowImportWindow() = 0;
    // "Last books" with the book stored last current and in view.
    virtual void ShowNewestImport() = 0;
    // The book the import stored last, or null.
    virtual QivLibraryFile* StoredLastBook() = 0;
};

// The name without its extension; a name whose only dot begins it is kept whole.
QivWideString WithoutExtension(const QivWideString& name);
