#pragma once
// TAA_Library: the catalogue window. Three trees at the left (categories, authors, others), the
// book grid at the right listing the books of the selected node in the current order.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "app/upper_windows.h"
#include "catalogue/catalogue.h"
#include "catalogue/name_index.h"
#include "library/window/book_copies.h"
#include "library/window/book_list.h"
#include "library/window/book_opening.h"
#include "library/window/book_order.h"
#include "library/window/bulk_commands.h"
#include "library/window/bulk_services.h"
#include "library/window/detection_commands.h"
#include "library/window/grid_logic.h"
#include "library/window/import_commands.h"
#include "library/window/library_mounts.h"
#include "library/window/library_edit_panel.h"
#include "library/window/library_frame.h"
#include "library/window/library_part_host.h"
#include "library/window/library_preview.h"
#include "library/window/library_shortcuts.h"
#include "library/window/library_tree_nodes.h"
#include "library/window/list_commands.h"
#include "library/window/sort_and_selection.h"
#include "library/window/outside_collections.h"
#include "library/window/search_commands.h"
#include "library/window/library_services.h"
#include "library/window/window_list_services.h"
#include "platform/forms/form.h"

class QMenuBar;
class QSplitter;
class QTabWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class BookGridModel;
class QivClipboard;
class QivImportFileQueue;
class TAA_Import;

constexpr unsigned kMsgLibraryRefresh = 0x9002;

class TAA_Library : public platform::Form, public LibraryWindowHost, public LibraryPartHost {
public:
    explicit TAA_Library(QWidget* owner = nullptr);
    ~TAA_Library() override;

    // LibraryWindowHost
    bool ShutdownMarked() const override { return closingMark != 0; }
    // Called once the close query has saved everything: from here on nothing is saved or
    // opened. The lists are left as they stand; the program is ending.
    void PrepareShutdown() override { closingMark = 0x10000; }
    bool HoldCloseForLongJob() override;
    LibraryWindowValues Values() const override;
    void ApplyValues(const LibraryWindowValues& values) override;
    QivLibrary& Library() override { return library; }
    void SaveExpanded(QivOpt& record) override { library.categoryIndex.SaveExpanded(&record); }
    void RestoreExpanded(const QivOpt& record) override { library.categoryIndex.RestoreExpanded(&record); }
    // LibraryTreeUpdates, reached through both interfaces: one definition serves the folder scan
    // and the parts. A conversion to LibraryTreeUpdates names its path (LibraryWindowHost).
    void BeginTreeUpdate(LibraryTree tree) override { treeNodes_.BeginUpdate(tree); }
    void EndTreeUpdate(LibraryTree tree) override { treeNodes_.EndUpdate(tree); }
    void RefreshCurrentTreeNode() override;
    // Shown in front and active, as a window manager would make it: a click on the main window
    // then activates that one, which closes this one.
    void ShowWindow() override {
        show();
        raise();
        activateWindow();
    }
    // Closed as its own Close button closes it: the close query runs.
    void HideWindow() override { close(); }

    // LibraryPartHost
    platform::Form& Owner() override { return *this; }
    QMenuBar& MenuBar() override { return *frame_.MainMenu1; }
    LibraryMainWindow& MainWindow() override { return *mainWindow; }
    LibraryBulkServices& Bulk() override { return *bulk; }
    LibraryMountDialogs& MountDialogs() override { return *mountDialogs; }
    BookDetection& Detection() override { return *detection; }
    TAA_Import* ImportWindow() override { return importWindow; }
    // A long job (the timed search) runs: the window takes no new commands, node changes or
    // ticks of work and cannot close meanwhile.
    bool LongJobRunning() const override { return longJobs_ > 0; }
    bool GridHasFocus() const override;
    bool PersistentSelectionShown() const override { return sortAndSelection_.persistentSelection != 0; }
    int32_t MarkChosenBooks(bool markedOnlyAvailable) override;
    int32_t MarkOwnTargets() override;
    QivWideString ChooseExistingFolder() override;
    QivLibraryCollection* PickCollection(int captionNumber, uint32_t kindMask) override;
    LongJobGuard GuardLongJob() override { return LongJobGuard(*this, longJobs_); }
    ScopedFlag StoppableJob() override { return ScopedFlag(jobStoppable_, true); }
    // The running job is to stop after the book in hand: Escape was pressed, or the program is
    // closing.
    bool JobStopped() const override;
    std::vector<QivLibraryFile*> RunBookJob(const char* captionKey, int32_t count, const BookJobStep& step) override;
    std::span<std::u16string, 3> ProgressLines() override { return progressTexts; }
    void ReportBooks(const char* key, const std::vector<QivLibraryFile*>& books) override;
    void CommitEditPanel() override { editPanel_.Commit(); }
    void ForgetStoredBook() override { opening_.storedLast = nullptr; }
    void RepaintPreview() override { preview_.Repaint(); }
    void ImportQueuedBooks() override { opening_.ImportQueuedBooks(); }
    // the search and the list commands
    BookListServices& ListServices() override { return *listServices; }
    BookOrder& Order() override { return order; }
    void RepaintGrid() override;
    void ShowTreePage(LibraryTree tree) override;
    // sort sets, persistent selection, status bar, tree selection
    std::vector<GridColumn>& GridColumns() override { return columns; }
    int32_t GridRowHeight() const override;
    void ShowSortSetDown(int32_t set) override { frame_.ShowSortSetDown(set); }
    void ShowPersistentSelection(bool on) override { frame_.ShowPersistentSelection(on); }
    void ShowStatusTexts(const std::array<std::u16string, 6>& texts, bool marked) override {
        frame_.ShowStatusTexts(texts, marked);
    }
    QivLibraryIndexItem* SelectedNodeEntry() override;
    void SelectEntryNode(QivLibraryIndexItem& entry) override;

    void SetUpColumns() override;
    void ApplyColumns() override;
    void RefreshBookGrid() override;
    // Brings the row of the listed book at position into view (to the middle when it was out of
    // view) and makes it the grid's current row.
    void ShowGridRow(int32_t position) override;
    void ShowCurrentBook() override;
    // Makes the listed book the current and only selected one, its row in view.
    void SelectBook(QivLibraryFile* book) override;
    QTreeWidget* ActiveTreeView() const;
    void SelectTreeNode(QTreeWidgetItem* node);
    void TntTreeViewOtherChange(QTreeWidgetItem* node);
    void SelectFixedNode(NodeKind kind) override;
    // A press on a grid cell; row 0 is the heading row.
    void GridPress(int row, int column, PressKind kind, bool onMarkBox);
    void GridHeadingClick(int column);
    void GridColumnMoved(int from, int to);

    // ---- opening books and filing imported ones (BookOpening)
    // Opens the book stored last (the clipboard monitor's step after the clipboard command).
    void OpenLastImportedBook() override { opening_.OpenLastImported(); }
    // LibraryPartHost: the bulk commands' rule for an outside book's copy.
    QivLibraryFile* FindLibraryCopy(const QivLibraryFile& book) override { return bulk_.FindLibraryCopy(book); }
    // The open command by row, the import's filing table and the book stored last.
    BookOpening& opening() { return opening_; }
    // LibraryPartHost: the import commands' steps after they queued their jobs.
    void ShowImportWindow() override { opening_.ShowImportWindow(); }
    void ShowNewestImport() override { opening_.ShowNewestImport(); }
    QivLibraryFile* StoredLastBook() override { return opening_.storedLast; }

    // The lines of the progress window's painted box (two, or three for the repack).
    std::u16string progressTexts[3];

    // ---- search commands (SearchCommands)
    // The criteria the dialogs leave and the dialogs; the program puts the real ones in place.
    SearchCommands& search() { return search_; }
    // LibraryPartHost: the edit panel's find buttons.
    void FindPreset(const std::vector<LibrarySearchDialog::PresetRow>& rows) override { search_.FindPreset(rows); }

    // ---- import commands (ImportCommands)
    void ImportFromClipboard() override { import_.ToolButtonAddClipClick(); }
    // The Add File command's open-file dialog, which the program or a test puts in place.
    ImportCommands& importCommands() { return import_; }

    // The windows these commands work with; the program or a test puts the real ones in place.
    TAA_Import* importWindow = nullptr;
    LibraryMainWindow* mainWindow;
    BookDetection* detection;
    int32_t rememberedRow = -1;

    // Window state used by its tests and by the later commands.
    QivLibrary library;
    BookOrder order;
    std::vector<GridColumn> columns;
    int32_t closingMark = 0;
    BookListServices* listServices;
    QTabWidget* TntPageControl;
    QTreeWidget* TntTreeViewCategory;
    QTreeWidget* TntTreeViewAuthor;
    QTreeWidget* TntTreeViewOther;
    QTableView* DrawGrid1;
    BookGridModel* gridModel;

    // ---- the trees' nodes kept in step with the catalogue's indexes (LibraryTreeNodes)
    QivLibraryIndexItem& FixedEntry(NodeKind kind) override { return treeNodes_.FixedEntry(kind); }

    // ---- the frame: tool bar, menu, status bar (LibraryFrame) and the window's own commands
    LibraryFrame& frame() { return frame_; }
    void ToolButtonMaximizeClick();
    void ToolButtonCloseClick();
    // "Options": the options dialog over a working copy of the library options.
    void ToolButtonColumnsClick();
    // The enter event of the three trees: their page becomes the active one.
    void TntTreeViewCategoryEnter(QTreeWidget* tree);
    LibraryOptionsDialog* optionsDialog;
    uint8_t shownFlag = 0;  // from the end of the showing to the close query

    // ---- tree history (edit_panel.cpp)
    // "Previous Tree Node".
    void ToolButtonBackClick();

    // ---- the preview box and its timer (LibraryPreview)
    bool LoadShownPreviewFailed(QivLibraryFile* book) override { return preview_.LoadFailed(book); }
    LibraryPreview& preview() { return preview_; }

    // ---- the edit panel (LibraryEditPanel); the window follows an edited book (edit_panel.cpp)
    // Selects the node under which an edited book now stands, from the node selected before.
    void FollowEditedBook(QivLibraryFile* book, QivLibraryIndexItem* remembered);
    // The edit command's rule for following a book after its fields changed.
    void FollowChangedBook(QivLibraryFile* book) override;
    // LibraryPartHost: the grid takes the focus after the panel's commit.
    void FocusGrid() override;
    LibraryEditPanel& editPanel() { return editPanel_; }
    QSplitter* Splitter2;
    uint8_t holdFlag = 0;  // the grid's key handler moves the selection: the panel waits

    // ---- bulk commands (BulkCommands)
    BulkCommands& bulkCommands() { return bulk_; }
    // Copies a book file into the books folder under a free name and files the copy; null when
    // the copy failed (nothing is filed then).
    QivLibraryFile* CopyBookIntoLibrary(const QivWideString& source, bool existing) override;
    // Tree colours, the font of trees, panel, preview and grid, and the grid's row height.
    void ApplyVisualOptions();
    // The program or a test puts the real windows in place; the base answers Cancel.
    LibraryBulkServices* bulk;

    // ---- author and title detection, change of case (DetectionCommands)
    DetectionCommands& detectionCommands() { return detection_; }

    // ---- list exports, comparison with a collection, duplicates (ListCommands)
    ListCommands& listCommands() { return list_; }

    // ---- sort sets, persistent selection, status bar, tree selection kept across starts
    // (SortAndSelection; the widgets in the frame and library_selection.cpp)
    SortAndSelection& sortAndSelection() { return sortAndSelection_; }

    // ---- outside libraries and indexes, MyHomeLib catalogues, recent lists (OutsideCollections)
    // At start: connects again the collections that were connected when the configuration was
    // saved.
    void ReconnectCollections() override { outside_.ReconnectCollections(); }
    OutsideCollections& outsideCollections() { return outside_; }
    // The connect and disconnect dialogs; the program or a test puts the real ones in place.
    LibraryMountDialogs* mountDialogs = &noMountDialogs_;

    // ---- copies between collections and folders, reading times and source files (BookCopies)
    BookCopies& copies() { return copies_; }

    // ---- keyboard shortcuts (LibraryShortcuts)
    LibraryShortcuts& shortcuts() { return shortcuts_; }

    // ---- keys, mouse buttons and wheel (library_input.cpp)
    // The grid's keys: Ctrl+A selects every listed book; the others go to the shortcuts.
    // True when the key was Ctrl+A.
    bool DrawGrid1KeyDown(uint16_t virtualKey, Qt::KeyboardModifiers modifiers);
    // Wheel notches: the top row moves by one row each, focus and selection stay.
    void DrawGrid1MouseWheel(int notches);
    // A right or middle press on a book row by library option 16 or 17.
    void GridOtherButtonPress(int row, int column, bool middle);
    // The top visible row of the grid, 0 for the first book.
    int TopGridRow() const;

    // The texts of the interface language, the column captions among them.
    void ApplyLanguage() override;

protected:
    void OnMessage(unsigned message, intptr_t wParam, intptr_t lParam) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    void hideEvent(QHideEvent* event) override;
    // The trees' enter events.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window's keys, mouse buttons and wheel on the grid and the trees.
    void InstallInputHandlers();
    // Right-aligned cell texts end 12 pixels before the cell's edge.
    void InstallCellPainter();
    LibraryMountDialogs noMountDialogs_;
    // The window's bounds from values: on a screen, at least the minimum size.
    void PlaceWindow(const LibraryWindowValues& values);
    // The tool bar's, the pages' and the fixed nodes' texts in the interface language.
    void ApplyTexts();
    // The heading's arrow on the column the list is ordered by, when it is in the grid.
    void ShowSortIndicator();
    // Widens each column to its heading's text (with room for the sort arrow).
    void FitColumnsToHeadings();

    int longJobs_ = 0;
    // The running job stops at its next safe step when asked to (set for the loop's life).
    bool jobStoppable_ = false;
    // The program's close waits for the running job, which it asked to stop.
    bool stopForClose_ = false;
    LibraryMainWindow noMainWindow_;
    CatalogueDetection ownDetection_;
    QSplitter* splitter_;
    LibraryWindowValues values_;
    LibraryOptionsDialog noOptionsDialog_;
    LibraryBulkServices noBulk_;
    // The bulk services' base, the window's job texts and the author tree's bold nodes
    // (library_part_services.cpp).
    void InitPartServices();
    // The window's parts, made last: they reach the window only through LibraryPartHost.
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
    LibraryFrame frame_{*this};
    // The trees it works on are made in the constructor's initializer list, before the parts.
    LibraryTreeNodes treeNodes_{library, *TntTreeViewCategory, *TntTreeViewAuthor, *TntTreeViewOther};
    // The list builder's services over the parts' search and comparison, made after them.
    WindowListServices ownServices_{search_.matcher, order, list_.comparison};
};
