// The components' host: the windows and dialogs the program put in the window's place, the choice
// of a folder or a collection, and what shows on the window's widgets handed on to its grid, tree
// pages and frame. The long jobs and the choice of books are in library_component_services.cpp.

#include "library/window/library_window_components.h"

#include "common/files/file_system.h"
#include "library/window/library_window.h"
#include "platform/ui_thread.h"

// Each component is handed this host while the host is still being made, so its constructor may
// keep the reference but not rely on components declared after it. ownServices_ is declared last
// because it binds to parts of search_ and list_; window.order already exists, being declared
// before the window's components.
LibraryWindowComponents::LibraryWindowComponents(TAA_Library& window)
    : window_(window), ownServices_(search_.matcher, window.order, list_.comparison) {}

platform::Form& LibraryWindowComponents::Owner() { return window_; }
QivLibrary& LibraryWindowComponents::Library() { return window_.library; }
QMenuBar& LibraryWindowComponents::MenuBar() { return *window_.frame().MainMenu1; }
// The pointers to windows and services are read from the window at every call. When the program
// puts another object in place, the components use it from their next call on, provided they fetch
// it anew and do not keep the reference.
LibraryMainWindow& LibraryWindowComponents::MainWindow() { return *window_.mainWindow; }
LibraryBulkServices& LibraryWindowComponents::Bulk() { return *window_.bulk; }
LibraryMountDialogs& LibraryWindowComponents::MountDialogs() { return *window_.mountDialogs; }
BookDetection& LibraryWindowComponents::Detection() { return *window_.detection; }
TAA_Import* LibraryWindowComponents::ImportWindow() { return window_.importWindow; }
BookListServices& LibraryWindowComponents::ListServices() { return *window_.listServices; }
BookOrder& LibraryWindowComponents::Order() { return window_.order; }
// Hands out the grid's own list, not a copy, so a component that changes it changes the grid's
// columns directly.
std::vector<GridColumn>& LibraryWindowComponents::GridColumns() { return window_.grid().columns; }
bool LibraryWindowComponents::ShutdownMarked() const { return window_.ShutdownMarked(); }

// Gives either an empty text, when nothing was chosen or the folder does not exist, or a path that
// ends in a separator, so callers can append a file name straight away.
QivWideString LibraryWindowComponents::ChooseExistingFolder() {
    const QivWideString chosen = window_.bulk->ChooseFolder(window_.GetText("Text06"));
    if (chosen.IsEmpty() || !IsExistingFolder(chosen)) return {};
    std::u16string folder(chosen.View());
    // Either separator counts as an ending: "/data/books" becomes "/data/books/", while
    // "D:\Books\" stays as it is. back() needs a text that is not empty, which the return above
    // ensures.
    if (folder.back() != u'/' && folder.back() != u'\\') folder += u'/';
    return QivWideString(folder);
}

// Null means that the choice was cancelled or that no collection matches any more. The result
// points into the library's own list, so the caller does not own it.
QivLibraryCollection* LibraryWindowComponents::PickCollection(int captionNumber, uint32_t kindMask) {
    QivWideString name;
    if (!window_.mountDialogs->PickCollection(captionNumber, kindMask, name)) return nullptr;
    // Handlers may run here and change the list of collections, so the name is looked up
    // afterwards, and no pointer is held across this call.
    platform::ProcessPendingMessages();
    // Bit n of the mask admits kind n: a mask of 6 admits kinds 1 and 2, and kind 3 gives 6 >> 3 =
    // 0 and is passed over. The range test comes first because shifting by a negative count or by
    // 32 is undefined. The first match in list order wins.
    for (QivLibraryCollection* c = window_.library.firstCollection; c; c = c->next)
        if (c->kind >= 0 && c->kind < 32 && (kindMask >> c->kind & 1) && c->name.View() == name.View()) return c;
    return nullptr;
}

// ---- the window's components: the grid, the tree pages and the trees' nodes, the status bar ----

bool LibraryWindowComponents::GridHasFocus() const { return window_.grid().GridHasFocus(); }
void LibraryWindowComponents::RepaintGrid() { window_.grid().RepaintGrid(); }
int32_t LibraryWindowComponents::GridRowHeight() const { return window_.grid().GridRowHeight(); }
void LibraryWindowComponents::SetUpColumns() { window_.grid().SetUpColumns(); }
void LibraryWindowComponents::ApplyColumns() { window_.grid().ApplyColumns(); }
void LibraryWindowComponents::RefreshBookGrid() { window_.grid().RefreshBookGrid(); }
void LibraryWindowComponents::ShowGridRow(int32_t position) { window_.grid().ShowGridRow(position); }
void LibraryWindowComponents::ShowCurrentBook() { window_.grid().ShowCurrentBook(); }
void LibraryWindowComponents::SelectBook(QivLibraryFile* book) { window_.grid().SelectBook(book); }
void LibraryWindowComponents::FocusGrid() { window_.grid().FocusGrid(); }
// The tree pages are made after this host and destroyed before it, so no component may call the
// tree functions from its constructor or destructor. The grid and the frame exist for the host's
// whole life.
void LibraryWindowComponents::ShowTreePage(LibraryTree tree) { window_.treePages().ShowTreePage(tree); }
QivLibraryIndexItem* LibraryWindowComponents::SelectedNodeEntry() { return window_.treePages().SelectedNodeEntry(); }
void LibraryWindowComponents::SelectEntryNode(QivLibraryIndexItem& entry) {
    window_.treePages().SelectEntryNode(entry);
}
void LibraryWindowComponents::SelectFixedNode(NodeKind kind) { window_.treePages().SelectFixedNode(kind); }
void LibraryWindowComponents::FollowChangedBook(QivLibraryFile* book) { window_.treePages().FollowChangedBook(book); }
void LibraryWindowComponents::RefreshCurrentTreeNode() { window_.treePages().RefreshCurrentTreeNode(); }
QivLibraryIndexItem& LibraryWindowComponents::FixedEntry(NodeKind kind) { return window_.FixedEntry(kind); }
// Goes through the window's function, which the folder scan uses too, so both place their holds on
// the same tree nodes object. Each begin needs its end for the same tree.
void LibraryWindowComponents::BeginTreeUpdate(LibraryTree tree) { window_.BeginTreeUpdate(tree); }
void LibraryWindowComponents::EndTreeUpdate(LibraryTree tree) { window_.EndTreeUpdate(tree); }
void LibraryWindowComponents::ShowSortSetDown(int32_t set) { window_.frame().ShowSortSetDown(set); }
void LibraryWindowComponents::ShowPersistentSelection(bool on) { window_.frame().ShowPersistentSelection(on); }
void LibraryWindowComponents::ShowStatusTexts(const std::array<std::u16string, 6>& texts, bool marked) {
    window_.frame().ShowStatusTexts(texts, marked);
}

// ---- what the grid and the tree pages ask of the other components -----------------------------

int32_t LibraryWindowComponents::ReadSortSet() {
    // Must come before the return, so that the caller gets the set as it stands after the reading.
    sortAndSelection_.ReadSortSet();
    return sortAndSelection_.currentSortSet;
}
