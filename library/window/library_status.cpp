// The library window's status bar and the controls of its sort sets (tool buttons A, B, C and
// their menu items) and of its persistent selection.

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QTableView>
#include <QHeaderView>

#include "catalogue/library_options.h"
#include "library/window/book_grid_model.h"
#include "library/window/library_window.h"
#include "library/window/status_bar.h"

namespace {

constexpr platform::TextRow kStatusTexts[] = {
    {"Status_1", u"Total books: ", u"Всего книг: "},
    {"Status_6", u"Listed books: ", u"Книг в списке: "},
    {"Status_2", u"Selected books: ", u"Выделено книг: "},
    {"Status_3", u"Size of the selected books: ", u"Размер выделенных книг: "},
    {"Status_4", u"Marked books: ", u"Отмечено книг: "},
    {"Status_5", u"Size of the marked books: ", u"Размер отмеченных книг: "},
};

}  // namespace

QWidget* TAA_Library::BuildStatusBar() {
    Texts().Set(kStatusTexts);
    TntStatusBar1 = new QWidget;
    TntStatusBar1->setObjectName("TntStatusBar1");
    auto* layout = new QHBoxLayout(TntStatusBar1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (size_t i = 0; i < statusPanels.size(); i++) {
        auto* panel = new QLabel;
        panel->setObjectName(QStringLiteral("TntStatusBar1Panel%1").arg(i));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setFixedWidth(0);  // a panel's design width
        layout->addWidget(panel);
        statusPanels[i] = panel;
    }
    // The panels have fixed widths, so the stretch takes the rest of the bar and keeps them packed
    // at the left.
    layout->addStretch(1);
    TntStatusBar1->setFixedHeight(TntStatusBar1->fontMetrics().height() + 6);
    return TntStatusBar1;
}

void TAA_Library::ConnectSortAndSelectionCommands() {
    // The handlers have no parameters, so the checked flag that triggered carries is dropped. With
    // the window as receiver, the connection ends when the window is destroyed.
    const auto bind = [this](QAction* action, void (TAA_Library::*handler)()) {
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, handler);
    };
    void (TAA_Library::*sorts[])() = {&TAA_Library::ToolButtonSortAClick, &TAA_Library::ToolButtonSortBClick,
                                      &TAA_Library::ToolButtonSortCClick};
    // Buttons, items and handlers are paired by index, so the three must keep the same order:
    // index 1 ties the second button and the second item to ToolButtonSortBClick.
    const std::array<QAction*, 3> buttons = SortButtons(), items = SortItems();
    for (size_t k = 0; k < 3; k++) {
        bind(buttons[k], sorts[k]);
        bind(items[k], sorts[k]);
    }
    bind(actions_.check, &TAA_Library::ToolButtonCheckClick);
    bind(actions_.persistent, &TAA_Library::Persistentselection1Click);
    bind(actions_.select, &TAA_Library::Select1Click);
    bind(actions_.deselect, &TAA_Library::Deselect1Click);
    bind(actions_.invert, &TAA_Library::Invert1Click);
    // bind has just enabled these three, so the loop has to follow it for them to start disabled.
    for (QAction* item : {actions_.select, actions_.deselect, actions_.invert}) item->setEnabled(false);
    parts_.sortAndSelection().CheckSortButtons();
}

void TAA_Library::ShowSortSetDown(int32_t set) {
    // The buttons and items are check-style.
    for (int k = 0; k < 3; k++) {
        // Set 1 gives unchecked, checked, unchecked; a set outside 0 to 2 leaves all three
        // unchecked. setChecked does not emit triggered, so the sort handlers do not run from
        // here.
        SortButtons()[size_t(k)]->setChecked(k == set);
        SortItems()[size_t(k)]->setChecked(k == set);
    }
}

void TAA_Library::ShowStatusTexts(const std::array<std::u16string, 6>& texts, bool marked) {
    if (!TntStatusBar1) return;
    const QFontMetrics metrics(TntStatusBar1->font());
    for (size_t i = 0; i < statusPanels.size(); i++) {
        const QString text = QString::fromStdU16String(texts[i]);
        statusPanels[i]->setText(text);
        // Panels 0 to 3 are shown in either case. Without marked, panels 4 and 5 still get their
        // text, but with width 0 and hidden. A shown text 92 pixels wide gets a panel of 100.
        const bool shown = marked || i < 4;
        statusPanels[i]->setFixedWidth(shown ? metrics.horizontalAdvance(text) + 8 : 0);
        statusPanels[i]->setVisible(shown);
    }
    // Paints at once instead of at a later pass of the event loop, so the texts show even while
    // the caller goes on working.
    TntStatusBar1->repaint();
}
