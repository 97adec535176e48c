/*
 * Shows two modal dialogs of the archive import: a list of the archive's members with check marks,
 * and a password prompt. Both set their texts first, then build the controls, then apply the
 * language, since that last step writes into the finished widgets. The member list is filled from
 * the Archive chain when it is shown and emptied when it is hidden, and its rows hold plain
 * pointers to the members. A changed mark goes into the member at once, not on OK. The Updating
 * flag keeps changes made by the code from being handled as the user's.
 */
#include "import/archives/archive_dialogs.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVariant>
#include <QVBoxLayout>

#include <string>

namespace {

// The Col_ keys are put together from the column number in SetColumnCaptions, so their numbers
// must follow the order of the tree's columns.
constexpr platform::TextRow kFilesTexts[] = {
    {"Col_0", u"Extract", u"Извлечь"},
    {"Col_1", u"Size", u"Размер"},
    {"Col_2", u"Filename", u"Имя файла"},
    {"Label1", u"Select All", u"Выбрать все"},
    {"BitBtn4", u"Import All", u"Импортировать все"},
    {"BitBtn3", u"Abort", u"Прервать"},
    {"BitBtn2", u"Do Not Import", u"Не импортировать"},
    {"BitBtn1", u"OK", u"OK"},
};

// The label keys must equal the object names given in BuildControls, because ApplyLanguage looks
// each label's text up by its object name.
constexpr platform::TextRow kPasswordTexts[] = {
    {"TextCaption", u"Enter Archive Password", u"Введите пароль архива"},
    {"Label2", u"Archive:", u"Архив:"},
    {"Label3", u"Filename:", u"Имя файла:"},
    {"Label1", u"Enter Password:", u"Введите пароль:"},
    {"Label4", u"Show Password", u"Показать пароль"},
    {"BitBtn2", u"Cancel", u"Отмена"},
    {"BitBtn1", u"OK", u"OK"},
};


QString Text(const platform::Form& form, const char* key) {
    return QString::fromStdU16String(form.GetText(key));
}

// Uses the form's present size, so callers set the size first. With an available area of 1920 by
// 1040 at the origin, the centre is (959, 519); a 640 by 400 form has its own at (319, 199) and
// moves to (640, 320). Without a screen the form stays where it is.
void PlaceCentred(QWidget* form) {
    if (QScreen* screen = form->screen())
        form->move(screen->availableGeometry().center() - form->rect().center());
}

}  // namespace

// ---- TAA_Files ----------------------------------------------------------------------------------

TAA_Files::TAA_Files() {
    setObjectName(QStringLiteral("TAA_Files"));
    Texts().Set(kFilesTexts);
    BuildControls();
    ApplyLanguage();
}

void TAA_Files::BuildControls() {
    setMinimumSize(640, 400);
    resize(640, 400);
    PlaceCentred(this);

    TntListView1 = new QTreeWidget(this);
    TntListView1->setColumnCount(3);
    TntListView1->setColumnWidth(0, 80);
    TntListView1->setColumnWidth(1, 100);
    TntListView1->setColumnWidth(2, 430);
    TntListView1->setRootIsDecorated(false);
    TntListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // itemChanged fires for any change of a row's data, also one made by the code, hence the
    // Updating test in the handler.
    connect(TntListView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { ListView1Change(item); });
    connect(TntListView1, &QTreeWidget::itemDoubleClicked, this, [this] { ListView1DblClick(); });

    // The panel and the buttons have their designed sizes at the least, and grow with texts
    // that need more room.
    Panel1 = new QWidget(this);
    Panel1->setMinimumHeight(44);
    CheckBox1 = new QCheckBox(Panel1);
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    Label1 = new QLabel(Panel1);
    // A QLabel has no clicked signal; eventFilter turns a mouse release on it into a click on the
    // box.
    Label1->installEventFilter(this);
    Panel2 = new QWidget(Panel1);
    BitBtn4 = new QPushButton(Panel2);
    BitBtn3 = new QPushButton(Panel2);
    BitBtn2 = new QPushButton(Panel2);
    BitBtn1 = new QPushButton(Panel2);
    BitBtn4->setMinimumSize(104, 19);
    BitBtn3->setMinimumSize(104, 19);
    BitBtn2->setMinimumSize(104, 25);
    BitBtn1->setMinimumSize(104, 25);
    SetDefaultButton(BitBtn1);
    SetCancelButton(BitBtn2);
    connect(BitBtn4, &QPushButton::clicked, this, [this] { Button3Click(); });
    // Abort and Cancel are separate results, so the caller can tell the two buttons apart.
    connect(BitBtn3, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Abort); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Cancel); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Ok); });

    auto* smallButtons = new QVBoxLayout;
    smallButtons->setSpacing(2);
    smallButtons->addWidget(BitBtn4);
    smallButtons->addWidget(BitBtn3);
    auto* buttons = new QHBoxLayout(Panel2);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addLayout(smallButtons);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn1);
    auto* bottom = new QHBoxLayout(Panel1);
    bottom->setContentsMargins(8, 4, 8, 4);
    bottom->addWidget(CheckBox1);
    bottom->addWidget(Label1);
    bottom->addStretch();
    bottom->addWidget(Panel2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Only the list has a stretch factor, so it takes the extra height when the form grows.
    layout->addWidget(TntListView1, 1);
    layout->addWidget(Panel1);
}

// Gives the member stored in column 0 of the row, or null for a null item or a row whose pointer
// is not set yet. The row does not own the member, which must outlive it.
QivArchiveFile* TAA_Files::MemberOf(QTreeWidgetItem* item) const {
    return item ? static_cast<QivArchiveFile*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

void TAA_Files::ApplyLanguage() {
    ApplyCaption();
    SetColumnCaptions();
    Label1->setText(Text(*this, "Label1"));
    BitBtn4->setText(Text(*this, "BitBtn4"));
    BitBtn3->setText(Text(*this, "BitBtn3"));
    BitBtn2->setText(Text(*this, "BitBtn2"));
    BitBtn1->setText(Text(*this, "BitBtn1"));
}

void TAA_Files::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TAA_Files::FormShow() {
    BitBtn1->setFocus();
    // Each row is already in the tree when its texts and mark are set, so every one of these steps
    // emits itemChanged. The flag must stay up until the select-all box is set too.
    Updating = true;
    TntListView1->setUpdatesEnabled(false);
    TntListView1->clear();
    // Rows are added in chain order, and CheckBox1Click relies on row n belonging to the nth
    // member.
    for (QivArchiveFile* member = Archive.first; member; member = member->next) {
        auto* item = new QTreeWidgetItem(TntListView1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setText(1, QString::number(member->size));
        item->setText(2, QString::fromStdString(member->name));
        item->setCheckState(0, member->extract ? Qt::Checked : Qt::Unchecked);
        item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(member)));
    }
    TntListView1->setUpdatesEnabled(true);
    SetColumnCaptions();
    // The select-all box: the first member's mark, grayed when the marks differ.
    const bool first = Archive.first ? Archive.first->extract : true;
    // Marks of true, true, false differ from the first and gray the box. With no members nothing
    // differs, and the box is shown checked.
    bool mixed = false;
    for (QivArchiveFile* member = Archive.first; member; member = member->next)
        mixed = mixed || member->extract != first;
    // Tristate is on only while the marks differ; otherwise a user's click could bring the box to
    // the grayed state. Setting the state here does not run CheckBox1Click, which hangs on clicked
    // and not on state changes.
    CheckBox1->setTristate(mixed);
    CheckBox1->setCheckState(mixed ? Qt::PartiallyChecked : first ? Qt::Checked : Qt::Unchecked);
    Updating = false;
}

void TAA_Files::SetColumnCaptions() {
    for (int column = 0; column < 3; ++column)
        TntListView1->headerItem()->setText(column, Text(*this, ("Col_" + std::to_string(column)).c_str()));
}

void TAA_Files::hideEvent(QHideEvent* event) {
    FormClose();
    Form::hideEvent(event);
}

// Drops the rows and with them their pointers to the members. The marks live in the members and
// are not lost.
void TAA_Files::FormClose() {
    Updating = true;
    TntListView1->clear();
    Updating = false;
}

// Copies the row's mark into its member, then compares all members with that new mark. With marks
// true, true, false, checking the third makes them agree and the box becomes checked; unchecking
// the first instead leaves false, true, false and grays it.
void TAA_Files::ListView1Change(QTreeWidgetItem* item) {
    QivArchiveFile* member = MemberOf(item);
    if (Updating || !member)
        return;
    Updating = true;
    member->extract = item->checkState(0) == Qt::Checked;
    bool same = true;
    for (QivArchiveFile* m = Archive.first; m; m = m->next)
        same = same && m->extract == member->extract;
    CheckBox1->setTristate(!same);
    CheckBox1->setCheckState(!same ? Qt::PartiallyChecked : member->extract ? Qt::Checked : Qt::Unchecked);
    Updating = false;
}

// Gives every member and every row the state the click left in the box. Qt steps a tristate box
// from partial to checked, so a click on the grayed box selects all.
void TAA_Files::CheckBox1Click() {
    if (Updating)
        return;
    Updating = true;
    // A click leaves the grayed state for good: the next clicks toggle.
    const bool checked = CheckBox1->checkState() == Qt::Checked;
    // The state is read before this, while the box still has the state the click gave it.
    CheckBox1->setTristate(false);
    CheckBox1->setChecked(checked);
    TntListView1->setUpdatesEnabled(false);
    int row = 0;
    // Walks chain and rows in step. The member is marked even if no row stands at that index.
    // Updating keeps the handler from recounting the whole chain for each row.
    for (QivArchiveFile* member = Archive.first; member; member = member->next, ++row) {
        member->extract = checked;
        if (QTreeWidgetItem* item = TntListView1->topLevelItem(row))
            item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
    TntListView1->setUpdatesEnabled(true);
    Updating = false;
}

void TAA_Files::Label1Click() {
    // Goes through the box's own click, so the box changes state and CheckBox1Click runs just as
    // for a click on the box itself.
    CheckBox1->click();
}

void TAA_Files::ListView1DblClick() {
    QTreeWidgetItem* item = TntListView1->currentItem();
    QivArchiveFile* member = MemberOf(item);
    if (!member)
        return;
    // The change handler copies the new mark into the member and updates the select-all box.
    item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    // Sets the same value again, which matters when the handler returned early because Updating
    // was set.
    member->extract = item->checkState(0) == Qt::Checked;
}

// The result is Ok, as with the OK button; AskMembers being false is what sets the two apart. The
// members' marks are left as they are.
void TAA_Files::Button3Click() {
    AskMembers = false;
    SetModalResult(platform::ModalResult::Ok);
}

bool TAA_Files::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label1 && event->type() == QEvent::MouseButtonRelease) {
        Label1Click();
        // The release ends here and does not reach the label.
        return true;
    }
    return Form::eventFilter(watched, event);
}

// ---- TAA_Password -------------------------------------------------------------------------------

TAA_Password::TAA_Password() {
    setObjectName(QStringLiteral("TAA_Password"));
    Texts().Set(kPasswordTexts);
    BuildControls();
    ApplyLanguage();
}

void TAA_Password::BuildControls() {
    // Qt's tab order follows the order of creation: the edit, the box, Cancel, then OK.
    Label2 = new QLabel(this);
    Panel1 = new QWidget(this);
    LabelArchive = new QLabel(Panel1);
    Label3 = new QLabel(this);
    Panel2 = new QWidget(this);
    LabelFileName = new QLabel(Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3->setObjectName(QStringLiteral("Label3"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(this);
    Edit1->setFixedWidth(360);
    // Matches the box, which starts unchecked; CheckBox1Click keeps the two in step from then on.
    Edit1->setEchoMode(QLineEdit::Password);
    CheckBox1 = new QCheckBox(this);
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    Label4 = new QLabel(this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->installEventFilter(this);
    BitBtn2 = new QPushButton(this);
    BitBtn1 = new QPushButton(this);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Cancel); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Ok); });
    // Return and Escape answer also from the edit.
    SetDefaultButton(BitBtn1);
    SetCancelButton(BitBtn2);

    for (QWidget* panel : {Panel1, Panel2}) {
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(4, 2, 4, 2);
        row->addWidget(panel == Panel1 ? LabelArchive : LabelFileName);
    }
    auto* show = new QHBoxLayout;
    show->addWidget(CheckBox1);
    show->addWidget(Label4);
    show->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn1);
    auto* layout = new QVBoxLayout(this);
    // The casts give all elements of the braced list one type, without which the range-for could
    // not deduce it. The order here is the order from top to bottom.
    for (QWidget* w : {static_cast<QWidget*>(Label2), Panel1, static_cast<QWidget*>(Label3), Panel2,
                       static_cast<QWidget*>(Label1), static_cast<QWidget*>(Edit1)})
        layout->addWidget(w);
    layout->addLayout(show);
    layout->addLayout(buttons);
}

// Needs the finished layout, because the size is taken from its hint after the new texts are in.
void TAA_Password::ApplyLanguage() {
    ApplyCaption();
    for (QLabel* label : {Label2, Label3, Label1, Label4})
        label->setText(Text(*this, label->objectName().toLatin1().constData()));
    BitBtn2->setText(Text(*this, "BitBtn2"));
    BitBtn1->setText(Text(*this, "BitBtn1"));
    // A fixed dialog of its designed size, or larger where the texts of the language need it.
    setFixedSize(minimumSizeHint().expandedTo(QSize(392, 188)));
    PlaceCentred(this);
}

// Changes only how the edit shows its text; what was typed stays.
void TAA_Password::CheckBox1Click() {
    Edit1->setEchoMode(CheckBox1->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

void TAA_Password::Label4Click() {
    CheckBox1->click();
}

// Makes the label beside the box act as part of it, as the member list does with its select-all
// label.
bool TAA_Password::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label4 && event->type() == QEvent::MouseButtonRelease) {
        Label4Click();
        return true;
    }
    return Form::eventFilter(watched, event);
}
