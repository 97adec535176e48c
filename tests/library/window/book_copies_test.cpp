// Copying books: into a folder with its library index (connected again afterwards), from an
// outside library into the main library, and a MyHomeLib catalogue's books to the import; the
// reset of reading times and the export of the kept source files.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTableView>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/containers/option_file.h"
#include "catalogue/library_options.h"
#include "catalogue/myhomelib_catalog.h"
#include "component_host_rig.h"
#include "store_rig.h"

namespace {

namespace fs = std::filesystem;
using storetest::Rig;
using testsupport::WidePath;

// Child numbers of a book record. AddBooks writes the author under 33 and the title under 34, and
// the index written beside the copies is read back with the same numbers.
constexpr uint32_t kAuthors = 33;
constexpr uint32_t kTitle = 34;

// Takes the place of the folder chooser and the error box: each title and text is kept in call
// order, and folder is the answer a test has set beforehand. An empty folder plays a cancelled
// choice.
class CopyBulk : public LibraryBulkServices {
public:
    QivWideString ChooseFolder(const std::u16string& title) override {
        titles.push_back(title);
        return folder;
    }
    void ShowError(const std::u16string& text) override { errors.push_back(text); }
    QivWideString folder;
    std::vector<std::u16string> titles, errors;
};

// Answers the collection picker with a preset name and keeps the caption number and kind mask of
// each call. An empty name returns false, as a cancelled dialog would; chosen is assigned in both
// cases.
class PickDialogs : public LibraryMountDialogs {
public:
    bool PickCollection(int captionNumber, uint32_t kindMask, QivWideString& chosen) override {
        captions.push_back(captionNumber);
        masks.push_back(kindMask);
        chosen = name;
        return !name.IsEmpty();
    }
    QivWideString name;
    std::vector<int> captions;
    std::vector<uint32_t> masks;
};

struct CopyRig : Rig {
    // The member initialisers have run before this body, so target already holds its path, and
    // bulk and dialogs exist when the window gets their addresses.
    CopyRig() {
        window.bulk = &bulk;
        window.mountDialogs = &dialogs;
        fs::create_directory(target);
        bulk.folder = WidePath(target);
    }
    // Own books "bN.ibk" by "Author", titled "Title N".
    std::vector<QivLibraryFile*> AddBooks(int n) {
        std::vector<QivLibraryFile*> added;
        for (int i = 0; i < n; i++) {
            QivOpt record;
            record.SetChildTextWide(kAuthors, u"Author");
            // The letter follows the index: i = 0 gives "Title A" in b0.ibk and i = 2 gives "Title
            // C" in b2.ibk. Beyond 26 books the characters would no longer be letters.
            record.SetChildTextWide(kTitle, u"Title " + std::u16string(1, char16_t(u'A' + i)));
            added.push_back(window.library.AddBookFile(WriteBook("b" + std::to_string(i) + ".ibk", record)));
        }
        return added;
    }
    // Old marks go first, so that only the given books carry a job mark. The number of books is
    // not kept here; the caller passes it to CopyBooksToFolder itself.
    void Mark(const std::vector<QivLibraryFile*>& books) {
        window.library.ClearJobMarks();
        for (QivLibraryFile* book : books) book->jobMark = 1;
    }
    // Names of the direct entries only: a sub-folder shows up as one name and its content does
    // not. The set sorts them, so the order in which the disk returns them has no influence. The
    // folder must exist, since directory_iterator throws otherwise.
    std::set<std::string> FilesIn(const std::string& folder) const {
        std::set<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
        return names;
    }
    testsupport::TempDir out;
    // Initialised from out, so it has to stay declared after it.
    std::string target = out / "copies";
    CopyBulk bulk;
    PickDialogs dialogs;
};

// One of three marked books has lost its file. The run has to pass over it, go on with the third,
// and write an index that agrees with the two copies really made.
TEST(CopyToFolder, CopiesAndTheirIndexAreFoundWhenTheFolderIsConnected) {
    CopyRig r;
    std::vector<QivLibraryFile*> books = r.AddBooks(3);
    // The catalogue knows more of each book than its file: the connected folder finds it in the
    // index, not in the copy.
    for (QivLibraryFile* book : books) book->SetComments(QivWideString(u"From the catalogue"));
    // The second book's file is gone: it is named at the end and left out of the index.
    fs::remove(r.books / "b1.ibk");
    // All three are marked and counted, the one without a file too: finding that out is left to
    // the copying.
    r.Mark(books);
    r.window.components().copies().CopyBooksToFolder(3);
    EXPECT_EQ(r.bulk.titles, std::vector<std::u16string>{u"Select the destination directory"});
    // The copies are named by author and title, not by their source names b0.ibk and b2.ibk.
    // Global.cfg is the index written beside them.
    EXPECT_EQ(r.FilesIn(r.target),
              (std::set<std::string>{"Author - Title A.ibk", "Author - Title C.ibk", "Global.cfg"}));
    ASSERT_EQ(r.bulk.errors.size(), 1u);
    EXPECT_EQ(r.bulk.errors[0], u"These books could not be copied:\r\nb1.ibk");
    // The index names the copies, numbered in copy order.
    std::unique_ptr<QivOpt> index = LoadExternalIndexFile(ExternalIndexMode::Library, WidePath(r.target));
    // Child 2311 of the index holds the list. Each entry's text is the file name of a copy, and
    // the children of the entry are the fields of the book's record.
    const QivOpt* list = index->FindChild(2311);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ChildCount(), 2);
    EXPECT_EQ(list->GetChildTextWide(0, u""), u"Author - Title A.ibk");
    EXPECT_EQ(list->GetChildTextWide(1, u""), u"Author - Title C.ibk");
    // Entry 1 is the third book, Title C: the numbers count the copies made, so the failed Title B
    // leaves no gap.
    EXPECT_EQ(list->FindChild(1)->GetChildTextWide(kTitle, u""), u"Title C");

    // Connected as an outside library, the folder lists every copy with its listed record.
    const int32_t added = r.window.components().outsideCollections().MountOutside(
        ExternalIndexMode::Library, {true, WidePath(r.target), QivWideString(u"Copies")});
    EXPECT_EQ(added, 2);
    std::set<std::u16string> titles;
    for (const QivLibraryFile* book = r.window.library.firstBook; book; book = book->next) {
        // The three own books are still in the same chain, so only those of the connected folder
        // are compared.
        if (book->CollectionKind() != QivLibraryCollection::kMountedFolder) continue;
        titles.insert(book->title.ToWideString());
        EXPECT_EQ(book->comments.ToWideString(), u"From the catalogue") << "not found in the index";
    }
    EXPECT_EQ(titles, (std::set<std::u16string>{u"Title A", u"Title C"}));
}

// A template that names sub-folders makes them, as the exports do; the index names each copy by
// its file name, as every book list does.
TEST(CopyToFolder, ATemplatesSubFoldersAreMade) {
    CopyRig r;
    std::vector<QivLibraryFile*> books = r.AddBooks(2);
    // The literal stands for %A\%T. The backslash parts folder from file name, so the first book,
    // by Author and titled Title A, becomes Author/Title A.ibk.
    r.window.library.libraryOptions.SetChildTextWide(LibraryOptions::kIdBookNameTemplate, u"%A\\%T");
    r.Mark(books);
    r.window.components().copies().CopyBooksToFolder(2);
    // The streamed text is evaluated only when the expectation fails, and then errors has a first
    // element, so indexing it here is within bounds.
    EXPECT_TRUE(r.bulk.errors.empty()) << std::string(r.bulk.errors[0].begin(), r.bulk.errors[0].end());
    EXPECT_EQ(r.FilesIn(r.target), (std::set<std::string>{"Author", "Global.cfg"}));
    EXPECT_EQ(r.FilesIn(r.target + "/Author"), (std::set<std::string>{"Title A.ibk", "Title B.ibk"}));
    std::unique_ptr<QivOpt> index = LoadExternalIndexFile(ExternalIndexMode::Library, WidePath(r.target));
    ASSERT_NE(index, nullptr);
    const QivOpt* list = index->FindChild(2311);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetChildTextWide(0, u""), u"Title A.ibk");
    EXPECT_EQ(list->GetChildTextWide(1, u""), u"Title B.ibk");
}

// Both names the copy would like to use are taken beforehand by plain text that is neither an
// index nor a book, so overwriting either one would show in its content.
TEST(CopyToFolder, AnExistingIndexAndExistingFilesStayAsTheyAre) {
    CopyRig r;
    std::vector<QivLibraryFile*> books = r.AddBooks(1);
    const std::string index = r.target + "/Global.cfg";
    testsupport::WriteAll(index, std::string("not ours, not touched"));
    testsupport::WriteAll(r.target + "/Author - Title A.ibk", std::string("taken"));
    r.Mark(books);
    r.window.components().copies().CopyBooksToFolder(1);
    EXPECT_EQ(testsupport::ReadText(index), "not ours, not touched");
    EXPECT_EQ(testsupport::ReadText(r.target + "/Author - Title A.ibk"), "taken");
    // The copy took a free name beside it; no temporary file is left.
    EXPECT_EQ(r.FilesIn(r.target),
              (std::set<std::string>{"Author - Title A.ibk", "Author - Title A-01.ibk", "Global.cfg"}));
    EXPECT_TRUE(r.bulk.errors.empty());
}

// The command has to stop before it writes anything, and without an error text, for each of the
// three reasons.
TEST(CopyToFolder, NothingHappensWithoutBooksOrAFolder) {
    struct Case {
        const char* what;
        int32_t count;
        std::string folder;  // relative to the rig's output folder; empty: the user cancelled
    };
    // Each case leaves one reason to stop: "no books" has a good folder and a count of 0, while
    // the other two have a count of 1 and an unusable folder.
    const Case cases[] = {{"no books", 0, "copies"}, {"cancel", 1, ""}, {"a folder that is not there", 1, "nowhere"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rig for each case, so that nothing left by one can influence the next.
        CopyRig r;
        r.Mark(r.AddBooks(1));
        // The name "copies" leads to the same path as r.target, the folder the rig has made;
        // "nowhere" is never made by the test.
        r.bulk.folder = c.folder.empty() ? QivWideString() : WidePath(r.out / c.folder);
        r.window.components().copies().CopyBooksToFolder(c.count);
        EXPECT_TRUE(r.FilesIn(r.target).empty());
        // A destination that does not exist must not be created by the command either.
        EXPECT_FALSE(fs::exists(r.out / "nowhere"));
        EXPECT_TRUE(r.bulk.errors.empty());
    }
}

// Tries the single file copy by itself, without a library or window. The cases share one folder,
// which is looked at as a whole after the last of them.
TEST(CopyToFolder, ACopyNeverReplacesAndLeavesNothingWhenItFails) {
    testsupport::TempDir dir;
    testsupport::WriteAll(dir / "source", std::string("source bytes"));
    testsupport::WriteAll(dir / "taken", std::string("old"));
    // A user's own file of the name a copy once went through.
    testsupport::WriteAll(dir / "fresh.part", std::string("mine"));
    // Both names are relative to the shared folder, and copied is the expected return value.
    struct Case {
        const char* what;
        std::string source, target;
        bool copied;
    };
    const Case cases[] = {
        {"a free name", "source", "fresh", true},
        {"a taken name", "source", "taken", false},
        {"a missing source", "absent", "other", false},
        {"a folder that is not there", "source", "no/such/name", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BookCopies::CopyFileNoReplace(WidePath(dir / c.source), WidePath(dir / c.target)), c.copied);
        if (c.copied) {
            EXPECT_EQ(testsupport::ReadText(dir / c.target), "source bytes");
        }
    }
    EXPECT_EQ(testsupport::ReadText(dir / "taken"), "old");
    EXPECT_EQ(testsupport::ReadText(dir / "fresh.part"), "mine");
    // Nothing but what was there and the one copy.
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir.Path())) names.insert(e.path().filename().string());
    // The three files written at the start and "fresh" make four. A temporary file, a half-written
    // "other" or a folder "no" would each add a name.
    EXPECT_EQ(names, (std::set<std::string>{"fresh", "fresh.part", "source", "taken"}));
    EXPECT_FALSE(fs::exists(dir / "other"));
}

// Three books are selected and two drop out for different reasons: own[1] is unavailable, and
// outside belongs to Shelf while Library is picked. One copy and the index remain.
TEST(CopyFromCollection, OnlyTheChosenCollectionsCandidatesAreCopied) {
    CopyRig r;
    std::vector<QivLibraryFile*> own = r.AddBooks(2);
    auto* shelf = new QivLibraryCollection(&r.window.library, QivLibraryCollection::kMountedFolder, u"Shelf");
    QivOpt record;
    record.SetChildTextWide(kTitle, u"Outside");
    QivLibraryFile* outside = r.window.library.AddBookFile(r.WriteBook("outside.ibk", record));
    // AddBookFile is given no collection, so the book is moved to the shelf afterwards.
    outside->collection = shelf;
    // Switches the persistent selection on; the flags set on the books next belong to it.
    r.window.components().sortAndSelection().persistentSelection = 1;
    for (QivLibraryFile* book : {own[0], own[1], outside}) book->persistentSelection = 1;
    own[1]->unavailable = 1;  // never a target

    r.dialogs.name = QivWideString(u"Library");
    // This command needs the grid's focus. Qt grants focus only in a shown and active window, and
    // the events must be processed before it takes effect, hence this order of calls.
    r.window.show();
    r.window.activateWindow();
    r.window.grid().DrawGrid1->setFocus();
    QApplication::processEvents();
    r.window.components().copies().CopytheBooksCollect1Click();
    EXPECT_EQ(r.dialogs.captions, std::vector<int>{3});
    EXPECT_EQ(r.dialogs.masks, std::vector<uint32_t>{3});
    EXPECT_EQ(r.FilesIn(r.target), (std::set<std::string>{"Author - Title A.ibk", "Global.cfg"}));
}

// Two shelf books are selected, one with a file and one without. The first must arrive among the
// own books although the second fails.
TEST(CopyFromOutside, AnOutsideLibrarysBooksJoinTheMainLibrary) {
    CopyRig r;
    testsupport::TempDir shelfFolder;
    auto* shelf = new QivLibraryCollection(&r.window.library, QivLibraryCollection::kMountedFolder, u"Shelf");
    // The folder of a collection is given with its closing slash, here as for the catalogue in the
    // next test.
    shelf->folder = WidePath(shelfFolder.Path().string() + "/");
    QivOpt record;
    record.SetChildTextWide(kTitle, u"Outside");
    bookfiles::BookContent content = bookfiles::TextBook({{u"Outside text"}});
    content.pubInfo = bookfiles::RecordBytes(record);
    bookfiles::WriteBookFile(shelfFolder / "outside.ibk", content);
    QivLibraryFile* outside = r.window.library.AddBookFile(WidePath(shelfFolder / "outside.ibk"));
    outside->collection = shelf;
    // Built straight from a record, so no file has to be read: lost.ibk is never written, which is
    // what makes its copy fail.
    QivLibraryFile* lost = new QivLibraryFile(&r.window.library, &record, shelf, "", WidePath(shelfFolder / "lost.ibk"));
    r.window.components().sortAndSelection().persistentSelection = 1;
    outside->persistentSelection = lost->persistentSelection = 1;

    r.dialogs.name = QivWideString(u"Shelf");
    r.window.components().copies().CopyfromExtLibrary1Click();
    EXPECT_EQ(r.dialogs.masks, std::vector<uint32_t>{10});
    EXPECT_TRUE(fs::exists(r.books / "outside.ibk"));
    // Both outside and lost sit on the shelf, so the one own book counted here is the copy that
    // joined the library.
    int own = 0;
    for (const QivLibraryFile* book = r.window.library.firstBook; book; book = book->next)
        own += book->CollectionKind() == QivLibraryCollection::kOwnLibrary;
    EXPECT_EQ(own, 1);
    ASSERT_EQ(r.bulk.errors.size(), 1u);
    EXPECT_EQ(r.bulk.errors[0], u"These books could not be copied:\r\nlost.ibk");
}

// The catalogue lists books that lie inside zip archives, so there is no book file to copy: they
// have to reach the import as an archive and a member name.
TEST(CopyFromOutside, ACataloguesBooksGoToTheImportAsArchiveMembers) {
    CopyRig r;
    // The archives are put in a folder of the test's own, which becomes home->folder, while the
    // catalogue itself is read from the test data.
    fs::create_directory(r.out / "lib");
    for (const char* archive : {"fb2-000001-000006.zip", "Second.zip"})
        fs::copy_file(std::string(QIV_TEST_DATA) + "/" + archive, r.out / "lib/" + archive);
    auto* home = new QivLibraryCollection(&r.window.library, QivLibraryCollection::kBookList, u"Home");
    home->folder = WidePath(r.out / "lib/");
    home->sourceFile = WidePath(std::string(QIV_TEST_DATA) + "/myhomelib.inpx");
    // Asserted rather than expected, because the selection below has nothing to find unless the
    // catalogue has filled the library.
    ASSERT_EQ(ReadMyHomeLibCatalog(*home, {}).books, 6);
    r.window.components().sortAndSelection().persistentSelection = 1;
    // Counts the titles found, so that a title that no longer matches fails here and not later as
    // a puzzling missing job.
    int chosen = 0;
    for (QivLibraryFile* book = r.window.library.firstBook; book; book = book->next)
        if (book->title.View() == u"Война и мир" || book->title.View() == u"Capital Member") {
            book->persistentSelection = 1;
            chosen++;
        }
    ASSERT_EQ(chosen, 2);
    r.dialogs.name = QivWideString(u"Home");
    r.window.components().copies().CopyfromExtLibrary1Click();
    // Each job names its archive and member; the import hands the member on.
    EXPECT_EQ(r.recording.files.size(), 2u);
    EXPECT_EQ(r.recording.members, (std::vector<std::u16string>{u"102.fb2", u"201.fb2"}));
    EXPECT_TRUE(r.bulk.errors.empty());
}

// ---- reading time and source files-----------------------------------------------------------

// A book file keeping original as its "Original" entry, its record saying so.
QivLibraryFile* AddBookWithOriginal(Rig& r, const std::string& name, const testsupport::Bytes& original,
                                    const char16_t* title) {
    QivOpt record;
    record.SetChildTextWide(kAuthors, u"Author");
    record.SetChildTextWide(kTitle, title);
    // The exports below end in .fb2 like this path. The place it names need not exist, since the
    // bytes come from the book file.
    record.SetChildTextWide(32, u"/old/place/source.fb2");
    // Child 40 is what says that an original is kept: a record with this number gives the book a
    // nonzero sourceStored, as the command test below asserts.
    record.SetChildInt(40, int32_t(original.size()));
    bookfiles::BookContent content = bookfiles::TextBook({{u"Text"}});
    QivOpt info;
    // The entries of a plain text book are spelled out so that Original can be added. It comes
    // last and is the only large one when the original runs to megabytes.
    std::vector<bookfile::Entry> entries = {{u"Info", 0, bookfiles::RecordBytes(info)},
                                            {u"Text", 1, content.text},
                                            {u"Index", 1, content.index},
                                            {u"IndexRaw", 1, content.indexRaw},
                                            {u"Options", 1, content.options},
                                            {u"PubInfo", 9, bookfiles::RecordBytes(record)},
                                            {u"Original", 1, original}};
    bookfile::WriteBookFile(r.books / name, entries);
    return r.window.library.AddBookFile(WidePath(r.books / name));
}

// The standard fixes the sequence of mt19937 for a given seed, so a failing run can be repeated
// with the same bytes. Each byte is the low 8 bits of one draw.
testsupport::Bytes RandomBytes(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    testsupport::Bytes bytes(n);
    for (uint8_t& b : bytes) b = uint8_t(random());
    return bytes;
}

// Three books with three outcomes: a sound original is written whole, a damaged one is refused
// without leaving a file, and a book without one writes nothing. The sound original has (5 << 19)
// + 7 = 2,621,447 bytes, so its last block is a partial one.
TEST(ExportOriginal, TheOriginalIsWrittenByteForByteAndADamagedOneLeavesNoFile) {
    CopyRig r;
    // Over two blocks of 1 MiB, incompressible: most of the book file is its original.
    const testsupport::Bytes big = RandomBytes((size_t(5) << 19) + 7, 1);
    QivLibraryFile* sound = AddBookWithOriginal(r, "sound.ibk", big, u"Sound");
    QivLibraryFile* damaged = AddBookWithOriginal(r, "damaged.ibk", RandomBytes(size_t(3) << 20, 2), u"Damaged");
    testsupport::Bytes file = testsupport::ReadAll(r.books / "damaged.ibk");
    // With 3 MiB of original the middle of the file falls inside it. XOR with 0x40 flips exactly
    // one bit, so the byte is sure to differ whatever it was.
    file[file.size() / 2] ^= 0x40;
    testsupport::WriteAll(r.books / "damaged.ibk", file);

    EXPECT_TRUE(r.window.components().copies().ExportOriginalOfBook(sound, WidePath(r.target + "/")));
    EXPECT_FALSE(r.window.components().copies().ExportOriginalOfBook(damaged, WidePath(r.target + "/")));
    // A remainder of the damaged book would show up here as a second name.
    EXPECT_EQ(r.FilesIn(r.target), std::set<std::string>{"Author - Sound.fb2"});
    const std::string written = r.target + "/Author - Sound.fb2";
    const std::string expected = r.out / "expected.fb2";
    testsupport::WriteAll(expected, big);
    // cmp -s returns 0 only for identical files, and a difference does not put megabytes of bytes
    // into the test's output.
    EXPECT_EQ(testsupport::Run("cmp -s " + testsupport::Quote(written) + " " + testsupport::Quote(expected)), 0);
    // A book without an original writes nothing.
    QivOpt bare;
    QivLibraryFile* plain = r.window.library.AddBookFile(r.WriteBook("plain.ibk", bare));
    EXPECT_FALSE(r.window.components().copies().ExportOriginalOfBook(plain, WidePath(r.target + "/")));
    EXPECT_EQ(r.FilesIn(r.target).size(), 1u);
}

// The selection mixes a book that can be written, one whose file is gone and one known from an
// index only. Just the second may appear in the message.
TEST(ExportOriginal, TheCommandNamesTheBooksItCouldNotWrite) {
    CopyRig r;
    QivLibraryFile* sound = AddBookWithOriginal(r, "sound.ibk", RandomBytes(1000, 3), u"Sound");
    QivLibraryFile* gone = AddBookWithOriginal(r, "gone.ibk", RandomBytes(1000, 4), u"Gone");
    // Removed only after the book was added, so the library still believes that it keeps an
    // original.
    fs::remove(r.books / "gone.ibk");
    // A book of an outside index keeps its record only: it is passed over, not named.
    auto* index = new QivLibraryCollection(&r.window.library, QivLibraryCollection::kMountedIndex, u"Index");
    QivOpt indexed;
    indexed.SetChildTextWide(kTitle, u"Indexed");
    // Claims an original of 500 bytes. Without it the book would be passed over for having none,
    // and its collection would not be put to the test.
    indexed.SetChildInt(40, 500);
    auto* listed = new QivLibraryFile(&r.window.library, &indexed, index, "", QivWideString(u"indexed.ibk"));
    ASSERT_NE(listed->sourceStored, 0);
    r.window.components().sortAndSelection().persistentSelection = 1;
    for (QivLibraryFile* book : {sound, gone, listed}) book->persistentSelection = 1;
    r.window.show();
    r.window.activateWindow();
    r.window.grid().DrawGrid1->setFocus();
    QApplication::processEvents();
    r.window.components().copies().ExportOriginalBook1Click();
    EXPECT_EQ(r.FilesIn(r.target), std::set<std::string>{"Author - Sound.fb2"});
    ASSERT_EQ(r.bulk.errors.size(), 1u);
    EXPECT_EQ(r.bulk.errors[0], u"The source files of these books could not be written:\r\ngone.ibk");
    // The failed export also marks the book unavailable. The index book was not tried, so its mark
    // must stay clear.
    EXPECT_TRUE(gone->unavailable);
    EXPECT_FALSE(sound->unavailable);
    EXPECT_FALSE(listed->unavailable);
}

// Two books with the same reading time are reset, one of them open in the main window. Both lose
// it in memory, but only the other book's file is rewritten.
TEST(ResetReadTime, TheTimeIsEmptiedAndStoredInTheBookFile) {
    CopyRig r;
    QivOpt record;
    record.SetChildTextWide(kTitle, u"Read");
    // Child 55 is the reading time as text; the assertion below shows that it reaches the book's
    // readingTime.
    record.SetChildTextAnsi(55, "01:02:03");
    QivLibraryFile* book = r.window.library.AddBookFile(r.WriteBook("read.ibk", record));
    ASSERT_EQ(book->readingTime, "01:02:03");
    QivLibraryFile* open = r.window.library.AddBookFile(r.WriteBook("open.ibk", record));
    r.main.openBook = open;
    // The node is chosen and its list built first, because the loop selects the books through
    // viewIndex and has to find both there.
    r.window.treePages().SelectFixedNode(kNodeAllBooks);
    r.window.library.BuildViewIndex();
    for (QivLibraryFile* b : r.window.library.viewIndex) b->selected = 1;
    // Taken before the command, to compare the whole file afterwards and not just its reading
    // time.
    const auto openBytes = testsupport::ReadAll(r.books / "open.ibk");
    r.window.components().copies().ResetReadTime1Click();
    EXPECT_TRUE(book->readingTime.empty());
    EXPECT_TRUE(open->readingTime.empty());
    EXPECT_EQ(testsupport::ReadAll(r.books / "open.ibk"), openBytes) << "the open book's file is not rewritten";
    // Read again from its file, the book has no reading time.
    QivLibrary again;
    new QivLibraryCollection(&again, QivLibraryCollection::kOwnLibrary, u"Again");
    QivLibraryFile* reread = again.AddBookFile(WidePath(r.books / "read.ibk"));
    ASSERT_NE(reread, nullptr);
    EXPECT_TRUE(reread->readingTime.empty());
    EXPECT_TRUE(r.bulk.errors.empty());
}

// ---- the component alone -------------------------------------------------------------------

// A command refused by the window's rules asks nothing of the user or the window; one held back
// by the grid's focus says why in the status bar.
TEST(BookCopiesComponent, NoCommandRunsDuringALongJobOrTheCloseOrWithoutTheGridsFocus) {
    // run is a pointer to a member function, so all commands go through one test body. needsGrid
    // tells which of them ask for the grid's focus.
    struct Case {
        const char* command;
        void (BookCopies::*run)();
        bool needsGrid;
    };
    const Case commands[] = {
        {"copy from a collection", &BookCopies::CopytheBooksCollect1Click, true},
        {"copy from an outside library", &BookCopies::CopyfromExtLibrary1Click, false},
        {"reset the reading time", &BookCopies::ResetReadTime1Click, false},
        {"export the originals", &BookCopies::ExportOriginalBook1Click, true},
    };
    enum Refusal { kLongJob, kClosing, kNoGridFocus };
    for (const Case& c : commands)
        for (Refusal refusal : {kLongJob, kClosing, kNoGridFocus}) {
            SCOPED_TRACE(std::string(c.command) + " refusal " + std::to_string(int(refusal)));
            // A new host for each of the 12 pairs of command and refusal, so that calls holds the
            // record of one run only.
            componentrig::FakeComponentHost host;
            PickDialogs dialogs;
            // The host gets all that the commands ask for here: a picked name, a folder and a
            // selected, displayed book. The refusal is then the one thing left to stop them.
            dialogs.name = QivWideString(u"Library");
            host.dialogs = &dialogs;
            host.pickedName = QivWideString(u"Library");
            host.folder = WidePath(host.books.Path().string() + "/");
            QivLibraryFile* book = host.AddBook("b.ibk", {{kTitle, u"Title"}});
            book->selected = book->displayed = true;
            host.longJobs = refusal == kLongJob;
            host.closing = refusal == kClosing;
            host.gridFocus = refusal != kNoGridFocus;
            BookCopies copies(host);
            (copies.*c.run)();
            // Without the grid's focus these commands go ahead, so the checks for a refused
            // command do not apply to them.
            if (refusal == kNoGridFocus && !c.needsGrid) continue;
            EXPECT_EQ(host.calls, refusal == kNoGridFocus ? std::vector<std::string>{"say TextSelectBooksFirst"}
                                                          : std::vector<std::string>{});
            EXPECT_TRUE(dialogs.captions.empty());
            // A refused command neither begins nor ends a long job: the count stays 1 where one
            // was running and 0 elsewhere.
            EXPECT_EQ(host.longJobs, refusal == kLongJob ? 1 : 0);
        }
}

// The copy into the main library holds the trees (released in reverse order, then the list and
// the shown book refreshed) and the long job around the copies; Escape or the close stops it
// after the book in hand, and the books that failed are named.
TEST(BookCopiesComponent, ACopyFromOutsideStopsAfterTheBookInHand) {
    componentrig::FakeComponentHost host;
    PickDialogs dialogs;
    dialogs.name = QivWideString(u"Shelf");
    host.dialogs = &dialogs;
    auto* shelf = new QivLibraryCollection(&host.library, QivLibraryCollection::kMountedFolder, u"Shelf");
    QivOpt record;
    for (const char* name : {"a.ibk", "b.ibk", "c.ibk"}) {
        // These paths need not exist, since the host only notes which files it was asked to copy.
        auto* book = new QivLibraryFile(&host.library, &record, shelf, "", WidePath(std::string("/shelf/") + name));
        book->selected = book->displayed = true;
    }
    // Every copy fails, and the stop comes with the second one. So a.ibk and b.ibk are tried and
    // reported, while c.ibk is neither tried nor named.
    host.copyFails = true;
    host.stopAfterCopies = 2;
    BookCopies copies(host);
    copies.CopyfromExtLibrary1Click();
    EXPECT_EQ(host.copiedIn, (std::vector<std::u16string>{u"/shelf/a.ibk", u"/shelf/b.ibk"}));
    EXPECT_TRUE(host.everyCopyInAStoppableJob);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin 0", "begin 1", "begin 2", "end 2", "end 1", "end 0",
                                                    "refresh", "preview", "show"}));
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0].first, "TextNotCopied");
    EXPECT_EQ(host.ReportedNames(0), (std::vector<std::u16string>{u"a.ibk", u"b.ibk"}));
    // The job must be closed on the way out of a stopped run too, or later commands would be
    // refused as during a long job.
    EXPECT_EQ(host.longJobs, 0);
    EXPECT_FALSE(host.stoppable);
}

}  // namespace
