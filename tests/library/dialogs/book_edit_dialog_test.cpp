// The book information editor offscreen: the series and number cut from a line, the last word
// moved first, preview lines taken into each field, the case buttons, the keys, the lists, and
// the whole round through the library window's Edit command into the catalogue.

#include "library/dialogs/book_edit_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "library/dialogs/book_preview_view.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "library/window/library_window.h"
#include "tests/support/book_files.h"
#include "tests/support/still_counter.h"
#include "tests/support/test_files.h"

namespace {

// UTF-8, so Cyrillic and accented letters keep their identity in comparisons and failure messages.
std::string Narrow(const QString& text) { return text.toStdString(); }

// An editor without a library and without being shown, filled with preview lines. The dialog
// member is built before the constructor's body runs, so the body can write to it although it is
// declared last.
struct EditRig {
    explicit EditRig(std::vector<std::u16string> lines = {}) {
        for (const std::u16string& line : lines) dialog.previewLines.emplace_back(line);
        // Set even when there are no lines: the dialog then has an empty preview, not a missing
        // one.
        dialog.hasPreview = true;
    }
    void Fields(const char16_t* series, const char16_t* number) {
        dialog.TntEditSeries->setText(QString::fromStdU16String(series));
        dialog.TntEditNumber->setText(QString::fromStdU16String(number));
    }
    std::string Series() const { return Narrow(dialog.TntEditSeries->text()); }
    std::string Number() const { return Narrow(dialog.TntEditNumber->text()); }

    TAA_LibEdit dialog{nullptr};
};

TEST(BookEditSeries, ALineSplitsIntoSeriesAndNumber) {
    const struct {
        // `series` and `number` are what the two edits must hold afterwards. A trailing number is
        // read as a value and written back, so 007 becomes 7; without such a number the leftmost
        // separator splits the line and the blanks around it go.
        const char16_t* line;
        const char* series;
        const char* number;
    } cases[] = {
        {u"Foundation 3", "Foundation", "3"},
        {u"Foundation 007", "Foundation", "7"},
        {u"Dune - Book One", "Dune", "Book One"},
        {u"A-B-C", "A", "B-C"},  // the leftmost separator decides
        {u"Dune", "Dune", ""},
        {u"12", "", "12"},
        {u"Saga \u2013 Part Two", "Saga", "Part Two"},
        {u"Saga-", "Saga", ""},  // a separator in the last place is none
        {u"Saga 99999999999", "Saga 99999999999", ""},  // past 32 bits: no number
        {u"Saga   -5 ", "Saga", "5"},
        {u"", "", ""},
    };
    for (const auto& c : cases) {
        EditRig r;
        r.dialog.SetSeriesAndNumber(c.line);
        const std::string line = QString::fromStdU16String(c.line).toStdString();
        EXPECT_EQ(r.Series(), c.series) << line;
        EXPECT_EQ(r.Number(), c.number) << line;
        // QLineEdit clears its modified flag when a program sets the text, so the flag has to be
        // raised afterwards. It is expected on both edits even where one of them ends up empty.
        EXPECT_TRUE(r.dialog.TntEditSeries->isModified() && r.dialog.TntEditNumber->isModified()) << line;
    }
}

TEST(BookEditSeries, TheLastWordMovesFirstLineByLine) {
    // The text after the last blank of a line moves to its front. In "Trailing " that part is
    // empty, so the result starts with the blank; in "Leo   Tolstoy" the run of blanks shrinks to
    // one. Line ends, \r\n included, stay as they were, and so do empty lines.
    const struct {
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {
        {u"Leo Tolstoy", u"Tolstoy Leo"},
        {u"A B C", u"C A B"},
        {u"Tolstoy", u"Tolstoy"},
        {u"Leo   Tolstoy", u"Tolstoy Leo"},
        {u"Leo Tolstoy\nIvan Petrov", u"Tolstoy Leo\nPetrov Ivan"},
        {u"Leo Tolstoy\r\n\r\nGogol", u"Tolstoy Leo\r\n\r\nGogol"},
        {u"Trailing ", u" Trailing"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TAA_LibEdit::MoveLastWordFirst(c.text), c.expected) << QString::fromStdU16String(c.text).toStdString();
}

TEST(BookEditLines, APreviewLineGoesIntoTheCurrentField) {
    using F = TAA_LibEdit::Field;
    // Appending means a new last line in the lists and a continuation after one blank in the title
    // and the series; replacing drops the old text, even when nothing is left of the line.
    const int append = TAA_LibEdit::kAppend, replace = TAA_LibEdit::kReplace;
    // The series rows show the joint treatment of two edits. "Dune|1" with "- Book Two" appended
    // becomes "Dune 1 Book Two"; that text is split again, ends in no number and leaves the number
    // empty. "Dune|" with "(12)" becomes "Dune 12" and splits into "Dune" and "12".
    const struct {
        const char* what;
        int field;
        int mode;
        const char16_t* before;  // the field's text (series: "series|number")
        const char16_t* line;
        const char16_t* after;
    } cases[] = {
        {"an ampersand goes, its blanks stay", F::kAuthors, append, u"", u"Smith & Jones", u"Smith  Jones"},
        {"appended as a new last line", F::kAuthors, append, u"Leo Tolstoy", u"Anton Chekhov",
         u"Leo Tolstoy\nAnton Chekhov"},
        {"dashes, blanks and dots trimmed", F::kAuthors, replace, u"Old", u" -- . Chapter 1 . --", u"Chapter 1"},
        {"no letters: an empty line", F::kAuthors, append, u"Smith", u"--- ...", u"Smith\n"},
        {"no letters replacing: empty", F::kComments, replace, u"Note", u"***", u""},
        {"title appended with a blank", F::kTitle, append, u"Part One", u"Part Two", u"Part One Part Two"},
        {"title ending with a blank", F::kTitle, append, u"Part One ", u"Part Two", u"Part One Part Two"},
        {"empty title takes the line", F::kTitle, append, u"", u"- Chapter 1 -", u"Chapter 1"},
        {"title ignores a line without letters", F::kTitle, append, u"Kept", u"* * *", u"Kept"},
        {"title replaced", F::kTitle, replace, u"Old", u"New Title.", u"New Title"},
        {"title emptied", F::kTitle, replace, u"Old", u"...", u""},
        {"series replaced", F::kSeries, replace, u"Old|9", u"Foundation 3", u"Foundation|3"},
        {"series appended to its series and number", F::kSeries, append, u"Foundation|", u"3", u"Foundation|3"},
        {"series with a number appended", F::kSeries, append, u"Dune|1", u"- Book Two", u"Dune 1 Book Two|"},
        {"a number appended to the series", F::kSeries, append, u"Dune|", u"(12)", u"Dune|12"},
        {"series ignores a line without letters", F::kSeries, append, u"Dune|1", u"--", u"Dune|1"},
        {"series emptied, both edits", F::kSeries, replace, u"Dune|1", u"--", u"|"},
        {"categories appended", F::kCategories, append, u"Fiction", u"Science.", u"Fiction\nScience"},
        {"comments replaced", F::kComments, replace, u"Old", u"(A note)", u"A note"},
        {"no field: nothing", F::kNoField, replace, u"Kept", u"Line", u"Kept"},
    };
    for (const auto& c : cases) {
        EditRig r;
        TAA_LibEdit& d = r.dialog;
        const QString before = QString::fromStdU16String(c.before);
        // With no field selected there is no text of its own to watch, so the text goes into the
        // comments, and the check is that it stays there untouched.
        const int field = c.field == F::kNoField ? F::kComments : c.field;
        switch (field) {
            case F::kAuthors: d.TntMemoAuthor->setPlainText(before); break;
            case F::kTitle: d.TntEditTitle->setText(before); break;
            case F::kSeries:
                d.TntEditSeries->setText(before.section(u'|', 0, 0));
                // The part before the bar is the series and the rest is the number. The result is
                // joined the same way below, so "|" means that both edits are empty.
                d.TntEditNumber->setText(before.section(u'|', 1));
                break;
            case F::kCategories: d.TntMemoCategory->setPlainText(before); break;
            case F::kComments: d.TntMemoComments->setPlainText(before); break;
        }
        // The selection takes c.field and not the substitute above, so that the row for no field
        // really runs with none selected.
        d.SelectField(c.field);
        d.TakePreviewLine(c.mode, QivWideString(c.line));
        QString after;
        switch (field) {
            case F::kAuthors: after = d.TntMemoAuthor->toPlainText(); break;
            case F::kTitle: after = d.TntEditTitle->text(); break;
            case F::kSeries: after = d.TntEditSeries->text() + u'|' + d.TntEditNumber->text(); break;
            case F::kCategories: after = d.TntMemoCategory->toPlainText(); break;
            case F::kComments: after = d.TntMemoComments->toPlainText(); break;
        }
        EXPECT_EQ(Narrow(after), Narrow(QString::fromStdU16String(c.after))) << c.what;
    }
}

TEST(BookEditButtons, TheCaseButtonsChangeTheFieldOrItsSelection) {
    const struct {
        const char* what;
        // The hundreds give the field and the last digit the command: 204 is command 4, the last
        // word first, for field 2, the series. The commands are 0 for switching capitals, 1 for
        // initials, 2 for sentence case and 3 for the last word in capitals.
        int tag;
        const char16_t* x;  // the field's text (series: the series)
        // Series and number are treated as one text when the case is decided. "THE RING" with "IV"
        // is all capitals and goes to small letters; with "iv" it is not, so both go to capitals.
        // Sentence case likewise gives its one capital to the series, or to the number if the
        // series is empty.
        const char16_t* y;  // the number, for the series group
        const char16_t* newX;
        const char16_t* newY;
    } cases[] = {
        {"capitals to small letters", 0, u"ABC", u"", u"abc", u""},
        {"anything else to capitals", 0, u"Abc", u"", u"ABC", u""},
        {"series and number both in capitals", 200, u"THE RING", u"IV", u"the ring", u"iv"},
        {"a number not in capitals", 200, u"THE RING", u"iv", u"THE RING", u"IV"},
        {"capital initials", 101, u"the lord of the rings", u"", u"The Lord Of The Rings", u""},
        {"sentence case, the number to small letters", 202, u"the ring", u"IV", u"The ring", u"iv"},
        {"sentence case without a series", 202, u"", u"iv part", u"", u"Iv part"},
        {"the last word in capitals", 3, u"ivan petrov", u"", u"Ivan PETROV", u""},
        {"the last word first", 4, u"Leo Tolstoy", u"", u"Tolstoy Leo", u""},
        {"the last word first in both edits", 204, u"Ring Lord", u"Two Part", u"Lord Ring", u"Part Two"},
        {"categories by line", 401, u"first note\nsecond", u"", u"First Note\nSecond", u""},
    };
    for (const auto& c : cases) {
        EditRig r;
        TAA_LibEdit& d = r.dialog;
        const int group = c.tag / 100;
        const QString x = QString::fromStdU16String(c.x);
        QString newX;
        // Both edits are checked, text and modified flag, since one click changes the pair.
        if (group == 2) {
            r.Fields(c.x, c.y);
            d.SpeedButtonClick(c.tag);
            newX = d.TntEditSeries->text();
            EXPECT_EQ(Narrow(d.TntEditNumber->text()), Narrow(QString::fromStdU16String(c.newY))) << c.what;
            EXPECT_TRUE(d.TntEditSeries->isModified() && d.TntEditNumber->isModified()) << c.what;
        } else if (group == 1) {
            d.TntEditTitle->setText(x);
            d.SpeedButtonClick(c.tag);
            newX = d.TntEditTitle->text();
            EXPECT_TRUE(d.TntEditTitle->isModified()) << c.what;
        } else {
            // The rows that arrive here belong to group 0, the authors, or group 4, the comments.
            QPlainTextEdit* memo = group == 0 ? d.TntMemoAuthor : d.TntMemoComments;
            memo->setPlainText(x);
            // The flag is cleared after the text is set, so if it is up afterwards, the button
            // raised it.
            memo->document()->setModified(false);
            d.SpeedButtonClick(c.tag);
            newX = memo->toPlainText();
            EXPECT_TRUE(memo->document()->isModified()) << c.what;
        }
        EXPECT_EQ(Narrow(newX), Narrow(QString::fromStdU16String(c.newX))) << c.what;
    }
}

TEST(BookEditButtons, ASelectionIsReplacedAndStaysSelected) {
    EditRig r;
    TAA_LibEdit& d = r.dialog;
    d.TntEditTitle->setText(QStringLiteral("the lord of the rings"));
    // Four characters from position 4: the word "lord". Command 0 finds it in small letters and
    // turns it to capitals, while the words around it stay.
    d.TntEditTitle->setSelection(4, 4);
    d.SpeedButtonClick(100);
    EXPECT_EQ(Narrow(d.TntEditTitle->text()), "the LORD of the rings");
    EXPECT_EQ(d.TntEditTitle->selectionStart(), 4);
    EXPECT_EQ(Narrow(d.TntEditTitle->selectedText()), "LORD");

    d.TntMemoAuthor->setPlainText(QStringLiteral("leo tolstoy\nanton chekhov"));
    QTextCursor cursor = d.TntMemoAuthor->textCursor();
    cursor.setPosition(4);
    // The selection runs from the start of "tolstoy" over the line end at 11 to the end of "anton"
    // at 17. Initials are set inside it on both lines, and "leo" and "chekhov" keep their small
    // letters.
    cursor.setPosition(17, QTextCursor::KeepAnchor);  // "tolstoy\nanton"
    d.TntMemoAuthor->setTextCursor(cursor);
    d.SpeedButtonClick(1);
    EXPECT_EQ(Narrow(d.TntMemoAuthor->toPlainText()), "leo Tolstoy\nAnton chekhov");
    // Replacing text through a cursor normally leaves nothing selected, so the old range has to be
    // set again. The new text is as long as the old one, and the range is still 4 to 17.
    EXPECT_EQ(d.TntMemoAuthor->textCursor().selectionStart(), 4);
    EXPECT_EQ(d.TntMemoAuthor->textCursor().selectionEnd(), 17);

    // Nothing to change: the modified flag stays clear.
    d.TntMemoComments->clear();
    d.TntMemoComments->document()->setModified(false);
    d.SpeedButtonClick(400);
    EXPECT_FALSE(d.TntMemoComments->document()->isModified());
}

TEST(BookEditKeys, DigitsTakeLinesAndCtrlEnterCloses) {
    std::vector<std::u16string> lines;
    for (int i = 1; i <= 12; i++) lines.push_back(u"Line " + QString::number(i).toStdU16String());
    EditRig r(lines);
    TAA_LibEdit& d = r.dialog;
    d.SelectField(TAA_LibEdit::kComments);
    // The dialog was not laid out, so the bar gets its range by hand; without one, setValue would
    // be clamped and the preview could not be scrolled.
    d.ScrollBoxInfo->setRange(0, 1000);
    d.ScrollBoxInfo->setValue(5 * d.lineHeight);  // the first lines scrolled out of view
    QTest::keyClick(d.TntEditTitle, Qt::Key_1, Qt::ControlModifier);  // through a control: previewed by the form
    QTest::keyClick(d.TntEditTitle, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(Narrow(d.TntMemoComments->toPlainText()), "Line 1\nLine 10");
    QTest::keyClick(d.TntEditTitle, Qt::Key_3, Qt::AltModifier);
    EXPECT_EQ(Narrow(d.TntMemoComments->toPlainText()), "Line 3");
    QTest::keyClick(d.TntEditTitle, Qt::Key_4, Qt::ControlModifier | Qt::KeypadModifier);
    QTest::keyClick(d.TntEditTitle, Qt::Key_5);
    EXPECT_EQ(Narrow(d.TntMemoComments->toPlainText()), "Line 3") << "keypad digits and plain digits take nothing";

    EditRig few({u"Only"});
    few.dialog.SelectField(TAA_LibEdit::kTitle);
    // The key counts as handled although there is no second line, while the title keeps its text
    // and its modified flag.
    EXPECT_TRUE(few.dialog.FormKeyDown(Qt::Key_2, Qt::ControlModifier));
    EXPECT_EQ(Narrow(few.dialog.TntEditTitle->text()), "") << "a digit beyond the lines does nothing";
    EXPECT_FALSE(few.dialog.TntEditTitle->isModified());

    // The shortcut is tested apart from the button: a disabled OK+Next does not block it.
    d.BitBtnOKNext->setEnabled(false);
    d.FormKeyDown(Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(d.GetModalResult(), platform::ModalResult::Ok);
    EXPECT_TRUE(d.nextBook) << "Ctrl+Shift+Enter asks for the next book even with OK+Next disabled";
    // Without Shift the request for the next book is withdrawn again, so an answer does not
    // inherit it from an earlier key.
    d.FormKeyDown(Qt::Key_Enter, Qt::ControlModifier);
    EXPECT_FALSE(d.nextBook);
    d.FormKeyDown(Qt::Key_Escape, {});
    EXPECT_EQ(d.GetModalResult(), platform::ModalResult::Cancel);
}

TEST(BookEditFieldsTest, FocusAndTheRightButtonWalkTheFields) {
    EditRig r({u"Line"});
    TAA_LibEdit& d = r.dialog;
    d.SelectField(TAA_LibEdit::kAuthors);
    // The field that takes the preview lines is marked by this background, and the drop-down list
    // that belongs to it is coloured too.
    const QColor green(0, 255, 0);
    EXPECT_EQ(d.TntMemoAuthor->palette().color(QPalette::Base), green);
    EXPECT_EQ(d.TntComboBoxAuthor->palette().color(QPalette::Base), green);
    // The right button moves on by one field, and from the comments it goes round to the authors.
    // The loop starts at the authors and comes back there after five clicks.
    const int order[] = {TAA_LibEdit::kTitle, TAA_LibEdit::kSeries, TAA_LibEdit::kCategories, TAA_LibEdit::kComments,
                         TAA_LibEdit::kAuthors};
    for (int field : order) {
        d.PreviewMouseDown(Qt::RightButton, 0);
        EXPECT_EQ(d.currentField, field);
    }
    // The series field consists of two edits, so the number is coloured with it, and the authors
    // lose their mark.
    d.SelectField(TAA_LibEdit::kSeries);
    EXPECT_EQ(d.TntEditNumber->palette().color(QPalette::Base), green);
    EXPECT_NE(d.TntMemoAuthor->palette().color(QPalette::Base), green);
    d.SelectField(TAA_LibEdit::kNoField);
    EXPECT_NE(d.TntEditSeries->palette().color(QPalette::Base), green);
    d.PreviewMouseDown(Qt::RightButton, 0);
    EXPECT_EQ(d.currentField, TAA_LibEdit::kAuthors) << "from no field to the author list";
}

TEST(BookEditLists, AChosenNameIsAddedAsALastLine) {
    EditRig r;
    TAA_LibEdit& d = r.dialog;
    d.TntComboBoxAuthor->addItems({QStringLiteral("Leo Tolstoy"), QStringLiteral("Anton Chekhov")});
    d.TntComboBoxCategory->addItem(QStringLiteral("Fiction\\SF"));
    d.TntMemoAuthor->setPlainText(QStringLiteral("Gogol"));
    // Index 1 is "Anton Chekhov". The name goes below the text already there, while the empty
    // category list gets its first line without a blank line above it.
    d.TntComboBoxAuthorSelect(1);
    d.TntComboBoxCategorySelect(0);
    EXPECT_EQ(Narrow(d.TntMemoAuthor->toPlainText()), "Gogol\nAnton Chekhov");
    EXPECT_EQ(Narrow(d.TntMemoCategory->toPlainText()), "Fiction\\SF");
    // The choice is taken back after the name was copied, so the list shows no entry as chosen.
    EXPECT_EQ(d.TntComboBoxAuthor->currentIndex(), -1);
    EXPECT_EQ(d.TntComboBoxCategory->currentIndex(), -1);
    EXPECT_TRUE(d.TntMemoAuthor->document()->isModified());
}

// ---- the preview under the mouse -------------------------------------------------------------

TEST(BookEditPreview, ClicksTakeTheLineUnderTheMouseAndTheWheelScrollsOneLine) {
    std::vector<std::u16string> lines;
    for (int i = 1; i <= 30; i++) lines.push_back(u"Line " + QString::number(i).toStdU16String());
    EditRig r(lines);
    TAA_LibEdit& d = r.dialog;
    d.resize(640, 455);
    d.show();  // the showing has no book: it clears the preview
    // The lines are filled in a second time for that reason. The scroll bar has to be fitted again
    // too, as it depends on the number of lines.
    for (const std::u16string& line : lines) d.previewLines.emplace_back(line);
    d.hasPreview = true;
    d.ScrollBoxInfoResize();
    QApplication::processEvents();
    // The width tells whether the bar is there: 17 when the lines need more than the height, 0
    // when they fit.
    EXPECT_EQ(d.ScrollBoxInfo->width(), 17) << "30 lines do not fit";
    const int h = d.lineHeight;
    d.SelectField(TAA_LibEdit::kTitle);

    // -360 is three notches of the usual 120, and the view still moves by one line height.
    QWheelEvent down(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -360), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(d.BookView, &down);
    EXPECT_EQ(d.ScrollBoxInfo->value(), h) << "one line whatever the delta";
    QApplication::sendEvent(d.BookView, &down);
    EXPECT_EQ(d.ScrollBoxInfo->value(), 2 * h);
    // An eighth of a notch in the other direction is enough for a whole line back: the sign
    // decides, not the amount.
    QWheelEvent up(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 15), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(d.BookView, &up);
    EXPECT_EQ(d.ScrollBoxInfo->value(), h);

    // The line follows from the scroll position plus the height of the click: h + h/2 lies in the
    // second line. The left button appends, which in an empty title leaves just that line.
    QTest::mouseClick(d.BookView, Qt::LeftButton, {}, QPoint(40, h / 2));
    EXPECT_EQ(Narrow(d.TntEditTitle->text()), "Line 2") << "the top line is the second once scrolled by one";
    QTest::mouseClick(d.BookView, Qt::MiddleButton, {}, QPoint(40, 2 * h + h / 2));
    EXPECT_EQ(Narrow(d.TntEditTitle->text()), "Line 4");

    d.hide();
    // Three lines are left, and the bar is fitted and set to 0 by hand so that the click below is
    // measured from the first line.
    d.previewLines.resize(3);
    d.ScrollBoxInfoResize();
    d.ScrollBoxInfo->setValue(0);
    EXPECT_EQ(d.ScrollBoxInfo->width(), 0) << "three lines fit";
    d.TntEditTitle->clear();
    // Five line heights down would be the sixth line of three. The title was cleared before, so a
    // line taken by mistake would show.
    d.PreviewMouseDown(Qt::LeftButton, 5 * h);
    EXPECT_EQ(Narrow(d.TntEditTitle->text()), "") << "a click below the last line takes nothing";
}

// ---- the round through the library window ---------------------------------------------------

// The program's answer to the library window's Edit command: the real dialog, driven by a script
// once it is shown.
class DialogBulk : public LibraryBulkServices {
public:
    explicit DialogBulk(QivLibrary& library) : dialog(&library) {}
    BookEditAnswer EditBooks(const BookEditFields& shown, bool nextEnabled) override {
        // The timer is queued before Edit() runs the dialog and fires inside the dialog's own
        // event loop. The script has to close the dialog, or Edit() would not return.
        QTimer::singleShot(0, [this] { script(dialog); });
        return dialog.Edit(shown, nextEnabled);
    }
    TAA_LibEdit dialog;
    // Must be set before the Edit command is given: calling an empty std::function throws.
    std::function<void(TAA_LibEdit&)> script;
};

// A library window over a temporary folder, with the real editor behind its Edit command. The
// order of the members matters: `bulk` takes the library out of `window`, so it is built after it
// and destroyed before it.
struct LibraryRig {
    LibraryRig() {
        // The collection joins the library it is constructed with; the rig keeps the pointer to
        // give it the folder the books are written to.
        own = new QivLibraryCollection(&window.library, QivLibraryCollection::kOwnLibrary, u"Library");
        own->folder = testsupport::WidePath(books.Path().string() + "/");
        window.mainWindow = &main;
        window.bulk = &bulk;
    }
    // `bulk` is destroyed before the window, so the window must let go of the pointer first.
    ~LibraryRig() { window.bulk = nullptr; }
    // Writes a book file with its record and adds it to the library. Title and file name are
    // derived from the authors, so a test can tell which book a text came from.
    QivLibraryFile* AddBook(const std::string& name, const std::u16string& authors,
                            const std::vector<std::u16string>& paragraphs) {
        QivOpt record;
        record.SetChildTextWide(33, authors);
        record.SetChildTextWide(34, u"Title of " + authors);
        record.SetChildTextWide(35, u"Fiction\\SF");
        record.SetChildTextWide(32, u"From " + authors + u".fb2");
        // One run for each paragraph, so that a paragraph comes back as one line in the editor's
        // preview.
        std::vector<std::vector<std::u16string>> runs;
        for (const std::u16string& p : paragraphs) runs.push_back({p});
        bookfiles::BookContent content = bookfiles::TextBook(runs);
        content.pubInfo = bookfiles::RecordBytes(record);
        bookfiles::WriteBookFile(books / name, content);
        return window.library.AddBookFile(testsupport::WidePath(books / name));
    }

    testsupport::TempDir books;
    LibraryMainWindow main;
    TAA_Library window;
    DialogBulk bulk{window.library};
    QivLibraryCollection* own = nullptr;
};

TEST(BookEditRound, OkWritesTheChangedFieldsAndTheIndexesFollow) {
    // With time standing still the ranking of the suggestions cannot run out of its budget,
    // however slow the machine is.
    testsupport::StillCounter clock;
    LibraryRig r;
    // This book puts "Leo Tolstoy" into the name index. Without it the second book's line "by Leo
    // Tolstoy" would have no catalogue entry to match, and no such name would be suggested.
    r.AddBook("known.ib", u"Leo Tolstoy", {u"Known book"});
    QivLibraryFile* book = r.AddBook("new.ib", u"Unknown", {u"War and Peace", u"by Leo Tolstoy", u"Volume 2"});
    // The old name is in the index before the edit, which gives the later check for its absence a
    // meaning.
    ASSERT_NE(r.window.library.authorNameIndex.Find(u"Unknown"), nullptr);
    r.window.treePages().SelectFixedNode(kNodeAllBooks);
    // The Edit command works on the books selected in the grid, here a single one.
    r.window.grid().SelectBook(book);
    std::vector<std::string> shownLines, authors, categories;
    std::string label, russianLabel;
    bool nextEnabled = true;
    // Runs while the dialog is open, inside the click on the Edit button below. What is to be
    // compared is copied into locals, since the dialog drops its preview when it closes; the
    // captured references are still alive then.
    r.bulk.script = [&](TAA_LibEdit& d) {
        label = Narrow(d.LabelFileName->text());
        // The label follows a change of language while the dialog is open. The language holds for
        // the whole program, so it is set back before anything else is compared.
        platform::SetFormsLanguage(platform::kRussian);
        russianLabel = Narrow(d.LabelFileName->text());
        platform::SetFormsLanguage(platform::kEnglish);
        for (const QivWideString& line : d.previewLines) shownLines.push_back(Narrow(QString::fromStdU16String(line.ToWideString())));
        for (int i = 0; i < d.TntComboBoxAuthor->count(); i++) authors.push_back(Narrow(d.TntComboBoxAuthor->itemText(i)));
        for (int i = 0; i < d.TntComboBoxCategory->count(); i++)
            categories.push_back(Narrow(d.TntComboBoxCategory->itemText(i)));
        nextEnabled = d.BitBtnOKNext->isEnabled();
        EXPECT_EQ(d.currentField, TAA_LibEdit::kAuthors);
        // Choosing a name appends it, so the old author has to go first or "Unknown" would stay as
        // the first line.
        d.TntMemoAuthor->clear();
        d.TntComboBoxAuthorSelect(0);  // the best suggestion
        d.SelectField(TAA_LibEdit::kSeries);
        // Alt+3 replaces the series with the third line, "Volume 2", which splits into "Volume"
        // and the number 2.
        d.FormKeyDown(Qt::Key_3, Qt::AltModifier);
        d.BitBtnOK->click();
    };
    r.window.components().bulk().ToolButtonEditClick();
    // The comparison covers 41 characters and stops within the words on the file size, because the
    // size itself depends on how the book was written.
    EXPECT_EQ(label.substr(0, 41), "Filename: From Unknown.fb2        File Si") << label;
    EXPECT_EQ(russianLabel.rfind("Имя файла: From Unknown.fb2", 0), 0u) << russianLabel;
    EXPECT_EQ(shownLines, (std::vector<std::string>{"War and Peace", "by Leo Tolstoy", "Volume 2"}));
    ASSERT_FALSE(authors.empty());
    EXPECT_EQ(authors[0], "Leo Tolstoy");
    EXPECT_NE(std::find(categories.begin(), categories.end(), "Fiction\\SF"), categories.end());
    EXPECT_TRUE(nextEnabled) << "one book";
    EXPECT_EQ(Narrow(QString::fromStdU16String(book->authors.ToWideString())), "Leo Tolstoy");
    EXPECT_EQ(Narrow(QString::fromStdU16String(book->seriesPath.ToWideString())), "Volume");
    EXPECT_EQ(Narrow(QString::fromStdU16String(book->lastSeriesLevel.ToWideString())), "2");
    // The title was not edited in the dialog, so the book keeps the one from its record.
    EXPECT_EQ(Narrow(QString::fromStdU16String(book->title.ToWideString())), "Title of Unknown") << "not touched";
    EXPECT_EQ(r.window.library.authorNameIndex.Find(u"Unknown"), nullptr) << "the old name left the index";
    const QivLibraryIndexItem* tolstoy = r.window.library.authorNameIndex.Find(u"Leo Tolstoy");
    ASSERT_NE(tolstoy, nullptr);
    EXPECT_EQ(tolstoy->count, 2) << "both books now";
    EXPECT_TRUE(r.bulk.dialog.previewLines.empty()) << "the preview goes with the close";
}

TEST(BookEditRound, CancelChangesNothing) {
    testsupport::StillCounter clock;
    LibraryRig r;
    QivLibraryFile* book = r.AddBook("a.ib", u"Someone", {u"Line"});
    r.window.treePages().SelectFixedNode(kNodeAllBooks);
    r.window.grid().SelectBook(book);
    r.bulk.script = [](TAA_LibEdit& d) {
        // Alt+1 replaces the author with "Line", so there is a real change in the dialog for
        // Cancel to drop.
        d.FormKeyDown(Qt::Key_1, Qt::AltModifier);
        d.BitBtnCancel->click();
    };
    r.window.components().bulk().ToolButtonEditClick();
    EXPECT_EQ(Narrow(QString::fromStdU16String(book->authors.ToWideString())), "Someone");
    EXPECT_NE(r.window.library.authorNameIndex.Find(u"Someone"), nullptr);
}

}  // namespace

namespace {

TEST(BookEditLines, OutsideLinesAreCutWithoutHarm) {
    // Control characters, lone surrogates, right-to-left letters, and two lines of 256 units: one
    // without a blank and one that is blank up to its last character.
    const std::u16string lines[] = {u"ctl\x01\x02 Name\x1b\r\n\t",   u"\xD800 lone \xDC00",
                                    u"\x05E9\x05DC\x05D5\x05DD 12", u"x-\xDBFF",
                                    std::u16string(256, u'W'),       std::u16string(255, u' ') + u"7"};
    // Each line goes through every field in both modes, followed by two of the case buttons. No
    // result is compared; the case holds if the calls come through.
    for (const std::u16string& line : lines)
        for (int field = TAA_LibEdit::kAuthors; field <= TAA_LibEdit::kComments; field++)
            for (int mode : {TAA_LibEdit::kAppend, TAA_LibEdit::kReplace}) {
                EditRig r({line});
                r.dialog.SelectField(field);
                r.dialog.FormKeyDown(Qt::Key_1, mode == TAA_LibEdit::kAppend ? Qt::ControlModifier : Qt::AltModifier);
                // The tag is put together as in the button test: field times 100 plus the command,
                // first the last word moved to the front, then the initials.
                r.dialog.SpeedButtonClick(100 * field + 4);
                r.dialog.SpeedButtonClick(100 * field + 1);
            }
    EditRig r;
    r.dialog.SelectField(TAA_LibEdit::kSeries);
    r.dialog.TakePreviewLine(TAA_LibEdit::kReplace, QivWideString(u"\xD800Saga\xDC00 \x05E9 3"));
    // The lone surrogate at the start is trimmed away like a dash, while the one behind "Saga"
    // lies between letters and stays. The comparison is made in UTF-16, because a lone surrogate
    // does not survive the conversion to UTF-8.
    EXPECT_TRUE(r.dialog.TntEditSeries->text().toStdU16String() == u"Saga\xDC00 \x05E9")
        << "cut to its letters; a lone surrogate is no letter";
    EXPECT_EQ(r.Number(), "3");
}

}  // namespace
