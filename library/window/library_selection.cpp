// The grid's and the controls' side of the library window's persistent selection.

#include <QAction>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>

#include "library/window/library_window.h"

int32_t TAA_Library::GridRowHeight() const { return DrawGrid1->verticalHeader()->defaultSectionSize(); }

void TAA_Library::ShowPersistentSelection(bool on) {
    actions_.check->setChecked(on);
    actions_.persistent->setChecked(on);
    for (QAction* item : {actions_.select, actions_.deselect, actions_.invert}) item->setEnabled(on);
}
