// The library window's keys on the trees, which go to the shortcuts; an edit field of the panel
// takes the shortcuts away while it has the focus. The grid's keys, wheel and buttons are its own
// (LibraryBookGrid).

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeWidget>

#include "library/window/library_window.h"
#include "platform/forms/key_codes.h"

namespace {

// The trees' keys, and the edit panel's enter and exit, which take the menu shortcuts away and
// give them back.
class LibraryInputFilter : public QObject {
public:
    explicit LibraryInputFilter(TAA_Library& window) : QObject(&window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress: return KeyPress(watched, *static_cast<QKeyEvent*>(event));
            case QEvent::FocusIn:
                if (IsEditField(watched)) window_.shortcuts().RemoveMenuShortcuts();
                break;
            case QEvent::FocusOut:
                if (IsEditField(watched)) window_.shortcuts().ApplyMenuShortcuts();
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
        if (qobject_cast<QTreeWidget*>(watched)) return window_.shortcuts().HandleShortcutKey(virtualKey, key.modifiers());
        return false;
    }

    TAA_Library& window_;
};

}  // namespace

void TAA_Library::InstallInputHandlers() {
    auto* filter = new LibraryInputFilter(*this);
    for (QTreeWidget* tree : {TntTreeViewCategory, TntTreeViewAuthor, TntTreeViewOther}) tree->installEventFilter(filter);
    for (QWidget* field : editPanel_.Fields()) field->installEventFilter(filter);
}
