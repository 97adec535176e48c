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
#include "library/window/library_frame.h"
#include "library/window/library_mounts.h"
#include "library/window/library_tree_nodes.h"
#include "library/window/library_tree_pages.h"
#include "library/window/library_services.h"
#include "library/window/library_window_components.h"
#include "platform/forms/form.h"

class QMenuBar;
class QSplitter;
class QivClipboard;
class QivImportFileQueue;
class TAA_Import;

constexpr unsigned kMsgLibraryRefresh = 0x9002;

class TAA_Library : public platform::Form, public LibraryWindowHost {
public:
    explicit TAA_Library(QWidget* owner = nullptr);
    ~TAA_Library() override;

    // LibraryWindowHost
    bool ShutdownMarked() const override { return closingMark != 0; }
    // Called once the close query has saved everything: from here on nothing is saved or
    // opened. The lists are left as they stand; the program is ending.
    void PrepareShutdown() override { closingMark = 0x10000; }
    bool HoldCloseForLongJob() override { return components_.HoldCloseForLongJob(); }
    void CloseRefused() override { components_.CloseRefused(); }
    bool LongJobRunning() const override { return components_.LongJobRunning(); }
    LibraryWindowValues Values() const override;
    void ApplyValues(const LibraryWindowValues& values) override;
    QivLibrary& Library() override { return library; }
    void SaveExpanded(QivOpt& record) override { library.categoryIndex.SaveExpanded(&record); }
    void RestoreExpanded(const QivOpt& record) override { library.categoryIndex.RestoreExpanded(&record); }
    // LibraryTreeUpdates: the folder scan's and, through the components' host, the components'
    // holds.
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

    // Opens the book stored last (the clipboard monitor's step after the clipboard command).
    void OpenLastImportedBook() override { components_.opening().OpenLastImported(); }
    // "Import text from the Clipboard".
    void ImportFromClipboard() override { components_.importCommands().ToolButtonAddClipClick(); }
    void KeepClipboard() override { components_.importCommands().KeepClipboard(); }
    void ImportKeptClipboard() override { components_.importCommands().ImportKeptClipboard(); }
    // At start: connects again the collections that were connected when the configuration was
    // saved.
    void ReconnectCollections() override { components_.outsideCollections().ReconnectCollections(); }

    // ---- the window's components
    // The command components and their host (LibraryWindowComponents), which hands what shows on
    // the grid, the trees and the status bar on to the components below.
    LibraryWindowComponents& components() { return components_; }
    // The tool bar, the menu and the status bar, their tables bound to the components' handlers.
    LibraryFrame& frame() { return frame_; }
    // The book grid, its columns, presses, keys and wheel.
    LibraryBookGrid& grid() { return grid_; }
    const LibraryBookGrid& grid() const { return grid_; }
    // The page control and the three trees, and what their selection does.
    LibraryTreePages& treePages() { return treePages_; }
    // The trees' nodes kept in step with the catalogue's indexes.
    QivLibraryIndexItem& FixedEntry(NodeKind kind) { return treeNodes_.FixedEntry(kind); }

    // ---- the window's own commands, bound by the frame's tables
    void ToolButtonMaximizeClick();
    void ToolButtonCloseClick();
    // "Options": the options dialog over a working copy of the library options.
    void ToolButtonColumnsClick();
    // Tree colours, the font of trees, panel, preview and grid, and the grid's row height.
    void ApplyVisualOptions();

    // The windows and dialogs the commands work with; the program or a test puts the real ones
    // in place (the bases answer Cancel or nothing).
    TAA_Import* importWindow = nullptr;
    LibraryMainWindow* mainWindow;
    BookDetection* detection;
    LibraryBulkServices* bulk;
    LibraryMountDialogs* mountDialogs = &noMountDialogs_;
    LibraryOptionsDialog* optionsDialog;

    // Window state used by its tests and by the commands.
    QivLibrary library;
    BookOrder order;
    int32_t closingMark = 0;
    BookListServices* listServices;
    uint8_t shownFlag = 0;  // from the end of the showing to the close query
    QSplitter* Splitter2;

    // The texts of the interface language, the column captions among them.
    void ApplyLanguage() override;

protected:
    void OnMessage(unsigned message, intptr_t wParam, intptr_t lParam) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    void hideEvent(QHideEvent* event) override;

private:
    // The edit fields' enter and exit (library_input.cpp).
    void InstallInputHandlers();
    // The window's bounds from values: on a screen, at least the minimum size.
    void PlaceWindow(const LibraryWindowValues& values);
    // The tool bar's, the pages' and the fixed nodes' texts in the interface language.
    void ApplyTexts();
    // The bulk services' base, the window's job texts and the author tree's bold nodes
    // (library_component_services.cpp).
    void InitComponentServices();

    // The bases of the windows and dialogs the program puts in place.
    LibraryMainWindow noMainWindow_;
    CatalogueDetection ownDetection_;
    LibraryMountDialogs noMountDialogs_;
    LibraryOptionsDialog noOptionsDialog_;
    LibraryBulkServices noBulk_{this};
    QSplitter* splitter_;
    LibraryWindowValues values_;
    // The window's components, made last. The frame sees the window, whose bars it builds; the
    // grid, the command components and the tree pages reach it only through the components' host.
    // The grid is made before the command components, which show their books in it; the tree pages
    // after them, as the host lists the selected node through them.
    LibraryFrame frame_{*this};
    LibraryBookGrid grid_{components_, library, order};
    LibraryWindowComponents components_{*this};
    LibraryTreePages treePages_{components_};
    // The trees it works on are the tree pages', made before it.
    LibraryTreeNodes treeNodes_{library, *treePages_.TntTreeViewCategory, *treePages_.TntTreeViewAuthor,
                                *treePages_.TntTreeViewOther};
};
