// The parts' host: the windows and dialogs the program put in the window's place, the choice of a
// folder or a collection, and what shows on the window's widgets handed on to its grid, tree
// pages and frame. The long jobs and the choice of books are in library_part_services.cpp.

#include "library/window/library_window_parts.h"

#include "common/files/file_system.h"
#include "library/window/library_window.h"
#include "platform/ui_thread.h"

// ownServices_ is wired to the matcher and the comparison inside this object's own parts and to
// the window's order. Members are built in the order the class declares them, not in the order
// written here, so search_ and list_ need to be declared ahead of it.
LibraryWindowParts::LibraryWindowParts(TAA_Library& window)
    : window_(window), ownServices_(search_.matcher, window.order, list_.comparison) {}

// These accessors look the object up in the window at each call and keep no copy. Those that
// dereference a pointer (main menu, main window, bulk, mount dialogs, detection, list services)
// need it set before the call; ImportWindow hands on the pointer itself, null included.
platform::Form& LibraryWindowParts::Owner() { return window_; }
QivLibrary& LibraryWindowParts::Library() { return window_.library; }
QMenuBar& LibraryWindowParts::MenuBar() { return *window_.frame().MainMenu1; }
LibraryMainWindow& LibraryWindowParts::MainWindow() { return *window_.mainWindow; }
LibraryBulkServices& LibraryWindowParts::Bulk() { return *window_.bulk; }
LibraryMountDialogs& LibraryWindowParts::MountDialogs() { return *window_.mountDialogs; }
BookDetection& LibraryWindowParts::Detection() { return *window_.detection; }
TAA_Import* LibraryWindowParts::ImportWindow() { return window_.importWindow; }
BookListServices& LibraryWindowParts::ListServices() { return *window_.listServices; }
BookOrder& LibraryWindowParts::Order() { return window_.order; }
std::vector<GridColumn>& LibraryWindowParts::GridColumns() { return window_.grid().columns; }
bool LibraryWindowParts::ShutdownMarked() const { return window_.ShutdownMarked(); }

// Gives the chosen folder with a separator at its end, or an empty string when nothing was chosen
// or the folder does not exist. "D:/Books" becomes "D:/Books/", while "D:\Books\" stays as it is.
QivWideString LibraryWindowParts::ChooseExistingFolder() {
    const QivWideString chosen = window_.bulk->ChooseFolder(window_.GetText("Text06"));
    // The test for an empty choice also protects folder.back() below, which must not be called on
    // an empty string.
    if (chosen.IsEmpty() || !IsExistingFolder(chosen)) return {};
    std::u16string folder(chosen.View());
    if (folder.back() != u'/' && folder.back() != u'\\') folder += u'/';
    return QivWideString(folder);
}

// The dialog yields just a name, which is then looked up in the catalogue. Bit k of kindMask
// admits kind k: a mask of 5 admits kinds 0 and 2. Null means that the dialog was not confirmed or
// that no admitted collection has the name.
QivLibraryCollection* LibraryWindowParts::PickCollection(int captionNumber, uint32_t kindMask) {
    QivWideString name;
    if (!window_.mountDialogs->PickCollection(captionNumber, kindMask, name)) return nullptr;
    // Handlers run here may change the catalogue, so the walk over the collections starts
    // afterwards and holds no pointer from before.
    platform::ProcessPendingMessages();
    // The kind is checked against 0 to 31 before the shift, as shifting a 32-bit mask by any other
    // amount is undefined. With equal names the first collection in the chain wins.
    for (QivLibraryCollection* c = window_.library.firstCollection; c; c = c->next)
        if (c->kind >= 0 && c->kind < 32 && (kindMask >> c->kind & 1) && c->name.View() == name.View()) return c;
    return nullptr;
}

// ---- the window's components: the grid, the tree pages and the trees' nodes, the status bar ----

bool LibraryWindowParts::GridHasFocus() const { return window_.grid().GridHasFocus(); }
void LibraryWindowParts::RepaintGrid() { window_.grid().RepaintGrid(); }
int32_t LibraryWindowParts::GridRowHeight() const { return window_.grid().GridRowHeight(); }
void LibraryWindowParts::SetUpColumns() { window_.grid().SetUpColumns(); }
void LibraryWindowParts::ApplyColumns() { window_.grid().ApplyColumns(); }
void LibraryWindowParts::RefreshBookGrid() { window_.grid().RefreshBookGrid(); }
void LibraryWindowParts::ShowGridRow(int32_t position) { window_.grid().ShowGridRow(position); }
void LibraryWindowParts::ShowCurrentBook() { window_.grid().ShowCurrentBook(); }
void LibraryWindowParts::SelectBook(QivLibraryFile* book) { window_.grid().SelectBook(book); }
void LibraryWindowParts::FocusGrid() { window_.grid().FocusGrid(); }
// The calls from here to RefreshCurrentTreeNode go to the tree pages; the fixed entries and the
// tree updates after them are the window's own.
void LibraryWindowParts::ShowTreePage(LibraryTree tree) { window_.treePages().ShowTreePage(tree); }
QivLibraryIndexItem* LibraryWindowParts::SelectedNodeEntry() { return window_.treePages().SelectedNodeEntry(); }
void LibraryWindowParts::SelectEntryNode(QivLibraryIndexItem& entry) { window_.treePages().SelectEntryNode(entry); }
void LibraryWindowParts::SelectFixedNode(NodeKind kind) { window_.treePages().SelectFixedNode(kind); }
void LibraryWindowParts::FollowChangedBook(QivLibraryFile* book) { window_.treePages().FollowChangedBook(book); }
void LibraryWindowParts::RefreshCurrentTreeNode() { window_.treePages().RefreshCurrentTreeNode(); }
QivLibraryIndexItem& LibraryWindowParts::FixedEntry(NodeKind kind) { return window_.FixedEntry(kind); }
void LibraryWindowParts::BeginTreeUpdate(LibraryTree tree) { window_.BeginTreeUpdate(tree); }
void LibraryWindowParts::EndTreeUpdate(LibraryTree tree) { window_.EndTreeUpdate(tree); }
void LibraryWindowParts::ShowSortSetDown(int32_t set) { window_.frame().ShowSortSetDown(set); }
void LibraryWindowParts::ShowPersistentSelection(bool on) { window_.frame().ShowPersistentSelection(on); }
void LibraryWindowParts::ShowStatusTexts(const std::array<std::u16string, 6>& texts, bool marked) {
    window_.frame().ShowStatusTexts(texts, marked);
}

// ---- what the grid and the tree pages ask of the other parts ----------------------------------

int32_t LibraryWindowParts::ReadSortSet() {
    // The reading leaves its result in currentSortSet, so it has to come before the return; the
    // field alone would give the set as it was last stored.
    sortAndSelection_.ReadSortSet();
    return sortAndSelection_.currentSortSet;
}
