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
#include "library/window/library_book_grid.h"
#include "library/window/library_mounts.h"
#include "library/window/library_edit_panel.h"
#include "library/window/library_part_host.h"
#include "library/window/library_preview.h"
#include "library/window/library_shortcuts.h"
#include "library/window/library_tree_nodes.h"
#include "library/window/library_tree_pages.h"
#include "library/window/list_commands.h"
#include "library/window/sort_and_selection.h"
#include "library/window/outside_collections.h"
#include "library/window/search_commands.h"
#include "library/window/library_services.h"
#include "library/window/window_list_services.h"
#include "platform/forms/form.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QSplitter;
class QivClipboard;
class QivImportFileQueue;
class TAA_Import;

constexpr unsigned kMsgLibraryRefresh = 0x9002;

// The tool bar's and the main menu's actions that the window's code changes, kept as they are
// built: a control renamed in the tables keeps its member, and one taken away fails to compile.
struct LibraryFrameActions {
    QAction* sortA = nullptr;  // the tool buttons of the three sort sets
    QAction* sortB = nullptr;
    QAction* sortC = nullptr;
    QAction* sortItem1 = nullptr;  // the menu items of the three sort sets
    QAction* sortItem2 = nullptr;
    QAction* sortItem3 = nullptr;
    QAction* check = nullptr;  // the persistent selection's button
    QAction* columns = nullptr;
    QAction* persistent = nullptr;  // the persistent selection's menu item
    QAction* select = nullptr;
    QAction* deselect = nullptr;
    QAction* invert = nullptr;
    // Every named action and menu with its text key, for the texts of a language change.
    std::vector<std::pair<const char*, QAction*>> toolTexts;
    std::vector<std::pair<const char*, QAction*>> itemTexts;
    std::vector<std::pair<const char*, QMenu*>> menuTitles;
};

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
    void RefreshCurrentTreeNode() override { treePages_.RefreshCurrentTreeNode(); }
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
    QMenuBar& MenuBar() override { return *MainMenu1; }
    LibraryMainWindow& MainWindow() override { return *mainWindow; }
    LibraryBulkServices& Bulk() override { return *bulk; }
    LibraryMountDialogs& MountDialogs() override { return *mountDialogs; }
    BookDetection& Detection() override { return *detection; }
    TAA_Import* ImportWindow() override { return importWindow; }
    // A long job (the timed search) runs: the window takes no new commands, node changes or
    // ticks of work and cannot close meanwhile.
    bool LongJobRunning() const override { return longJobs_ > 0; }
    bool GridHasFocus() const override { return grid_.GridHasFocus(); }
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
    void RepaintGrid() override { grid_.RepaintGrid(); }
    void ShowTreePage(LibraryTree tree) override { treePages_.ShowTreePage(tree); }
    // sort sets, persistent selection, status bar, tree selection
    std::vector<GridColumn>& GridColumns() override { return grid_.columns; }
    int32_t GridRowHeight() const override { return grid_.GridRowHeight(); }
    void ShowSortSetDown(int32_t set) override;
    void ShowPersistentSelection(bool on) override;
    void ShowStatusTexts(const std::array<std::u16string, 6>& texts, bool marked) override;
    QivLibraryIndexItem* SelectedNodeEntry() override { return treePages_.SelectedNodeEntry(); }
    void SelectEntryNode(QivLibraryIndexItem& entry) override { treePages_.SelectEntryNode(entry); }

    // The book grid does these (LibraryBookGrid).
    void SetUpColumns() override { grid_.SetUpColumns(); }
    void ApplyColumns() override { grid_.ApplyColumns(); }
    void RefreshBookGrid() override { grid_.RefreshBookGrid(); }
    void ShowGridRow(int32_t position) override { grid_.ShowGridRow(position); }
    void ShowCurrentBook() override { grid_.ShowCurrentBook(); }
    void SelectBook(QivLibraryFile* book) override { grid_.SelectBook(book); }
    void SelectFixedNode(NodeKind kind) override { treePages_.SelectFixedNode(kind); }

    // ---- opening books and filing imported ones (BookOpening)
    // "Read the Book": opens the book of the grid's selected row; with none, says so.
    void ToolButtonOpenClick() { opening_.OpenSelected(); }
    // Opens the book stored last (the clipboard monitor's step after the clipboard command).
    void OpenLastImportedBook() override { opening_.OpenLastImported(); }
    // LibraryPartHost: the bulk commands' rule for an outside book's copy.
    QivLibraryFile* FindLibraryCopy(const QivLibraryFile& book) override { return bulk_.FindLibraryCopy(book); }
    // The open command by row, the import's filing table and the book stored last.
    BookOpening& opening() { return opening_; }

    // The lines of the progress window's painted box (two, or three for the repack).
    std::u16string progressTexts[3];

    // ---- search commands (SearchCommands)
    void ToolButtonFindClick() { search_.Find(); }
    void SimpleSearch1Click() { search_.SimpleSearch(); }
    // The criteria the dialogs leave and the dialogs; the program puts the real ones in place.
    SearchCommands& search() { return search_; }

    // ---- import commands
    // "Import the Book from the File".
    void ToolButtonAddFileClick();
    // The Add File command chooses in the program's open-file window.
    void UseOpenFileForm(TAA_OpenFile& form);
    // "Import text from the Clipboard".
    void ToolButtonAddClipClick();
    void ImportFromClipboard() override { ToolButtonAddClipClick(); }

    // The windows these commands work with; the program or a test puts the real ones in place.
    TAA_Import* importWindow = nullptr;
    LibraryMainWindow* mainWindow;
    BookDetection* detection;
    OpenFileDialog* openFileDialog;

    // Window state used by its tests and by the later commands.
    QivLibrary library;
    BookOrder order;
    int32_t closingMark = 0;
    BookListServices* listServices;

    // ---- the trees' nodes kept in step with the catalogue's indexes (LibraryTreeNodes)
    QivLibraryIndexItem& FixedEntry(NodeKind kind) override { return treeNodes_.FixedEntry(kind); }

    // ---- the tree pages, their selection and history (LibraryTreePages)
    // "Previous Tree Node", bound by the tool bar's and the menu's tables.
    void ToolButtonBackClick() { treePages_.ToolButtonBackClick(); }
    // The edit command's rule for following a book after its fields changed.
    void FollowChangedBook(QivLibraryFile* book) override { treePages_.FollowChangedBook(book); }
    // LibraryPartHost: the "Found" node's search and the trees' keys, for the tree pages.
    void SearchFoundBooks() override { search_.SearchFoundBooks(); }
    bool HandleShortcutKey(uint16_t virtualKey, Qt::KeyboardModifiers modifiers) override {
        return shortcuts_.HandleShortcutKey(virtualKey, modifiers);
    }
    // The page control and the three trees, and what their selection does.
    LibraryTreePages& treePages() { return treePages_; }

    // ---- the frame: tool bar, menu, panels (library_frame.cpp)
    void ToolButtonMaximizeClick();
    void ToolButtonCloseClick();
    // "Options": the options dialog over a working copy of the library options.
    void ToolButtonColumnsClick();
    void ToolBar1Resize();
    // The paint event of the tool bar's spacers: the tool bar's colour.
    void PaintBoxEmptyPaint(QWidget* box);
    QWidget* ToolBar1;
    QMenuBar* MainMenu1;
    LibraryOptionsDialog* optionsDialog;
    uint8_t shownFlag = 0;  // from the end of the showing to the close query

    // ---- the preview box and its timer (LibraryPreview)
    bool LoadShownPreviewFailed(QivLibraryFile* book) override { return preview_.LoadFailed(book); }
    LibraryPreview& preview() { return preview_; }

    // ---- the edit panel (LibraryEditPanel; edit_panel.cpp)
    // LibraryPartHost: the grid takes the focus after the panel's commit.
    void FocusGrid() override { grid_.FocusGrid(); }
    LibraryEditPanel& editPanel() { return editPanel_; }
    QSplitter* Splitter2;

    // ---- bulk commands (BulkCommands)
    void ToolButtonExportClick() { bulk_.Export(); }
    void ToolButtonDeleteClick() { bulk_.Delete(); }
    void ToolButtonEditClick() { bulk_.Edit(); }
    void RenametheBooks1Click() { bulk_.Rename(); }
    void RepacktheBooks1Click() { bulk_.Repack(); }
    void SetPercentat01Click() { bulk_.SetPercent(0); }
    void SetPercentat1001Click() { bulk_.SetPercent(100); }
    void ExporttheBookstoWAVMP31Click() { bulk_.MediaExport(true); }
    void ExportImageSequence1Click() { bulk_.MediaExport(false); }
    void SaveAll1Click() { bulk_.SaveAll(); }
    void CloseApplication1Click() { bulk_.CloseApplication(); }
    // "Copy the Books": the chosen books with a book file into a folder (BookCopies).
    void ToolButtonCopyClick();
    // Copies a book file into the books folder under a free name and files the copy; null when
    // the copy failed (nothing is filed then).
    QivLibraryFile* CopyBookIntoLibrary(const QivWideString& source, bool existing) override;
    // Tree colours, the font of trees, panel, preview and grid, and the grid's row height.
    void ApplyVisualOptions();
    // The program or a test puts the real windows in place; the base answers Cancel.
    LibraryBulkServices* bulk;

    // ---- author and title detection, change of case (DetectionCommands)
    void ToolButtonDetectClick() { detection_.DetectAuthorTitle(); }
    void DetectAuthorSurname1Click() { detection_.DetectSurnames(); }
    void DeleteSurname1Click() { detection_.ResetSurnames(); }
    void ChangeCaseoftheBooksInfo1Click() { detection_.ChangeCase(); }
    // The edit panel's find buttons: the search dialog preset with the shown author and title
    // (series and number), then "Find" (edit_panel.cpp).
    void SpeedButtonFindAuthorClick();
    void SpeedButtonFindSeriesClick();

    // ---- list exports, comparison with a collection, duplicates (ListCommands)
    // The chosen books (unavailable ones too) into a library index file or an HTML list; the
    // "from the Collection" forms take only those of a collection the user picks.
    void ExportIndex1Click() { list_.ExportList(0, false); }
    void ExportList1Click() { list_.ExportList(1, false); }
    void ExportIndexCollect1Click() { list_.ExportList(0, true); }
    void ExportListCollect1Click() { list_.ExportList(1, true); }
    void FindDiffColl1Click() { list_.CompareWithCollection(kNodeCollectionDifferences); }
    void FindDuplColl1Click() { list_.CompareWithCollection(kNodeCollectionDuplicates); }
    // "Select New Duplicates" keeps the newest of each group unselected, "Select Old
    // Duplicates" the oldest.
    void Select3Click() { list_.SelectListedDuplicates(true); }
    void Selectoldduplicates1Click() { list_.SelectListedDuplicates(false); }

    // ---- sort sets, persistent selection, status bar, tree selection kept across starts
    // (SortAndSelection; the widgets in library_status.cpp and library_selection.cpp)
    void ToolButtonSortAClick() { sortAndSelection_.ChooseSortSet(0); }
    void ToolButtonSortBClick() { sortAndSelection_.ChooseSortSet(1); }
    void ToolButtonSortCClick() { sortAndSelection_.ChooseSortSet(2); }
    void ToolButtonCheckClick() { sortAndSelection_.TogglePersistentSelection(); }
    void Persistentselection1Click() { sortAndSelection_.TogglePersistentSelection(); }
    void Select1Click() { sortAndSelection_.MarkSelected(); }
    void Deselect1Click() { sortAndSelection_.UnmarkSelected(); }
    void Invert1Click() { sortAndSelection_.InvertSelectedMarks(); }
    SortAndSelection& sortAndSelection() { return sortAndSelection_; }
    QWidget* TntStatusBar1 = nullptr;
    std::array<QLabel*, 6> statusPanels{};

    // ---- outside libraries and indexes, MyHomeLib catalogues, recent lists (OutsideCollections)
    void MountExternalLibrary1Click() { outside_.MountOutside(ExternalIndexMode::Library); }
    void MountExternalIndex1Click() { outside_.MountOutside(ExternalIndexMode::Index); }
    void UnMountExternalLibrary1Click() { outside_.UnmountOutside(ExternalIndexMode::Library); }
    void UnMountExternalIndex1Click() { outside_.UnmountOutside(ExternalIndexMode::Index); }
    void ConnectaListofBooksClick() { outside_.ConnectMyHomeLib(); }
    void DisconnectaListofBooksClick() { outside_.DisconnectMyHomeLib(); }
    // At start: connects again the collections that were connected when the configuration was
    // saved.
    void ReconnectCollections() override { outside_.ReconnectCollections(); }
    OutsideCollections& outsideCollections() { return outside_; }
    // The connect and disconnect dialogs; the program or a test puts the real ones in place.
    LibraryMountDialogs* mountDialogs = &noMountDialogs_;

    // ---- copies between collections and folders, reading times and source files (BookCopies)
    void CopytheBooksCollect1Click() { copies_.CopyFromCollection(); }
    void CopyfromExtLibrary1Click() { copies_.CopyFromOutsideLibrary(); }
    void ResetReadTime1Click() { copies_.ResetReadTime(); }
    void ExportOriginalBook1Click() { copies_.ExportOriginals(); }
    BookCopies& copies() { return copies_; }

    // ---- keyboard shortcuts (LibraryShortcuts)
    LibraryShortcuts& shortcuts() { return shortcuts_; }

    // ---- the book grid, its columns, presses, keys and wheel (LibraryBookGrid)
    LibraryBookGrid& grid() { return grid_; }
    const LibraryBookGrid& grid() const { return grid_; }
    // LibraryPartHost: what the grid asks of the other parts.
    void UpdateStatusBar() override { sortAndSelection_.UpdateStatusBar(); }
    void ShowInEditPanel(QivLibraryFile* book) override { editPanel_.Show(book); }
    int32_t ReadSortSet() override {
        sortAndSelection_.ReadSortSet();
        return sortAndSelection_.currentSortSet;
    }
    void CheckSortButtons() override { sortAndSelection_.CheckSortButtons(); }
    void OpenSelectedBook() override { opening_.OpenSelected(); }

    // The texts of the interface language, the column captions among them.
    void ApplyLanguage() override;

protected:
    void OnMessage(unsigned message, intptr_t wParam, intptr_t lParam) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    void hideEvent(QHideEvent* event) override;

private:
    // The tool bar with its buttons in order and the main menu.
    QWidget* BuildToolBar();
    QMenuBar* BuildMainMenu();
    // The status bar's six panels; the handlers of the sort sets and of the persistent selection.
    QWidget* BuildStatusBar();
    void ConnectSortAndSelectionCommands();
    // The edit fields' enter and exit (library_input.cpp).
    void InstallInputHandlers();
    LibraryMountDialogs noMountDialogs_;
    // The frame's, the panel's and the menu's texts in the interface language.
    void ApplyFrameTexts();
    // The window's bounds from values: on a screen, at least the minimum size.
    void PlaceWindow(const LibraryWindowValues& values);
    // The tool bar's, the pages' and the fixed nodes' texts in the interface language.
    void ApplyTexts();

    int longJobs_ = 0;
    // The running job stops at its next safe step when asked to (set for the loop's life).
    bool jobStoppable_ = false;
    // The program's close waits for the running job, which it asked to stop.
    bool stopForClose_ = false;
    LibraryMainWindow noMainWindow_;
    CatalogueDetection ownDetection_;
    OpenFileDialog noFileDialog_;
    std::unique_ptr<OpenFileDialog> ownFileDialog_;
    QSplitter* splitter_;
    LibraryWindowValues values_;
    LibraryOptionsDialog noOptionsDialog_;
    QWidget* PaintBox2_ = nullptr;
    LibraryFrameActions actions_;
    std::array<QAction*, 3> SortButtons() const { return {actions_.sortA, actions_.sortB, actions_.sortC}; }
    std::array<QAction*, 3> SortItems() const { return {actions_.sortItem1, actions_.sortItem2, actions_.sortItem3}; }
    LibraryBulkServices noBulk_;
    // Enables the menu item of the name and wires it to handler.
    void BindMenuItem(const char* name, void (TAA_Library::*handler)());
    // The bulk services' base, the window's job texts and the author tree's bold nodes
    // (library_part_services.cpp).
    void InitPartServices();
    // The window's parts, made last: they reach the window only through LibraryPartHost. The
    // grid is made first, as the others show their books in it.
    LibraryBookGrid grid_{*this, library, order};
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
    LibraryTreePages treePages_{*this};
    // The trees it works on are the tree pages', made before it.
    LibraryTreeNodes treeNodes_{library, *treePages_.TntTreeViewCategory, *treePages_.TntTreeViewAuthor,
                                *treePages_.TntTreeViewOther};
    // The list builder's services over the parts' search and comparison, made after them.
    WindowListServices ownServices_{search_.matcher, order, list_.comparison};
};
