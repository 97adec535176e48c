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
#include "library/window/book_list.h"
#include "library/window/book_order.h"
#include "library/window/bulk_services.h"
#include "library/window/grid_logic.h"
#include "library/window/library_book_grid.h"
#include "library/window/library_mounts.h"
#include "library/window/library_tree_nodes.h"
#include "library/window/library_tree_pages.h"
#include "library/window/library_services.h"
#include "library/window/library_window_parts.h"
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

class TAA_Library : public platform::Form, public LibraryWindowHost {
public:
    explicit TAA_Library(QWidget* owner = nullptr);
    ~TAA_Library() override;

    // LibraryWindowHost
    bool ShutdownMarked() const override { return closingMark != 0; }
    // Called once the close query has saved everything: from here on nothing is saved or
    // opened. The lists are left as they stand; the program is ending.
    void PrepareShutdown() override { closingMark = 0x10000; }
    bool HoldCloseForLongJob() override { return parts_.HoldCloseForLongJob(); }
    LibraryWindowValues Values() const override;
    void ApplyValues(const LibraryWindowValues& values) override;
    QivLibrary& Library() override { return library; }
    void SaveExpanded(QivOpt& record) override { library.categoryIndex.SaveExpanded(&record); }
    void RestoreExpanded(const QivOpt& record) override { library.categoryIndex.RestoreExpanded(&record); }
    // LibraryTreeUpdates: the folder scan's and, through the parts' host, the parts' holds.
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

    // The parts and their host (LibraryWindowParts), which hands what shows on the grid and the
    // trees on to their components.
    LibraryWindowParts& parts() { return parts_; }
    // The status bar's and the sort sets' widgets, shown for the parts (library_status.cpp).
    void ShowSortSetDown(int32_t set);
    void ShowPersistentSelection(bool on);
    void ShowStatusTexts(const std::array<std::u16string, 6>& texts, bool marked);

    // ---- opening books and filing imported ones (BookOpening)
    // "Read the Book": opens the book of the grid's selected row; with none, says so.
    void ToolButtonOpenClick() { parts_.opening().OpenSelected(); }
    // Opens the book stored last (the clipboard monitor's step after the clipboard command).
    void OpenLastImportedBook() override { parts_.opening().OpenLastImported(); }

    // ---- search commands (SearchCommands)
    void ToolButtonFindClick() { parts_.search().Find(); }
    void SimpleSearch1Click() { parts_.search().SimpleSearch(); }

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
    QivLibraryIndexItem& FixedEntry(NodeKind kind) { return treeNodes_.FixedEntry(kind); }

    // ---- the tree pages, their selection and history (LibraryTreePages)
    // "Previous Tree Node", bound by the tool bar's and the menu's tables.
    void ToolButtonBackClick() { treePages_.ToolButtonBackClick(); }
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

    QSplitter* Splitter2;

    // ---- bulk commands (BulkCommands)
    void ToolButtonExportClick() { parts_.bulk().Export(); }
    void ToolButtonDeleteClick() { parts_.bulk().Delete(); }
    void ToolButtonEditClick() { parts_.bulk().Edit(); }
    void RenametheBooks1Click() { parts_.bulk().Rename(); }
    void RepacktheBooks1Click() { parts_.bulk().Repack(); }
    void SetPercentat01Click() { parts_.bulk().SetPercent(0); }
    void SetPercentat1001Click() { parts_.bulk().SetPercent(100); }
    void ExporttheBookstoWAVMP31Click() { parts_.bulk().MediaExport(true); }
    void ExportImageSequence1Click() { parts_.bulk().MediaExport(false); }
    void SaveAll1Click() { parts_.bulk().SaveAll(); }
    void CloseApplication1Click() { parts_.bulk().CloseApplication(); }
    // "Copy the Books": the chosen books with a book file into a folder (BookCopies).
    void ToolButtonCopyClick();
    // Tree colours, the font of trees, panel, preview and grid, and the grid's row height.
    void ApplyVisualOptions();
    // The program or a test puts the real windows in place; the base answers Cancel.
    LibraryBulkServices* bulk;

    // ---- author and title detection, change of case (DetectionCommands)
    void ToolButtonDetectClick() { parts_.detection().DetectAuthorTitle(); }
    void DetectAuthorSurname1Click() { parts_.detection().DetectSurnames(); }
    void DeleteSurname1Click() { parts_.detection().ResetSurnames(); }
    void ChangeCaseoftheBooksInfo1Click() { parts_.detection().ChangeCase(); }
    // The edit panel's find buttons: the search dialog preset with the shown author and title
    // (series and number), then "Find" (edit_panel.cpp).
    void SpeedButtonFindAuthorClick();
    void SpeedButtonFindSeriesClick();

    // ---- list exports, comparison with a collection, duplicates (ListCommands)
    // The chosen books (unavailable ones too) into a library index file or an HTML list; the
    // "from the Collection" forms take only those of a collection the user picks.
    void ExportIndex1Click() { parts_.list().ExportList(0, false); }
    void ExportList1Click() { parts_.list().ExportList(1, false); }
    void ExportIndexCollect1Click() { parts_.list().ExportList(0, true); }
    void ExportListCollect1Click() { parts_.list().ExportList(1, true); }
    void FindDiffColl1Click() { parts_.list().CompareWithCollection(kNodeCollectionDifferences); }
    void FindDuplColl1Click() { parts_.list().CompareWithCollection(kNodeCollectionDuplicates); }
    // "Select New Duplicates" keeps the newest of each group unselected, "Select Old
    // Duplicates" the oldest.
    void Select3Click() { parts_.list().SelectListedDuplicates(true); }
    void Selectoldduplicates1Click() { parts_.list().SelectListedDuplicates(false); }

    // ---- sort sets, persistent selection, status bar, tree selection kept across starts
    // (SortAndSelection; the widgets in library_status.cpp and library_selection.cpp)
    void ToolButtonSortAClick() { parts_.sortAndSelection().ChooseSortSet(0); }
    void ToolButtonSortBClick() { parts_.sortAndSelection().ChooseSortSet(1); }
    void ToolButtonSortCClick() { parts_.sortAndSelection().ChooseSortSet(2); }
    void ToolButtonCheckClick() { parts_.sortAndSelection().TogglePersistentSelection(); }
    void Persistentselection1Click() { parts_.sortAndSelection().TogglePersistentSelection(); }
    void Select1Click() { parts_.sortAndSelection().MarkSelected(); }
    void Deselect1Click() { parts_.sortAndSelection().UnmarkSelected(); }
    void Invert1Click() { parts_.sortAndSelection().InvertSelectedMarks(); }
    QWidget* TntStatusBar1 = nullptr;
    std::array<QLabel*, 6> statusPanels{};

    // ---- outside libraries and indexes, MyHomeLib catalogues, recent lists (OutsideCollections)
    void MountExternalLibrary1Click() { parts_.outsideCollections().MountOutside(ExternalIndexMode::Library); }
    void MountExternalIndex1Click() { parts_.outsideCollections().MountOutside(ExternalIndexMode::Index); }
    void UnMountExternalLibrary1Click() { parts_.outsideCollections().UnmountOutside(ExternalIndexMode::Library); }
    void UnMountExternalIndex1Click() { parts_.outsideCollections().UnmountOutside(ExternalIndexMode::Index); }
    void ConnectaListofBooksClick() { parts_.outsideCollections().ConnectMyHomeLib(); }
    void DisconnectaListofBooksClick() { parts_.outsideCollections().DisconnectMyHomeLib(); }
    // At start: connects again the collections that were connected when the configuration was
    // saved.
    void ReconnectCollections() override { parts_.outsideCollections().ReconnectCollections(); }
    // The connect and disconnect dialogs; the program or a test puts the real ones in place.
    LibraryMountDialogs* mountDialogs = &noMountDialogs_;

    // ---- copies between collections and folders, reading times and source files (BookCopies)
    void CopytheBooksCollect1Click() { parts_.copies().CopyFromCollection(); }
    void CopyfromExtLibrary1Click() { parts_.copies().CopyFromOutsideLibrary(); }
    void ResetReadTime1Click() { parts_.copies().ResetReadTime(); }
    void ExportOriginalBook1Click() { parts_.copies().ExportOriginals(); }

    // ---- the book grid, its columns, presses, keys and wheel (LibraryBookGrid)
    LibraryBookGrid& grid() { return grid_; }
    const LibraryBookGrid& grid() const { return grid_; }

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
    // The window's components, made last: they reach the window only through the parts' host.
    // The grid is made first, as the parts show their books in it; the tree pages after the
    // parts, whose host lists the selected node through them.
    LibraryBookGrid grid_{parts_, library, order};
    LibraryWindowParts parts_{*this};
    LibraryTreePages treePages_{parts_};
    // The trees it works on are the tree pages', made before it.
    LibraryTreeNodes treeNodes_{library, *treePages_.TntTreeViewCategory, *treePages_.TntTreeViewAuthor,
                                *treePages_.TntTreeViewOther};
};
