// The library window's tree selection kept across starts, and the grid's and the controls' side
// of the persistent selection.

#include <QAction>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>

#include "common/text/wide_text.h"
#include "catalogue/library_file.h"
#include "library/window/book_grid_model.h"
#include "library/window/library_window.h"

namespace {

std::u16string_view NamePart(std::u16string_view path) {
    const size_t slash = path.find_last_of(u"/\\");
    return slash == path.npos ? path : path.substr(slash + 1);
}

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
    return WideCompareNoCase(a.data(), int(a.size()), b.data(), int(b.size())) == 0;
}

// The fixed node a saved kind restores to; the lists of the others are built on demand, so
// they come back as "All books".
NodeKind RestoredFixedNode(int32_t kind) {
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

void TAA_Library::GetTreeSelection(int32_t& kind, QivWideString& nodeText, QivWideString& fileName) const {
    kind = 0;
    nodeText = QivWideString();
    fileName = QivWideString();
    if (const QTreeWidget* tree = ActiveTreeView())
        if (const QivLibraryIndexItem* entry = NodeEntry(tree->currentItem())) {
            kind = entry->number;
            nodeText = entry->name;
        }
    if (library.focusedBook) fileName = QivWideString(NamePart(library.focusedBook->path.View()));
}

void TAA_Library::RestoreTreeSelection(int32_t kind, const QivWideString& nodeText, const QivWideString& fileName) {
    // The node: a named author or category when its entry still has a node, else its root.
    QivLibraryIndexItem* entry = nullptr;
    if (kind == kNodeAuthor) entry = library.authorTreeIndex.Find(nodeText.View());
    if (kind == kNodeCategory) entry = library.categoryIndex.Find(nodeText.View());
    if (entry && entry->treeNode) {
        auto* node = static_cast<QTreeWidgetItem*>(entry->treeNode);
        QTreeWidget* tree = node->treeWidget();
        {
            const QSignalBlocker quiet(tree);
            tree->setCurrentItem(node);
        }
        if (TntPageControl->currentWidget() == tree)
            SelectTreeNode(node);
        else
            TntPageControl->setCurrentWidget(tree);  // the page change lists its current node
    } else {
        SelectFixedNode(RestoredFixedNode(kind));
    }
    if (fileName.IsEmpty()) return;
    // The book: the first listed one at the books folder under the saved name.
    const QivLibraryCollection* own = library.firstCollection;
    while (own && own->kind != QivLibraryCollection::kOwnLibrary) own = own->next;
    const std::u16string wanted = own && !own->folder.IsEmpty()
                                      ? std::u16string(own->folder.View()) + std::u16string(fileName.View())
                                      : std::u16string();
    library.BuildViewIndex();
    for (QivLibraryFile* book : library.viewIndex) {
        const bool same = wanted.empty() ? SameNoCase(NamePart(book->path.View()), fileName.View())
                                         : SameNoCase(book->path.View(), wanted);
        if (!same) continue;
        library.ClearViewSelection();
        library.focusedBook = book;
        if (book->displayed) book->selected = 1;
        ShowGridRow(book->viewPosition);
        ShowCurrentBook();
        return;
    }
}

int32_t TAA_Library::GridRowHeight() const { return DrawGrid1->verticalHeader()->defaultSectionSize(); }

void TAA_Library::RepaintGrid() { DrawGrid1->viewport()->update(); }

void TAA_Library::ShowPersistentSelection(bool on) {
    actions_.check->setChecked(on);
    actions_.persistent->setChecked(on);
    for (QAction* item : {actions_.select, actions_.deselect, actions_.invert}) item->setEnabled(on);
}
