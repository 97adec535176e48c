// The grid's and the controls' side of the library window's persistent selection, and the trees'
// side of its tree selection kept across starts.

#include <QAction>
#include <QTabWidget>
#include <QTreeWidget>

#include "library/window/library_window.h"

void TAA_Library::ShowPersistentSelection(bool on) {
    actions_.check->setChecked(on);
    actions_.persistent->setChecked(on);
    for (QAction* item : {actions_.select, actions_.deselect, actions_.invert}) item->setEnabled(on);
}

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
