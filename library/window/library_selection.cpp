// The grid's and the controls' side of the library window's persistent selection, and the trees'
// side of its tree selection kept across starts.

#include <QHeaderView>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>

#include "library/window/library_window.h"

int32_t TAA_Library::GridRowHeight() const { return DrawGrid1->verticalHeader()->defaultSectionSize(); }

QivLibraryIndexItem* TAA_Library::SelectedNodeEntry() {
    const QTreeWidget* tree = ActiveTreeView();
    return tree ? NodeEntry(tree->currentItem()) : nullptr;
}

void TAA_Library::SelectEntryNode(QivLibraryIndexItem& entry) {
    auto* node = static_cast<QTreeWidgetItem*>(entry.treeNode);
    QTreeWidget* tree = node->treeWidget();
    {
        const QSignalBlocker quiet(tree);
        tree->setCurrentItem(node);
    }
    if (TntPageControl->currentWidget() == tree)
        SelectTreeNode(node);  // selected again: the list is built anew
    else
        TntPageControl->setCurrentWidget(tree);  // the page change lists its current node
}
