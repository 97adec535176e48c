// The library window's sort sets and persistent selection, its status bar's texts, and its tree
// selection kept across starts.

#include "library/window/sort_and_selection.h"

#include <string>
#include <vector>

#include "common/text/wide_text.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "library/window/book_order.h"
#include "library/window/grid_logic.h"
#include "library/window/library_component_host.h"
#include "library/window/status_bar.h"
#include "platform/forms/form.h"

namespace {

// Either slash ends a folder, so "C:\Books/a.txt" gives "a.txt"; a path without one is returned
// whole, and one ending in a slash gives an empty name.
std::u16string_view NamePart(std::u16string_view path) {
    const size_t slash = path.find_last_of(u"/\\");
    return slash == path.npos ? path : path.substr(slash + 1);
}

// The lengths are passed along because a view's characters need not end in a zero.
bool SameNoCase(std::u16string_view a, std::u16string_view b) {
    return WideCompareNoCase(a.data(), int(a.size()), b.data(), int(b.size())) == 0;
}

// The fixed node a saved kind restores to; the lists of the others are built on demand, so
// they come back as "All books".
NodeKind RestoredFixedNode(int32_t kind) {
    // A named author or category falls back to the root of its group. The cast is reached only by
    // the kinds listed with it, so a number that is no known kind ends at "All books" too.
    switch (kind) {
        case kNodeAuthors: case kNodeAuthor: return kNodeAuthors;
        case kNodeCategories: case kNodeCategory: return kNodeCategories;
        case kNodeAuthorUnknown: case kNodeCategoryUnknown: case kNodeLastBooks: case kNodeLastRead:
        case kNodeDuplicates: case kNodeSuspicious: case kNodeDuplicatedTitles: case kNodeLastModified:
        case kNodeCollections:
            return NodeKind(kind);
        default: return kNodeAllBooks;
    }
}

}  // namespace

SortAndSelection::SortAndSelection(LibraryComponentHost& host) : host_(host) {}

// ---- sort sets ----------------------------------------------------------------------------------

void SortAndSelection::CheckSortButtons() {
    // Set 0 is a valid set, so -1 stands for none while a heading column is in force.
    host_.ShowSortSetDown(host_.Order().headingColumn == 0 ? currentSortSet : -1);
}

void SortAndSelection::StoreColumnLayout() {
    // The sets' option ids follow one another: set 0 uses kIdColumnSet1 itself and set 2 uses
    // kIdColumnSet1 + 2.
    QivOpt* set = host_.Library().libraryOptions.FindOrAddChild(LibraryOptions::kIdColumnSet1 + uint32_t(currentSortSet));
    // Emptied first, so that the entries added below are the whole set in the grid's present
    // order.
    set->Clear();
    for (const GridColumn& column : host_.GridColumns())
        if (column.id > 0) AddSetEntry(*set, column.id);
    SaveColumnWidths();
}

void SortAndSelection::SaveColumnWidths() {
    QivOpt* widths = host_.Library().libraryOptions.FindOrAddChild(LibraryOptions::kIdWidthSet1 + uint32_t(currentSortSet));
    // Widths are keyed by column id and the old ones are not cleared, so a column that is not in
    // the grid now keeps the width stored for it earlier.
    for (const GridColumn& column : host_.GridColumns())
        if (column.id > 0) widths->SetChildInt(uint32_t(column.id), column.width);
}

void SortAndSelection::ReadSortSet() {
    // SortSet counts from 1 and currentSortSet from 0, so the first set is read with 1.
    host_.Order().sortKeys = ReadSortKeys(LibraryOptions(host_.Library().libraryOptions).SortSet(currentSortSet + 1));
}

void SortAndSelection::ChooseSortSet(int32_t set) {
    // Any other number would lead to an option id outside the three sets. The current set is not
    // refused: choosing it again ends an order set by a heading click.
    if (set < 0 || set > 2 || host_.LongJobRunning()) return;
    // Must come before currentSortSet changes, or the old set's layout would be written into the
    // new one.
    StoreColumnLayout();
    BookOrder& order = host_.Order();
    // Reset before CheckSortButtons, which shows no set as down while a heading column is set.
    order.headingColumn = 0;
    order.headingDescending = false;
    currentSortSet = set;
    CheckSortButtons();
    host_.SetUpColumns();  // the set's columns, widths and sort keys
    // The index still holds the books in the former order, so it is emptied before the grid is
    // refreshed.
    host_.Library().viewIndex.clear();
    host_.RefreshBookGrid();
}

// ---- persistent selection -----------------------------------------------------------------------

void SortAndSelection::SetPersistentSelection(bool on) {
    if ((persistentSelection != 0) == on) return;
    persistentSelection = on ? 1 : 0;
    host_.ShowPersistentSelection(on);
    std::vector<GridColumn>& columns = host_.GridColumns();
    // The columns are checked as well as the mode, so the mark column is never inserted twice and
    // switching off never erases an ordinary first column.
    const bool hasMarkColumn = !columns.empty() && columns.front().id == kMarkColumn;
    if (on && !hasMarkColumn) {
        columns.insert(columns.begin(), GridColumn{kMarkColumn, host_.GridRowHeight() + 4, std::u16string()});
        host_.ApplyColumns();
    } else if (!on && hasMarkColumn) {
        columns.erase(columns.begin());
        host_.ApplyColumns();
    }
    UpdateStatusBar();
}

void SortAndSelection::ChangeSelectedMarks(MarkChange change) {
    // Only listed books are walked: a book outside the list keeps its mark even if it is still
    // flagged as selected.
    for (QivLibraryFile* book = host_.Library().firstDisplayed; book; book = book->nextDisplayed) {
        if (!book->selected) continue;
        switch (change) {
            case MarkChange::Set: book->persistentSelection = 1; break;
            case MarkChange::Clear: book->persistentSelection = 0; break;
            case MarkChange::Invert: book->persistentSelection = book->persistentSelection ? 0 : 1; break;
        }
    }
    host_.RepaintGrid();
    // The marked count and size come from the marks just changed.
    UpdateStatusBar();
}

// ---- status bar ---------------------------------------------------------------------------------

void SortAndSelection::UpdateStatusBar() {
    // One flag rules both the making of the last two texts and their display, so the two agree.
    const bool marked = persistentSelection != 0;
    const platform::Form& owner = host_.Owner();
    host_.ShowStatusTexts(StatusPanelTexts(host_.Library(), marked,
                                           [&owner](const std::string& key) { return owner.GetText(key); }),
                          marked);
}

// ---- tree selection kept across starts ---------------------------------------------------------

void SortAndSelection::GetTreeSelection(int32_t& kind, QivWideString& nodeText, QivWideString& fileName) const {
    // Cleared first, so that without a selected node or a current book the caller gets 0 and empty
    // texts, not its old values.
    kind = 0;
    nodeText = QivWideString();
    fileName = QivWideString();
    const QivLibrary& library = host_.Library();
    if (const QivLibraryIndexItem* entry = host_.SelectedNodeEntry()) {
        kind = entry->number;
        nodeText = entry->name;
    }
    // The folder is left out, so the saved name still serves after the books folder has moved.
    if (library.focusedBook) fileName = QivWideString(NamePart(library.focusedBook->path.View()));
}

void SortAndSelection::RestoreTreeSelection(int32_t kind, const QivWideString& nodeText, const QivWideString& fileName) {
    // The node: a named author or category when its entry still has a node, else its root.
    QivLibrary& library = host_.Library();
    // Stays null for every kind but a named author or category, which sends the others to the
    // fixed nodes below.
    QivLibraryIndexItem* entry = nullptr;
    if (kind == kNodeAuthor) entry = library.authorTreeIndex.Find(nodeText.View());
    if (kind == kNodeCategory) entry = library.categoryIndex.Find(nodeText.View());
    if (entry && entry->treeNode)
        host_.SelectEntryNode(*entry);
    else
        host_.SelectFixedNode(RestoredFixedNode(kind));
    // Without a saved name only the node is restored.
    if (fileName.IsEmpty()) return;
    // The book: the first listed one at the books folder under the saved name.
    const QivLibraryCollection* own = library.firstCollection;
    while (own && own->kind != QivLibraryCollection::kOwnLibrary) own = own->next;
    // Folder and name are joined with nothing between them, so the folder must end in its own
    // slash: "D:\Books\" and "a.txt" give "D:\Books\a.txt". With no such folder the text stays
    // empty and the loop compares bare names instead.
    const std::u16string wanted = own && !own->folder.IsEmpty()
                                      ? std::u16string(own->folder.View()) + std::u16string(fileName.View())
                                      : std::u16string();
    // The loop below walks this index, which other steps leave empty.
    library.BuildViewIndex();
    for (QivLibraryFile* book : library.viewIndex) {
        // With a folder known the whole path must match, so a book of the same name in a subfolder
        // is passed over.
        const bool same = wanted.empty() ? SameNoCase(NamePart(book->path.View()), fileName.View())
                                         : SameNoCase(book->path.View(), wanted);
        if (!same) continue;
        // Clearing comes before the new flag is set, so the found book ends as the only selected
        // one.
        library.ClearViewSelection();
        library.focusedBook = book;
        if (book->displayed) book->selected = 1;
        host_.ShowGridRow(book->viewPosition);
        host_.ShowCurrentBook();
        return;
    }
}

void SortAndSelection::RestoreSavedTreeSelection(int32_t kind, const QivWideString& nodeText,
                                                 const QivWideString& fileName) {
    // Only a selection other than the one shown is restored: the values the window gave out
    // come back unchanged from the configuration's first pass.
    if (kind < 0) return;
    int32_t shownKind = 0;
    QivWideString shownText, shownFile;
    GetTreeSelection(shownKind, shownText, shownFile);
    // All three must agree: the same node with another current book is restored in full.
    if (shownKind == kind && shownText == nodeText && shownFile == fileName) return;
    RestoreTreeSelection(kind, nodeText, fileName);
}
