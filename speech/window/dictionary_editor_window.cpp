/*
 * Lets the user edit the rules of a pronunciation dictionary in a two-column list with two edit
 * fields, and hear either field spoken. Dictionary has to be set before the window is shown:
 * showing builds the edit model from it, and hiding drops both. The buttons and menu items share
 * handlers that change the edit model, reset the table and then select the row the model returns.
 * A reset makes the list forget its current row and selection, so handlers read these first. Every
 * way of closing passes FormCloseQuery, which saves a changed dictionary before the window hides.
 */
#include "speech/window/dictionary_editor_window.h"

#include "book/options.h"
#include "platform/forms/message_box.h"
#include "platform/native_path.h"

#include <QAction>
#include <QBrush>
#include <QCloseEvent>
#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QHideEvent>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// The keys "ListA_Caption" to "TextCaption" are the editor's own; the others name its controls.
constexpr platform::TextRow kTexts[] = {
    {"ListA_Caption", u"Text", u"Текст"},
    {"ListB_Caption", u"Pronunciation", u"Произношение"},
    {"Text01", u"Dictionary: ", u"Словарь: "},
    {"Text02", u"Are you sure, what you want to delete this is records ?",
     u"Вы уверены, что хотите удалить эти записи?"},
    {"Text03", u"Save changes to ", u"Сохранить изменения в "},
    {"TextCaption", u"Edit pronunciation dictionary", u"Правка словаря произношения"},
    {"TextNotRead",
     u"The dictionary is not saved: its file could not be read when it was opened, and writing it would lose the "
     u"rules the file holds. ",
     u"Словарь не сохранён: его файл не удалось прочитать при открытии, и запись уничтожила бы правила, которые в "
     u"нём есть. "},
    {"TextNoFile", u"The file could not be opened.", u"Файл не удалось открыть."},
    {"TextNoMark", u"The file does not begin with the UTF-16 byte-order mark.",
     u"Файл не начинается с метки порядка байтов UTF-16."},
    {"TextReadError", u"The file could not be read to its end.", u"Файл не удалось прочитать до конца."},
    {"TextWriteFailed", u"The dictionary could not be written; its file is left as it was: ",
     u"Словарь не удалось записать; его файл остался прежним: "},
    {"LabelA", u"Text", u"Текст"},
    {"LabelB", u"Pronunciation", u"Произношение"},
    {"HintSpeak", u"Speak", u"Произнести"},
    {"HintNew", u"New", u"Новое"},
    {"HintApply", u"Apply", u"Применить"},
    {"HintDelete", u"Delete", u"Удалить"},
    {"HintTest", u"Test", u"Проверить"},
    {"HintTestSpeak", u"Test && Speak", u"Проверить и произнести"},
    {"ButtonClose", u"Close", u"Закрыть"},
    {"MenuFile", u"File", u"Файл"},
    {"MenuSave", u"Save Dictionary", u"Сохранить словарь"},
    {"MenuClose", u"Close", u"Закрыть"},
    {"MenuEdit", u"Edit", u"Правка"},
    {"MenuNew", u"New", u"Новое"},
    {"MenuApply", u"Apply", u"Применить"},
    {"MenuTest", u"Test", u"Проверить"},
    {"MenuSpeak", u"Test && Speak", u"Проверить и произнести"},
    {"MenuDelete", u"Delete", u"Удалить"},
    {"MenuTools", u"Tools", u"Сервис"},
    {"MenuFind", u"Find Dublicate", u"Найти повтор"},
};

// Multiplied by the dots per inch before the division by 96, so the integer result stays exact: at
// 120 dots per inch the columns become 200 * 120 / 96 = 250 and 500 pixels wide.
constexpr int kTextColumnWidth = 200;  // at 96 dots per inch
constexpr int kPronunciationColumnWidth = 400;
const QColor kOrange(255, 192, 0);
const QColor kLightGrey(240, 240, 240);

QString Text(const platform::Form& form, const char* key) {
    return QString::fromStdU16String(form.GetText(key));
}

QivWideString Wide(const QString& text) {
    return QivWideString(text.toStdU16String());
}

// The small empty square with a double black border that stands before each row's text.
const QPixmap& RowSquare() {
    // Built on first use rather than at program start, because a QPixmap needs the running GUI
    // application.
    static const QPixmap square = [] {
        QPixmap p(9, 9);
        p.fill(Qt::white);
        QPainter painter(&p);
        painter.setPen(Qt::black);
        // With a one-pixel pen, drawRect covers one pixel more than the size given: this border
        // fills pixels 0 to 8 of the 9, the inner one pixels 2 to 6, leaving a white ring between
        // them and a white 3 by 3 centre.
        painter.drawRect(0, 0, 8, 8);
        painter.drawRect(2, 2, 4, 4);
        return p;
    }();
    return square;
}

// Selected rows show the highlight only while the list has the focus; otherwise they keep the
// row's own colours.
class RowDelegate : public QStyledItemDelegate {
public:
    // The view is also the parent, so it deletes the delegate and view_ stays valid for as long as
    // the delegate paints.
    explicit RowDelegate(QTableView* view) : QStyledItemDelegate(view), view_(view) {}

protected:
    // Only the painted state changes. The rows stay selected in the selection model, so Delete
    // still acts on them while they show no highlight.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!view_->hasFocus())
            option->state &= ~QStyle::State_Selected;
    }

private:
    QTableView* view_;
};

// The list gives no row the focus when it takes the keyboard focus itself: until the user
// chooses a row, Apply adds a rule instead of changing the first one.
class RuleList : public QTableView {
public:
    using QTableView::QTableView;

protected:
    void focusInEvent(QFocusEvent* event) override {
        // Calls the scroll area's handler directly, past QAbstractItemView's, which would make an
        // item current when there is none.
        QAbstractScrollArea::focusInEvent(event);
        // The delegate's highlight depends on the focus, so the visible rows have to be painted
        // again when the focus arrives.
        viewport()->update();
    }
};

// Makes a text-only button that never takes the focus. A click therefore leaves the focus in the
// list or edit field, and the selected rows keep their highlight while a button acts on them.
QToolButton* SpeedButton(QWidget* parent, const char* name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

// ---- the rows -------------------------------------------------------------------------------------

int DictRulesTable::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is itself a cell and has no children, so Qt must be told 0
    // for it here and in columnCount.
    return parent.isValid() ? 0 : model_.RowCount();
}

int DictRulesTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant DictRulesTable::data(const QModelIndex& index, int role) const {
    const int32_t row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        // Row texts are read only while the model is in step; otherwise the cells stay blank.
        // ShowRule and the delete handler keep to the same condition.
        if (!model_.InStep())
            return QString();
        return QString::fromStdU16String(index.column() == 0 ? model_.RowText(row).ToWideString()
                                                             : model_.Pronunciation(row).ToWideString());
    case Qt::DecorationRole:
        return index.column() == 0 ? QVariant(RowSquare()) : QVariant();
    case Qt::ForegroundRole:
        // The text colour is fixed because the row backgrounds are fixed and light; a dark system
        // palette would otherwise put light text on them.
        return QBrush(Qt::black);
    case Qt::BackgroundRole:
        // The duplicate colour wins over the stripes. Without it, rows 0, 2 and 4 are white and
        // rows 1, 3 and 5 grey.
        if (model_.IsDuplicate(row))
            return QBrush(kOrange);
        return QBrush(row % 2 != 0 ? kLightGrey : QColor(Qt::white));
    default:
        return {};
    }
}

QVariant DictRulesTable::headerData(int section, Qt::Orientation orientation, int role) const {
    // The section is used as an index into captions_, so anything but 0 or 1 is turned away before
    // the read.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 1)
        return {};
    return captions_[section];
}

void DictRulesTable::SetCaptions(const QString& text, const QString& pronunciation) {
    captions_[0] = text;
    captions_[1] = pronunciation;
    emit headerDataChanged(Qt::Horizontal, 0, 1);
}

// A full reset instead of row-by-row notices. The attached view drops its current index and
// selection without a currentChanged signal, so the edit fields keep their text and FocusedRow
// returns -1 until a row is selected again.
void DictRulesTable::Reset() {
    beginResetModel();
    endResetModel();
}

// ---- the window -----------------------------------------------------------------------------------

TAA_SpchDictEdit::TAA_SpchDictEdit(QivSAPI4* mainOlder, const QivOptions* settings) : settings_(settings) {
    setObjectName(QStringLiteral("AA_SpchDictEdit"));
    // The texts go in first, since ApplyLanguage below reads them. It also needs the controls and
    // the menu to exist, and BuildMenu needs the layout that BuildControls makes.
    Texts().Set(kTexts);
    BuildControls();
    BuildMenu();
    ApplyLanguage();
    if (mainOlder != nullptr)
        older.Open(mainOlder, true);
    // Opened in any case, while the older context is opened only when the caller hands one over.
    newer.Open(this);
}

// The newer context goes first (it is declared after the older).
TAA_SpchDictEdit::~TAA_SpchDictEdit() = default;

void TAA_SpchDictEdit::BuildControls() {
    // The layout holds the window at least as large as its controls.
    resize(640, 460);
    // Centres the window in the part of the screen free of task bars. With 1920 by 1080 available,
    // the centre (959, 539) less the window's own (319, 229) puts the corner at (640, 310).
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());

    auto* top = new QWidget(this);
    TntLabelDictName = new QLabel(top);
    TntLabelDictName->setObjectName(QStringLiteral("TntLabelDictName"));
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(8, 4, 8, 4);
    topLayout->addWidget(TntLabelDictName, 1);

    TntListView1 = new RuleList(this);
    TntListView1->setObjectName(QStringLiteral("TntListView1"));
    // Must come before the connect to selectionModel() below: setModel gives the view a new
    // selection model, and a connection made to an earlier one would hear nothing from this list.
    TntListView1->setModel(&table_);
    TntListView1->setItemDelegate(new RowDelegate(TntListView1));
    TntListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be selected for deletion, while the fields and Apply work with the single
    // current row.
    TntListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TntListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Scroll bar values count rows, not pixels; SelectRow relies on this when it adds a number of
    // rows to the bar's value.
    TntListView1->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    TntListView1->setShowGrid(false);
    TntListView1->setWordWrap(false);
    TntListView1->verticalHeader()->hide();
    TntListView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    TntListView1->horizontalHeader()->setHighlightSections(false);
    TntListView1->horizontalHeader()->setSectionsClickable(false);
    connect(TntListView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { TntListView1Change(); });

    auto* bottom = new QWidget(this);
    LabelA = new QLabel(bottom);
    LabelA->setObjectName(QStringLiteral("LabelA"));
    TntEditA = new QLineEdit(bottom);
    TntEditA->setObjectName(QStringLiteral("TntEditA"));
    SpeedButton1 = SpeedButton(bottom, "SpeedButton1");
    LabelB = new QLabel(bottom);
    LabelB->setObjectName(QStringLiteral("LabelB"));
    TntEditB = new QLineEdit(bottom);
    TntEditB->setObjectName(QStringLiteral("TntEditB"));
    SpeedButton2 = SpeedButton(bottom, "SpeedButton2");
    SpeedButtonNew = SpeedButton(bottom, "SpeedButtonNew");
    SpeedButtonApply = SpeedButton(bottom, "SpeedButtonApply");
    SpeedButtonDelete = SpeedButton(bottom, "SpeedButtonDelete");
    SpeedButtonTest = SpeedButton(bottom, "SpeedButtonTest");
    SpeedButtonSpeak = SpeedButton(bottom, "SpeedButtonSpeak");
    ButtonClose = new QPushButton(bottom);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    // In a dialog, an auto-default button can be pressed by Enter from an edit field, which here
    // would close the window.
    ButtonClose->setAutoDefault(false);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(SpeedButtonNew, &QToolButton::clicked, this, [this] { SpeedButtonNewClick(); });
    connect(SpeedButtonApply, &QToolButton::clicked, this, [this] { SpeedButtonApplyClick(); });
    connect(SpeedButtonDelete, &QToolButton::clicked, this, [this] { SpeedButtonDeleteClick(); });
    connect(SpeedButtonTest, &QToolButton::clicked, this, [this] { SpeedButtonTestClick(); });
    connect(SpeedButtonSpeak, &QToolButton::clicked, this, [this] { SpeedButtonSpeakClick(); });
    connect(ButtonClose, &QPushButton::clicked, this, [this] { CloseWith(platform::ModalResult::Ok); });

    auto* fields = new QHBoxLayout;
    fields->addWidget(LabelA);
    fields->addWidget(TntEditA, 1);
    fields->addWidget(SpeedButton1);
    fields->addSpacing(8);
    fields->addWidget(LabelB);
    fields->addWidget(TntEditB, 2);
    fields->addWidget(SpeedButton2);
    auto* buttons = new QHBoxLayout;
    for (QToolButton* b : {SpeedButtonNew, SpeedButtonApply, SpeedButtonDelete, SpeedButtonTest, SpeedButtonSpeak})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(ButtonClose);
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(8, 4, 8, 8);
    bottomLayout->addLayout(fields);
    bottomLayout->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(TntListView1, 1);
    layout->addWidget(bottom);

    // Runs after the layouts are complete, so that the list's inner widgets and the edit fields
    // all get the filter. A control added later needs its own installEventFilter call, or
    // shortcuts would not work from it.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

// Adds the menus with empty titles. ApplyLanguage fills them in by object name, so each object
// name given here must also be a key in kTexts.
void TAA_SpchDictEdit::BuildMenu() {
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    layout()->setMenuBar(MainMenu1);
    // Makes one menu item whose handler is a member function, so a menu item and its button can
    // run the same code.
    auto item = [this](QMenu* menu, const char* name, QKeySequence keys, void (TAA_SpchDictEdit::*handler)()) {
        QAction* action = menu->addAction(QString());
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        // Shown in the menu; the form's key preview runs it (the focused control never takes it).
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return action;
    };
    QMenu* file = MainMenu1->addMenu(QString());
    file->setObjectName(QStringLiteral("MenuFile"));
    MenuSave = item(file, "MenuSave", QKeySequence(Qt::CTRL | Qt::Key_S), &TAA_SpchDictEdit::MenuSaveClick);
    // Has no shortcut and is left out of the list in PreviewKey; Escape closes the window there.
    MenuClose = item(file, "MenuClose", QKeySequence(), &TAA_SpchDictEdit::MenuCloseClick);
    QMenu* edit = MainMenu1->addMenu(QString());
    edit->setObjectName(QStringLiteral("MenuEdit"));
    MenuNew = item(edit, "MenuNew", QKeySequence(Qt::CTRL | Qt::Key_A), &TAA_SpchDictEdit::SpeedButtonNewClick);
    MenuApply = item(edit, "MenuApply", QKeySequence(Qt::CTRL | Qt::Key_E), &TAA_SpchDictEdit::SpeedButtonApplyClick);
    MenuTest = item(edit, "MenuTest", QKeySequence(Qt::CTRL | Qt::Key_T), &TAA_SpchDictEdit::SpeedButtonTestClick);
    MenuSpeak = item(edit, "MenuSpeak", QKeySequence(Qt::CTRL | Qt::Key_P), &TAA_SpchDictEdit::SpeedButtonSpeakClick);
    MenuDelete =
        item(edit, "MenuDelete", QKeySequence(Qt::CTRL | Qt::Key_Delete), &TAA_SpchDictEdit::SpeedButtonDeleteClick);
    QMenu* tools = MainMenu1->addMenu(QString());
    tools->setObjectName(QStringLiteral("MenuTools"));
    MenuFind = item(tools, "MenuFind", QKeySequence(Qt::CTRL | Qt::Key_F), &TAA_SpchDictEdit::MenuFindClick);
}

// Sets every visible text from the current language and can run again while the window is open,
// since it changes only texts and column widths and leaves the rows and fields alone.
void TAA_SpchDictEdit::ApplyLanguage() {
    ApplyCaption();
    SetColumns();
    LabelA->setText(Text(*this, "LabelA"));
    LabelB->setText(Text(*this, "LabelB"));
    ButtonClose->setText(Text(*this, "ButtonClose"));
    const struct {
        QToolButton* button;
        const char* key;
    } buttons[] = {{SpeedButton1, "HintSpeak"}, {SpeedButton2, "HintSpeak"},      {SpeedButtonNew, "HintNew"},
                   {SpeedButtonApply, "HintApply"}, {SpeedButtonDelete, "HintDelete"}, {SpeedButtonTest, "HintTest"},
                   {SpeedButtonSpeak, "HintTestSpeak"}};
    // The buttons carry no pictures here: they show their hints as their texts too.
    for (const auto& b : buttons) {
        b.button->setText(Text(*this, b.key));
        b.button->setToolTip(Text(*this, b.key));
    }
    for (QMenu* menu : MainMenu1->findChildren<QMenu*>())
        menu->setTitle(Text(*this, menu->objectName().toLatin1().constData()));
    for (QAction* action : {MenuSave, MenuClose, MenuNew, MenuApply, MenuTest, MenuSpeak, MenuDelete, MenuFind})
        action->setText(Text(*this, action->objectName().toLatin1().constData()));
    // Before the window is shown the label stays empty; FormShow writes the name then.
    if (Dictionary != nullptr && isVisible())
        TntLabelDictName->setText(Text(*this, "Text01") + QString::fromStdU16String(Dictionary->name.ToWideString()));
}

// The columns with their captions, at widths scaled by the screen's dots per inch.
void TAA_SpchDictEdit::SetColumns() {
    table_.SetCaptions(Text(*this, "ListA_Caption"), Text(*this, "ListB_Caption"));
    const int dpi = logicalDpiX();
    TntListView1->setColumnWidth(0, kTextColumnWidth * dpi / 96);
    TntListView1->setColumnWidth(1, kPronunciationColumnWidth * dpi / 96);
}

void TAA_SpchDictEdit::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    // Spontaneous show events come from the window system, as on restoring a minimised window.
    // Running FormShow for them would rebuild the model in the middle of an edit.
    if (!event->spontaneous())
        FormShow();
}

// Starts a fresh editing session each time the window is shown. A null Dictionary gives an empty
// name label, and the Apply, Delete and Test handlers then return at once.
void TAA_SpchDictEdit::FormShow() {
    // Allows the save question again; the previous closing left this set.
    closeQueried_ = false;
    SetColumns();
    TntLabelDictName->clear();
    model_ = QivDictEditModel(Dictionary);
    model_.Show();
    if (Dictionary != nullptr)
        TntLabelDictName->setText(Text(*this, "Text01") + QString::fromStdU16String(Dictionary->name.ToWideString()));
    // Comes after the new model has been filled, so that the list reads its row count and texts
    // from that one.
    table_.Reset();
}

void TAA_SpchDictEdit::hideEvent(QHideEvent* event) {
    Form::hideEvent(event);
    if (event->spontaneous())
        return;  // minimised, not closed
    // The pointer is dropped so that a closed window cannot reach a dictionary its owner may have
    // freed since. It has to be set again before the next show.
    Dictionary = nullptr;
    model_ = QivDictEditModel(nullptr);
    table_.Reset();
}

// The current row, which is not necessarily a selected one, or -1 when there is none. Apply takes
// -1 to mean a new rule.
int32_t TAA_SpchDictEdit::FocusedRow() const {
    const QModelIndex current = TntListView1->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TAA_SpchDictEdit::Refresh() {
    model_.Refresh();
    table_.Reset();
}

void TAA_SpchDictEdit::TntListView1Change() {
    ShowRule(FocusedRow());
}

// Copies a rule into the edit fields. With no current row the fields keep what they hold, so text
// being typed is not wiped when the current row goes away.
void TAA_SpchDictEdit::ShowRule(int32_t row) {
    if (row < 0 || !model_.InStep())
        return;
    TntEditA->setText(QString::fromStdU16String(model_.RowText(row).ToWideString()));
    TntEditB->setText(QString::fromStdU16String(model_.Pronunciation(row).ToWideString()));
}

// Makes a row current and the only one selected, which also fills the edit fields through
// currentChanged. A row outside the table, such as -1 for nothing found, leaves the list as it is.
void TAA_SpchDictEdit::SelectRow(int32_t row) {
    if (row < 0 || row >= table_.rowCount())
        return;
    const QModelIndex index = table_.index(row, 0);
    TntListView1->scrollTo(index, QAbstractItemView::EnsureVisible);
    TntListView1->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // A row far below the top is brought to the middle of the list.
    const int top = std::max(0, TntListView1->rowAt(0));
    const int rowHeight = std::max(1, TntListView1->rowHeight(row));
    const int half = TntListView1->viewport()->height() / rowHeight / 2;
    // Example: ten rows fit, so half is 5. Scrolling to row 50 leaves row 41 at the top; 50 - 41 =
    // 9 exceeds 5, the bar moves on by 4, and row 50 ends five rows below the top.
    if (row - top > half) {
        QScrollBar* bar = TntListView1->verticalScrollBar();
        bar->setValue(bar->value() + (row - top - half));
    }
}

void TAA_SpchDictEdit::SpeedButtonNewClick() {
    // Without a current row the next Apply adds a rule. The fields are cleared after this, and the
    // currentChanged it sends does not refill them, because ShowRule ignores -1.
    TntListView1->selectionModel()->clearCurrentIndex();
    TntEditA->clear();
    TntEditB->clear();
}

void TAA_SpchDictEdit::SpeedButtonApplyClick() {
    if (Dictionary == nullptr)
        return;
    // FocusedRow is read before the reset, which would turn it into -1. The row returned by the
    // model is selected afterwards, since the rule may stand elsewhere in the list.
    const int32_t row = model_.Apply(FocusedRow(), Wide(TntEditA->text()), Wide(TntEditB->text()));
    table_.Reset();
    SelectRow(row);
}

void TAA_SpchDictEdit::SpeedButtonDeleteClick() {
    if (Dictionary == nullptr || !model_.InStep())
        return;
    if (Confirmations() &&
        platform::MessageDlg(GetText("Text02"), platform::DialogType::Confirmation,
                             platform::kButtonYes | platform::kButtonNo) != platform::ModalResult::Yes)
        return;
    // The row numbers are copied out while the selection still exists; the reset below empties it.
    // They come in the order of the selection, not sorted.
    std::vector<int32_t> selected;
    for (const QModelIndex& index : TntListView1->selectionModel()->selectedRows())
        selected.push_back(index.row());
    const int32_t row = model_.Delete(selected, FocusedRow());
    table_.Reset();
    SelectRow(row);
}

void TAA_SpchDictEdit::SpeedButtonTestClick() {
    if (Dictionary == nullptr)
        return;
    // Puts the result of applying the rules to the first field into the second, replacing what was
    // typed there. The dictionary changes only if Apply follows.
    TntEditB->setText(QString::fromStdU16String(model_.Test(Wide(TntEditA->text())).ToWideString()));
}

void TAA_SpchDictEdit::SpeedButtonSpeakClick() {
    SpeedButtonTestClick();
    // Paints at once, so that the new pronunciation is on screen before speaking starts and
    // possibly holds up the thread.
    TntEditB->repaint();
    SpeakText(Wide(TntEditB->text()));
}

void TAA_SpchDictEdit::SpeedButton1Click() {
    SpeakText(Wide(TntEditA->text()));
}

void TAA_SpchDictEdit::SpeedButton2Click() {
    SpeakText(Wide(TntEditB->text()));
}

// The interface setting goes along with both contexts, so the choice between them is made in
// SpeakDictionaryText. Without settings nothing is spoken.
void TAA_SpchDictEdit::SpeakText(const QivWideString& text) {
    if (settings_ != nullptr)
        SpeakDictionaryText(older, newer, settings_->SpeechInterface, settings_->SpeechEngine, settings_->SpeechOutput,
                            text);
}

void TAA_SpchDictEdit::MenuFindClick() {
    // The search is given the current row, so repeating the command can move on from the duplicate
    // selected last.
    SelectRow(model_.FindDuplicate(FocusedRow()));
}

// Without settings no questions are asked: Delete removes the rows at once and closing saves a
// changed dictionary directly.
bool TAA_SpchDictEdit::Confirmations() const {
    return settings_ != nullptr && settings_->Confirmations != 0;
}

// Needs a non-null Dictionary. A load failure other than a missing file or a missing byte-order
// mark is reported as a read error.
std::u16string TAA_SpchDictEdit::NotReadText() const {
    const char* reason = "TextReadError";
    if (Dictionary->loadFailure == QivDictLoadFailure::NoFile)
        reason = "TextNoFile";
    else if (Dictionary->loadFailure == QivDictLoadFailure::NoByteOrderMark)
        reason = "TextNoMark";
    return GetText("TextNotRead") + GetText(reason);
}

// Saves and tells the user of the two failures it knows. Both messages read Dictionary, so the
// model may return those results only when there is one.
QivDictEditModel::SaveResult TAA_SpchDictEdit::SaveDictionary() {
    const QivDictEditModel::SaveResult result = model_.Save();
    if (result == QivDictEditModel::SaveResult::kNotRead)
        platform::MessageDlg(NotReadText(), platform::DialogType::Error, platform::kButtonOk);
    else if (result == QivDictEditModel::SaveResult::kWriteFailed)
        platform::MessageDlg(GetText("TextWriteFailed") + Dictionary->path.ToWideString(), platform::DialogType::Error,
                             platform::kButtonOk);
    return result;
}

// Only a changed dictionary is written when the window closes (closing unchanged, by Escape too,
// leaves the file alone).
void TAA_SpchDictEdit::FormCloseQuery() {
    // One closing can come here twice, through CloseWith and then closeEvent. The flag is set
    // before the question is shown, so the user is asked once per showing.
    if (closeQueried_)
        return;
    closeQueried_ = true;
    if (!model_.SavesOnClose())
        return;
    if (Confirmations()) {
        const std::u16string question = GetText("Text03") + Dictionary->name.ToWideString() + u".dic ?";
        // Answering No skips the save but does not stop the closing; the callers go on either way.
        if (platform::MessageDlg(question, platform::DialogType::Confirmation,
                                 platform::kButtonYes | platform::kButtonNo) != platform::ModalResult::Yes)
            return;
    }
    SaveDictionary();
}

void TAA_SpchDictEdit::CloseWith(platform::ModalResult result) {
    // The save has to come before the window hides, because hideEvent clears Dictionary and the
    // model.
    FormCloseQuery();
    SetModalResult(result);
    if (!isModal())
        hide();
}

// Reached when the window is closed from its title bar, and puts the same save question as
// CloseWith.
void TAA_SpchDictEdit::closeEvent(QCloseEvent* event) {
    FormCloseQuery();
    Form::closeEvent(event);
}

bool TAA_SpchDictEdit::PreviewKey(QKeyEvent& event) {
    // The keypad flag is masked out, so Escape counts with or without it, but not together with
    // Ctrl, Shift or Alt.
    if (event.key() == Qt::Key_Escape && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        CloseWith(platform::ModalResult::Cancel);
        return true;
    }
    const QKeySequence keys(event.keyCombination());
    // Shortcuts are matched here, ahead of the focused control. Ctrl+A in an edit field thus
    // starts a new rule instead of selecting the text.
    for (QAction* action : {MenuSave, MenuNew, MenuApply, MenuTest, MenuSpeak, MenuDelete, MenuFind}) {
        if (action->shortcut() == keys) {
            if (action->isEnabled())
                action->trigger();
            // The key is used up even when its action is disabled, so it does not fall through to
            // the edit field.
            return true;
        }
    }
    return false;
}

void TAA_SpchDictEdit::keyPressEvent(QKeyEvent* event) {
    // Handles keys that reach the window itself; keys for the controls are previewed in
    // eventFilter.
    if (!PreviewKey(*event))
        Form::keyPressEvent(event);
}

bool TAA_SpchDictEdit::eventFilter(QObject* watched, QEvent* event) {
    // The first control a key reaches previews it; a key it leaves goes on to the parents
    // without a second preview doing anything.
    if (event->type() == QEvent::KeyPress && isAncestorOf(qobject_cast<QWidget*>(watched)))
        return PreviewKey(*static_cast<QKeyEvent*>(event));
    return Form::eventFilter(watched, event);
}
