// The paragraph editor over the main window's reading engine, on a book imported from
// data/edit-book.fb2.

#include "editor_fixture.h"

#include "book/parag_info.h"
#include "book/render_parag.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

namespace {

using booksedit::BookEditors;
using booksedit::TestEditHost;

// edit-lines.txt holds the raw paragraphs 0 "First line of one block", 1 "second line of the same
// block" (the same block), 2 empty, 3 "One two three four five", 4 empty, 5 "Last a<b here".
constexpr int32_t kLastParagraph = 5;

QColor WindowColor(const TAA_TextEdit& form) { return form.palette().color(QPalette::Base); }

// Replaces the memo's text as typing would (an undoable, modified edit).
void Type(QPlainTextEdit* memo, const QString& text) {
    memo->selectAll();
    memo->insertPlainText(text);
}

class TextEditor : public BookEditors {
protected:
    void SetUp() override {
        BookEditors::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenBook("edit-lines.txt"));
    }
    QString Selected() const { return text->TntMemo1->textCursor().selectedText(); }
    // Runs "Edit Selected Text" over the words first .. last; what the editor showed, and
    // whether it opened.
    struct Opened {
        bool shown = false;
        int32_t paragraph = -1;
        std::u16string memo;
        QString selected;
        bool flags = false;
    };
    Opened EditSelection(QivRenderWordObject* first, QivRenderWordObject* last) {
        engine().rangeFirst = first;
        engine().rangeLast = last;
        Opened opened;
        QTimer::singleShot(0, text.get(), [&] {
            opened.shown = text->isVisible();
            opened.paragraph = text->currentParagraph;
            opened.memo = Memo();
            opened.selected = Selected();
            opened.flags = text->CheckBoxMarked->isEnabled();
            text->SetModalResult(platform::ModalResult::Cancel);
        });
        main().commands->PopMenuEdit1Click();
        QCoreApplication::processEvents();
        engine().rangeFirst = engine().rangeLast = nullptr;
        return opened;
    }
};

// The menu's command opens the paragraph of the selection's first word with its runs selected;
// a selection inside a patched paragraph opens that paragraph; words without positions open
// nothing.
TEST_F(TextEditor, EditSelectedTextOpensTheParagraphOfTheSelection) {
    Opened opened = EditSelection(Word(u"line"), Word(u"same"));
    EXPECT_TRUE(opened.shown);
    EXPECT_EQ(opened.paragraph, 0);
    EXPECT_EQ(opened.memo, u"<split>First line of one block\n");
    EXPECT_EQ(opened.selected, QStringLiteral("line of one block\u2029")) << "to the end: the last word lies further on";

    opened = EditSelection(Word(u"second"), Word(u"same"));
    EXPECT_EQ(opened.paragraph, 1);
    EXPECT_EQ(opened.selected, QStringLiteral("second line of the same"));
    EXPECT_FALSE(opened.flags) << "the middle of a block";

    // Moving on to another paragraph makes no selection there.
    text->SpeedButton2Click();
    EXPECT_EQ(text->currentParagraph, 2);
    EXPECT_TRUE(Selected().isEmpty());

    ShowParagraph(3);
    Type(text->TntMemo1, QStringLiteral("Eins zwei drei\n"));
    text->ButtonApplyClick();
    text->hide();
    opened = EditSelection(Word(u"zwei"), Word(u"drei"));
    EXPECT_EQ(opened.paragraph, 3) << "the paragraph in the patch position";
    EXPECT_EQ(opened.selected, QStringLiteral("zwei drei"));

    QivRenderWordObject* word = Word(u"here");
    ASSERT_NE(word, nullptr);
    const uint64_t start = word->start;
    word->start = kPositionUnset;
    text->currentParagraph = -7;
    opened = EditSelection(word, word);
    word->start = start;
    EXPECT_FALSE(opened.shown);
    EXPECT_EQ(text->currentParagraph, -7) << "nothing opened";
}

// "Apply" stores the patch, which the reading engine lays out and the book keeps through
// closing and reopening; "Remove" brings the book's own text back.
TEST_F(TextEditor, ApplyPatchesTheParagraphAndRemoveTakesThePatchAway) {
    ShowParagraph(3);
    EXPECT_EQ(text->NumberBoxColor(), WindowColor(*text));
    EXPECT_FALSE(text->ButtonRemove->isEnabled());
    Type(text->TntMemo1, QStringLiteral("Eins <b>zwei</b>  drei"));
    text->ButtonApplyClick();
    EXPECT_NE(engine().patches.FindChild(3), nullptr);
    EXPECT_EQ(text->NumberBoxColor(), kPatchedNumberColor);
    EXPECT_TRUE(text->ButtonRemove->isEnabled());
    EXPECT_EQ(Memo(), u"Eins <b>zwei</b>  drei\n") << "shown again as the book now reads it: one run with the tab";
    EXPECT_FALSE(text->TntMemo1->document()->isModified());
    EXPECT_GT(host->relayouts, 0);
    EXPECT_NE(ViewWords().find(u"zwei drei"), std::u16string::npos) << QString::fromStdU16String(ViewWords()).toStdString();

    // The patch goes into the book with its state and comes back with it.
    main().reader->CloseBook();
    ASSERT_EQ(main().reader->OpenBookRecord(&record->book), 0);
    ASSERT_NE(engine().patches.FindChild(3), nullptr);
    EXPECT_NE(ViewWords().find(u"zwei drei"), std::u16string::npos);
    ShowParagraph(3);
    EXPECT_EQ(text->NumberBoxColor(), kPatchedNumberColor);

    text->ButtonRemoveClick();
    EXPECT_EQ(engine().patches.FindChild(3), nullptr);
    EXPECT_EQ(Memo(), u"<split>One two three four five\n");
    EXPECT_EQ(text->NumberBoxColor(), WindowColor(*text));
    EXPECT_FALSE(text->ButtonRemove->isEnabled());
    EXPECT_NE(ViewWords().find(u"two three four five"), std::u16string::npos);
}

// A blank typed before a tag button's tag, and the text between tags, are kept as typed: through
// Apply, the editor's showing of the book's text again, and the book closed and opened again;
// the view lays the words out apart.
TEST_F(TextEditor, TheBlankBeforeAnInsertedTagIsKept) {
    ShowParagraph(3);
    Type(text->TntMemo1, QString::fromStdU16String(u"Он сел у дуба."));
    QTextCursor cursor = text->TntMemo1->textCursor();
    cursor.movePosition(QTextCursor::End);
    text->TntMemo1->setTextCursor(cursor);
    QTest::keyClicks(text->TntMemo1, QStringLiteral(" "));
    text->findChild<QToolButton*>(QStringLiteral("SpeedButton_BoldOn"))->click();
    QTest::keyClicks(text->TntMemo1, QStringLiteral("X"));
    text->findChild<QToolButton*>(QStringLiteral("SpeedButton_BoldOff"))->click();
    QTest::keyClicks(text->TntMemo1, QStringLiteral(" "));
    text->findChild<QToolButton*>(QStringLiteral("SpeedButton_ItalicOn"))->click();
    QTest::keyClicks(text->TntMemo1, QStringLiteral("Y"));
    text->findChild<QToolButton*>(QStringLiteral("SpeedButton_ItalicOff"))->click();
    const std::u16string typed = u"Он сел у дуба. <b>X</b> <i>Y</i>";
    ASSERT_EQ(Memo(), typed);
    text->ButtonApplyClick();
    EXPECT_EQ(Memo(), typed + u"\n");
    EXPECT_NE(ViewWords().find(u"дуба. X Y"), std::u16string::npos) << QString::fromStdU16String(ViewWords()).toStdString();
    main().reader->CloseBook();
    ASSERT_EQ(main().reader->OpenBookRecord(&record->book), 0);
    ShowParagraph(3);
    EXPECT_EQ(Memo(), typed + u"\n");
}

// A token that is not a tag stores nothing: it is selected, the user is told, and the text as
// typed stays for mending. Apply without a change, or F2, behave as the button does.
TEST_F(TextEditor, ATokenThatIsNoTagStoresNothingAndIsSelected) {
    ShowParagraph(5);
    EXPECT_EQ(Memo(), u"<split>Last a<lt>b here\n");
    text->ButtonApplyClick();
    EXPECT_EQ(engine().patches.FindChild(5), nullptr) << "nothing typed: nothing applied";

    Type(text->TntMemo1, QStringLiteral("Last a<b here and more"));
    QTest::keyClick(text->TntMemo1, Qt::Key_F2);
    EXPECT_EQ(engine().patches.FindChild(5), nullptr);
    EXPECT_EQ(Selected(), QStringLiteral("<b here and more"));
    ASSERT_EQ(host->errors.size(), 1u);
    EXPECT_NE(host->errors[0].find(u"<b here and more"), std::u16string::npos);
    EXPECT_EQ(Memo(), u"Last a<b here and more");

    Type(text->TntMemo1, QStringLiteral("Last a<lt>b here and more"));
    QTest::keyClick(text->TntMemo1, Qt::Key_F2);
    EXPECT_NE(engine().patches.FindChild(5), nullptr);
    EXPECT_EQ(Memo(), u"Last a<lt>b here and more\n");
}

// A number past the last paragraph colours the box red and keeps the shown paragraph; a good
// number loads its paragraph. The arrows stop at both ends.
TEST_F(TextEditor, TheNumberBoxAndTheArrows) {
    ShowParagraph(3);
    text->EditParagNum->setText(QStringLiteral("6"));
    EXPECT_EQ(text->NumberBoxColor(), kBadNumberColor);
    EXPECT_EQ(text->currentParagraph, 3);
    EXPECT_EQ(Memo(), u"<split>One two three four five\n");
    text->EditParagNum->setText(QStringLiteral("x"));
    EXPECT_EQ(text->NumberBoxColor(), kBadNumberColor);
    text->EditParagNum->setText(QStringLiteral("5"));
    EXPECT_EQ(text->NumberBoxColor(), WindowColor(*text));
    EXPECT_EQ(Memo(), u"<split>Last a<lt>b here\n");

    EXPECT_FALSE(text->SpeedButton2->isEnabled()) << "the last paragraph";
    text->SpeedButton2Click();
    EXPECT_EQ(text->currentParagraph, kLastParagraph);
    text->SpeedButton1->click();
    EXPECT_EQ(text->EditParagNum->text(), QStringLiteral("4"));
    ShowParagraph(0);
    EXPECT_FALSE(text->SpeedButton1->isEnabled()) << "paragraph 0";
    EXPECT_TRUE(text->SpeedButton2->isEnabled());
    text->SpeedButton1Click();
    EXPECT_EQ(text->currentParagraph, 0);
}

// "Paragraph" and "Marked" belong to block starts. "Marked" changes only the marked record: the
// memo keeps what was typed, not yet applied.
TEST_F(TextEditor, TheFlagsOfABlockStartAndMarkedKeepingTypedEdits) {
    ShowParagraph(1);
    EXPECT_FALSE(text->CheckBoxIndent->isEnabled());
    EXPECT_FALSE(text->CheckBoxMarked->isEnabled());
    EXPECT_FALSE(text->CheckBoxMarked->isChecked());
    EXPECT_EQ(Memo(), u"second line of the same block\n");

    ShowParagraph(3);
    ASSERT_TRUE(text->CheckBoxMarked->isEnabled());
    EXPECT_TRUE(text->CheckBoxIndent->isChecked()) << "the block's tab";
    const int32_t block = text->blockParagraph;
    EXPECT_EQ(block, 1);
    // The import took the short line for a heading: the block is marked.
    ASSERT_TRUE(text->CheckBoxMarked->isChecked());
    ASSERT_NE(engine().chapters, nullptr);
    Type(text->TntMemo1, QStringLiteral("One two three four FIVE"));
    text->CheckBoxMarked->click();
    EXPECT_EQ(engine().chapters->FindChild(uint32_t(block)), nullptr);
    EXPECT_EQ(Memo(), u"One two three four FIVE") << "typed edits stay";
    EXPECT_TRUE(text->TntMemo1->document()->isModified());

    text->CheckBoxMarked->click();
    EXPECT_EQ(engine().chapters->GetChildInt(uint32_t(block), -1), 5);
    EXPECT_EQ(Memo(), u"One two three four FIVE");
    EXPECT_EQ(engine().patches.FindChild(3), nullptr) << "nothing stored";

    // The box unchecked stores the text without the tab.
    text->CheckBoxIndent->click();
    text->ButtonApplyClick();
    EXPECT_FALSE(text->CheckBoxIndent->isChecked());
    EXPECT_EQ(Memo(), u"One two three four FIVE\n");
}

// The tag buttons insert their captions at the caret, replacing the selection, as one edit.
TEST_F(TextEditor, ATagButtonReplacesTheSelection) {
    ShowParagraph(3);
    QTextCursor cursor = text->TntMemo1->textCursor();
    cursor.setPosition(11);
    cursor.setPosition(14, QTextCursor::KeepAnchor);  // "two"
    text->TntMemo1->setTextCursor(cursor);
    QToolButton* url = text->findChild<QToolButton*>(QStringLiteral("SpeedButton_UrlOn"));
    ASSERT_NE(url, nullptr);
    url->click();
    EXPECT_EQ(Memo(), u"<split>One <url=0> three four five\n");
    text->TntMemo1->undo();
    EXPECT_EQ(Memo(), u"<split>One two three four five\n");
}

}  // namespace
