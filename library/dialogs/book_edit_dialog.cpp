/*
 * A modal dialog that edits one book's authors, title, series with number, category and comments
 * beside a numbered preview of its text. Edit drives each round: it fills the controls, shows the
 * form, which loads the preview and ranks the drop-down lists, then collects values and modified
 * flags once the form closes. Focus events keep currentField, shown in green, and preview clicks
 * or digit keys put a line's text into that field. An event filter on the form and its children
 * feeds keys, focus changes and resizes to the matching handlers, while the speed buttons rewrite
 * a field's text or its selection.
 */
#include "library/dialogs/book_edit_dialog.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/pictures/canvas_text.h"
#include "common/text/text_utils.h"
#include "common/text/wide_text.h"
#include "library/dialogs/author_suggestions.h"
#include "library/dialogs/book_preview_view.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "catalogue/preview_cache.h"

namespace {

// Each row is a key, the English text and the Russian text. ApplyLanguage and ShowFileName look
// rows up by these key strings, so a renamed key has to change there too.
constexpr platform::TextRow kTexts[] = {
    {"TextCaption", u"Edit book info", u"Сведения о книге"},
    {"LabelAuthor", u"Author", u"Автор"},
    {"LabelTitle", u"Title", u"Название"},
    {"LabelSeries", u"Series", u"Серия"},
    {"LabelNumber", u"Number", u"Номер"},
    {"LabelCategory", u"Category", u"Категория"},
    {"LabelComments", u"Comments", u"Комментарии"},
    {"BitBtnCancelNext", u"Cancel+Next", u"Отмена+Далее"},
    {"BitBtnOKNext", u"&OK+Next", u"&OK+Далее"},
    {"BitBtnCancel", u"Cancel", u"Отмена"},
    {"BitBtnOK", u"&OK", u"&OK"},
    {"Filename", u"Filename: ", u"Имя файла: "},
    {"FileSize", u"File Size: ", u"Размер файла: "},
    {"HintOKNext", u"Ctrl+Shift+Enter", u"Ctrl+Shift+Enter"},
    {"HintCancel", u"Esc", u"Esc"},
    {"HintOK", u"Ctrl+Enter", u"Ctrl+Enter"},
};

// The pictures of the five buttons of each field (case, capital initials, sentence case, capital
// initials with the last word in capitals, last word first): the same in every language.
constexpr const char16_t* kActionFaces[5] = {u"aA", u"Aa Aa", u"Aa aa", u"Aa AA", u"\u21C4"};

// Draws the face into a transparent pixmap instead of giving the button a caption, since
// FieldHeader shows the buttons as icon only. The sizes, 19 pixels wide for the arrow of action 4
// and 32 for the rest, have to agree with the icon sizes set there. An action outside 0 to 4 would
// read past kActionFaces.
QIcon ActionPicture(int action, const QFont& font) {
    QPixmap picture(action == 4 ? 19 : 32, 11);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    QFont small = font;
    small.setPixelSize(9);
    painter.setFont(small);
    painter.setPen(Qt::black);
    painter.drawText(picture.rect(), Qt::AlignCenter, QString::fromStdU16String(kActionFaces[action]));
    return QIcon(picture);
}

// The scroll bar's width while the lines don't fit; ScrollBoxInfoResize sets it to 0 when they do.
constexpr int kScrollBoxWidth = 17;
// Background of the controls that belong to the current field.
const QColor kFieldGreen(0, 255, 0);

QString ToQ(std::u16string_view text) { return QString::fromStdU16String(std::u16string(text)); }
QString ToQ(const QivWideString& text) { return ToQ(text.View()); }

// Memos keep their lines with CR LF in the catalogue; the widget shows them with LF.
QString MemoText(const QivWideString& text) { return ToQ(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }
// The reverse of MemoText: toPlainText separates lines with LF, and each becomes CR LF again, so a
// text goes through the dialog with the catalogue's line ends.
QivWideString FromMemo(const QPlainTextEdit* memo) {
    return QivWideString(memo->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toStdU16String());
}
QivWideString FromEdit(const QLineEdit* edit) { return QivWideString(edit->text().toStdU16String()); }

// A memo's selection as text: Qt gives its line breaks as U+2029.
std::u16string SelectedMemoText(const QPlainTextEdit* memo) {
    // The break has to become LF here: MoveLastWordFirst takes units below the blank as line ends,
    // and U+2029 would count as part of a word, joining two authors into one line.
    return memo->textCursor().selectedText().replace(QChar(0x2029), QChar(u'\n')).toStdU16String();
}

std::u16string TrimToLetters(const QivWideString& text) { return WideTrimToLetters(text.ToWideString()); }

// Only the Base and Text roles change. Green comes with black text, so it stays readable when the
// system palette uses light text; switching green off copies both roles from the application
// palette again instead of remembering earlier colours.
void Colour(QWidget* widget, bool green) {
    QPalette palette = widget->palette();
    const QPalette system = QGuiApplication::palette();
    palette.setColor(QPalette::Base, green ? kFieldGreen : system.color(QPalette::Base));
    palette.setColor(QPalette::Text, green ? QColor(Qt::black) : system.color(QPalette::Text));
    widget->setPalette(palette);
}

// The preview's paint, mouse and wheel events go to the editor.
void ViewPaint(void* owner, TQivBookView&, platform::Canvas& canvas) {
    // The owner pointer is the eventOwner that BuildPreview sets to the dialog, which is what
    // makes the cast in these five callbacks valid.
    static_cast<TAA_LibEdit*>(owner)->PaintPreview(canvas);
}
void ViewLeave(void* owner, TQivBookView&) { static_cast<TAA_LibEdit*>(owner)->PreviewMouseLeave(); }
void ViewMouseDown(void* owner, TQivBookView&, Qt::MouseButton button, Qt::KeyboardModifiers, int, int y) {
    static_cast<TAA_LibEdit*>(owner)->PreviewMouseDown(button, y);
}
void ViewMouseMove(void* owner, TQivBookView&, int, int y) { static_cast<TAA_LibEdit*>(owner)->PreviewMouseMove(y); }
void ViewWheel(void* owner, TQivBookView&, int delta) { static_cast<TAA_LibEdit*>(owner)->PreviewMouseWheel(delta); }

// A speed button's action on the first and second text (the series and its number).
bool ChangeTexts(int action, std::u16string& x, std::u16string& y) {
    // Both texts are changed by one decision, so a series and its number stay in step. Callers
    // with a single text pass an empty y, which each case has to tolerate; false means the action
    // is unknown and nothing was changed.
    switch (action) {
        case 0: {
            // A toggle: capitals turn into small letters only when both texts are already all
            // capitals. "Dune" becomes "DUNE" and on the next click "dune". An empty y equals its
            // own upper case, so it doesn't stand in the way.
            const bool capitals = x == WideUpperCase(x) && y == WideUpperCase(y);
            x = capitals ? WideLowerCase(x) : WideUpperCase(x);
            y = capitals ? WideLowerCase(y) : WideUpperCase(y);
            return true;
        }
        case 1: x = WideCapitalizeWords(x), y = WideCapitalizeWords(y); return true;
        case 2:
            // The number continues the sentence begun by the series, so it gets a capital only if
            // the series is empty. y is tested after x has been converted.
            x = WideSentenceCase(x);
            y = x.empty() ? WideSentenceCase(y) : WideLowerCase(y);
            return true;
        case 3: x = WideCapitalizeLastUpper(x), y = WideCapitalizeLastUpper(y); return true;
        case 4: x = TAA_LibEdit::MoveLastWordFirst(x), y = TAA_LibEdit::MoveLastWordFirst(y); return true;
        default: return false;
    }
}

// Keeps the widget's own size and style and replaces just the family.
QFont Arial(const QWidget* widget) {
    QFont font = widget->font();
    font.setFamily(QStringLiteral("Arial"));
    return font;
}

}  // namespace

// ---- building ---------------------------------------------------------------------------------

TAA_LibEdit::TAA_LibEdit(QivLibrary* catalogue, QWidget* parent) : Form(parent), library(catalogue) {
    // The table has to be in place before ApplyLanguage runs at the end of the constructor, as the
    // captions are looked up in it.
    Texts().Set(kTexts);
    setObjectName(QStringLiteral("AA_LibEdit"));
    SetPosition(platform::FormPosition::OwnerFormCenter);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setMinimumSize(640, 400);

    PanelTop = new QWidget;
    PanelTop->setFixedHeight(21);
    LabelFileName = new QLabel(PanelTop);
    LabelFileName->setObjectName(QStringLiteral("LabelFileName"));
    LabelFileName->setFont(Arial(LabelFileName));
    (new QHBoxLayout(PanelTop))->addWidget(LabelFileName);
    PanelTop->layout()->setContentsMargins(4, 0, 4, 0);
    BuildPreview();
    BuildFields();

    auto* bottom = new QWidget;
    bottom->setFixedHeight(232);
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 4, 2);
    bottomLayout->setSpacing(0);
    bottomLayout->addWidget(PanelMain);
    bottomLayout->addLayout(BuildButtons());

    // The panels were created without a parent. Adding them to this layout makes the dialog their
    // parent, so Qt deletes them with it, and puts them in reach of the findChildren call below.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PanelTop);
    layout->addWidget(PanelText, 1);
    layout->addWidget(bottom);

    // The enter events: each control makes its field current, the buttons none.
    const std::pair<QWidget*, int> fields[] = {
        {TntMemoAuthor, kAuthors},          {TntComboBoxAuthor, kAuthors},    {TntEditTitle, kTitle},
        {TntEditSeries, kSeries},           {TntEditNumber, kSeries},         {TntMemoCategory, kCategories},
        {TntComboBoxCategory, kCategories}, {TntMemoComments, kComments},     {BitBtnCancelNext, kNoField},
        {BitBtnOKNext, kNoField},           {BitBtnCancel, kNoField},         {BitBtnOK, kNoField}};
    // Read back in eventFilter on focus and in PreviewMouseDown when the field moves on. Controls
    // without the property, such as the preview, leave the current field as it is when they take
    // the focus.
    for (const auto& [control, field] : fields) control->setProperty("qivField", field);
    // Keys are previewed by the form: every control hands its keys to FormKeyDown first.
    installEventFilter(this);
    // This finds only the widgets that exist and have the dialog as ancestor by now, so it has to
    // follow the building and the layouts. A control added later needs its own installEventFilter,
    // or Esc and the Ctrl keys won't work in it. PanelMain and PanelText already have the filter;
    // Qt moves a repeated one to the front and doesn't call it twice.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
    ApplyLanguage();
    resize(640, 455);
}

// Builds the row above a field: its label, handed back through the reference for ApplyLanguage to
// fill, and the five action buttons. The group is the field's constant and also the first index
// into speedButtons.
QWidget* TAA_LibEdit::FieldHeader(int group, QLabel*& label) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    label = new QLabel;
    layout->addWidget(label);
    layout->addStretch(1);
    for (int action = 0; action < 5; action++) {
        auto* button = new QToolButton;
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setIcon(ActionPicture(action, button->font()));
        button->setIconSize(action == 4 ? QSize(19, 11) : QSize(32, 11));
        button->setFixedSize(action == 4 ? 23 : 36, 15);
        // Without this a click would take the focus from the edit, and ApplyAction, which asks for
        // the series or number edit that has both focus and selection, would fall back to changing
        // both whole texts.
        button->setFocusPolicy(Qt::NoFocus);
        // Field and action packed into one number, which SpeedButtonClick splits again: group 2
        // with action 3 gives 203, then 203 / 100 = 2 and 203 % 100 = 3.
        const int tag = 100 * group + action;
        connect(button, &QToolButton::clicked, this, [this, tag] { SpeedButtonClick(tag); });
        speedButtons[group][action] = button;
        layout->addWidget(button);
    }
    return row;
}

void TAA_LibEdit::BuildFields() {
    TntMemoAuthor = new QPlainTextEdit;
    TntComboBoxAuthor = new QComboBox;
    TntEditTitle = new QLineEdit;
    TntEditSeries = new QLineEdit;
    TntEditNumber = new QLineEdit;
    // The same width as LabelNumber, so the caption stands above its edit.
    TntEditNumber->setFixedWidth(70);
    TntMemoCategory = new QPlainTextEdit;
    TntComboBoxCategory = new QComboBox;
    TntMemoComments = new QPlainTextEdit;
    const std::pair<QWidget*, const char*> controls[] = {
        {TntMemoAuthor, "TntMemoAuthor"},     {TntComboBoxAuthor, "TntComboBoxAuthor"},
        {TntEditTitle, "TntEditTitle"},       {TntEditSeries, "TntEditSeries"},
        {TntEditNumber, "TntEditNumber"},     {TntMemoCategory, "TntMemoCategory"},
        {TntComboBoxCategory, "TntComboBoxCategory"}, {TntMemoComments, "TntMemoComments"}};
    for (const auto& [control, name] : controls) {
        control->setObjectName(QString::fromLatin1(name));
        control->setFont(Arial(control));
    }
    for (QComboBox* list : {TntComboBoxAuthor, TntComboBoxCategory}) list->setMaxVisibleItems(32);
    TntMemoAuthor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The activated signal comes only from a choice by the user, so clearing or filling the list
    // and setting its index to -1 in code don't call the handlers.
    connect(TntComboBoxAuthor, &QComboBox::activated, this, [this](int index) { TntComboBoxAuthorSelect(index); });
    connect(TntComboBoxCategory, &QComboBox::activated, this, [this](int index) { TntComboBoxCategorySelect(index); });

    PanelL = new QWidget;
    auto* left = new QVBoxLayout(PanelL);
    left->setContentsMargins(2, 2, 2, 2);
    left->setSpacing(1);
    left->addWidget(FieldHeader(kAuthors, LabelAuthor));
    left->addWidget(TntMemoAuthor, 1);
    left->addWidget(TntComboBoxAuthor);
    left->addWidget(FieldHeader(kTitle, LabelTitle));
    left->addWidget(TntEditTitle);
    auto* seriesHeader = new QHBoxLayout;
    seriesHeader->addWidget(FieldHeader(kSeries, LabelSeries), 1);
    LabelNumber = new QLabel;
    LabelNumber->setFixedWidth(70);
    seriesHeader->addWidget(LabelNumber);
    left->addLayout(seriesHeader);
    auto* seriesRow = new QHBoxLayout;
    seriesRow->addWidget(TntEditSeries, 1);
    seriesRow->addWidget(TntEditNumber);
    left->addLayout(seriesRow);

    PanelR = new QWidget;
    auto* right = new QVBoxLayout(PanelR);
    right->setContentsMargins(2, 2, 2, 2);
    right->setSpacing(1);
    right->addWidget(FieldHeader(kCategories, LabelCategory));
    right->addWidget(TntMemoCategory, 1);
    right->addWidget(TntComboBoxCategory);
    right->addWidget(FieldHeader(kComments, LabelComments));
    right->addWidget(TntMemoComments, 1);

    // The categories and comments on the left, the authors, title and series on the right; their
    // widths follow PanelMain's (PanelMainResize).
    PanelMain = new QWidget;
    // PanelMain has no layout of its own: PanelL and PanelR get their geometry solely from
    // PanelMainResize, which the event filter calls when PanelMain is resized.
    PanelMain->setFixedHeight(200);
    PanelR->setParent(PanelMain);
    PanelL->setParent(PanelMain);
    PanelMain->installEventFilter(this);
}

QHBoxLayout* TAA_LibEdit::BuildButtons() {
    BitBtnCancelNext = new QPushButton;
    BitBtnOKNext = new QPushButton;
    BitBtnCancel = new QPushButton;
    BitBtnOK = new QPushButton;
    // Enter belongs to the memos: only Ctrl+Enter closes with OK.
    for (QPushButton* button : {BitBtnCancelNext, BitBtnOKNext, BitBtnCancel, BitBtnOK}) button->setAutoDefault(false);
    // Next and Cancel are independent answers: this one leaves ok false and next true, so the
    // opener drops out of this book's edits yet learns that another book is wanted. The two
    // buttons without Next leave nextBook at the false set when the round began.
    connect(BitBtnCancelNext, &QPushButton::clicked, this, [this] {
        BitBtnOKNextClick();
        SetModalResult(platform::ModalResult::Cancel);
    });
    connect(BitBtnOKNext, &QPushButton::clicked, this, [this] {
        BitBtnOKNextClick();
        SetModalResult(platform::ModalResult::Ok);
    });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Cancel); });
    connect(BitBtnOK, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Ok); });
    auto* panel1 = new QHBoxLayout;
    panel1->addStretch(1);
    for (QPushButton* button : {BitBtnCancelNext, BitBtnOKNext, BitBtnCancel, BitBtnOK}) panel1->addWidget(button);
    return panel1;
}

void TAA_LibEdit::BuildPreview() {
    PanelText = new QWidget;
    BookView = new TQivBookView;
    BookView->setObjectName(QStringLiteral("BookView"));
    // Passed back as the first argument of the callbacks set below, which cast it to the dialog.
    BookView->eventOwner = this;
    BookView->OnPaint = &ViewPaint;
    BookView->OnLeave = &ViewLeave;
    BookView->OnViewMouseDown = &ViewMouseDown;
    BookView->OnMouseMove = &ViewMouseMove;
    BookView->OnMouseWheel = &ViewWheel;
    ScrollBoxInfo = new QScrollBar(Qt::Vertical);
    ScrollBoxInfo->setObjectName(QStringLiteral("ScrollBoxInfo"));
    ScrollBoxInfo->setTracking(true);
    // Hidden until ScrollBoxInfoResize finds more lines than the panel can show.
    ScrollBoxInfo->setFixedWidth(0);
    // The view reads the scroll position when it paints, so a new value needs no more than a
    // repaint. BookView as context ends the connection when the view is destroyed.
    connect(ScrollBoxInfo, &QScrollBar::valueChanged, BookView, [this] { BookView->update(); });
    auto* layout = new QHBoxLayout(PanelText);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(BookView, 1);
    layout->addWidget(ScrollBoxInfo);
    // The panel's height decides the scroll range, so its resizes go through eventFilter to
    // ScrollBoxInfoResize.
    PanelText->installEventFilter(this);

    // The preview font's line height and the width of the digit column.
    QImage probe(4, 4, QImage::Format_RGB32);
    // The tiny image is only something to measure text on. Font name and size have to match those
    // in PaintPreview, or the painted lines, the scroll range and the line found under the mouse
    // would disagree.
    platform::Canvas canvas(&probe);
    canvas.SetFontName("Courier New");
    canvas.SetFontSize(12);
    // At least 1, so that the scroll step, and the range of a preview that has lines, can't become
    // 0.
    lineHeight = std::max(1, CanvasTextHeight(canvas, QivWideString(u"A1")));
    numberColumn = CanvasTextWidth(canvas, QivWideString(u"0 ")) + 4;
    ScrollBoxInfo->setSingleStep(lineHeight);
}

// Sets the texts that depend on the language and can run again at any time after the controls
// exist, as it builds nothing.
void TAA_LibEdit::ApplyLanguage() {
    ApplyCaption();
    const std::pair<QLabel*, const char*> labels[] = {{LabelAuthor, "LabelAuthor"},     {LabelTitle, "LabelTitle"},
                                                       {LabelSeries, "LabelSeries"},     {LabelNumber, "LabelNumber"},
                                                       {LabelCategory, "LabelCategory"}, {LabelComments, "LabelComments"}};
    for (const auto& [label, key] : labels) label->setText(ToQ(GetText(key)));
    const std::pair<QPushButton*, const char*> buttons[] = {{BitBtnCancelNext, "BitBtnCancelNext"},
                                                             {BitBtnOKNext, "BitBtnOKNext"},
                                                             {BitBtnCancel, "BitBtnCancel"},
                                                             {BitBtnOK, "BitBtnOK"}};
    for (const auto& [button, key] : buttons) button->setText(ToQ(GetText(key)));
    BitBtnOKNext->setToolTip(ToQ(GetText("HintOKNext")));
    BitBtnCancel->setToolTip(ToQ(GetText("HintCancel")));
    BitBtnOK->setToolTip(ToQ(GetText("HintOK")));
    // The file label mixes translated words with the book's data, so it is put together anew.
    ShowFileName();
}

void TAA_LibEdit::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Running FormShow for those would refill the lists and move the user back to the
    // authors in the middle of an edit.
    if (!event->spontaneous()) FormShow();
}

// ---- the opener's round -----------------------------------------------------------------------

void TAA_LibEdit::FillFields(const BookEditFields& shown) {
    // Only the pointer is kept, so the book has to stay alive for the whole round; Edit clears it
    // at the end.
    book = shown.book;
    TntMemoAuthor->setPlainText(MemoText(shown.authors));
    TntEditTitle->setText(ToQ(shown.title));
    TntEditSeries->setText(ToQ(shown.series));
    TntEditNumber->setText(ToQ(shown.number));
    TntMemoCategory->setPlainText(MemoText(shown.category));
    TntMemoComments->setPlainText(MemoText(shown.comments));
    // The flags are cleared after all the texts are set, so that Answer reports changes made
    // during this round and not the filling itself.
    for (QPlainTextEdit* memo : {TntMemoAuthor, TntMemoCategory, TntMemoComments}) memo->document()->setModified(false);
    for (QLineEdit* edit : {TntEditTitle, TntEditSeries, TntEditNumber}) edit->setModified(false);
}

// Returns all the values, changed or not, each with its own modified flag. Code that sets a
// control's text on the user's behalf therefore has to set the flag too, as Qt doesn't count that
// as an edit.
BookEditAnswer TAA_LibEdit::Answer() const {
    BookEditAnswer answer;
    answer.ok = GetModalResult() == platform::ModalResult::Ok;
    answer.next = nextBook;
    answer.values.book = book;
    answer.values.authors = FromMemo(TntMemoAuthor);
    answer.values.title = FromEdit(TntEditTitle);
    answer.values.series = FromEdit(TntEditSeries);
    answer.values.number = FromEdit(TntEditNumber);
    answer.values.category = FromMemo(TntMemoCategory);
    answer.values.comments = FromMemo(TntMemoComments);
    answer.authorsModified = TntMemoAuthor->document()->isModified();
    answer.titleModified = TntEditTitle->isModified();
    answer.seriesModified = TntEditSeries->isModified();
    answer.numberModified = TntEditNumber->isModified();
    answer.categoryModified = TntMemoCategory->document()->isModified();
    answer.commentsModified = TntMemoComments->document()->isModified();
    return answer;
}

// The order matters: the fields and the book are set before the showing, because FormShow loads
// the preview from the book, and the answer is taken before the book is cleared, because it
// carries the pointer. The same dialog can be used for one book after another.
BookEditAnswer TAA_LibEdit::Edit(const BookEditFields& shown, bool nextEnabled) {
    FillFields(shown);
    BitBtnOKNext->setEnabled(nextEnabled);
    BitBtnCancelNext->setEnabled(nextEnabled);
    nextBook = false;
    ShowModal();  // the showing runs FormShow
    FormCloseQuery();
    BookEditAnswer answer = Answer();
    book = nullptr;
    return answer;
}

// ---- showing and closing ----------------------------------------------------------------------

void TAA_LibEdit::LoadPreview() {
    previewLines.clear();
    hasPreview = false;
    if (!book) return;
    hasPreview = true;
    // A preview record in the cache wins over the items held by the book; the return below keeps
    // the lines from being added twice.
    if (book->cacheEntry && book->cacheEntry->previewRecord) {
        const QivOpt& record = *book->cacheEntry->previewRecord;
        for (const QivOpt* child = record.FirstChild(); child; child = record.NextChild(child))
            previewLines.push_back(child->GetText());
        return;
    }
    // Null items are passed over without a gap, so the line numbers used by clicks and digit keys
    // count only lines that exist.
    for (const auto& item : book->previewItems)
        if (item) previewLines.push_back(item->text);
}

void TAA_LibEdit::ShowFileName() {
    // The constructor reaches this through ApplyLanguage too, when there may be no book to
    // describe.
    if (!book) {
        LabelFileName->clear();
        return;
    }
    LabelFileName->setText(ToQ(GetText("Filename") + std::u16string(book->sourceNames.View()) + u"        " +
                               GetText("FileSize")) +
                           QString::fromStdString(GroupDigits(book->sourceSize)));
}

// Brings the dialog to its starting state at each showing. The preview has to be loaded first,
// since both the scroll range and the ranking of the authors are worked out from its lines.
void TAA_LibEdit::FormShow() {
    ShowFileName();
    LoadPreview();
    ScrollBoxInfo->setValue(0);
    ScrollBoxInfoResize();
    ScrollBoxInfo->setEnabled(book != nullptr);
    // The author controls are coloured at once: each showing starts on the authors.
    currentField = kNoField;
    // SelectField returns early for the field that is already current; with kNoField set just
    // before, it does the colouring even if the last round ended on the authors.
    SelectField(kAuthors);
    TntComboBoxAuthor->clear();
    TntComboBoxCategory->clear();
    if (library) {
        // The ranking runs before the dialog appears, but scoring stops once kAuthorRankingBudget,
        // 0.4 seconds, is used up. With no preview the result is empty, and so is the list.
        for (const QivWideString& name : FindAuthorCandidates(library->authorNameIndex, hasPreview ? &previewLines : nullptr))
            TntComboBoxAuthor->addItem(ToQ(name));
        // The names come with a backslash for each tab between levels, so a stored "Fiction", tab,
        // "Crime" is offered, and later put into the memo, as "Fiction\Crime".
        for (const QivWideString& name : FillCategoryList(*library)) TntComboBoxCategory->addItem(ToQ(name));
    }
    // Qt selects the first item when one is added to an empty combo box; -1 shows that nothing has
    // been chosen yet.
    TntComboBoxAuthor->setCurrentIndex(-1);
    TntComboBoxCategory->setCurrentIndex(-1);
    TntComboBoxAuthor->setFocus();
    nextBook = false;
    mouseInside = false;
    BookView->update();
}

void TAA_LibEdit::FormCloseQuery() {
    // The lines are copies needed only while the dialog is shown. LoadPreview makes them again, so
    // keeping them between rounds would just hold memory.
    previewLines.clear();
    previewLines.shrink_to_fit();
    hasPreview = false;
}

// ---- fields -----------------------------------------------------------------------------------

void TAA_LibEdit::SelectField(int field) {
    // Clears the green from all eight controls and then colours those of the new field, so at most
    // one field is marked. A field may own two controls, such as the series and its number;
    // kNoField leaves everything in system colours.
    if (field == currentField) return;
    for (QWidget* control : std::initializer_list<QWidget*>{TntMemoAuthor, TntComboBoxAuthor, TntEditTitle, TntEditSeries,
                                                            TntEditNumber, TntMemoCategory, TntComboBoxCategory,
                                                            TntMemoComments})
        Colour(control, false);
    currentField = field;
    switch (field) {
        case kAuthors: Colour(TntMemoAuthor, true), Colour(TntComboBoxAuthor, true); break;
        case kTitle: Colour(TntEditTitle, true); break;
        case kSeries: Colour(TntEditSeries, true), Colour(TntEditNumber, true); break;
        case kCategories: Colour(TntMemoCategory, true), Colour(TntComboBoxCategory, true); break;
        case kComments: Colour(TntMemoComments, true); break;
        default: break;
    }
}

void TAA_LibEdit::AppendMemoLine(QPlainTextEdit* memo, const std::u16string& line) {
    QString text = memo->toPlainText();
    // A line break is added only where one is missing: "A" and "A" with a final break both give
    // "A", break, "B", and an empty memo gets "B" without a blank line before it.
    if (!text.isEmpty() && !text.endsWith(QChar(u'\n'))) text += QChar(u'\n');
    text += ToQ(line);
    memo->setPlainText(text);
    // Has to follow setPlainText, which leaves the document marked as unmodified.
    memo->document()->setModified(true);
}

// Puts a preview line into the current field, either added to what is there (kAppend) or in its
// place. With no current field nothing happens.
void TAA_LibEdit::TakePreviewLine(int mode, const QivWideString& text) {
    const std::u16string cut = TrimToLetters(text);
    // The authors, categories and comments share this: appending starts a new memo line, replacing
    // drops the whole memo.
    auto memoLine = [&](QPlainTextEdit* memo, const std::u16string& line) {
        if (mode == kAppend) {
            AppendMemoLine(memo, line);
        } else {
            memo->setPlainText(ToQ(line));
            memo->document()->setModified(true);
        }
    };
    switch (currentField) {
        // The "&" is removed before the trimming, so whatever stood next to it at either end is
        // trimmed as well.
        case kAuthors: memoLine(TntMemoAuthor, WideTrimToLetters(WideRemoveChar(text.ToWideString(), u'&'))); break;
        case kTitle: {
            if (mode != kAppend) {
                TntEditTitle->setText(ToQ(cut));
            } else {
                // An empty cut leaves the title and its modified flag alone here, whereas in
                // replace mode it clears the title.
                if (cut.empty()) return;
                const std::u16string title = TntEditTitle->text().toStdU16String();
                // Exactly one blank is put between the parts unless the title already ends with
                // one: "War and" plus "Peace" gives "War and Peace".
                if (title.empty())
                    TntEditTitle->setText(ToQ(cut));
                else
                    TntEditTitle->setText(ToQ(title + (title.back() == u' ' ? u"" : u" ") + cut));
            }
            TntEditTitle->setModified(true);
            break;
        }
        case kSeries: {
            if (mode != kAppend) {
                SetSeriesAndNumber(cut);
                break;
            }
            if (cut.empty()) return;
            // Series and number are joined into one text, extended and split afresh, since the new
            // words may change where the number is. "Dune" and "2" with "Part" added give "Dune 2
            // Part", which has no number at its end, so all of it becomes the series and the
            // number is emptied.
            std::u16string start = TntEditSeries->text().toStdU16String();
            if (!TntEditNumber->text().isEmpty()) start += u" " + TntEditNumber->text().toStdU16String();
            SetSeriesAndNumber(start.empty() ? cut : start + (start.back() == u' ' ? u"" : u" ") + cut);
            break;
        }
        case kCategories: memoLine(TntMemoCategory, cut); break;
        case kComments: memoLine(TntMemoComments, cut); break;
        default: break;
    }
}

// Splits at the last blank if an integer follows it, otherwise at a separator, and otherwise takes
// the whole text as the series. Both edits are overwritten and marked as modified in every case.
void TAA_LibEdit::SetSeriesAndNumber(const std::u16string& text) {
    std::u16string series, number;
    const size_t blank = text.rfind(u' ');
    if (blank == std::u16string::npos) {
        number = text;
    } else {
        series = WideTrim(text.substr(0, blank));
        number = WideTrim(text.substr(blank + 1));
    }
    const QivWideString value(number);
    // Tests whether the text is a number: the argument is the fallback for text that isn't, so two
    // different fallbacks agree only if the text was converted. The number is then written back in
    // plain form: "Dune 03" is split into "Dune" and "3".
    if (value.ToInt(0) == value.ToInt(1)) {
        number = QString::number(value.ToInt(0)).toStdU16String();
    } else {
        // Starts over from the full text, undoing the split at the blank. "Dune-2" has no blank
        // and isn't an integer, so it is cut at the dash into "Dune" and "2"; "A-B-C" ends as "A"
        // and "B-C". A separator in the last position is not looked at, as no number could follow
        // it.
        series = text;
        number.clear();
        // From the next-to-last unit leftwards: the leftmost separator decides.
        for (size_t i = text.size() >= 2 ? text.size() - 1 : 0; i-- > 0;) {
            const char16_t unit = text[i];
            if (unit == u'-' || unit == u'/' || unit == u'\\' || unit == u'|' || unit == u'\u2013') {
                series = text.substr(0, i);
                number = text.substr(i + 1);
            }
        }
    }
    TntEditSeries->setText(ToQ(WideTrimToLetters(series)));
    TntEditNumber->setText(ToQ(WideTrimToLetters(number)));
    TntEditSeries->setModified(true);
    TntEditNumber->setModified(true);
}

// Works line by line, so a memo with one author per line is handled in one go: "John Ronald
// Tolkien" becomes "Tolkien John Ronald". Each pass copies a run of control units and then one
// line, and so moves on by at least one unit until the text is used up.
std::u16string TAA_LibEdit::MoveLastWordFirst(const std::u16string& text) {
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t breakStart = i;
        while (i < text.size() && text[i] < u' ') i++;
        // Line ends, and other units below the blank such as tabs, are copied unchanged, so the
        // number of lines stays the same.
        out.append(text, breakStart, i - breakStart);
        const size_t lineStart = i;
        while (i < text.size() && text[i] >= u' ') i++;
        const std::u16string_view line(text.data() + lineStart, i - lineStart);
        const size_t blank = line.rfind(u' ');
        // A single word has nothing to change places with; an empty line after the final break
        // also ends up here.
        if (blank == std::u16string_view::npos) {
            out.append(line);
            continue;
        }
        // Drops the blanks in front of the last word, so that a double blank doesn't stay behind
        // at the end of the line: "Ann  Lee" gives "Lee Ann".
        std::u16string_view before = line.substr(0, blank);
        while (!before.empty() && before.back() == u' ') before.remove_suffix(1);
        out.append(line.substr(blank + 1));
        out.push_back(u' ');
        out.append(before);
    }
    return out;
}

// ---- the speed buttons ------------------------------------------------------------------------

void TAA_LibEdit::SpeedButtonClick(int tag) { ApplyAction(tag / 100, tag % 100); }

// Chooses the source text, lets ChangeTexts convert it and writes it back to the same place. A
// selection limits the change to itself; without one the whole field changes, and for the series
// that means both edits.
void TAA_LibEdit::ApplyAction(int group, int action) {
    QPlainTextEdit* memo = group == kAuthors      ? TntMemoAuthor
                           : group == kCategories ? TntMemoCategory
                           : group == kComments   ? TntMemoComments
                                                  : nullptr;
    QLineEdit* edit = group == kTitle ? TntEditTitle : nullptr;
    if (group == kSeries) {
        // One edit of the pair is treated alone only if it has the focus and a selection, because
        // an edit may keep an old selection after losing the focus.
        if (TntEditSeries->hasFocus() && TntEditSeries->hasSelectedText())
            edit = TntEditSeries;
        else if (TntEditNumber->hasFocus() && TntEditNumber->hasSelectedText())
            edit = TntEditNumber;
    }
    const bool bothSeries = group == kSeries && !edit;
    const bool selection = memo ? memo->textCursor().hasSelection() : edit && edit->hasSelectedText();
    std::u16string x, y;
    if (bothSeries) {
        x = TntEditSeries->text().toStdU16String();
        y = TntEditNumber->text().toStdU16String();
    } else if (memo) {
        x = selection ? SelectedMemoText(memo) : memo->toPlainText().toStdU16String();
    } else if (edit) {
        x = (selection ? edit->selectedText() : edit->text()).toStdU16String();
    } else {
        return;
    }
    // Leaving here keeps an empty field from being marked as modified.
    if (x.empty() && y.empty()) return;
    if (!ChangeTexts(action, x, y)) return;
    if (bothSeries) {
        TntEditSeries->setText(ToQ(x));
        TntEditNumber->setText(ToQ(y));
        TntEditSeries->setModified(true);
        TntEditNumber->setModified(true);
    } else if (memo && selection) {
        QTextCursor cursor = memo->textCursor();
        // Read before the insertion, which replaces the selection and leaves the cursor without
        // one.
        const int start = cursor.selectionStart();
        cursor.insertText(ToQ(x));
        const int length = int(ToQ(x).size());
        // Selects the new text again, anchor first and then the end, so another click works on the
        // same words. Positions count UTF-16 units, as the string's size does, and a line break
        // takes one of each.
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        memo->setTextCursor(cursor);
        memo->document()->setModified(true);
    } else if (memo) {
        memo->setPlainText(ToQ(x));
        memo->document()->setModified(true);
    } else if (selection) {
        // As with the memo, the start is taken before insert replaces the selection, and the new
        // text is selected again.
        const int start = edit->selectionStart();
        edit->insert(ToQ(x));
        edit->setSelection(start, int(ToQ(x).size()));
        edit->setModified(true);
    } else {
        edit->setText(ToQ(x));
        edit->setModified(true);
    }
}

// ---- lists, buttons, keys ---------------------------------------------------------------------

void TAA_LibEdit::TntComboBoxAuthorSelect(int index) {
    if (index < 0) return;
    AppendMemoLine(TntMemoAuthor, TntComboBoxAuthor->itemText(index).toStdU16String());
    // The list only supplies text and holds no value of its own: going back to -1 leaves it blank
    // and ready for the next author, each pick adding a line to the memo.
    TntComboBoxAuthor->setCurrentIndex(-1);
}

void TAA_LibEdit::TntComboBoxCategorySelect(int index) {
    if (index < 0) return;
    AppendMemoLine(TntMemoCategory, TntComboBoxCategory->itemText(index).toStdU16String());
    TntComboBoxCategory->setCurrentIndex(-1);
}

// Called by both Next buttons, whichever result they set.
void TAA_LibEdit::BitBtnOKNextClick() { nextBook = true; }

// Handles the keys that work from any control; true means the key is used up and the control that
// had the focus doesn't see it.
bool TAA_LibEdit::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    const bool ctrl = modifiers & Qt::ControlModifier, alt = modifiers & Qt::AltModifier;
    if (key == Qt::Key_Escape) {
        SetModalResult(platform::ModalResult::Cancel);
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && ctrl) {
        // Set in both directions: Ctrl+Enter clears the flag, and with Shift it asks for the next
        // book as well.
        nextBook = (modifiers & Qt::ShiftModifier) != 0;
        SetModalResult(platform::ModalResult::Ok);
        return true;
    }
    // Digits of the keypad are let through, which leaves typing characters by Alt and their code
    // alone.
    if (key >= Qt::Key_0 && key <= Qt::Key_9 && (ctrl || alt) && !(modifiers & Qt::KeypadModifier)) {
        // The keys 1 to 9 mean the first nine lines and 0 the tenth: Ctrl+3 takes previewLines[2]
        // and Ctrl+0 previewLines[9].
        const int line = key == Qt::Key_0 ? 10 : key - Qt::Key_0;
        // Ctrl appends and Alt replaces; with both held, Ctrl decides. A digit beyond the last
        // line does nothing but is still used up.
        if (line <= LineCount()) TakePreviewLine(ctrl ? kAppend : kReplace, previewLines[size_t(line - 1)]);
        return true;
    }
    return false;
}

// Only keys that FormKeyDown uses are stopped here. Focus and resize events are merely observed
// and go on to their widgets, which need them for their own work.
bool TAA_LibEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (FormKeyDown(key->key(), key->modifiers())) return true;
    } else if (event->type() == QEvent::FocusIn) {
        const QVariant field = watched->property("qivField");
        if (field.isValid()) SelectField(field.toInt());
    } else if (event->type() == QEvent::Resize) {
        if (watched == PanelMain) PanelMainResize();
        if (watched == PanelText) ScrollBoxInfoResize();
    }
    return Form::eventFilter(watched, event);
}

// ---- layout -----------------------------------------------------------------------------------

void TAA_LibEdit::PanelMainResize() {
    // PanelL gets whatever PanelR leaves, so an odd width loses no pixel: for 637, half is 318,
    // PanelR is 303 wide and PanelL starts at 303 with 334.
    const int half = PanelMain->width() / 2;
    PanelR->setGeometry(0, 0, half - 15, PanelMain->height());
    PanelL->setGeometry(half - 15, 0, PanelMain->width() - (half - 15), PanelMain->height());
}

void TAA_LibEdit::ScrollBoxInfoResize() {
    // The height of all the lines in pixels. With 40 lines of 18 pixels, 720, in a panel of 200,
    // the scroll value runs from 0 to 520, at which the last line touches the bottom. If all the
    // lines fit, the maximum is 0 and Qt pulls the value back into that range.
    const int range = LineCount() * lineHeight;
    const int height = PanelText->height();
    ScrollBoxInfo->setRange(0, std::max(0, range - height));
    ScrollBoxInfo->setPageStep(std::max(1, height));
    // Depends on the panel's height, not the view's, and changing the bar's width only shifts
    // space between bar and view, so this doesn't set off another round of itself.
    ScrollBoxInfo->setFixedWidth(height < range ? kScrollBoxWidth : 0);
    BookView->update();
}

// ---- the preview ------------------------------------------------------------------------------

void TAA_LibEdit::PaintPreview(platform::Canvas& canvas) {
    // The same font as in BuildPreview, where lineHeight and numberColumn were measured.
    canvas.SetFontName("Courier New");
    canvas.SetFontSize(12);
    // Everything the drawing needs is gathered here from the dialog; lines stays null without a
    // preview and points to previewLines only for the length of the call.
    PreviewPaintState state;
    state.hasBook = book != nullptr;
    state.lines = hasPreview ? &previewLines : nullptr;
    state.rightToLeft = book && book->rightToLeft != 0;
    state.lineHeight = lineHeight;
    state.numberColumn = numberColumn;
    state.scrollPosition = ScrollBoxInfo->value();
    state.mouseInside = mouseInside;
    state.mouseY = mouseY;
    PaintPreviewLines(canvas, BookView->width(), BookView->height(), state);
}

// The left button appends the line under the mouse, the middle one replaces with it, and the right
// one moves on to the next field, so a book can be filled in without leaving the preview.
void TAA_LibEdit::PreviewMouseDown(Qt::MouseButton button, int y) {
    if (button == Qt::LeftButton || button == Qt::MiddleButton) {
        const int line = PreviewLineAt(ScrollBoxInfo->value(), lineHeight, y);
        // A click below the last line finds no text and is ignored.
        if (line >= 0 && line < LineCount())
            TakePreviewLine(button == Qt::LeftButton ? kAppend : kReplace, previewLines[size_t(line)]);
        return;
    }
    if (button != Qt::RightButton) return;
    // The start of the circle, kept for the comments and for no current field: authors, title,
    // series, categories, comments and back to the authors.
    QWidget* next = TntComboBoxAuthor;
    switch (currentField) {
        case kAuthors: next = TntEditTitle; break;
        case kTitle: next = TntEditSeries; break;
        case kSeries: next = TntMemoCategory; break;
        case kCategories: next = TntMemoComments; break;
        default: break;
    }
    next->setFocus(Qt::OtherFocusReason);
    // Offscreen or before the window is active no focus event arrives: the field follows anyway.
    SelectField(next->property("qivField").toInt());
}

void TAA_LibEdit::PreviewMouseMove(int y) {
    mouseY = y;
    mouseInside = true;
    // The view has no qivField property, so taking the focus doesn't alter currentField, and a
    // click still goes to the field used last. Keys pressed over the view reach FormKeyDown
    // through the filter as well.
    if (BookView->CanFocus()) BookView->setFocus(Qt::MouseFocusReason);
    BookView->update();
}

void TAA_LibEdit::PreviewMouseLeave() {
    mouseInside = false;
    BookView->update();
}

void TAA_LibEdit::PreviewMouseWheel(int delta) {
    // One line for each wheel event, whatever the size of delta: negative moves towards the end,
    // anything else towards the start. The scroll bar keeps the value within its range.
    ScrollBoxInfo->setValue(ScrollBoxInfo->value() + (delta < 0 ? lineHeight : -lineHeight));
    BookView->update();
}
