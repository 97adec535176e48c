/*
 * Drives a modal window that shows one paragraph of the open book as tagged text and writes it
 * back. The number box is the centre: a change of its text runs EditParagNumChange, which accepts
 * the number as currentParagraph and calls LoadParagraph to fill the memo and the two check boxes.
 * The memo document's modified flag is the shared sign that there is something to apply. ApplyText
 * turns the memo back into atoms, keeps them in the engine's patches under the raw paragraph
 * number, and asks the host for a new layout. EditParagraph must set the selection and the last
 * number before it writes the box, because that write can already load a paragraph.
 */
#include "editing/text_edit_form.h"

#include "book/parag_info.h"
#include "book/render_parag.h"
#include "common/records/property_record.h"
#include "editing/book_edit_host.h"
#include "editing/tag_language.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Each row is a key with its English and Russian text. The rows of the tag buttons use the same
// strings as kTagButtons, which serve as object name and as key for GetText.
constexpr platform::TextRow kTexts[] = {
    {"TextCaption", u"Edit", u"Правка"},
    {"Label4", u"Line Number", u"Номер строки"},
    {"LabelIndent", u"Paragraph", u"Абзац"},
    {"LabelMarked", u"Marked", u"Отмечен"},
    {"ButtonImages", u"Images", u"Картинки"},
    {"ButtonRemove", u"Remove", u"Удалить"},
    {"ButtonApply", u"Apply", u"Применить"},
    {"ButtonClose", u"Close", u"Закрыть"},
    {"NotATag", u"This is not a tag: ", u"Это не тег: "},
    {"NotATagHint", u"Nothing was stored. Write <lt> for \"<\" and <gt> for \">\".",
     u"Ничего не сохранено. Пишите <lt> вместо \"<\" и <gt> вместо \">\"."},
    // The tag buttons insert their captions, which are the tags in every language.
    {"SpeedButton_BoldOn", u"<b>", u"<b>"},
    {"SpeedButton_BoldOff", u"</b>", u"</b>"},
    {"SpeedButton_ItalicOn", u"<i>", u"<i>"},
    {"SpeedButton_ItalicOff", u"</i>", u"</i>"},
    {"SpeedButton_UnderlineOn", u"<u>", u"<u>"},
    {"SpeedButton_UnderlineOff", u"</u>", u"</u>"},
    {"SpeedButton_OverstrikeOn", u"<s>", u"<s>"},
    {"SpeedButton_OverstrikeOff", u"</s>", u"</s>"},
    {"SpeedButton_LT", u"<lt>", u"<lt>"},
    {"SpeedButton_GT", u"<gt>", u"<gt>"},
    {"SpeedButton_Stanza", u"<stanza>", u"<stanza>"},
    {"SpeedButton_Split", u"<split>", u"<split>"},
    {"SpeedButton_UrlOn", u"<url=0>", u"<url=0>"},
    {"SpeedButton_UrlOff", u"</url>", u"</url>"},
    {"SpeedButton_ImageOn", u"<image=0>", u"<image=0>"},
    {"SpeedButton_BR", u"<p>", u"<p>"},
};

// The tag buttons, in the order of their captions; each is its key in the table.
constexpr const char* kTagButtons[16] = {
    "SpeedButton_BoldOn",      "SpeedButton_BoldOff",      "SpeedButton_ItalicOn",    "SpeedButton_ItalicOff",
    "SpeedButton_UnderlineOn", "SpeedButton_UnderlineOff", "SpeedButton_OverstrikeOn", "SpeedButton_OverstrikeOff",
    "SpeedButton_LT",          "SpeedButton_GT",           "SpeedButton_Stanza",      "SpeedButton_Split",
    "SpeedButton_UrlOn",       "SpeedButton_UrlOff",       "SpeedButton_ImageOn",     "SpeedButton_BR",
};

// The memo holds lines ending in LF; the tagged text's offsets count CR LF.
int MemoOffset(const std::u16string& text, int32_t offset) {
    // Counts the carriage returns in front of the offset and takes them off. In "ab", CR, LF, "cd"
    // the "c" has offset 4; one CR lies before it, so its place in the memo is 3.
    int crs = 0;
    for (int32_t i = 0; i < offset && size_t(i) < text.size(); i++)
        if (text[size_t(i)] == u'\r') crs++;
    return offset - crs;
}

// Drops each CR, so that the memo's text and the positions from MemoOffset agree.
std::u16string WithoutCarriageReturns(const std::u16string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text)
        if (c != u'\r') out += c;
    return out;
}

// The block paragraph ("Index" entry) that holds a raw paragraph starting at start; -1 when the
// index has fewer than 2 entries.
int32_t BlockParagraphOf(QivParagInfo& blocks, uint64_t start) {
    // The two ends are answered before Find is asked. With two entries at 0 and 100, a start of 40
    // gives 0 and a start of 100 gives 1. A start before the first entry also counts as block 0,
    // so the result alone doesn't prove that the paragraph lies in that block.
    if (blocks.count < 2) return -1;
    if (start < blocks.first->position) return 0;
    if (start >= blocks.last->position) return blocks.count - 1;
    if (blocks.count == 2) return 0;
    return blocks.Find(start);
}

// The marked-paragraph record of the engine's book, made when asked for and missing.
QivOpt* MarkedRecord(QivRenderParag& engine, bool make) {
    // With make off, a record that the engine doesn't hold stays absent and the result is null, so
    // such callers must test it. Loading a paragraph uses this form and therefore adds nothing to
    // the options.
    if (!engine.chapters && make) engine.chapters = engine.options.FindOrAddChild(kChapterRecordId);
    return engine.chapters;
}

}  // namespace

TAA_TextEdit::TAA_TextEdit(BookEditHost& host, QWidget* parent) : Form(parent), host_(host) {
    // The texts and the controls must both exist before ApplyLanguage, which looks up the captions
    // and writes them into the controls.
    Texts().Set(kTexts);
    BuildControls();
    ApplyLanguage();
}

TAA_TextEdit::~TAA_TextEdit() = default;

void TAA_TextEdit::BuildControls() {
    setObjectName(QStringLiteral("TAA_TextEdit"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The layout holds the window at least as wide as the row of tag buttons.
    setMinimumHeight(160);
    resize(720, 360);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* tags = new QHBoxLayout(Panel1);
    tags->setContentsMargins(0, 0, 0, 0);
    tags->setSpacing(1);
    // The index ties TagButtons to kTagButtons, and ApplyLanguage relies on the same pairing. Both
    // arrays have 16 entries and must grow together.
    for (size_t i = 0; i < TagButtons.size(); i++) {
        auto* button = new QToolButton(Panel1);
        button->setObjectName(QString::fromLatin1(kTagButtons[i]));
        button->setAutoRaise(true);
        // A click leaves the keyboard focus where it is, so the memo's cursor stays in use while
        // tags are inserted.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, button] { SpeedButton_Click(button); });
        tags->addWidget(button);
        TagButtons[i] = button;
    }
    tags->addStretch(1);

    TntMemo1 = new QPlainTextEdit(this);
    TntMemo1->setObjectName(QStringLiteral("TntMemo1"));
    TntMemo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    TntMemo1->installEventFilter(this);

    Label4 = new QLabel(this);
    // The "0" is set before textChanged is connected, so building the window loads no paragraph.
    EditParagNum = new QLineEdit(QStringLiteral("0"), this);
    EditParagNum->setObjectName(QStringLiteral("EditParagNum"));
    EditParagNum->setAutoFillBackground(true);
    EditParagNum->setFixedWidth(90);
    EditParagNum->installEventFilter(this);
    connect(EditParagNum, &QLineEdit::textChanged, this, [this] { EditParagNumChange(); });
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setArrowType(Qt::LeftArrow);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setArrowType(Qt::RightArrow);
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });

    CheckBoxIndent = new QCheckBox(this);
    CheckBoxIndent->setObjectName(QStringLiteral("CheckBoxIndent"));
    // The boxes are connected through clicked, which setChecked does not send. LoadParagraph can
    // therefore set them without marking the text as changed or writing a marked entry.
    connect(CheckBoxIndent, &QCheckBox::clicked, this, [this] { CheckBoxIndentClick(); });
    LabelIndent = new QLabel(this);
    LabelIndent->setObjectName(QStringLiteral("LabelIndent"));
    // A QLabel has no click signal; eventFilter catches the mouse release on this label and on
    // LabelMarked.
    LabelIndent->installEventFilter(this);
    CheckBoxMarked = new QCheckBox(this);
    CheckBoxMarked->setObjectName(QStringLiteral("CheckBoxMarked"));
    connect(CheckBoxMarked, &QCheckBox::clicked, this, [this] { CheckBoxMarkedClick(); });
    LabelMarked = new QLabel(this);
    LabelMarked->setObjectName(QStringLiteral("LabelMarked"));
    LabelMarked->installEventFilter(this);

    auto button = [this](QPushButton*& b, const char* name, void (TAA_TextEdit::*click)()) {
        b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        // In a dialog, Enter presses an auto-default button. With this off, Enter in the number
        // box does not apply or remove anything.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, click] { (this->*click)(); });
    };
    button(ButtonImages, "ButtonImages", &TAA_TextEdit::ButtonImagesClick);
    button(ButtonRemove, "ButtonRemove", &TAA_TextEdit::ButtonRemoveClick);
    button(ButtonApply, "ButtonApply", &TAA_TextEdit::ButtonApplyClick);
    ButtonClose = new QPushButton(this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    ButtonClose->setAutoDefault(false);
    connect(ButtonClose, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Cancel); });
    // Stays off until EditParagNumChange has found a patch for the shown number.
    ButtonRemove->setEnabled(false);

    // Two rows: the paragraph and its flags, then the buttons, so that every text has its room.
    auto* paragraph = new QHBoxLayout;
    paragraph->addWidget(Label4);
    paragraph->addWidget(EditParagNum);
    paragraph->addWidget(SpeedButton1);
    paragraph->addWidget(SpeedButton2);
    paragraph->addSpacing(12);
    paragraph->addWidget(CheckBoxIndent);
    paragraph->addWidget(LabelIndent);
    paragraph->addSpacing(12);
    paragraph->addWidget(CheckBoxMarked);
    paragraph->addWidget(LabelMarked);
    paragraph->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ButtonImages);
    bottom->addWidget(ButtonRemove);
    bottom->addWidget(ButtonApply);
    bottom->addWidget(ButtonClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(Panel1);
    // The stretch of 1 gives the memo the height that the other rows don't need.
    layout->addWidget(TntMemo1, 1);
    layout->addLayout(paragraph);
    layout->addLayout(bottom);
}

void TAA_TextEdit::ApplyLanguage() {
    ApplyCaption();
    const auto text = [this](const char* key) { return QString::fromStdU16String(GetText(key)); };
    for (size_t i = 0; i < TagButtons.size(); i++) TagButtons[i]->setText(text(kTagButtons[i]));
    Label4->setText(text("Label4"));
    LabelIndent->setText(text("LabelIndent"));
    LabelMarked->setText(text("LabelMarked"));
    // The minimum follows the current caption and is set anew with each language, so a longer
    // translation is not cut off.
    for (QLabel* label : {Label4, LabelIndent, LabelMarked}) label->setMinimumWidth(label->sizeHint().width());
    ButtonImages->setText(text("ButtonImages"));
    ButtonRemove->setText(text("ButtonRemove"));
    ButtonApply->setText(text("ButtonApply"));
    ButtonClose->setText(text("ButtonClose"));
}

void TAA_TextEdit::EditParagraph(const QFont& font, uint64_t first, uint64_t last, int32_t lastNumber,
                                 int32_t paragraph) {
    TntMemo1->setFont(font);
    QPalette palette = TntMemo1->palette();
    palette.setColor(QPalette::Text, palette.color(QPalette::WindowText));
    TntMemo1->setPalette(palette);
    // These fields come before ShowParagraphNumber: writing the number can run EditParagNumChange
    // at once, which checks the number against lastParagraph and loads with the selection.
    selectionStart = first;
    selectionEnd = last;
    lastParagraph = lastNumber;
    currentParagraph = paragraph;
    ShowParagraphNumber(true);
    ShowModal();
}

void TAA_TextEdit::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    // QLineEdit sends textChanged only when the text differs. When the box already holds the
    // number, such as the initial "0" for paragraph 0, EditParagraph's write loads nothing, and
    // this call does the load instead.
    EditParagNumChange();
    TntMemo1->setFocus();
}

// ---- the paragraph number

void TAA_TextEdit::ShowParagraphNumber(bool write) {
    // With write on, the change of text brings EditParagNumChange into play, which loads the
    // paragraph. That method passes false in turn, so it neither re-enters itself nor overwrites
    // what the user is typing.
    if (write) EditParagNum->setText(QString::number(currentParagraph));
    SpeedButton1->setEnabled(currentParagraph > 0);
    SpeedButton2->setEnabled(currentParagraph < lastParagraph);
}

void TAA_TextEdit::SpeedButton1Click() {
    if (currentParagraph <= 0) return;
    currentParagraph--;
    // No load is called here: writing the new number into the box starts it. SpeedButton2Click
    // works the same way.
    ShowParagraphNumber(true);
}

void TAA_TextEdit::SpeedButton2Click() {
    if (currentParagraph >= lastParagraph) return;
    currentParagraph++;
    ShowParagraphNumber(true);
}

// Runs on each change of the box's text, so typing 12 into an empty box loads paragraph 1 and then
// 12, if both exist. An empty box, a non-number, a negative number or one above lastParagraph only
// colours the box; currentParagraph and the memo keep the last accepted paragraph.
void TAA_TextEdit::EditParagNumChange() {
    bool ok = false;
    const int number = EditParagNum->text().toInt(&ok);
    if (!ok || number < 0 || number > lastParagraph) {
        SetNumberBoxColor(kBadNumberColor);
    } else {
        currentParagraph = number;
        // Patches are keyed by the raw paragraph number, the same key that ApplyText stores under.
        const bool patched = host_.Engine().patches.FindChild(uint32_t(number)) != nullptr;
        ButtonRemove->setEnabled(patched);
        LoadParagraph();
        // The normal colour comes from the window's palette, because the box's own may still hold
        // the colour of an earlier number.
        SetNumberBoxColor(patched ? kPatchedNumberColor : palette().color(QPalette::Base));
    }
    ShowParagraphNumber(false);
}

QColor TAA_TextEdit::NumberBoxColor() const { return EditParagNum->palette().color(QPalette::Base); }

void TAA_TextEdit::SetNumberBoxColor(const QColor& color) {
    QPalette palette = EditParagNum->palette();
    palette.setColor(QPalette::Base, color);
    EditParagNum->setPalette(palette);
}

void TAA_TextEdit::SetFlagsEnabled(bool enabled) {
    for (QWidget* control : {static_cast<QWidget*>(CheckBoxIndent), static_cast<QWidget*>(LabelIndent),
                             static_cast<QWidget*>(CheckBoxMarked), static_cast<QWidget*>(LabelMarked)})
        control->setEnabled(enabled);
}

// ---- loading and storing

void TAA_TextEdit::LoadParagraph() {
    QivRenderParag& engine = host_.Engine();
    QivParagInfo& raw = engine.paragraphs;
    // The end of a paragraph is the position of the next entry, so both entries are needed. When
    // either is absent the memo is emptied and counts as unmodified.
    QivParagInfoObject* entry = currentParagraph >= 0 ? raw.Entry(currentParagraph) : nullptr;
    QivParagInfoObject* next = entry ? raw.Entry(currentParagraph + 1) : nullptr;
    if (currentParagraph < 0 || currentParagraph > lastParagraph || !entry || !next) {
        TntMemo1->setPlainText(QString());
        TntMemo1->document()->setModified(false);
        return;
    }
    blockParagraph = BlockParagraphOf(engine.sections, entry->position);
    // The flags belong to a block, so they are offered only when this raw paragraph starts exactly
    // where its block starts. If a block starts at 100, the raw paragraph at 100 has live boxes
    // and one at 150 in the same block has them greyed.
    const bool flags = blockParagraph >= 0 && engine.sections.Entry(blockParagraph)->position == entry->position;
    SetFlagsEnabled(flags);

    QivTextAtomRead reader;
    reader.stream = engine.textStream;
    reader.paragraphs = &raw;
    reader.patches = &engine.patches;
    reader.Start(entry->position, next->position);
    const TaggedParagraph tagged = AtomsToTaggedText(reader, selectionStart, selectionEnd);
    // Set even when the box is disabled: ApplyText reads it in either case, so a tab found in the
    // atoms goes back into the patch.
    CheckBoxIndent->setChecked(tagged.paragraphStart);
    TntMemo1->setPlainText(QString::fromStdU16String(WithoutCarriageReturns(tagged.text)));
    if (tagged.selectionStart >= 0) {
        // The cursor is placed after setPlainText, which would reset it. The first position sets
        // the anchor, and the second, with KeepAnchor, stretches the selection to its end. Both
        // offsets count CR LF and are converted for the memo.
        QTextCursor cursor(TntMemo1->document());
        cursor.setPosition(MemoOffset(tagged.text, tagged.selectionStart));
        cursor.setPosition(MemoOffset(tagged.text, tagged.selectionEnd), QTextCursor::KeepAnchor);
        TntMemo1->setTextCursor(cursor);
    }

    const QivOpt* marked = MarkedRecord(engine, false);
    // Marked entries are keyed by the block's index, not by the raw paragraph number, and are
    // looked up only for a paragraph that starts its block.
    const QivOpt* child = flags && marked ? marked->FindChild(uint32_t(blockParagraph)) : nullptr;
    CheckBoxMarked->setChecked(child != nullptr);
    markedValue = child ? marked->GetChildInt(uint32_t(blockParagraph), -1) : -1;
    // From here on, a set flag means that the user changed something since the load.
    TntMemo1->document()->setModified(false);
}

void TAA_TextEdit::ButtonApplyClick() {
    // An unmodified text is not stored, so pressing F2 or Apply on an untouched paragraph makes no
    // patch.
    if (currentParagraph >= 0 && TntMemo1->document()->isModified()) ApplyText(true);
}

void TAA_TextEdit::ApplyText(bool store) {
    QivRenderParag& engine = host_.Engine();
    const std::u16string text = TntMemo1->toPlainText().toStdU16String();
    const ParagraphAtoms atoms = TaggedTextToAtoms(text, CheckBoxIndent->isChecked());
    // The check stands before SetChildBinary, so a text with a bad token leaves the earlier patch
    // and the marked entry as they were, and the user goes on editing with the token selected.
    if (store && !atoms.IsComplete()) {
        // The memo's lines end in LF alone, so the token's offsets are the memo's.
        QTextCursor cursor(TntMemo1->document());
        cursor.setPosition(atoms.badTokenStart);
        cursor.setPosition(atoms.badTokenEnd, QTextCursor::KeepAnchor);
        TntMemo1->setTextCursor(cursor);
        TntMemo1->setFocus();
        const std::u16string token = text.substr(size_t(atoms.badTokenStart), size_t(atoms.badTokenEnd - atoms.badTokenStart));
        host_.ShowError(this, GetText("NotATag") + token + u"\n" + GetText("NotATagHint"));
        return;
    }
    if (store)
        engine.patches.SetChildBinary(uint32_t(currentParagraph), atoms.bytes.data(), uint32_t(atoms.bytes.size()));
    // The box is enabled only for a paragraph that starts its block, as LoadParagraph decided. The
    // entry's value is the number of words in the atoms.
    if (CheckBoxMarked->isEnabled() && blockParagraph >= 0) {
        if (CheckBoxMarked->isChecked()) {
            if (markedValue != atoms.words) MarkedRecord(engine, true)->SetChildInt(uint32_t(blockParagraph), atoms.words);
            if (store) markedValue = atoms.words;
        } else if (markedValue != -1) {
            if (QivOpt* marked = MarkedRecord(engine, false)) delete marked->FindChild(uint32_t(blockParagraph));
            markedValue = -1;
        }
    }
    // Without storing only the marked record changed: the memo keeps what was typed.
    if (store) EditParagNumChange();
    // The patch record feeds the displayed book, so the host lays it out again after each change
    // that got this far.
    host_.Relayout();
}

void TAA_TextEdit::ButtonRemoveClick() {
    QivRenderParag& engine = host_.Engine();
    if (QivOpt* patch = currentParagraph >= 0 ? engine.patches.FindChild(uint32_t(currentParagraph)) : nullptr) {
        // The patch goes before the load, so that the reader finds none for this paragraph and the
        // memo shows the book's own text.
        delete patch;
        LoadParagraph();
    }
    SetNumberBoxColor(palette().color(QPalette::Base));
    ButtonRemove->setEnabled(false);
    host_.Relayout();
}

// ---- the flags, the tags, the pictures

void TAA_TextEdit::CheckBoxIndentClick() { TntMemo1->document()->setModified(true); }

void TAA_TextEdit::LabelIndentClick() {
    // An event filter sees the release even on a disabled label, so the state is tested here.
    if (!LabelIndent->isEnabled()) return;
    CheckBoxIndent->setChecked(!CheckBoxIndent->isChecked());
    // setChecked sends no clicked signal, so CheckBoxIndentClick doesn't run and the flag is set
    // here as well.
    TntMemo1->document()->setModified(true);
}

void TAA_TextEdit::CheckBoxMarkedClick() {
    // Marking is not an edit of the text, so the flag keeps its earlier state and Apply still
    // knows whether the memo was changed.
    const bool modified = TntMemo1->document()->isModified();
    ApplyText(false);
    TntMemo1->document()->setModified(modified);
}

void TAA_TextEdit::LabelMarkedClick() {
    if (!LabelMarked->isEnabled()) return;
    // Unlike setChecked, click also sends the clicked signal, which runs CheckBoxMarkedClick.
    CheckBoxMarked->click();
}

void TAA_TextEdit::SpeedButton_Click(QToolButton* button) {
    // The button's caption is the text inserted at the cursor; it replaces a selection.
    TntMemo1->insertPlainText(button->text());
    TntMemo1->setFocus();
}

void TAA_TextEdit::ButtonImagesClick() {
    if (imagesEdit) imagesEdit->ShowModal();
}

// ---- keys

bool TAA_TextEdit::FormKeyDown(QKeyEvent& event) {
    if (event.key() == Qt::Key_Escape) {
        SetModalResult(platform::ModalResult::Cancel);
        return true;
    }
    // Only plain F2 applies; Shift+F2, for example, is left to others.
    if (event.key() == Qt::Key_F2 && (event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0) {
        ButtonApplyClick();
        return true;
    }
    return false;
}

void TAA_TextEdit::keyPressEvent(QKeyEvent* event) {
    if (!FormKeyDown(*event)) Form::keyPressEvent(event);
}

bool TAA_TextEdit::eventFilter(QObject* watched, QEvent* event) {
    // The memo and the number box get their keys first, so Escape and F2 are caught here before
    // them. Other keys return false and reach the box as usual.
    if (event->type() == QEvent::KeyPress && (watched == TntMemo1 || watched == EditParagNum))
        return FormKeyDown(static_cast<QKeyEvent&>(*event));
    // The release is not consumed; it goes on to the base class after the label's handler.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == LabelIndent) LabelIndentClick();
        if (watched == LabelMarked) LabelMarkedClick();
    }
    return Form::eventFilter(watched, event);
}
