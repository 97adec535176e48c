// The grid's and the controls' side of the library window's persistent selection.

#include <QAction>
#include <QTabWidget>
#include <QTreeWidget>

#include "library/window/library_window.h"

void TAA_Library::ShowPersistentSelection(bool on) {
    actions_.check->setChecked(on);
    actions_.persistent->setChecked(on);
    for (QAction* item : {actions_.select, actions_.deselect, actions_.invert}) item->setEnabled(on);
}
