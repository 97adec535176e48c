// The library window's edit panel takes the menu shortcuts away while one of its edit fields has
// the focus, and gives them back when it leaves. The grid's keys, wheel and buttons are the grid's
// own (LibraryBookGrid), the trees' keys the tree pages' (LibraryTreePages).

#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "library/window/library_window.h"

namespace {

class LibraryInputFilter : public QObject {
public:
    explicit LibraryInputFilter(TAA_Library& window) : QObject(&window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::FocusIn:
                if (IsEditField(watched)) window_.components().shortcuts().RemoveMenuShortcuts();
                break;
            case QEvent::FocusOut:
                if (IsEditField(watched)) window_.components().shortcuts().ApplyMenuShortcuts();
                break;
            default: break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool IsEditField(QObject* watched) const {
        return qobject_cast<QLineEdit*>(watched) || qobject_cast<QPlainTextEdit*>(watched);
    }

    TAA_Library& window_;
};

}  // namespace

void TAA_Library::InstallInputHandlers() {
    auto* filter = new LibraryInputFilter(*this);
    for (QWidget* field : components_.editPanel().Fields()) field->installEventFilter(filter);
}
