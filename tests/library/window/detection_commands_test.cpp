// The library window's detection and change-of-case commands over an own library of real book
// files, and the edit panel's find buttons; the change-case and search dialogs are fakes.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

#include <array>
#include <string>
#include <vector>

#include "panel_rig.h"
#include "component_host_rig.h"

namespace {

using paneltest::PanelRig;
using testsupport::WidePath;

// Takes the place of the dialog that asks for the case styles: it hands back whatever styles and
// answer the test set beforehand and counts the questions, so a change of case runs without any
// user input.
class CaseBulk : public LibraryBulkServices {
public:
    bool ChooseCaseStyles(std::array<int32_t, 6>& chosen) override {
        asked++;
        chosen = styles;
        return ok;
    }
    // One style for each slot, in the order authors, title, categories, series, number, comments.
    // The default of all zeros changes no text.
    std::array<int32_t, 6> styles{};
    // The dialog's answer; false plays the user pressing Cancel.
    bool ok = true;
    int asked = 0;
};

// Records what the find buttons hand to the search dialog. ShowSearch only counts and answers
// false, so no real dialog opens in a test.
class FakeSearch : public LibrarySearchDialog {
public:
    bool ShowSearch(bool) override {
        shows++;
        return false;
    }
    // Replaces the rows of the call before, so presets holds just the latest click's rows. Each
    // text is copied into a string of its own, because the rows belong to the caller and need not
    // outlive the call.
    void Preset(const std::vector<PresetRow>& rows) override {
        presets.clear();
        for (const PresetRow& row : rows) presets.push_back({row.row, std::u16string(row.text.View())});
    }
    std::vector<std::pair<int, std::u16string>> presets;
    int shows = 0;
};

// The panel rig with both dialogs replaced. The window gets plain pointers to the two fakes, which
// are members of the rig and so last as long as the test body uses it.
struct DetectRig : PanelRig {
    DetectRig() {
        window.bulk = &bulk;
        window.components().search().findDialog = &search;
    }
    // A book of a connected outside library, listed and selected with the others.
    QivLibraryFile* AddOutsideBook(const std::u16string& authors) {
        // The kind kMountedFolder, unlike kOwnLibrary, is what makes this an outside book, which
        // the commands must pass over even when it is selected.
        auto* collection = new QivLibraryCollection(&window.library, QivLibraryCollection::kMountedFolder, u"Outside");
        QivOpt record;
        // Record fields are addressed by number throughout these tests: 33 authors, 34 title, 35
        // categories, 37 comments, 39 series and number together.
        record.SetChildTextWide(33, authors);
        record.SetChildTextWide(34, u"Outside Title");
        return new QivLibraryFile(&window.library, &record, collection, "1", WidePath("/nowhere/x.ibk"));
    }
    // Lists "All books" with exactly these books selected.
    void SelectBooks(const std::vector<QivLibraryFile*>& chosen) {
        window.treePages().SelectFixedNode(kNodeAllBooks);
        // Walks the library's chain of books and lists every one with its selection cleared; only
        // then are the chosen ones selected. Books left out of the choice stay listed, so a test
        // can tell whether a command works on the selection or on the whole list.
        for (QivLibraryFile* book = window.library.firstBook; book; book = book->next) {
            window.library.AddToView(book);
            book->selected = 0;
        }
        for (QivLibraryFile* book : chosen) book->selected = 1;
    }
    CaseBulk bulk;
    FakeSearch search;
};

// Copies the text into a standard string, which the test macros can compare with a literal.
std::u16string Text(const QivWideString& text) { return std::u16string(text.View()); }

TEST(DetectCommands, DetectEmptiesThenDetectsAndLeavesOutsideBooks) {
    DetectRig rig;
    rig.AddBook("known.ibk", {{33, u"John &Smith"}, {34, u"Known"}});
    // The stored author and title are wrong on purpose, so the right ones can come only from the
    // paragraphs. The text has the name in capitals and without a surname mark; the expected "John
    // &Smith" is the form that known.ibk holds.
    QivLibraryFile* found = rig.AddBook("found.ibk", {{33, u"Wrong Name"}, {34, u"Wrong"}},
                                        {u"JOHN SMITH", u"The Tale", u"It was a long way from the sea to the hills."});
    // Digits and asterisks alone give neither an author nor a title, which shows what remains when
    // detection finds nothing: empty fields and not the old values.
    QivLibraryFile* nothing = rig.AddBook("nothing.ibk", {{33, u"Some One"}, {34, u"Some Title"}}, {u"12345", u"*****"});
    QivLibraryFile* unselected = rig.AddBook("other.ibk", {{33, u"Other One"}, {34, u"Other"}});
    QivLibraryFile* outside = rig.AddOutsideBook(u"Out &Side");
    rig.SelectBooks({found, nothing, outside});

    rig.window.components().detection().ToolButtonDetectClick();
    EXPECT_EQ(Text(found->authors), u"John &Smith");
    EXPECT_EQ(Text(found->title), u"The Tale");
    EXPECT_EQ(Text(nothing->authors), u"");  // emptied first; its preview yields nothing
    EXPECT_EQ(Text(nothing->title), u"");
    EXPECT_EQ(Text(unselected->authors), u"Other One");
    EXPECT_EQ(Text(outside->authors), u"Out &Side");
    // The mark shows that the outside book was passed over altogether, not handled with the same
    // result.
    EXPECT_EQ(outside->jobMark, 0);
    EXPECT_EQ(found->changed, 0);  // saved

    // What was saved is what a new catalogue reads from the file.
    QivLibrary other;
    new QivLibraryCollection(&other, QivLibraryCollection::kOwnLibrary, u"Library");
    QivLibraryFile* reread = other.AddBookFile(found->path);
    EXPECT_EQ(Text(reread->authors), u"John &Smith");
    EXPECT_EQ(Text(reread->title), u"The Tale");
}

TEST(DetectCommands, SurnamesAreMarkedOnlyWhereLinesAreUnmarked) {
    DetectRig rig;
    // This book is not selected, yet its "&Smith" may serve as knowledge for the others: the
    // ampersand stands directly before the surname, so "Will Smith" is to become "Will &Smith".
    rig.AddBook("known.ibk", {{33, u"John &Smith"}, {34, u"Known"}});
    QivLibraryFile* plain = rig.AddBook("plain.ibk", {{33, u"Will Smith"}, {34, u"One"}});
    // Already marked, with the surname first. The command must keep this line as it stands and
    // neither move the ampersand nor add a second one.
    QivLibraryFile* marked = rig.AddBook("marked.ibk", {{33, u"&Smith Will"}, {34, u"Two"}});
    QivLibraryFile* nameless = rig.AddBook("nameless.ibk", {{34, u"Three"}});
    QivLibraryFile* outside = rig.AddOutsideBook(u"Will Smith");
    rig.SelectBooks({plain, marked, nameless, outside});

    rig.window.components().detection().DetectAuthorSurname1Click();
    EXPECT_EQ(Text(plain->authors), u"Will &Smith");
    EXPECT_EQ(Text(marked->authors), u"&Smith Will");
    EXPECT_EQ(Text(outside->authors), u"Will Smith");
    // The job mark is set just for the book whose authors changed. The marked book, the one
    // without authors and the outside one all stay at 0.
    EXPECT_EQ((std::vector<int>{plain->jobMark, marked->jobMark, nameless->jobMark, outside->jobMark}),
              (std::vector<int>{1, 0, 0, 0}));
}

TEST(DetectCommands, ResetSurnameKeepsEveryCoAuthor) {
    DetectRig rig;
    // Three authors on lines of their own, two with a surname mark and one without. Removing the
    // marks must keep all three lines and the line breaks between them, including the line that
    // had nothing to remove.
    QivLibraryFile* joint = rig.AddBook("joint.ibk", {{33, u"John &Smith\r\nAnn &Lee\r\nPeter Pan"}, {34, u"Joint"}});
    QivLibraryFile* outside = rig.AddOutsideBook(u"Out &Side");
    rig.SelectBooks({joint, outside});
    rig.window.components().detection().DeleteSurname1Click();
    EXPECT_EQ(Text(joint->authors), u"John Smith\r\nAnn Lee\r\nPeter Pan");
    // The flag has to follow the text: once the ampersands are gone, the book may no longer count
    // as having all its authors marked.
    EXPECT_EQ(joint->allAuthorsMarked, 0);
    EXPECT_EQ(Text(outside->authors), u"Out &Side");
}

TEST(DetectCommands, TheMenuItemsRunTheCommands) {
    DetectRig rig;
    QivLibraryFile* joint = rig.AddBook("joint.ibk", {{33, u"John &Smith"}, {34, u"Joint"}});
    rig.SelectBooks({joint});
    for (const char* name : {"ChangeCase1", "DetectAuthorandTitle1", "DetectAuthorSurname1", "ResetSurname1"})
        EXPECT_TRUE(rig.window.findChild<QAction*>(name)->isEnabled()) << name;
    // Triggering the action must have the effect of DeleteSurname1Click, although the names
    // differ.
    rig.window.findChild<QAction*>("ResetSurname1")->trigger();
    EXPECT_EQ(Text(joint->authors), u"John Smith");
    rig.window.findChild<QAction*>("ChangeCase1")->trigger();
    // The styles are all 0 here, so no text could show that the command ran; the count of
    // questions does.
    EXPECT_EQ(rig.bulk.asked, 1);
}

// ---- change of case -----------------------------------------------------------------------------

TEST(ChangeCase, TextStyles) {
    // What the styles do, as the rows show: 1 capitals, 2 small letters, 3 a capital at the start
    // of each word, 4 a capital at the start of each line and the rest small, 5 the last word in
    // capitals and the one before it with a capital first letter. Digits and punctuation stay. 0
    // and numbers outside 1 to 5, such as 6 and -1, return the text unchanged.
    const struct {
        const char16_t* text;
        int32_t style;
        const char16_t* result;
    } cases[] = {
        {u"tHE lONG rOAD", 3, u"The Long Road"},
        {u"john smith", 5, u"John SMITH"},
        {u"War-1812, vol. 2!", 1, u"WAR-1812, VOL. 2!"},
        {u"WAR And PEACE", 2, u"war and peace"},
        {u"first LINE\r\nsecond LINE", 4, u"First line\r\nSecond line"},
        {u"Kept As It Is", 0, u"Kept As It Is"},
        {u"Kept As It Is", 6, u"Kept As It Is"},
        {u"Kept As It Is", -1, u"Kept As It Is"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(DetectionCommands::ChangeTextCase(c.text, c.style)), c.result) << c.style;
}

TEST(ChangeCase, SeriesAndNumberJoinAsTheCatalogueKeepsThem) {
    // Series and number are kept as one text with a backslash between them, so each part must be
    // changed by its own style and the two joined again. "saga\iv" with styles 1 and 0 gives
    // "SAGA\iv". An empty number keeps its backslash, and an empty text must not gain one.
    const struct {
        const char* name;
        const char16_t* series;
        int32_t seriesStyle, numberStyle;
        const char16_t* result;
    } cases[] = {
        {"both", u"saga\\iv", 1, 1, u"SAGA\\IV"},
        {"series only", u"saga\\iv", 1, 0, u"SAGA\\iv"},
        {"number only", u"saga\\iv", 0, 1, u"saga\\IV"},
        {"series only without a number ends with the backslash", u"saga\\", 1, 0, u"SAGA\\"},
        {"a series style without a series", u"", 1, 0, u""},
        {"a number style without a number", u"saga\\", 0, 1, u"saga\\"},
        {"neither", u"saga\\iv", 0, 0, u"saga\\iv"},
    };
    for (const auto& c : cases) {
        // A new rig for every case, so no book or style is left over from the one before.
        DetectRig rig;
        QivLibraryFile* book = rig.AddBook("b.ibk", {{33, u"ann lee"}, {34, u"t"}, {39, c.series}});
        rig.SelectBooks({book});
        // Only slots 3 and 4, series and number, vary; the zero in slot 0 is why the authors must
        // come out as they went in.
        rig.bulk.styles = {0, 0, 0, c.seriesStyle, c.numberStyle, 0};
        rig.window.components().detection().ChangeCaseoftheBooksInfo1Click();
        EXPECT_EQ(Text(book->fullSeries), c.result) << c.name;
        EXPECT_EQ(Text(book->authors), u"ann lee") << c.name;
    }
}

TEST(ChangeCase, FieldsOfTheChosenBooksAndCancelKeepsTheJobMarks) {
    DetectRig rig;
    QivLibraryFile* book = rig.AddBook(
        "b.ibk", {{33, u"john smith"}, {34, u"the tale"}, {35, u"prose\\novels"}, {37, u"one LINE\r\ntwo LINE"}});
    QivLibraryFile* outside = rig.AddOutsideBook(u"out side");
    rig.SelectBooks({book, outside});
    // Five styles at once, each giving a different look, so a style applied to the wrong field
    // would show: authors 5, title 3, categories 1, comments 4, with series and number left alone.
    rig.bulk.styles = {5, 3, 1, 0, 0, 4};
    rig.window.components().detection().ChangeCaseoftheBooksInfo1Click();
    EXPECT_EQ(Text(book->authors), u"John SMITH");
    EXPECT_EQ(Text(book->title), u"The Tale");
    EXPECT_EQ(Text(book->categories), u"PROSE\\NOVELS");
    EXPECT_EQ(Text(book->comments), u"One line\r\nTwo line");
    EXPECT_EQ(Text(outside->authors), u"out side");
    // The book counts as unchanged again after the command, so the new texts have been saved.
    EXPECT_EQ(book->changed, 0);

    // Cancel: no book changes and the marks of the last command stay.
    rig.bulk.ok = false;
    // Style 1 would turn the title into "THE TALE", so an unchanged title proves that the styles
    // of a cancelled dialog are ignored.
    rig.bulk.styles = {1, 1, 1, 1, 1, 1};
    // The marks are set by hand to values a running command would upset: clearing all marks at the
    // start would lose the outside book's 1, and handling the selected book could raise its 0.
    book->jobMark = 0;
    outside->jobMark = 1;
    rig.window.components().detection().ChangeCaseoftheBooksInfo1Click();
    EXPECT_EQ(Text(book->title), u"The Tale");
    EXPECT_EQ(book->jobMark, 0);
    EXPECT_EQ(outside->jobMark, 1);
}

// ---- find buttons -------------------------------------------------------------------------------

TEST(FindButtons, EnabledByTheShownTexts) {
    // The author button needs an author or a title, the series button a series or a number. Each
    // row fills at most one field, so each field is shown to be enough by itself and to leave the
    // other button off.
    const struct {
        const char* name;
        QString author, title, series, number;
        bool findAuthor, findSeries;
    } cases[] = {
        {"all empty", "", "", "", "", false, false},
        {"an author", "Ann Lee", "", "", "", true, false},
        {"a title", "", "Tale", "", "", true, false},
        {"a number alone", "", "", "", "3", false, true},
        {"a series alone", "", "", "Saga", "", false, true},
    };
    DetectRig rig;
    QivLibraryFile* book = rig.AddBook("b.ibk", {{34, u"Shown"}});
    rig.Select(book);
    for (const auto& c : cases) {
        rig.window.components().editPanel().TntMemoAuthor->setPlainText(c.author);
        rig.window.components().editPanel().TntEditTitle->setText(c.title);
        rig.window.components().editPanel().TntEditSeries->setText(c.series);
        rig.window.components().editPanel().TntEditNumber->setText(c.number);
        // Called directly, so the rows test the rule itself, whichever edits call it on their own.
        rig.window.components().editPanel().UpdateFindButtons();
        EXPECT_EQ(rig.window.components().editPanel().SpeedButtonFindAuthor->isEnabled(), c.findAuthor) << c.name;
        EXPECT_EQ(rig.window.components().editPanel().SpeedButtonFindSeries->isEnabled(), c.findSeries) << c.name;
    }
    // Typing into the author memo enables its button at once.
    rig.window.components().editPanel().TntEditTitle->setText("");
    // No UpdateFindButtons call follows here: the change of the memo's text has to bring the
    // button up to date.
    rig.window.components().editPanel().TntMemoAuthor->setPlainText("Ann");
    EXPECT_TRUE(rig.window.components().editPanel().SpeedButtonFindAuthor->isEnabled());
    // A group's notice in the cleared panel is nothing to search for.
    rig.window.components().editPanel().Clear(true);
    EXPECT_FALSE(rig.window.components().editPanel().SpeedButtonFindAuthor->isEnabled());
    EXPECT_FALSE(rig.window.components().editPanel().SpeedButtonFindSeries->isEnabled());
}

TEST(FindButtons, PresetTheSearchDialogThenSearch) {
    DetectRig rig;
    QivLibraryFile* book = rig.AddBook("b.ibk", {{33, u"John &Smith\r\nAnn Lee"}, {34, u"The Tale"}, {39, u"Saga\\3"}});
    rig.Select(book);
    rig.window.components().editPanel().SpeedButtonFindAuthor->click();
    // The two author lines become one line joined by a blank, with the surname mark kept. Title
    // and author go in together, as two rows.
    EXPECT_EQ(rig.search.presets, (std::vector<std::pair<int, std::u16string>>{
                                      {LibrarySearchCriteria::kAuthor, u"John &Smith Ann Lee"},
                                      {LibrarySearchCriteria::kTitle, u"The Tale"}}));
    EXPECT_EQ(rig.search.shows, 1);
    rig.window.components().editPanel().SpeedButtonFindSeries->click();
    // The series goes in with its number and backslash, "Saga\3", as the catalogue keeps it, and
    // without the author and title rows.
    EXPECT_EQ(rig.search.presets,
              (std::vector<std::pair<int, std::u16string>>{{LibrarySearchCriteria::kSeries, u"Saga\\3"}}));
    EXPECT_EQ(rig.search.shows, 2);
}

// The component alone: no command starts while a long job runs or the window closes; nothing is
// committed, marked or changed.
TEST(DetectionCommandsComponent, NoCommandRunsDuringALongJobOrTheClose) {
    // Pointers to the four commands, so that all of them pass through the same two situations.
    const std::pair<const char*, void (DetectionCommands::*)()> commands[] = {
        {"detect", &DetectionCommands::ToolButtonDetectClick},
        {"surnames", &DetectionCommands::DetectAuthorSurname1Click},
        {"reset surnames", &DetectionCommands::DeleteSurname1Click},
        {"change case", &DetectionCommands::ChangeCaseoftheBooksInfo1Click},
    };
    for (const auto& [name, run] : commands)
        for (const bool closing : {false, true}) {
            SCOPED_TRACE(std::string(name) + (closing ? " closing" : " long job"));
            componentrig::FakeComponentHost host;
            QivLibraryFile* book = host.AddBook("b.ibk", {{33, u"Ann Author"}, {34, u"Title"}});
            // Selected and displayed, so the command would have a book to work on if nothing held
            // it back.
            book->selected = book->displayed = true;
            // Just one of the two conditions is set in each run, which shows that either is enough
            // to stop a command.
            host.longJobs = closing ? 0 : 1;
            host.closing = closing;
            DetectionCommands detection(host);
            (detection.*run)();
            // An empty call list means that the command turned back before asking the host to do
            // anything.
            EXPECT_TRUE(host.calls.empty());
            EXPECT_EQ(book->jobMark, 0);
            EXPECT_EQ(Text(book->title), u"Title");
        }
}

}  // namespace
