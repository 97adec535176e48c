#include "app/bookmarks_form.h"

#include "book/bookmark.h"
#include "book/go_to_position.h"
#include "book/parag_info.h"
#include "book/render_parag.h"
#include "platform/forms/message_box.h"
#include "view/percent_form.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

namespace {

constexpr platform::TextRow kTexts[] = {
    {"TextCaption", u"Bookmarks", u"Закладки"},
    {"Col_0", u"Position", u"Позиция"},
    {"Col_1", u"Text", u"Текст"},
    {"Text00", u"Are you sure, what you want to delete all bookmarks ?", u"Вы уверены, что хотите удалить все закладки?"},
    {"ToolButton7", u"Bookmarks", u"Закладки"},
    {"ToolButton8", u"Chapters", u"Главы"},
    {"ToolButton1", u"Set Bookmark", u"Поставить закладку"},
    {"ToolButton2", u"Go to Bookmark", u"Перейти к закладке"},
    {"ToolButton6", u"Go to to the Custom Position", u"Перейти к произвольной позиции"},
    {"ToolButton3", u"Delete Bookmark", u"Удалить закладку"},
    {"ToolButton4", u"Deleta All Bookmarks", u"Удалить все закладки"},
    {"ToolButton5", u"Close", u"Закрыть"},
};

constexpr int kDataRole = Qt::UserRole;

// A text from a book on one line: every code unit below 32 (line breaks too) a space.
QString OneLine(const QivWideString& text) {
    std::u16string line(text.View());
    for (char16_t& unit : line)
        if (unit < 32)
            unit = u' ';
    return QString::fromStdU16String(line);
}

QivBookmarkObject* BookmarkOf(const QTreeWidgetItem* item) {
    return item ? reinterpret_cast<QivBookmarkObject*>(item->data(0, kDataRole).value<quintptr>()) : nullptr;
}

// Makes the list's entry nearest to position (of the entries' positions, in list order) current
// and scrolls to it; nothing when the list is empty.
void SelectNearest(QTreeWidget& list, const std::vector<int64_t>& positions, int64_t position) {
    if (const int n = NearestEntry(positions, position); n >= 0) {
        QTreeWidgetItem* item = list.topLevelItem(n);
        list.setCurrentItem(item);
        list.scrollToItem(item);
    }
}

}  // namespace

TAA_Bookmarks::TAA_Bookmarks(QWidget* parent) : Form(parent) {
    Texts().Set(kTexts);
    BuildControls();
    confirm = [this](const std::u16string& text) {
        return platform::MessageDlg(text, platform::DialogType::Confirmation,
                                    platform::kButtonYes | platform::kButtonNo) == platform::ModalResult::Yes;
    };
    ApplyLanguage();
}

TAA_Bookmarks::~TAA_Bookmarks() = default;

void TAA_Bookmarks::BuildControls() {
    setObjectName(QStringLiteral("TAA_Bookmarks"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setMinimumSize(320, 240);
    resize(560, 400);
    auto tool = [this](QToolButton*& button, const char* name, QStyle::StandardPixmap picture, bool check) {
        button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setIcon(style()->standardIcon(picture));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAutoRaise(true);
        button->setCheckable(check);
    };
    tool(ToolButton7, "ToolButton7", QStyle::SP_FileDialogListView, true);
    tool(ToolButton8, "ToolButton8", QStyle::SP_FileDialogDetailedView, true);
    tool(ToolButton1, "ToolButton1", QStyle::SP_FileDialogNewFolder, false);
    tool(ToolButton2, "ToolButton2", QStyle::SP_ArrowForward, false);
    tool(ToolButton6, "ToolButton6", QStyle::SP_FileDialogContentsView, false);
    tool(ToolButton3, "ToolButton3", QStyle::SP_TrashIcon, false);
    tool(ToolButton4, "ToolButton4", QStyle::SP_DialogDiscardButton, false);
    tool(ToolButton5, "ToolButton5", QStyle::SP_DialogCloseButton, false);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    for (QToolButton* b : {ToolButton7, ToolButton8, ToolButton1, ToolButton2, ToolButton6, ToolButton3, ToolButton4})
        barLayout->addWidget(b);
    barLayout->addStretch(1);
    barLayout->addWidget(ToolButton5);

    TntListView1 = new QTreeWidget(this);
    TntListView1->setObjectName(QStringLiteral("TntListView1"));
    TntListView1->setColumnCount(2);
    TntListView1->setRootIsDecorated(false);
    TntListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TntListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    TntListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TntListView1->setTextElideMode(Qt::ElideRight);
    TntListView1->setUniformRowHeights(true);
    TntListView1->header()->setStretchLastSection(false);
    TntListView1->setColumnWidth(0, 80);
    TntListView1->setColumnWidth(1, 1280);
    TntMemo1 = new QPlainTextEdit(this);
    TntMemo1->setObjectName(QStringLiteral("TntMemo1"));
    TntMemo1->installEventFilter(this);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(TntListView1);
    splitter->addWidget(TntMemo1);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(bar);
    layout->addWidget(splitter, 1);

    connect(ToolButton7, &QToolButton::clicked, this, [this] { ToolButton7Click(); });
    connect(ToolButton8, &QToolButton::clicked, this, [this] { ToolButton8Click(); });
    connect(ToolButton1, &QToolButton::clicked, this, [this] { AddBookmarkClick(); });
    connect(ToolButton2, &QToolButton::clicked, this, [this] { TntListView1DblClick(); });
    connect(ToolButton6, &QToolButton::clicked, this, [this] { ToolButton6Click(); });
    connect(ToolButton3, &QToolButton::clicked, this, [this] { Button3Click(); });
    connect(ToolButton4, &QToolButton::clicked, this, [this] { ToolButton4Click(); });
    connect(ToolButton5, &QToolButton::clicked, this, [this] { ToolButton5Click(); });
    connect(TntListView1, &QTreeWidget::itemDoubleClicked, this, [this] { TntListView1DblClick(); });
    connect(TntListView1, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    // The note being edited goes into the bookmark it belongs to before another one is shown.
    connect(TntListView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        StoreNote();
        CurrentChanged(current);
    });
}

void TAA_Bookmarks::ApplyLanguage() {
    ApplyCaption();
    for (QToolButton* b : {ToolButton7, ToolButton8, ToolButton1, ToolButton2, ToolButton6, ToolButton3, ToolButton4,
                           ToolButton5})
        b->setToolTip(QString::fromStdU16String(GetText(b->objectName().toStdString())));
    TntListView1->setHeaderLabels(
        {QString::fromStdU16String(GetText("Col_0")), QString::fromStdU16String(GetText("Col_1"))});
}

platform::ModalResult TAA_Bookmarks::ShowBookmarks() {
    const platform::ModalResult result = ShowModal();
    StoreNote();
    return result;
}

void TAA_Bookmarks::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    FormShow();
}

void TAA_Bookmarks::FormShow() {
    SetModeButtons();
    FillList(true);
    ApplyLanguage();
    TntListView1->setFont(context.listFont);
    QPalette palette = TntListView1->palette();
    if (context.listColor.isValid())
        palette.setColor(QPalette::Text, context.listColor);
    TntListView1->setPalette(palette);
    TntMemo1->setFont(context.noteFont);
}

bool TAA_Bookmarks::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TntMemo1 && event->type() == QEvent::FocusOut)
        StoreNote();
    return Form::eventFilter(watched, event);
}

void TAA_Bookmarks::SetModeButtons() {
    ToolButton7->setChecked(ListMode == 0);
    ToolButton8->setChecked(ListMode == 1);
}

void TAA_Bookmarks::FillList(bool select) {
    TntListView1->setUpdatesEnabled(false);
    TntListView1->clear();
    if (ListMode == 0)
        FillBookmarks(select);
    else
        FillChapters(select);
    TntListView1->setUpdatesEnabled(true);
}

void TAA_Bookmarks::FillBookmarks(bool select) {
    if (!context.engine)
        return;
    std::vector<int64_t> positions;
    for (QivBookmarkObject* b = context.engine->bookmarks.first; b; b = b->next) {
        // A new list shows nothing selected: no mark of an earlier selection may delete a bookmark.
        b->Mark = 0;
        auto* item = new QTreeWidgetItem(TntListView1);
        item->setText(0, QString::fromStdString(PercentText(b->Position, context.bookStart, context.bookEnd)));
        item->setText(1, OneLine(b->Note));
        item->setData(0, kDataRole, QVariant::fromValue(reinterpret_cast<quintptr>(b)));
        positions.push_back(b->Position);
    }
    if (select)
        SelectNearest(*TntListView1, positions, Position);
}

void TAA_Bookmarks::FillChapters(bool select) {
    if (!context.engine)
        return;
    std::vector<int64_t> positions;
    for (const QivChapterEntry& chapter : ReadChapters(*context.engine)) {
        auto* item = new QTreeWidgetItem(TntListView1);
        item->setText(0, QString::fromStdString(PercentText(int64_t(chapter.start), context.bookStart, context.bookEnd)));
        item->setText(1, OneLine(chapter.text));
        item->setData(0, kDataRole, chapter.section + 1);
        positions.push_back(int64_t(chapter.start));
    }
    if (select)
        SelectNearest(*TntListView1, positions, Position);
}

bool TAA_Bookmarks::InList(const QivBookmarkObject* bookmark) const {
    if (!context.engine)
        return false;
    for (const QivBookmarkObject* b = context.engine->bookmarks.first; b; b = b->next)
        if (b == bookmark)
            return true;
    return false;
}

QTreeWidgetItem* TAA_Bookmarks::ItemOf(const QivBookmarkObject* bookmark) const {
    for (int i = 0; i < TntListView1->topLevelItemCount(); ++i)
        if (BookmarkOf(TntListView1->topLevelItem(i)) == bookmark)
            return TntListView1->topLevelItem(i);
    return nullptr;
}

void TAA_Bookmarks::SelectionChanged() {
    if (ListMode != 0)
        return;
    for (int i = 0; i < TntListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = TntListView1->topLevelItem(i);
        if (QivBookmarkObject* b = BookmarkOf(item); b && InList(b))
            b->Mark = item->isSelected() ? 1 : 0;
    }
}

void TAA_Bookmarks::CurrentChanged(QTreeWidgetItem* current) {
    QivBookmarkObject* b = ListMode == 0 ? BookmarkOf(current) : nullptr;
    if (b && InList(b)) {
        CurrentBookmark = b;
        TntMemo1->setPlainText(QString::fromStdU16String(std::u16string(b->Note.View())));
    } else {
        CurrentBookmark = nullptr;
        TntMemo1->clear();
    }
    TntMemo1->document()->setModified(false);
}

void TAA_Bookmarks::StoreNote() {
    if (!CurrentBookmark || !TntMemo1->document()->isModified())
        return;
    if (!InList(CurrentBookmark)) {
        CurrentBookmark = nullptr;
        TntMemo1->clear();
        TntMemo1->document()->setModified(false);
        return;
    }
    std::u16string text = TntMemo1->toPlainText().toStdU16String();
    text = text.substr(0, text.find(u'\0'));
    CurrentBookmark->Note = text.empty() ? QivWideString() : QivWideString(text);
    TntMemo1->document()->setModified(false);
    if (QTreeWidgetItem* item = ItemOf(CurrentBookmark))
        item->setText(1, OneLine(CurrentBookmark->Note));
}

void TAA_Bookmarks::AddBookmarkClick() {
    if (ListMode != 0)
        return;
    if (context.addBookmarkHere)
        context.addBookmarkHere();
    FillList(false);
}

void TAA_Bookmarks::TntListView1DblClick() {
    QTreeWidgetItem* item = TntListView1->currentItem();
    if (!item || !item->isSelected() || !context.engine)
        return;
    if (ListMode == 0) {
        QivBookmarkObject* b = BookmarkOf(item);
        if (!b || !InList(b))
            return;
        Position = b->Position;
    } else {
        const int n = item->data(0, kDataRole).toInt();
        QivParagInfo& index = context.engine->sections;
        const QivParagInfoObject* entry = n >= 1 ? index.Entry(n - 1) : nullptr;
        if (!entry)
            return;
        Position = int64_t(entry->position);
    }
    SetModalResult(platform::ModalResult::Ok);
}

void TAA_Bookmarks::ToolButton6Click() {
    TAA_Percent* percent = context.percentDialog;
    if (!percent)
        return;
    // The window takes only the percentage: a page scheme left checked by the main window's
    // command would have the user type a page that this window never reads.
    percent->CheckMode(0);
    percent->TotalLength = context.bookEnd - context.bookStart;
    if (percent->ShowModal() != platform::ModalResult::Ok)
        return;
    const std::optional<int64_t> target = PercentTarget(percent->Percent, context.bookStart, context.bookEnd);
    if (!target)
        return;
    Position = *target;
    SetModalResult(platform::ModalResult::Ok);
}

void TAA_Bookmarks::Button3Click() {
    if (ListMode != 0 || !context.engine)
        return;
    CurrentBookmark = nullptr;
    for (QivBookmarkObject* b = context.engine->bookmarks.first; b;) {
        QivBookmarkObject* next = b->next;
        if (b->Mark)
            delete b;
        b = next;
    }
    FillList(false);
}

void TAA_Bookmarks::ToolButton4Click() {
    if (ListMode != 0 || !context.engine || !confirm(GetText("Text00")))
        return;
    CurrentBookmark = nullptr;
    context.engine->bookmarks.Clear();
    FillList(false);
}

void TAA_Bookmarks::ToolButton5Click() {
    SetModalResult(platform::ModalResult::Cancel);
}

void TAA_Bookmarks::ToolButton7Click() {
    TntListView1->clear();
    ListMode = 0;
    SetModeButtons();
    FillList(true);
}

void TAA_Bookmarks::ToolButton8Click() {
    TntListView1->clear();
    ListMode = 1;
    SetModeButtons();
    FillList(true);
}
