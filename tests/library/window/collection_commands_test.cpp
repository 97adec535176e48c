// The list exports' choice of books, the comparison of the own library with an outside collection
// and the selection of duplicates, with fakes for the dialogs; the list component alone over a fake
// window.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include "library/window/collection_compare.h"
#include "library/window/library_frame.h"
#include "library/window/list_commands.h"
#include "panel_rig.h"
#include "component_host_rig.h"

namespace {

using paneltest::PanelRig;

// The disconnect dialog as the collection chooser.
class FakeChooser : public LibraryMountDialogs {
public:
    bool PickCollection(int captionNumber, uint32_t kindMask, QivWideString& chosen) override {
        captions.push_back(captionNumber);
        masks.push_back(kindMask);
        chosen = QivWideString(chosenName);
        return chooseOk;
    }
    bool chooseOk = true;
    std::u16string chosenName;
    std::vector<int> captions;
    std::vector<uint32_t> masks;
};

class FakeCollectionDialogs : public LibraryBulkServices {
public:
    bool ShowListExportOptions(int32_t htmlMode) override {
        optionModes.push_back(htmlMode);
        marked.clear();
        for (QivLibraryFile* b = library->firstBook; b; b = b->next)
            if (b->jobMark) marked.push_back(b);
        return exportOk;
    }
    void RunListExport(int32_t htmlMode) override {
        jobModes.push_back(htmlMode);
        if (jobs) exportInALongJob = *jobs > 0;
    }
    bool CompareCollections(CollectionComparison& comparison) override {
        comparison = answer;
        return compareOk;
    }
    void QuitConverters() override { convertersQuit++; }
    // The books selected when the delete dialog asks; the answer is No.
    bool ConfirmDelete() override {
        std::vector<QivLibraryFile*> selected;
        for (QivLibraryFile* b = library->firstBook; b; b = b->next)
            if (b->selected) selected.push_back(b);
        askedToDelete.push_back(selected);
        return false;
    }

    QivLibrary* library = nullptr;
    bool exportOk = true, compareOk = true;
    std::vector<int32_t> optionModes, jobModes;
    std::vector<QivLibraryFile*> marked;
    std::vector<std::vector<QivLibraryFile*>> askedToDelete;
    CollectionComparison answer;
    int convertersQuit = 0;
    const int* jobs = nullptr;  // the fake window's long jobs
    bool exportInALongJob = false;
};

struct CollectionRig : PanelRig {
    CollectionRig() {
        window.bulk = &fake;
        window.mountDialogs = &chooser;
        fake.library = &window.library;
    }
    // A book of an outside collection, made from its record alone.
    QivLibraryFile* AddOutside(QivLibraryCollection* collection, const std::u16string& author,
                               const std::u16string& title) {
        QivOpt record;
        record.SetChildTextWide(33, author);
        record.SetChildTextWide(34, title);
        return new QivLibraryFile(&window.library, &record, collection, "", QivWideString(title + u".ibk"));
    }
    QivLibraryFile* AddOwn(const std::u16string& author, const std::u16string& title, const std::string& imported = "") {
        QivLibraryFile* book = AddBook(std::to_string(++made) + ".ibk", {{33, author}, {34, title}});
        book->dateAdded = imported;
        return book;
    }
    void FocusGrid() {
        window.show();
        window.activateWindow();
        window.grid().DrawGrid1->setFocus();
        QApplication::processEvents();
    }
    // The selected books in the catalogue's order.
    std::vector<QivLibraryFile*> SelectedBooks() const {
        std::vector<QivLibraryFile*> selected;
        for (QivLibraryFile* b = window.library.firstBook; b; b = b->next)
            if (b->selected) selected.push_back(b);
        return selected;
    }
    std::vector<std::u16string> Listed() {
        std::vector<std::u16string> names;
        for (const QivLibraryFile* b = window.library.firstDisplayed; b; b = b->nextDisplayed)
            names.push_back(std::u16string(b->title.View()) + u"@" + std::u16string(b->GetCollectionName().View()));
        std::sort(names.begin(), names.end());
        return names;
    }
    FakeCollectionDialogs fake;
    FakeChooser chooser;
    int made = 0;
};

// ---- list exports

TEST(ListExport, TargetsFocusAndCollections) {
    CollectionRig rig;
    QivLibraryFile* a = rig.AddOwn(u"A", u"One");
    QivLibraryFile* b = rig.AddOwn(u"B", u"Two");
    auto* folder = new QivLibraryCollection(&rig.window.library, QivLibraryCollection::kMountedFolder, u"Folder");
    QivLibraryFile* c = rig.AddOutside(folder, u"C", u"Three");
    rig.window.treePages().SelectFixedNode(kNodeAllBooks);
    for (QivLibraryFile* book : {a, b, c}) book->selected = 1;

    // Not focused: nothing happens.
    rig.window.components().list().ExportIndex1Click();
    EXPECT_TRUE(rig.fake.optionModes.empty());
    EXPECT_EQ(rig.fake.convertersQuit, 0);

    rig.FocusGrid();
    b->unavailable = 1;  // the list exports take unavailable books too
    rig.window.components().list().ExportList1Click();
    EXPECT_EQ(rig.fake.optionModes, std::vector<int32_t>{1});
    EXPECT_EQ(rig.fake.jobModes, std::vector<int32_t>{1});
    EXPECT_EQ(rig.fake.marked, (std::vector<QivLibraryFile*>{a, b, c}));

    // From a collection: only its candidates; the chooser offers kinds 0, 1 and 2.
    rig.chooser.chosenName = u"Folder";
    rig.window.components().list().ExportIndexCollect1Click();
    EXPECT_EQ(rig.chooser.masks, std::vector<uint32_t>{7});
    EXPECT_EQ(rig.chooser.captions, std::vector<int>{3});
    EXPECT_EQ(rig.fake.marked, std::vector<QivLibraryFile*>{c});
    EXPECT_EQ(rig.fake.jobModes, (std::vector<int32_t>{1, 0}));

    // A name no collection has, or a cancelled chooser, ends the command before any dialog.
    const int quits = rig.fake.convertersQuit;
    rig.chooser.chosenName = u"Nothing";
    rig.window.components().list().ExportListCollect1Click();
    rig.chooser.chooseOk = false;
    rig.window.components().list().ExportListCollect1Click();
    EXPECT_EQ(rig.fake.optionModes.size(), 2u);
    EXPECT_EQ(rig.fake.convertersQuit, quits);

    // Persistent selection: the marked books of every collection, selected or not.
    rig.window.components().sortAndSelection().SetPersistentSelection(true);
    rig.FocusGrid();
    c->persistentSelection = 1;
    b->persistentSelection = 1;
    rig.window.components().list().ExportIndex1Click();
    EXPECT_EQ(rig.fake.marked, (std::vector<QivLibraryFile*>{b, c}));

    // An empty choice shows no dialog, yet the converters' applications are closed.
    b->persistentSelection = c->persistentSelection = 0;
    rig.fake.exportOk = false;
    const size_t shown = rig.fake.optionModes.size();
    rig.window.components().list().ExportIndex1Click();
    EXPECT_EQ(rig.fake.optionModes.size(), shown);
    EXPECT_EQ(rig.fake.convertersQuit, quits + 2);
}

// ---- comparison

struct ComparisonRig : CollectionRig {
    ComparisonRig() {
        folder = new QivLibraryCollection(&window.library, QivLibraryCollection::kMountedFolder, u"Outside");
        other = new QivLibraryCollection(&window.library, QivLibraryCollection::kMountedIndex, u"Other");
        AddOwn(u"Ann", u"Shared");
        AddOwn(u"Bob", u"Own only");
        AddOwn(u"Cid", u"Case");
        AddOutside(folder, u"Ann", u"Shared");
        AddOutside(folder, u"Dan", u"Outside only");
        AddOutside(folder, u"cid", u"case");
        // Equal books both outside the own library are never a match.
        AddOutside(other, u"Eve", u"Twice");
        AddOutside(folder, u"Eve", u"Twice");
        fake.answer.collectionName = u"Outside";
        fake.answer.criteria = {{3, true}, {4, true}};
    }
    QivLibraryCollection* folder;
    QivLibraryCollection* other;
};

TEST(CollectionComparison, DuplicatesAndDifferencesOfTheOwnLibraryAndTheChosenCollection) {
    struct Case {
        const char* name;
        std::vector<CompareCriterion> criteria;
        std::u16string collection;
        bool ok;
        std::vector<std::u16string> duplicates;
    } cases[] = {
        {"author and title with case", {{3, true}, {4, true}}, u"Outside", true,
         {u"Shared@Outside", u"Shared@own"}},
        {"without case", {{3, false}, {4, false}}, u"Outside", true,
         {u"Case@Library", u"Shared@Library", u"Shared@Outside", u"case@Outside"}},
        {"no collection of the name", {{3, true}, {4, true}}, u"Missing", true, {}},
        {"cancelled", {{3, true}, {4, true}}, u"Outside", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComparisonRig rig;
        rig.fake.answer.criteria = c.criteria;
        rig.fake.answer.collectionName = c.collection;
        rig.fake.compareOk = c.ok;
        rig.window.components().list().FindDuplColl1Click();
        rig.window.treePages().SelectFixedNode(kNodeCollectionDuplicates);
        std::vector<std::u16string> expected = c.duplicates;
        for (std::u16string& e : expected)
            if (e.ends_with(u"@own")) e.replace(e.size() - 3, 3, u"Library");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(rig.Listed(), expected);
        rig.window.components().list().FindDiffColl1Click();
        rig.window.treePages().SelectFixedNode(kNodeCollectionDifferences);
        const size_t listed = rig.Listed().size();
        if (!c.ok || c.collection == u"Missing")
            EXPECT_EQ(listed, 0u);
        else
            EXPECT_EQ(listed, 7u - expected.size()) << "the own library's and the chosen collection's other books";
        EXPECT_EQ(rig.window.order.specialMode, kSortNormal) << "the node's own order is handed back";
    }
}

TEST(CollectionComparison, AmongMarkedTakesOnlyMarkedBooks) {
    ComparisonRig rig;
    rig.fake.answer.amongMarked = true;
    for (QivLibraryFile* b = rig.window.library.firstBook; b; b = b->next)
        b->persistentSelection = b->title.View() != u"Shared" || b->collection != rig.folder;
    rig.window.components().list().FindDuplColl1Click();
    EXPECT_TRUE(rig.Listed().empty()) << "the outside copy of \"Shared\" is not marked";
    rig.window.components().list().FindDiffColl1Click();
    EXPECT_EQ(rig.Listed().size(), 6u);
}

// ---- duplicates

TEST(SelectDuplicates, KeepsTheNewestOrTheOldestOfEachGroup) {
    for (bool newest : {true, false}) {
        CollectionRig rig;
        QivLibraryFile* first = rig.AddOwn(u"Author", u"Book", "2020-01-05");
        QivLibraryFile* last = rig.AddOwn(u"Author", u"Book", "2020-03-01");
        QivLibraryFile* middle = rig.AddOwn(u"Author", u"Book", "2020-02-10");
        QivLibraryFile* single = rig.AddOwn(u"Author", u"Another", "2020-01-01");
        rig.window.treePages().SelectFixedNode(kNodeAllBooks);
        rig.window.order.specialMode = 11;
        single->selected = 1;
        ListCommands& list = rig.window.components().list();
        newest ? list.Select3Click() : list.Selectoldduplicates1Click();
        EXPECT_EQ(first->selected, newest ? 1 : 0);
        EXPECT_EQ(middle->selected, 1);
        EXPECT_EQ(last->selected, newest ? 0 : 1);
        EXPECT_EQ(single->selected, 0) << "a book in no group loses its selection";
        EXPECT_EQ(rig.window.order.specialMode, 11) << "the former order comes back";
    }
}

// Import dates go to the second: of copies imported in one second (a folder or an archive that
// holds two copies), the one whose book file was made later is the newer, and where the files'
// times are the same, the one the catalogue received later, wherever the list shows it.
TEST(SelectDuplicates, OfCopiesImportedInOneSecondTheOneReceivedLaterIsTheNewer) {
    constexpr char kEarly[] = "2020-01-05  10:00:00", kLate[] = "2020-03-01  10:00:00";
    struct Case {
        const char* name;
        std::vector<const char*> imported;  // the copies' dates, in the order the catalogue received them
        std::vector<int> listed;            // the order the list shows them in
        int newest, oldest;                 // the copy each command keeps
        std::vector<uint64_t> made = {};    // when the copies' book files were made (none: not told)
    } cases[] = {
        {"the last two in one second", {kEarly, kLate, kLate}, {0, 1, 2}, 2, 0},
        {"the first two in one second", {kEarly, kEarly, kLate}, {0, 1, 2}, 2, 0},
        {"all three in one second", {kLate, kLate, kLate}, {0, 1, 2}, 2, 0},
        {"listed against their arrival", {kEarly, kLate, kLate}, {2, 1, 0}, 2, 0},
        {"the first two in one second, listed against their arrival", {kEarly, kEarly, kLate}, {2, 1, 0}, 2, 0},
        // After a restart the catalogue receives the books in the order its scan finds their
        // files: the files' births tell which was imported first.
        {"received against their files' births", {kLate, kLate, kLate}, {0, 1, 2}, 0, 2, {30, 20, 10}},
        {"two files born at once", {kLate, kLate, kLate}, {0, 1, 2}, 1, 2, {20, 20, 10}},
    };
    for (const Case& c : cases)
        for (const bool newest : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (newest ? ", keeping the newest" : ", keeping the oldest"));
            CollectionRig rig;
            std::vector<QivLibraryFile*> copies;
            for (const char* date : c.imported) copies.push_back(rig.AddOwn(u"Author", u"Book", date));
            for (size_t i = 0; i < c.made.size(); i++) {
                copies[i]->creationStamp[0] = uint32_t(c.made[i]);
                copies[i]->creationStamp[1] = uint32_t(c.made[i] >> 32);
            }
            QivLibrary& library = rig.window.library;
            library.ClearView();
            for (const int i : c.listed) library.AddToView(copies[size_t(i)]);
            SelectDuplicates(library, rig.window.order, newest);
            std::vector<int> selected;
            for (size_t i = 0; i < copies.size(); i++)
                if (copies[i]->selected) selected.push_back(int(i));
            std::vector<int> expected = {0, 1, 2};
            expected.erase(expected.begin() + (newest ? c.newest : c.oldest));
            EXPECT_EQ(selected, expected);
        }
}

// After either duplicate command the grid has the focus, its current row a book that is not
// selected: Tab and Shift+Tab take the focus on to the window's other controls and leave the
// selection as it is, and Del then asks about exactly the selected copies.
TEST(SelectDuplicates, TabAndShiftTabLeaveTheGridAndTheSelection) {
    for (const bool newest : {true, false})
        for (const bool back : {false, true}) {
            SCOPED_TRACE(std::string(newest ? "new" : "old") + " duplicates, " + (back ? "Shift+Tab" : "Tab"));
            CollectionRig rig;
            QivLibraryFile* other = rig.AddOwn(u"Another", u"Book", "2020-01-01");
            QivLibraryFile* first = rig.AddOwn(u"Author", u"Book", "2020-01-05");
            QivLibraryFile* last = rig.AddOwn(u"Author", u"Book", "2020-03-01");
            QivLibraryFile* middle = rig.AddOwn(u"Author", u"Book", "2020-02-10");
            rig.AddOwn(u"Author", u"Story", "2020-01-01");
            rig.window.resize(900, 600);
            rig.FocusGrid();
            rig.Select(other);
            auto* command = rig.window.findChild<QAction*>(newest ? "SelectNewDuplicates1" : "SelectOldDuplicates1");
            ASSERT_NE(command, nullptr);
            command->setEnabled(true);
            command->trigger();
            QApplication::processEvents();
            QTableView* grid = rig.window.grid().DrawGrid1;
            ASSERT_TRUE(grid->hasFocus());
            const std::vector<QivLibraryFile*> chosen = newest ? std::vector{first, middle} : std::vector{last, middle};
            ASSERT_EQ(rig.SelectedBooks(), chosen);
            ASSERT_EQ(rig.window.frame().statusPanels[2]->text().toStdString(), "Selected books: 2");

            QTest::keyClick(grid, Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
            QApplication::processEvents();
            EXPECT_FALSE(grid->hasFocus()) << "the focus moved on";
            EXPECT_EQ(rig.SelectedBooks(), chosen);
            EXPECT_EQ(rig.window.frame().statusPanels[2]->text().toStdString(), "Selected books: 2");

            grid->setFocus();
            QApplication::processEvents();
            QTest::keyClick(grid, Qt::Key_Delete);
            EXPECT_EQ(rig.fake.askedToDelete, std::vector<std::vector<QivLibraryFile*>>{chosen});
        }
}

// ---- the component alone -------------------------------------------------------------------

struct ListComponentRig {
    ListComponentRig() {
        host.bulk = &fake;
        host.dialogs = &chooser;
        fake.library = &host.library;
        fake.jobs = &host.longJobs;
        fake.answer.collectionName = u"Outside";
        book = host.AddBook("b.ibk", {{34, u"Title"}});
        book->selected = book->displayed = true;
        book->searchHit = 1;
        list.comparison.collectionName = u"Before";
    }
    componentrig::FakeComponentHost host;
    FakeCollectionDialogs fake;
    FakeChooser chooser;
    ListCommands list{host};
    QivLibraryFile* book = nullptr;
};

// A command refused by the window's rules asks nothing of the user or the window, and the
// comparison the list builder reads stays as it was; one held back by the grid's focus says why
// in the status bar.
TEST(ListCommandsComponent, NoCommandRunsDuringALongJobOrTheCloseOrWithoutTheGridsFocus) {
    const struct {
        const char* command;
        void (*run)(ListCommands&);
        bool needsGrid;
    } commands[] = {
        {"export", [](ListCommands& l) { l.ExportList(1, false); }, true},
        {"export from a collection", [](ListCommands& l) { l.ExportList(0, true); }, true},
        {"compare", [](ListCommands& l) { l.CompareWithCollection(kNodeCollectionDuplicates); }, false},
        {"select duplicates", [](ListCommands& l) { l.SelectListedDuplicates(true); }, false},
    };
    enum Refusal { kLongJob, kClosing, kNoGridFocus };
    for (const auto& c : commands)
        for (Refusal refusal : {kLongJob, kClosing, kNoGridFocus}) {
            if (refusal == kNoGridFocus && !c.needsGrid) continue;
            SCOPED_TRACE(std::string(c.command) + " refusal " + std::to_string(int(refusal)));
            ListComponentRig rig;
            rig.host.longJobs = refusal == kLongJob;
            rig.host.closing = refusal == kClosing;
            rig.host.gridFocus = refusal != kNoGridFocus;
            c.run(rig.list);
            EXPECT_EQ(rig.host.calls, refusal == kNoGridFocus ? std::vector<std::string>{"say TextSelectBooksFirst"}
                                                              : std::vector<std::string>{});
            EXPECT_TRUE(rig.chooser.captions.empty());
            EXPECT_TRUE(rig.fake.optionModes.empty());
            EXPECT_EQ(rig.fake.convertersQuit, 0);
            EXPECT_EQ(rig.list.comparison.collectionName, u"Before");
            EXPECT_EQ(rig.book->selected, 1);
        }
}

// The export runs as the window's long job, the preview repainted before it and the shown book
// after it.
TEST(ListCommandsComponent, TheExportRunsUnderALongJob) {
    ListComponentRig rig;
    rig.list.ExportList(1, false);
    EXPECT_EQ(rig.fake.jobModes, std::vector<int32_t>{1});
    EXPECT_TRUE(rig.fake.exportInALongJob);
    EXPECT_EQ(rig.host.longJobs, 0);
    EXPECT_EQ(rig.host.calls, (std::vector<std::string>{"preview", "show"}));
}

// OK takes the dialog's answer and lists the comparison node on the "Others" page with the last
// search's marks cleared; Cancel only makes both comparison lists empty.
TEST(ListCommandsComponent, TheComparisonListsItsNodeOrIsEmptiedByCancel) {
    ListComponentRig rig;
    rig.list.CompareWithCollection(kNodeCollectionDifferences);
    EXPECT_TRUE(rig.list.comparison.confirmed);
    EXPECT_EQ(rig.list.comparison.collectionName, u"Outside");
    EXPECT_EQ(rig.book->searchHit, 0);
    EXPECT_EQ(rig.host.calls,
              (std::vector<std::string>{"repaint grid", "preview", "page 2", "select fixed 20", "preview"}));

    ListComponentRig cancelled;
    cancelled.list.comparison.confirmed = true;
    cancelled.fake.compareOk = false;
    cancelled.list.CompareWithCollection(kNodeCollectionDuplicates);
    EXPECT_FALSE(cancelled.list.comparison.confirmed);
    EXPECT_EQ(cancelled.list.comparison.collectionName, u"Before");
    EXPECT_EQ(cancelled.book->searchHit, 1);
    EXPECT_EQ(cancelled.host.calls, std::vector<std::string>{"preview"});
}

}  // namespace
