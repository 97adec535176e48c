/*
 * Records visited tree nodes: an entry's older link is deleted before a new one is made, then the
 * oldest goes if there are too many.
 */
#include "library/window/tree_history.h"

void AddTreeHistory(QivLibraryTreeUndo& history, QivLibraryIndexItem* item, int32_t row, bool rowMatters) {
    if (!item) return;
    const QivLibraryTreeUndoItem* newest = history.last;
    if (newest && newest->item == item && (!rowMatters || newest->row == row)) return;
    delete item->historyLink;  // an entry stands in the history at most once
    auto* entry = new QivLibraryTreeUndoItem(&history, item);
    // With 1024 kept, a 1025th drops the oldest.
    if (history.count > kTreeHistoryLimit) delete history.first;
    if (rowMatters) entry->row = row;
}
