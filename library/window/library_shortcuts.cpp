// The library window's keyboard shortcuts (a table of 50 actions with two codes each), the
// grid's Ctrl+A, its wheel and its right and middle mouse buttons.

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QWheelEvent>

#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "library/window/library_window.h"
#include "platform/forms/key_codes.h"

namespace {

// The menu item of each library action; null for the actions without one (25 to 28).
constexpr const char* kActionItems[kLibraryActionCount] = {
    "ImporttheBookfromtheFile1",
    "ImporttextfromtheClipboard1",
    "ReadtheBook1",
    "EdittheBooksInfo1",
    "DetectAuthorandTitle1",
    "DetectAuthorSurname1",
    "ResetSurname1",
    "SetPercentat01",
    "SetPercentat1001",
    "RenametheBooks1",
    "RepacktheBooks1",
    "DeletetheBooks1",
    "FindtheBooks1",
    "Previoustreenode1",
    "Persistentselection1",
    "Select1",
    "Deselect1",
    "Invert1",
    "Applysortmode11",
    "Applysortmode21",
    "Applysortmode31",
    "Options1",
    "ExporttheBooks1",
    "CopytheBooks1",
    "ExporttheBookstoWAVMP3Files1",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "SaveAll1",
    "CloseLibrary1",
    "CloseApplication1",
    "ChangeCase1",
    "ExportImageSequence1",
    "ConnectExternalLibrary1",
    "DisconnectExternalLibrary1",
    "ConnectExternalDatabase1",
    "DisconnectExternalDatabase1",
    "ExportListoftheBookstoDatabase1",
    "CopytheBooksfromtheExternalLibrarytoMainLibrary1",
    "FindDifferencesBetweentheMainLibraryandExternalCollection1",
    "FindDuplicatesBetweentheMainLibraryandExternalCollection1",
    "CopytheBooksfromtheCollection1",
    "ExportListoftheBookstoDatabasefromtheCollection1",
    "ExportListoftheBookstoHTML1",
    "ExportListoftheBookstoHTMLfromtheCollection1",
    "SimpleSearch1",
    "SelectNewDuplicates1",
    "SelectOldDuplicates1",
    "ExportOriginalBook1",
};

// Actions from 32 on are reached through their menu items only.
constexpr int kKeyActionCount = 32;
constexpr int kActionCategoryPage = 25;
constexpr int kActionSaveBook = 28;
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
                if (IsEditField(watched)) window_.RemoveMenuShortcuts();
                break;
            case QEvent::FocusOut:
                if (IsEditField(watched)) window_.ApplyMenuShortcuts();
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
        if (qobject_cast<QTreeWidget*>(watched)) return window_.HandleShortcutKey(virtualKey, key.modifiers());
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
    for (QWidget* field : editPanel_.Fields()) field->installEventFilter(filter);
}

void TAA_Library::ApplyMenuShortcuts() {
    for (int i = 0; i < kLibraryActionCount; i++) {
        if (!kActionItems[i]) continue;
        if (auto* item = MainMenu1->findChild<QAction*>(kActionItems[i]))
            item->setShortcut(platform::KeySequenceOfShortcut(mainWindow->LibraryShortcutEntry(i).first));
    }
}

void TAA_Library::RemoveMenuShortcuts() {
    for (const char* name : kActionItems) {
        if (!name) continue;
        if (auto* item = MainMenu1->findChild<QAction*>(name)) item->setShortcut(QKeySequence());
    }
}

bool TAA_Library::HandleShortcutKey(uint16_t virtualKey, Qt::KeyboardModifiers modifiers) {
    if (virtualKey == 0) return false;
    const uint16_t code = platform::ShortcutCode(virtualKey, modifiers);
    if (code == 0) return false;
    for (int i = 0; i < kLibraryActionCount; i++) {
        const ShortcutEntry entry = mainWindow->LibraryShortcutEntry(i);
        if (entry.first != code && entry.second != code) continue;
        return i < kKeyActionCount && RunLibraryAction(i);
    }
    return false;
}

bool TAA_Library::RunLibraryAction(int action) {
    if (action < 0 || action >= kKeyActionCount) return false;
    if (action >= kActionCategoryPage && action < kActionSaveBook) {
        TntPageControl->setCurrentIndex(action - kActionCategoryPage);
        return true;
    }
    if (action == kActionSaveBook) {
        CommitEditPanel();
        return true;
    }
    // The action's menu item carries its handler; a disabled item does nothing, as its menu.
    if (auto* item = MainMenu1->findChild<QAction*>(kActionItems[action])) item->trigger();
    return true;
}

bool TAA_Library::DrawGrid1KeyDown(uint16_t virtualKey, Qt::KeyboardModifiers modifiers) {
    if (virtualKey == kVirtualKeyA && (modifiers & Qt::ControlModifier)) {
        // Every listed book selected; the focused book stays the focused one.
        for (QivLibraryFile* book = library.firstDisplayed; book; book = book->nextDisplayed) book->selected = 1;
        DrawGrid1->viewport()->update();
        ShowCurrentBook();
        return true;
    }
    return HandleShortcutKey(virtualKey, modifiers);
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
    auto* node = static_cast<QTreeWidgetItem*>(entry->treeNode);
    QTreeWidget* tree = node->treeWidget();
    {
        const QSignalBlocker quiet(tree);
        tree->setCurrentItem(node);
    }
    if (TntPageControl->currentWidget() == tree)
        SelectTreeNode(node);  // selected again: the list is built anew
    else
        TntPageControl->setCurrentWidget(tree);
    // The pressed book stays the focused one in the new list.
    if (book->displayed) SelectBook(book);
}
