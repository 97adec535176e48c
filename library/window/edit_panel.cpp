// The library window's edit panel under the grid: the six fields of the current book, filled when
// the current book changes and committed into the catalogue when a field is left; the tree
// history it keeps up to date, and "Previous Tree Node".

#include <QAction>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

#include "common/text/wide_text.h"
#include "catalogue/catalogue_texts.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "library/window/library_window.h"
#include "library/window/tree_history.h"
#include "platform/forms/key_codes.h"

namespace {

constexpr platform::TextRow kPanelTexts[] = {
    {"LabelAuthor", u"Author", u"Автор"},
    {"LabelTitle", u"Title", u"Название"},
    {"LabelSeries", u"Series", u"Серия"},
    {"LabelNumber", u"Number", u"Номер"},
    {"LabelCategory", u"Category", u"Категория"},
    {"LabelComments", u"Comments", u"Комментарии"},
    {"TextEditA", u"Use menu", u"Используйте меню"},
    {"TextEditB", u" or press '%' for group editing", u" или нажмите '%' для группового редактирования"},
    {"SpeedButtonFindAuthor", u"To find all books of the author", u"Найти все книги автора"},
    {"SpeedButtonFindSeries", u"To find all books of a series", u"Найти все книги серии"},
};

// Memos keep their lines with CR LF in the catalogue; the widget shows them with LF.
QString MemoText(const QivWideString& text) {
    return QString::fromStdU16String(std::u16string(text.View())).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QivWideString FromMemo(const QPlainTextEdit* memo) {
    return QivWideString(memo->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toStdU16String());
}

QivWideString FromEdit(const QLineEdit* edit) { return QivWideString(edit->text().toStdU16String()); }

QString ToQString(const QivWideString& text) { return QString::fromStdU16String(std::u16string(text.View())); }

bool SeveralSelected(const QivLibrary& library) {
    int selected = 0;
    for (const QivLibraryFile* book = library.firstDisplayed; book; book = book->nextDisplayed)
        if (book->selected && ++selected > 1) return true;
    return false;
}

// The memo's lines as one line: a line break (CR LF in the catalogue) becomes one blank, any
// other control unit goes.
QivWideString AsOneLine(const QString& memo) {
    std::u16string out;
    for (char16_t unit : memo.toStdU16String()) {
        if (unit == u'\r' || unit == u'\n')
            out += u' ';
        else if (unit >= 0x20)
            out += unit;
    }
    return QivWideString(out);
}

}  // namespace

QWidget* TAA_Library::BuildEditPanel() {
    Texts().Set(kPanelTexts);
    PanelEdit = new QWidget;
    PanelEdit->setObjectName("PanelEdit");
    PanelEditLeft = new QWidget(PanelEdit);
    PanelEditLeft->setObjectName("PanelEditLeft");
    PanelEditRight = new QWidget(PanelEdit);
    PanelEditRight->setObjectName("PanelEditRight");

    const auto label = [](const char* name, QWidget* buddy) {
        auto* l = new QLabel;
        l->setObjectName(name);
        l->setBuddy(buddy);
        return l;
    };
    const auto memo = [](const char* name) {
        auto* m = new QPlainTextEdit;
        m->setObjectName(name);
        m->setTabChangesFocus(true);
        return m;
    };
    const auto edit = [](const char* name) {
        auto* e = new QLineEdit;
        e->setObjectName(name);
        return e;
    };
    TntMemoAuthor = memo("TntMemoAuthor");
    TntEditTitle = edit("TntEditTitle");
    TntEditSeries = edit("TntEditSeries");
    TntEditNumber = edit("TntEditNumber");
    TntMemoCategory = memo("TntMemoCategory");
    TntMemoComments = memo("TntMemoComments");
    SpeedButtonFindAuthor = new QToolButton;
    SpeedButtonFindAuthor->setObjectName("SpeedButtonFindAuthor");
    SpeedButtonFindAuthor->setText("A");
    SpeedButtonFindSeries = new QToolButton;
    SpeedButtonFindSeries->setObjectName("SpeedButtonFindSeries");
    SpeedButtonFindSeries->setText("S");

    auto* left = new QGridLayout(PanelEditLeft);
    left->setContentsMargins(2, 2, 2, 2);
    left->addWidget(label("LabelAuthor", TntMemoAuthor), 0, 0);
    left->addWidget(TntMemoAuthor, 0, 1, 1, 3);
    left->addWidget(SpeedButtonFindAuthor, 0, 4);
    left->addWidget(label("LabelTitle", TntEditTitle), 1, 0);
    left->addWidget(TntEditTitle, 1, 1, 1, 4);
    left->addWidget(label("LabelSeries", TntEditSeries), 2, 0);
    left->addWidget(TntEditSeries, 2, 1);
    left->addWidget(label("LabelNumber", TntEditNumber), 2, 2);
    left->addWidget(TntEditNumber, 2, 3);
    left->addWidget(SpeedButtonFindSeries, 2, 4);
    left->setColumnStretch(1, 1);
    auto* right = new QGridLayout(PanelEditRight);
    right->setContentsMargins(2, 2, 2, 2);
    right->addWidget(label("LabelCategory", TntMemoCategory), 0, 0);
    right->addWidget(TntMemoCategory, 0, 1);
    right->addWidget(label("LabelComments", TntMemoComments), 1, 0);
    right->addWidget(TntMemoComments, 1, 1);
    right->setColumnStretch(1, 1);
    // The two halves are placed by PanelEditResize, not by a layout.
    const int height = TntEditTitle->sizeHint().height();
    PanelEdit->setFixedHeight(4 * height + 12);
    PanelEdit->installEventFilter(this);
    for (QWidget* field : std::initializer_list<QWidget*>{TntMemoAuthor, TntEditTitle, TntEditSeries, TntEditNumber,
                                                          TntMemoCategory, TntMemoComments})
        field->installEventFilter(this);
    SpeedButtonFindAuthor->setEnabled(false);
    SpeedButtonFindSeries->setEnabled(false);
    connect(SpeedButtonFindAuthor, &QToolButton::clicked, this, &TAA_Library::SpeedButtonFindAuthorClick);
    connect(SpeedButtonFindSeries, &QToolButton::clicked, this, &TAA_Library::SpeedButtonFindSeriesClick);
    connect(TntMemoAuthor, &QPlainTextEdit::textChanged, this, &TAA_Library::UpdateFindButtons);
    connect(TntEditTitle, &QLineEdit::textChanged, this, &TAA_Library::UpdateFindButtons);
    return PanelEdit;
}

void TAA_Library::ApplyEditPanelTexts() {
    for (const char* name : {"LabelAuthor", "LabelTitle", "LabelSeries", "LabelNumber", "LabelCategory", "LabelComments"})
        PanelEdit->findChild<QLabel*>(name)->setText(QString::fromStdU16String(GetText(name)));
    SpeedButtonFindAuthor->setToolTip(QString::fromStdU16String(GetText("SpeedButtonFindAuthor")));
    SpeedButtonFindSeries->setToolTip(QString::fromStdU16String(GetText("SpeedButtonFindSeries")));
    if (!library.previewBook && !library.focusedBook) ClearEditPanel(SeveralSelected(library));
}

void TAA_Library::PanelEditResize() {
    const int half = PanelEdit->width() / 2;
    PanelEditLeft->setGeometry(0, 0, half, PanelEdit->height());
    PanelEditRight->setGeometry(half, 0, half, PanelEdit->height());
}

void TAA_Library::SetEditPanelEnabled(bool enabled) {
    for (QWidget* half : {PanelEditLeft, PanelEditRight})
        for (QWidget* control : half->findChildren<QWidget*>())
            if (control != SpeedButtonFindAuthor && control != SpeedButtonFindSeries) control->setEnabled(enabled);
}

void TAA_Library::ShowCurrentBook() {
    UpdateStatusBar();
    if (holdFlag) return;
    QivLibraryFile* current = library.focusedBook;
    rememberedRow = current ? current->viewPosition : -1;
    if (const QTreeWidget* tree = ActiveTreeView())
        if (QivLibraryIndexItem* entry = EntryOf(tree->currentItem()))
            AddTreeHistory(library.treeHistory, entry, rememberedRow, true);
    const bool group = SeveralSelected(library);
    QivLibraryFile* book = group || (current && current->unavailable) ? nullptr : current;
    if (book) {
        TntEditTitle->setText(ToQString(book->title));
        TntEditSeries->setText(ToQString(book->seriesPath));
        TntEditNumber->setText(ToQString(book->lastSeriesLevel));
        TntMemoAuthor->setPlainText(MemoText(book->authors));
        TntMemoCategory->setPlainText(MemoText(book->categories));
        TntMemoComments->setPlainText(MemoText(book->comments));
        for (QLineEdit* edit : {TntEditTitle, TntEditSeries, TntEditNumber}) edit->setModified(false);
        for (QPlainTextEdit* memo : {TntMemoAuthor, TntMemoCategory, TntMemoComments}) memo->document()->setModified(false);
        SetEditPanelEnabled(true);
        UpdateFindButtons();
    } else {
        ClearEditPanel(group);
    }
    if (book != library.previewBook && library.previewBook) {
        library.previewBook = nullptr;
        RepaintPreview();
        library.SaveChangedFiles(this, mainWindow->SavingCaption());
    }
}

void TAA_Library::ClearEditPanel(bool group) {
    library.previewBook = nullptr;
    std::u16string text;
    if (group) {
        text = GetText("TextEditA");
        if (const uint16_t shortcut = mainWindow->LibraryShortcut(kActionEditBooks)) {
            std::u16string more = GetText("TextEditB");
            const std::u16string key = platform::ShortcutText(shortcut).toStdU16String();
            for (size_t at = more.find(u'%'); at != more.npos; at = more.find(u'%', at + key.size()))
                more.replace(at, 1, key);
            text += more;
        }
    }
    const QString shown = QString::fromStdU16String(text);
    for (QLineEdit* edit : {TntEditTitle, TntEditSeries, TntEditNumber}) {
        edit->setText(shown);
        edit->setModified(false);
    }
    for (QPlainTextEdit* memo : {TntMemoAuthor, TntMemoCategory, TntMemoComments}) {
        memo->setPlainText(shown);
        memo->document()->setModified(false);
    }
    SetEditPanelEnabled(false);
    UpdateFindButtons();
    RepaintPreview();
}

void TAA_Library::OnShownBookRemoved(void* window, void*, QivLibraryFile*) {
    static_cast<TAA_Library*>(window)->ClearEditPanel(false);
}

void TAA_Library::TntControlExit(QObject*) {
    if (QivLibraryFile* book = library.previewBook) {
        const bool title = TntEditTitle->isModified();
        const bool authors = TntMemoAuthor->document()->isModified();
        const bool series = TntEditSeries->isModified();
        const bool number = TntEditNumber->isModified();
        const bool category = TntMemoCategory->document()->isModified();
        const bool comments = TntMemoComments->document()->isModified();
        if (title) book->SetTitle(QivWideString(WideTrim(TntEditTitle->text().toStdU16String())));
        if (authors) {
            book->SetAuthors(RemoveDuplicateLines(FromMemo(TntMemoAuthor)));
            detection->PropagateAuthorName(*book);
        }
        if (series || number) {
            const QivWideString path = series ? NormaliseCataloguePath(FromEdit(TntEditSeries), false) : book->seriesPath;
            const QivWideString level = number ? TrimCatalogueText(FromEdit(TntEditNumber)) : book->lastSeriesLevel;
            book->SetSeries(path.IsEmpty() ? level : QivWideString(std::u16string(path.View()) + u"\\" + std::u16string(level.View())));
        }
        if (title || authors || series || number) book->RenameIfChanged();
        if (category) book->SetCategory(NormaliseCataloguePathLines(FromMemo(TntMemoCategory)));
        if (comments) book->SetComments(FromMemo(TntMemoComments));
        for (QLineEdit* edit : {TntEditTitle, TntEditSeries, TntEditNumber}) edit->setModified(false);
        for (QPlainTextEdit* memo : {TntMemoAuthor, TntMemoCategory, TntMemoComments}) memo->document()->setModified(false);
        if (library.SaveChangedFiles(this, mainWindow->SavingCaption())) {
            RefreshCurrentTreeNode();
            FollowChangedBook(book);
        }
    }
    DrawGrid1->setFocus();
}

void TAA_Library::FollowChangedBook(QivLibraryFile* book) {
    const int page = TntPageControl->currentIndex();
    const bool letterLevel = LibraryOptions(library.libraryOptions).AuthorHierarchy() == 1;
    if ((page == 0 || page == 1) && (!book->displayed || letterLevel)) {
        QivLibraryIndexItem* entry = page == 0 ? book->FindCategoryEntry(nullptr) : book->FindAuthorSeriesEntry(nullptr);
        if (!entry) entry = &FixedEntry(page == 0 ? kNodeCategoryUnknown : kNodeAuthorUnknown);
        FollowEditedBook(book, entry);
    }
    if (book != library.previewBook && book->displayed) {
        library.BuildViewIndex();
        if (book->viewPosition >= 0) ShowGridRow(book->viewPosition);
    }
}

void TAA_Library::FollowEditedBook(QivLibraryFile* book, QivLibraryIndexItem* remembered) {
    auto* node = static_cast<QTreeWidgetItem*>(remembered ? remembered->treeNode : nullptr);
    if (!node) return;
    QivLibraryIndexItem* target = remembered;
    QTreeWidget* tree = node->treeWidget();
    if (tree == ActiveTreeView() && (tree == TntTreeViewAuthor || tree == TntTreeViewCategory)) {
        const bool authors = tree == TntTreeViewAuthor;
        const auto find = [&](void* under) {
            return authors ? book->FindAuthorSeriesEntry(under) : book->FindCategoryEntry(under);
        };
        QivLibraryIndexItem* found = find(nullptr);
        if (found == remembered) {
            if (QivLibraryIndexItem* under = find(tree->currentItem())) found = under;
        }
        if (found && found->treeNode) target = found;
    }
    auto* targetNode = static_cast<QTreeWidgetItem*>(target->treeNode);
    QTreeWidget* targetTree = targetNode->treeWidget();
    TntPageControl->setCurrentWidget(targetTree);
    {
        const QSignalBlocker quiet(targetTree);
        targetTree->setCurrentItem(nullptr);
    }
    SelectTreeNode(targetNode);
}

// ---- tree history -----------------------------------------------------------------------------

void TAA_Library::ToolButtonBackClick() {
    TntControlExit(nullptr);
    QivLibraryTreeUndo& history = library.treeHistory;
    if (history.last) delete history.last;  // the node on screen
    QivLibraryTreeUndoItem* newest = history.last;
    if (!newest) return;
    QivLibraryIndexItem* entry = newest->item;
    const int32_t row = newest->row;
    auto* node = static_cast<QTreeWidgetItem*>(entry->treeNode);
    if (!node) return;
    QTreeWidget* tree = node->treeWidget();
    {
        // The page turns to the tree without listing its node: the node's own selection lists it.
        const QSignalBlocker quiet(TntPageControl);
        TntPageControl->setCurrentWidget(tree);
    }
    {
        const QSignalBlocker quiet(tree);
        tree->setCurrentItem(nullptr);
    }
    tree->setCurrentItem(node);
    if (row >= 0 && row < library.viewCount) {
        library.BuildViewIndex();
        library.ClearViewSelection();
        QivLibraryFile* book = library.viewIndex[size_t(row)];
        book->selected = 1;
        library.focusedBook = book;
    }
    ShowGridRow(row);
    ShowCurrentBook();
}

void TAA_Library::UpdateFindButtons() {
    // A cleared panel shows no book: its notice text is nothing to search for.
    const bool shown = TntEditTitle->isEnabled();
    SpeedButtonFindAuthor->setEnabled(shown &&
                                      (!TntMemoAuthor->toPlainText().isEmpty() || !TntEditTitle->text().isEmpty()));
    SpeedButtonFindSeries->setEnabled(shown && (!TntEditSeries->text().isEmpty() || !TntEditNumber->text().isEmpty()));
}

void TAA_Library::SpeedButtonFindAuthorClick() {
    findDialog->Preset({{LibrarySearchCriteria::kAuthor, AsOneLine(TntMemoAuthor->toPlainText())},
                        {LibrarySearchCriteria::kTitle, FromEdit(TntEditTitle)}});
    ToolButtonFindClick();
}

void TAA_Library::SpeedButtonFindSeriesClick() {
    findDialog->Preset(
        {{LibrarySearchCriteria::kSeries, DetectionCommands::JoinedSeries(FromEdit(TntEditSeries), FromEdit(TntEditNumber))}});
    ToolButtonFindClick();
}
