// Find in books imported through the real import pipeline and opened in the main window: the
// cases of the phrase search as one table, the find dialog's history and keys, what a closed book
// leaves, and, in Russian and English prose, the hits of a word from the book's start up to the
// wrap against the count of blank-separated tokens holding it in the source text.

#include "app/find_form.h"
#include "app/main_find.h"
#include "app/selection_copy.h"
#include "book/bookmark.h"
#include "book/parag_info.h"
#include "book/text_atom.h"
#include "common/base/chunk_stream.h"
#include "common/text/wide_text.h"
#include "imported_book_window.h"
#include "view/view_navigation.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

namespace {

using apptest::ImportedBookInMainWindow;

std::string Utf8(const std::u16string& text) {
    return QString::fromStdU16String(text).toStdString();
}

class FindInImportedBook : public ImportedBookInMainWindow {
protected:
    // The view's top at the start of paragraph n.
    void TopAt(int n) {
        const QivParagInfoObject* entry = engine().paragraphs.Entry(n);
        ASSERT_NE(entry, nullptr);
        main().view->navigation().JumpTo(int64_t(entry->position), true);
    }
    // The selected words as copied, without the indent before the first (the layout's first-line
    // indent is blanks before a paragraph's first word).
    std::string Selected() {
        if (!engine().rangeFirst) return "(none)";
        return Utf8(WideTrim(SelectionText(engine(), true, false)));
    }
    // The text before the selection's first word on its line, empty at the line's start.
    std::u16string Before() {
        const QivRenderWordObject* first = engine().rangeFirst;
        return first && first->previous ? first->previous->text.ToWideString() : std::u16string();
    }
};

// find-cases.fb2: 0 "Then endless rain fell on the town.", 1 "The old bell rang one one one two in
// the tower.", 2 "Rivers run to the quiet", 3 "harbour where boats sleep.", 4 "Nothing more here
// but the closing words."
TEST_F(FindInImportedBook, PhrasesAreFoundWordByWordAndTheSearchWrapsOnce) {
    ASSERT_NO_FATAL_FAILURE(OpenPath(std::string(QIV_TEST_DATA) + "/find-cases.fb2"));
    struct Case {
        const char* what;
        int top;                 // the paragraph at the view's top
        const char16_t* phrase;
        int findNext;            // "Find Next" after "Find"
        const char* selected;    // null: none
        const char16_t* before;  // the word before its first one on the line
        int32_t state;
    };
    const Case cases[] = {
        {"each word anywhere inside its run, without case", 0, u"the end", 0, "Then endless", u"", kFindForward},
        {"across a paragraph break", 0, u"quiet  harbour", 0, "quiet\r\n        harbour", u"the", kFindForward},
        {"the first of three", 0, u"one one", 0, "one one", u"rang", kFindForward},
        {"Find Next one word on", 0, u"ONE one", 1, "one one", u"one", kFindForward},
        {"past the overlaps, the next word is no match", 0, u"one One", 2, nullptr, nullptr, kFindDone},
        {"only above the start: wrapped", 3, u"bell", 0, "bell", u"old", kFindWrapped},
        {"wrapped, then the wrapped part ends", 3, u"bell", 1, nullptr, nullptr, kFindDone},
        {"no hit", 1, u"zebra", 0, nullptr, nullptr, kFindDone},
        {"after no hit the state sticks", 1, u"zebra", 3, nullptr, nullptr, kFindDone},
        {"the book's last word from its start", 0, u"words", 0, "words.", u"closing", kFindForward},
        {"from the start nothing is left after the wrap", 0, u"words", 1, nullptr, nullptr, kFindDone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TopAt(c.top);
        const uint64_t start = TopPosition();
        main().find().StartFind(QivWideString(c.phrase));
        for (int n = 0; n < c.findNext; ++n)
            main().commands->FindInBook();
        EXPECT_EQ(main().find().find.State, c.state);
        if (!c.selected) {
            EXPECT_EQ(engine().rangeFirst, nullptr);
            EXPECT_EQ(engine().rangeLast, nullptr);
            EXPECT_EQ(TopPosition(), start) << "back where the search began";
            continue;
        }
        ASSERT_NE(engine().rangeFirst, nullptr);
        EXPECT_EQ(Selected(), c.selected);
        EXPECT_EQ(Utf8(Before()), Utf8(c.before));
        EXPECT_EQ(TopPosition(), engine().rangeFirst->owner->start) << "the hit's line at the top";
        EXPECT_EQ(engine().rangeFirst->owner->y, 0);
    }
}

TEST_F(FindInImportedBook, FindNextBeforeAnyFindAndAnEmptyPhraseLeaveTheView) {
    ASSERT_NO_FATAL_FAILURE(OpenPath(std::string(QIV_TEST_DATA) + "/find-cases.fb2"));
    TopAt(3);
    const uint64_t start = TopPosition();
    main().commands->FindInBook();
    EXPECT_EQ(TopPosition(), start);
    main().find().StartFind(QivWideString(u" \t "));
    EXPECT_EQ(TopPosition(), start);
    EXPECT_EQ(engine().rangeFirst, nullptr);
}

// An edited paragraph is read from its replacement atoms, whose positions are patch positions:
// they order as the paragraph's start against the rest of the book.
TEST_F(FindInImportedBook, AnEditedParagraphIsSearchedInItsPlace) {
    ASSERT_NO_FATAL_FAILURE(OpenPath(std::string(QIV_TEST_DATA) + "/find-cases.fb2"));
    QivStream bytes(4096);
    QivTextAtomWritePatch writer{&bytes};
    const std::u16string words[] = {u"A", u"brass", u"bell", u"rang"};
    for (const std::u16string& w : words) {
        writer.Write(kAtomText, 0, int32_t(w.size()), w.data());
        writer.Write(kAtomSpaces, 0, 1, nullptr);
    }
    writer.Write(kAtomBreak, 0, 0, nullptr);
    std::vector<uint8_t> patch(size_t(bytes.Size()));
    bytes.ReadAt(patch.data(), 0, bytes.Size());
    engine().patches.SetChildBinary(1, patch.data(), uint32_t(patch.size()));
    engine().Prepare();

    TopAt(0);
    main().find().StartFind(QivWideString(u"brass bell"));
    EXPECT_EQ(Selected(), "brass bell") << "found in the edited paragraph";
    ASSERT_NE(engine().rangeFirst, nullptr);
    EXPECT_TRUE(QivIsPatchPosition(int64_t(engine().rangeFirst->start)));
    EXPECT_EQ(main().find().find.State, kFindForward);
    main().commands->FindInBook();
    EXPECT_EQ(main().find().find.State, kFindDone) << "the old text is gone";

    TopAt(1);  // the view starts at the edited paragraph
    main().find().StartFind(QivWideString(u"quiet"));
    EXPECT_EQ(Selected(), "quiet") << "after it, not from the book's start";
    EXPECT_EQ(main().find().find.State, kFindForward);
    EXPECT_EQ(main().find().find.Positions[kFindStart], int64_t(engine().paragraphs.Entry(1)->position));
    main().find().StartFind(QivWideString(u"Then"));
    EXPECT_EQ(main().find().find.State, kFindWrapped) << "before it: after the wrap";
}

// The dialog as a user answers it: typed text, then a key.
void AnswerFind(const QString& text, int key) {
    QTimer::singleShot(0, [text, key] {
        auto* dialog = dynamic_cast<TAA_Find*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->TntComboBox1->lineEdit()->setText(text);
        QTest::keyClick(dialog->TntComboBox1->lineEdit(), Qt::Key(key));
    });
}

TEST_F(FindInImportedBook, TheDialogKeepsEveryTextOfTheRunAndAClosedBookEmptiesIt) {
    ASSERT_NO_FATAL_FAILURE(OpenPath(std::string(QIV_TEST_DATA) + "/find-cases.fb2"));
    TAA_Find& dialog = main().commands->FindDialog();
    TopAt(0);
    AnswerFind(QStringLiteral("  bell "), Qt::Key_Return);
    main().commands->FindWithDialog();
    EXPECT_EQ(Selected(), "bell") << "Enter is OK";

    TopAt(0);
    AnswerFind(QStringLiteral("bell"), Qt::Key_Return);
    main().keys().RunReaderAction(kActionFind);
    AnswerFind(QStringLiteral("quiet"), Qt::Key_Escape);
    main().commands->FindWithDialog();
    EXPECT_EQ(Selected(), "bell") << "Escape is Cancel: no new search";
    std::vector<QString> history;
    for (int i = 0; i < dialog.TntComboBox1->count(); ++i)
        history.push_back(dialog.TntComboBox1->itemText(i));
    EXPECT_EQ(history, (std::vector<QString>{"bell", "bell", "quiet"})) << "trimmed, twice, and the cancelled one";

    main().keys().RunReaderAction(kActionFindNext);
    EXPECT_EQ(main().find().find.State, kFindDone) << "the one bell was found";
    main().reader->CloseBook();
    EXPECT_TRUE(dialog.TntComboBox1->currentText().isEmpty());
    EXPECT_EQ(dialog.TntComboBox1->count(), 3) << "the history lasts the run";
    EXPECT_FALSE(main().find().started);
    EXPECT_EQ(main().find().find.State, kFindForward);
    EXPECT_TRUE(main().find().find.Words.empty());
}

// The hits from the book's start up to the wrap: a hit at or above the one before has wrapped.
int HitsBeforeTheWrap(TAA_Main& main, const std::u16string& word) {
    main.view->navigation().GoToStart();
    main.find().StartFind(QivWideString(word));
    int hits = 0;
    uint64_t last = 0;
    while (main.engine.rangeFirst && (hits == 0 || main.engine.rangeFirst->start > last)) {
        ++hits;
        last = main.engine.rangeFirst->start;
        main.commands->FindInBook();
    }
    return hits;
}

// grep counts the lines that hold the word: one token a line.
int TokensHolding(const std::string& utf8File, const std::u16string& word) {
    const std::string out = testsupport::CaptureText("tr -s '[:space:]' '\\n' < " + testsupport::Quote(utf8File) +
                                                     " | grep -c -i -F " + testsupport::Quote(Utf8(word)));
    return std::stoi(out);
}

TEST_F(FindInImportedBook, TheHitsOfAWordAreTheTokensHoldingItInRussianAndEnglishProse) {
    struct Book {
        std::string source;  // imported
        std::string utf8;    // the same text in UTF-8
        std::vector<std::u16string> words;
    };
    const std::string apache = (temporary.Path() / "apache-licence.txt").string();
    testsupport::WriteAll(apache, testsupport::ReadText("/usr/share/common-licenses/Apache-2.0"));
    const Book books[] = {
        {apptest::kBooks + "ude_1.cp1251.txt", apptest::kBooks + "ude_1.utf8.expected",
         {u"в", u"ЭЙНШТЕЙН", u"он", u"экзамен"}},
        {apache, apache, {u"license", u"Work", u"of", u"contribution"}},
    };
    for (const Book& book : books) {
        SCOPED_TRACE(book.source);
        if (shown) {
            main().reader->CloseBook();
            shown.reset();
        }
        ASSERT_NO_FATAL_FAILURE(OpenPath(book.source));
        for (const std::u16string& word : book.words) {
            SCOPED_TRACE(Utf8(word));
            const int tokens = TokensHolding(book.utf8, word);
            EXPECT_GT(tokens, 1);
            EXPECT_EQ(HitsBeforeTheWrap(main(), word), tokens);
        }
    }
}

}  // namespace
