// The library window's keys, mouse buttons and wheel on the grid and the trees: the grid's
// Ctrl+A, wheel and right and middle buttons; the other keys go to the shortcuts, which an edit
// field of the panel takes away while it has the focus.

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QWheelEvent>

#include <algorithm>

#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "library/window/library_window.h"
#include "platform/forms/key_codes.h"

namespace {

constexpr uint16_t kVirtualKeyA = 0x41;
constexpr int kWheelNotch = 120;

// The grid's and the trees' keys, the grid's wheel, and the edit panel's enter and exit, which
// take the menu shortcuts away and give them back.
class LibraryInputFilter : public QObject {
public:
    explicit LibraryInputFilter(TAA_Library& window) : QObject(&window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress: return KeyPress(watched, *static_cast<QKeyEvent*>(event));
            case QEvent::Wheel:
                if (watched != window_.DrawGrid1->viewport()) break;
                Wheel(*static_cast<QWheelEvent*>(event));
                return true;  // handled: the view does not scroll on its own
            case QEvent::FocusIn:
                if (IsEditField(watched)) window_.parts().shortcuts().RemoveMenuShortcuts();
                break;
            case QEvent::FocusOut:
                if (IsEditField(watched)) window_.parts().shortcuts().ApplyMenuShortcuts();
                break;
            default: break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool IsEditField(QObject* watched) const {
        return qobject_cast<QLineEdit*>(watched) || qobject_cast<QPlainTextEdit*>(watched);
    }

    bool KeyPress(QObject* watched, const QKeyEvent& key) {
        const uint16_t virtualKey = platform::VirtualKeyOf(key);
        if (watched == window_.DrawGrid1) return window_.DrawGrid1KeyDown(virtualKey, key.modifiers());
        if (qobject_cast<QTreeWidget*>(watched))
            return window_.parts().shortcuts().HandleShortcutKey(virtualKey, key.modifiers());
        return false;
    }

    void Wheel(const QWheelEvent& wheel) {
        // A touchpad reports parts of a notch: they add up to whole ones.
        wheelRest_ += wheel.angleDelta().y();
        const int notches = wheelRest_ / kWheelNotch;
        wheelRest_ -= notches * kWheelNotch;
        if (notches != 0) window_.DrawGrid1MouseWheel(notches);
    }

    TAA_Library& window_;
    int wheelRest_ = 0;
};

}  // namespace

void TAA_Library::InstallInputHandlers() {
    DrawGrid1->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    auto* filter = new LibraryInputFilter(*this);
    DrawGrid1->installEventFilter(filter);
    DrawGrid1->viewport()->installEventFilter(filter);
    for (QTreeWidget* tree : {TntTreeViewCategory, TntTreeViewAuthor, TntTreeViewOther}) tree->installEventFilter(filter);
    for (QWidget* field : parts_.editPanel().Fields()) field->installEventFilter(filter);
}

bool TAA_Library::DrawGrid1KeyDown(uint16_t virtualKey, Qt::KeyboardModifiers modifiers) {
    if (virtualKey == kVirtualKeyA && (modifiers & Qt::ControlModifier)) {
        // Every listed book selected; the focused book stays the focused one.
        for (QivLibraryFile* book = library.firstDisplayed; book; book = book->nextDisplayed) book->selected = 1;
        DrawGrid1->viewport()->update();
        ShowCurrentBook();
        return true;
    }
    return parts_.shortcuts().HandleShortcutKey(virtualKey, modifiers);
}


int TAA_Library::TopGridRow() const { return DrawGrid1->verticalScrollBar()->value(); }

void TAA_Library::DrawGrid1MouseWheel(int notches) {
    // One row per notch, as far as the rows go; neither focus nor selection move.
    QScrollBar* bar = DrawGrid1->verticalScrollBar();
    bar->setValue(std::clamp(bar->value() - notches, bar->minimum(), bar->maximum()));
}

void TAA_Library::GridOtherButtonPress(int row, int column, bool middle) {
    if (row < 1 || size_t(row - 1) >= library.viewIndex.size()) return;
    const LibraryOptions options(library.libraryOptions);
    const int32_t choice = middle ? options.MiddleMouseAction() : options.RightMouseAction();
    if (choice == 2 || choice == 3) {
        GridPress(row, column, choice == 2 ? PressKind::Ctrl : PressKind::Shift, false);
        return;
    }
    if (choice != 0 && choice != 1) return;
    QivLibraryFile* book = library.viewIndex[size_t(row - 1)];
    GridPress(row, column, PressKind::Plain, false);
    // The book's entry under the active tree's node, else from the top.
    QTreeWidgetItem* current = ActiveTreeView() ? ActiveTreeView()->currentItem() : nullptr;
    QivLibraryIndexItem* entry = choice == 0 ? book->FindAuthorSeriesEntry(current) : book->FindCategoryEntry(current);
    if (!entry) entry = choice == 0 ? book->FindAuthorSeriesEntry(nullptr) : book->FindCategoryEntry(nullptr);
    if (!entry || !entry->treeNode) return;
    SelectEntryNode(*entry);
    // The pressed book stays the focused one in the new list.
    if (book->displayed) SelectBook(book);
}
