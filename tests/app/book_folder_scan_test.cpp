// The book folder scan over folders of real book files, with the library window and the progress
// window faked.

#include "app/book_folder_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>

#include "common/containers/container.h"
#include "common/files/file_times.h"
#include "config_fakes.h"
#include "common/files/path_names.h"
#include "common/threads/progress.h"
#include "common/threads/timer.h"
#include "library/model/library_file.h"
#include "tests/support/book_files.h"
#include "tests/support/old_book_files.h"

namespace {

using testsupport::TempDir;
using testsupport::WidePath;

constexpr uint32_t kTitleId = 34;
constexpr time_t kStamp = 1700000000;  // an even second, so that a packed date holds it exactly

// Records what the scan shows: the window's caption and maximum, and the lines at every repaint.
class FakeProgressWindow : public platform::ProgressWindow {
public:
    explicit FakeProgressWindow(const ScanProgressLines& lines) : lines_(lines) { SetProgressWindow(this); }
    ~FakeProgressWindow() { SetProgressWindow(nullptr); }
    void Open(const platform::ProgressLayout& layout) override {
        caption = layout.caption;
        maximum = layout.maximum;
    }
    void SetMaximum(int value) override { maximum = value; }
    void SetPosition(int) override {}
    void RepaintBar() override {}
    void RepaintArea() override {
        shown.push_back(std::u16string(lines_.line1.View()) + u"|" + std::u16string(lines_.line2.View()));
    }
    void BringToFront() override {}
    void Close() override {}

    std::u16string caption;
    int maximum = -1;
    std::vector<std::u16string> shown;

private:
    const ScanProgressLines& lines_;
};

void SetModified(const std::string& path, time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

uint64_t FileTimeOf(time_t seconds) { return (uint64_t(seconds) + 11644473600ull) * 10000000ull; }

uint32_t PackedDateOf(time_t seconds) {
    const uint64_t ft = FileTimeOf(seconds);
    SYSTEMTIME local{};
    FileTimeToLocalSystemTime(local, uint32_t(ft), uint32_t(ft >> 32));
    uint32_t stamp = 0;
    EXPECT_TRUE(platform::SystemTimeToDosDateTime(local, stamp));
    return stamp;
}

// A book file whose own record gives the title "From the file".
void WriteBook(const std::string& path) {
    bookfiles::BookContent content = bookfiles::SampleBook();
    QivOpt record;
    record.SetChildTextWide(kTitleId, u"From the file");
    content.pubInfo = bookfiles::RecordBytes(record);
    bookfiles::WriteBookFile(path, content);
    SetModified(path, kStamp);
}

// A saved list entry for name with the title "From the list".
QivOpt* ListBook(QivOpt& saved, const std::u16string& name, uint64_t size, uint32_t stampLow, uint32_t stampHigh) {
    QivOpt* list = saved.FindOrAddChild(kSavedBookListId);
    QivOpt* child = list->AddChild();
    list->SetChildTextWide(child->Id(), name);  // the child's own value is its name
    child->SetChildInt(0, int32_t(uint32_t(size)));
    child->SetChildInt(1, int32_t(uint32_t(size >> 32)));
    child->SetChildInt(4, int32_t(stampLow));
    child->SetChildInt(5, int32_t(stampHigh));
    child->SetChildTextWide(kTitleId, u"From the list");
    return child;
}

struct ScanRig {
    TempDir dir;
    apptest::FakeLibraryWindow window;
    QivLibrary& library = window.library;
    ScanProgressLines lines;
    BookFolderScanSetting setting;
    QivOpt saved;

    ScanRig() {
        setting.library = &library;
        setting.window = &window;
        setting.lines = &lines;
    }
    QivWideString Folder() const { return WidePath(dir.Path().string() + "/"); }
    int32_t Scan(QivLibraryCollection* collection = nullptr) { return ScanBookFolder(setting, Folder(), saved, collection); }
    std::vector<std::string> Books() const {
        std::vector<std::string> out;
        for (QivLibraryFile* b = library.firstBook; b; b = b->next) {
            std::string path = platform::ToNativePath(b->path.View());
            const std::string prefix = dir.Path().string() + "/";
            if (path.rfind(prefix, 0) == 0) path = path.substr(prefix.size());
            out.push_back(path + (b->unavailable ? " unavailable" : ""));
        }
        return out;
    }
};

TEST(BookFolderScan, QuickTakeOnlyWhenSizeAndStampMatch) {
    struct Case {
        const char* name;
        std::u16string listed;
        int64_t sizeDelta;
        time_t stamp;
        bool packed;
        bool fromList;
    };
    const std::vector<Case> cases = {
        {"same size and file time", u"a.ibk", 0, kStamp, false, true},
        {"same size and packed date", u"a.ibk", 0, kStamp, true, true},
        {"name in other case", u"A.IBK", 0, kStamp, false, true},
        {"size differs by one", u"a.ibk", 1, kStamp, false, false},
        {"file time a second off", u"a.ibk", 0, kStamp + 1, false, false},
        {"packed date two seconds off", u"a.ibk", 0, kStamp - 2, true, false},
        {"another name", u"b.ibk", 0, kStamp, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanRig rig;
        WriteBook(rig.dir / "a.ibk");
        const uint64_t size = std::filesystem::file_size(rig.dir / "a.ibk") + c.sizeDelta;
        const uint64_t ft = FileTimeOf(c.stamp);
        if (c.packed)
            ListBook(rig.saved, c.listed, size, PackedDateOf(c.stamp), 0);
        else
            ListBook(rig.saved, c.listed, size, uint32_t(ft), uint32_t(ft >> 32));
        rig.saved.SetChildInt(kSavedVersionId, 910);
        rig.setting.counter = [] { return int64_t(0); };  // no time passes: no time-left line
        FakeProgressWindow progress(rig.lines);
        EXPECT_EQ(rig.Scan(), 1);
        ASSERT_NE(rig.library.firstBook, nullptr);
        EXPECT_EQ(rig.library.firstBook->title, QivWideString(c.fromList ? u"From the list" : u"From the file"));
        // A book read from its file adds itself to the expected count.
        EXPECT_EQ(progress.maximum, c.fromList ? 1 : 2);
        EXPECT_EQ(progress.shown.back(), c.fromList ? u"File - 1 / 1|" : u"File - 1 / 2|");
    }
}

TEST(BookFolderScan, AnOldListIsWrittenIntoTheBookFilesByTheSavingPass) {
    for (int32_t version : {700, 910}) {
        SCOPED_TRACE(version);
        ScanRig rig;
        WriteBook(rig.dir / "a.ibk");
        const uint64_t ft = FileTimeOf(kStamp);
        ListBook(rig.saved, u"a.ibk", std::filesystem::file_size(rig.dir / "a.ibk"), uint32_t(ft), uint32_t(ft >> 32));
        rig.saved.SetChildInt(kSavedVersionId, version);
        EXPECT_EQ(rig.Scan(), 1);
        EXPECT_EQ(rig.library.firstBook->changed, 0) << "nothing is left waiting";
        QivLibrary fresh;
        QivLibraryCollection own{&fresh, QivLibraryCollection::kOwnLibrary, u"Library"};
        QivLibraryFile* reread = fresh.AddBookFile(WidePath(rig.dir / "a.ibk"));
        EXPECT_EQ(reread->title, QivWideString(version < 720 ? u"From the list" : u"From the file"));
    }
}

TEST(BookFolderScan, TakesBookFilesOnlyAndGoesOnPastDamage) {
    ScanRig rig;
    WriteBook(rig.dir / "good.ibk");
    WriteBook(rig.dir / "CAPS.IBK");
    WriteBook(rig.dir / "kept.ibk.bak");
    std::filesystem::create_directories(rig.dir / "sub");
    std::filesystem::create_directories(rig.dir / "folder.ibk");
    WriteBook(rig.dir / "sub/inner.ibk");
    testsupport::WriteAll(rig.dir / "damaged.ibk", std::string("QivContainer 1.0 and then nothing useful"));
    testsupport::WriteAll(rig.dir / "notes.txt", std::string("not a book"));
    EXPECT_EQ(rig.Scan(), 3);
    std::vector<std::string> books = rig.Books();
    std::sort(books.begin(), books.end());
    EXPECT_EQ(books, (std::vector<std::string>{"CAPS.IBK", "damaged.ibk unavailable", "good.ibk"}));
    ASSERT_NE(rig.library.firstCollection, nullptr);
    EXPECT_EQ(rig.library.firstCollection->name, QivWideString(u"MAIN"));
    EXPECT_EQ(rig.library.firstCollection->kind, QivLibraryCollection::kOwnLibrary);
    EXPECT_EQ(rig.library.firstCollection->folder, rig.Folder());
    EXPECT_EQ(rig.window.treeCalls,
              (std::vector<std::string>{"begin TntTreeViewCategory", "begin TntTreeViewAuthor", "begin TntTreeViewOther",
                                        "end TntTreeViewOther", "end TntTreeViewAuthor", "end TntTreeViewCategory",
                                        "refresh"}));
}

// The list ways look at no file; a listed name that would leave the folder is not loaded.
TEST(BookFolderScan, ListWays) {
    struct Case {
        const char* name;
        bool noScanLib;
        bool outsideIndex;
        bool withList;
        std::vector<std::string> books;
    };
    const std::vector<Case> cases = {
        {"/NOSCANLIB with a list", true, false, true, {"gone.ibk", "x.ibk"}},
        {"/NOSCANLIB without a list", true, false, false, {}},
        {"outside index", false, true, true, {"../up.ibk", "/elsewhere/full.ibk", "gone.ibk", "x.ibk"}},
        {"outside index under /NOSCANLIB", true, true, true, {"../up.ibk", "/elsewhere/full.ibk", "gone.ibk", "x.ibk"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanRig rig;
        rig.setting.noScanLib = c.noScanLib;
        WriteBook(rig.dir / "on-disk.ibk");
        if (c.withList)
            for (const char16_t* name : {u"gone.ibk", u"x.ibk", u"../up.ibk", u"/elsewhere/full.ibk", u"..", u"."})
                ListBook(rig.saved, name, 10, 0, 0);
        QivLibraryCollection* collection = nullptr;
        if (c.outsideIndex)
            collection = new QivLibraryCollection(&rig.library, QivLibraryCollection::kMountedIndex, u"Index");
        const int32_t added = rig.Scan(collection);
        std::vector<std::string> books = rig.Books();
        if (c.outsideIndex)  // the index's texts are full paths; "." and ".." stay as they are
            books.erase(std::remove_if(books.begin(), books.end(), [](const std::string& b) { return b == "." || b == ".."; }),
                        books.end());
        std::sort(books.begin(), books.end());
        EXPECT_EQ(books, c.books);
        EXPECT_EQ(added, c.outsideIndex ? 6 : int32_t(c.books.size()));
        EXPECT_EQ(rig.window.treeCalls.back(), "refresh") << "the refresh runs also when nothing was loaded";
    }
}

int64_t progressNow = 0;

TEST(BookFolderScan, ProgressLinesShowTimeLeftFromTheCounter) {
    ScanRig rig;
    rig.setting.noScanLib = true;
    rig.setting.texts.loading = u"Loading ...";
    static int64_t now;
    now = 0;
    // Ten seconds a call: at the first line 10 s gone for 1 of 3 books (20 s left), at the
    // second 20 s for 2 of 3 (10 s left).
    rig.setting.counter = [] { return now += 10'000'000'000; };
    for (const char16_t* name : {u"a.ibk", u"b.ibk", u"c.ibk"}) ListBook(rig.saved, name, 10, 0, 0);
    // The progress window's own clock runs a second a read, so that every step is painted.
    const QivCounterSource slowClock{[](void*) { return progressNow += CounterFrequency; }, nullptr};
    SetCounterSource(&slowClock);
    FakeProgressWindow progress(rig.lines);
    EXPECT_EQ(rig.Scan(), 3);
    SetCounterSource(nullptr);
    EXPECT_EQ(progress.caption, u"Loading ...");
    EXPECT_EQ(progress.maximum, 3);
    ASSERT_EQ(progress.shown.size(), 3u);
    EXPECT_EQ(progress.shown[0], u"File - 1 / 3|Time left - 0:00:20");
    EXPECT_EQ(progress.shown[1], u"File - 2 / 3|Time left - 0:00:10");
    EXPECT_EQ(progress.shown[2], u"File - 3 / 3|") << "nothing left when i equals n";
}

// A converted book is filed once, though the walk may meet its new file; a refused old file
// stays as it was, and so does a book file that has its name already.
TEST(BookFolderScan, OldBookFilesOfTheOwnLibraryAreConvertedAndFiledOnce) {
    using namespace oldbooks;
    const OldBookSpec old{{Join({TextRun(u"Old text"), Break()}), Join({TextRun(u"More"), Break()})}, {}};
    for (bool own : {true, false}) {
        SCOPED_TRACE(own);
        ScanRig rig;
        // Enough other entries that the folder is read in several pieces, so that the walk meets
        // new files made while it runs.
        for (int k = 0; k < 3000; k++) testsupport::WriteAll(rig.dir / (std::string(200, 'f') + std::to_string(k)), "");
        for (int k = 0; k < 20; k++) WriteOldBook(rig.dir / ("old" + std::to_string(k) + ".book"), Layout(old), Seal::Current);
        WriteOldBook(rig.dir / "taken.book", Layout(old), Seal::Current);
        WriteBook(rig.dir / "taken.ibk");
        testsupport::WriteAll(rig.dir / "bogus.book", std::string("Lumivexaranthos but nothing more"));
        const auto bogus = testsupport::ReadAll(rig.dir / "bogus.book");
        const auto taken = testsupport::ReadAll(rig.dir / "taken.ibk");
        QivLibraryCollection* collection =
            own ? nullptr : new QivLibraryCollection(&rig.library, QivLibraryCollection::kMountedFolder, u"Mounted");
        EXPECT_EQ(rig.Scan(collection), own ? 21 : 1);
        std::vector<std::string> books = rig.Books();
        std::sort(books.begin(), books.end());
        EXPECT_EQ(std::adjacent_find(books.begin(), books.end()), books.end()) << "each book once";
        EXPECT_EQ(books.size(), own ? 21u : 1u);
        for (QivLibraryFile* b = rig.library.firstBook; b; b = b->next) EXPECT_FALSE(b->unavailable);
        for (int k = 0; k < 20; k++) {
            EXPECT_EQ(std::filesystem::exists(rig.dir / ("old" + std::to_string(k) + ".book")), !own);
            EXPECT_EQ(std::filesystem::exists(rig.dir / ("old" + std::to_string(k) + ".ibk")), own);
        }
        EXPECT_EQ(testsupport::ReadAll(rig.dir / "bogus.book"), bogus);
        EXPECT_EQ(testsupport::ReadAll(rig.dir / "taken.ibk"), taken);
        EXPECT_TRUE(std::filesystem::exists(rig.dir / "taken.book"));
    }
}

}  // namespace

// ---- the main window's scan over its books folder ------------------------------------------

#include "app/main_form.h"
#include "app/program_forms.h"

namespace {

TEST(BookFolderScanAtStartUp, FilesGoodDamagedAndOldBooksAndLeavesBogusFilesAlone) {
    using namespace oldbooks;
    TempDir dir;
    std::filesystem::create_directories(dir / "prog");
    StartupContext startup;
    startup.environment = {WidePath(dir / "prog/lumivexaranthos"), WidePath(dir / "data"), u"reader", WidePath(dir / "tmp")};
    ProgramForms forms;
    forms.startup = &startup;
    apptest::FakeLibraryWindow window;
    forms.library = &window;
    TAA_Main main(forms);
    const std::string books = platform::ToNativePath(main.configuration().folders.books.View());
    std::filesystem::create_directories(books);
    WriteBook(books + "/good.ibk");
    testsupport::WriteAll(books + "/damaged.ibk", std::string("QivContainer 1.0 cut short"));
    const OldBookSpec old{{Join({TextRun(u"Old"), Break()}), Join({TextRun(u"Text"), Break()})}, {}, Seal::OlderTail};
    WriteOldBook(books + "/old.book", Layout(old), old.seal);
    testsupport::WriteAll(books + "/bogus.book", std::string("Lumivexaranthos\0 nothing else", 30));
    testsupport::WriteAll(books + "/readme.txt", std::string("not a book"));
    const auto bogus = testsupport::ReadAll(books + "/bogus.book");
    const auto readme = testsupport::ReadAll(books + "/readme.txt");

    EXPECT_EQ(main.bookScan->ScanBookFolder(main.configuration().folders.books, main.configuration().config.store, nullptr), 3);
    std::vector<std::string> filed;
    for (QivLibraryFile* b = window.library.firstBook; b; b = b->next)
        filed.push_back(platform::ToNativePath(ExtractName(b->path).View()) + (b->unavailable ? " unavailable" : ""));
    std::sort(filed.begin(), filed.end());
    EXPECT_EQ(filed, (std::vector<std::string>{"damaged.ibk unavailable", "good.ibk", "old.ibk"}));
    ASSERT_NE(window.library.firstCollection, nullptr);
    EXPECT_EQ(window.library.firstCollection->name, QivWideString(main.GetText("CollectionMain")));
    EXPECT_EQ(testsupport::ReadAll(books + "/bogus.book"), bogus);
    EXPECT_EQ(testsupport::ReadAll(books + "/readme.txt"), readme);
    EXPECT_FALSE(std::filesystem::exists(books + "/old.book"));
    EXPECT_GT(main.bookScan->scanLines.lineHeight, 0);
}

// The window's conversion of an old book file writes the new file at the library's compression
// level (the default level is 1).
TEST(BookFolderScanAtStartUp, AnOldBookFileIsConvertedAtTheLibrarysCompressionLevel) {
    using namespace oldbooks;
    TempDir dir;
    std::filesystem::create_directories(dir / "prog");
    StartupContext startup;
    startup.environment = {WidePath(dir / "prog/lumivexaranthos"), WidePath(dir / "data"), u"reader", WidePath(dir / "tmp")};
    ProgramForms forms;
    forms.startup = &startup;
    apptest::FakeLibraryWindow window;
    forms.library = &window;
    TAA_Main main(forms);
    const OldBookSpec old{{Join({TextRun(u"Old"), Break()})}, {}, Seal::OlderTail};
    for (int level : {0, 9}) {
        SCOPED_TRACE(level);
        const std::string oldPath = dir / ("old" + std::to_string(level) + ".book");
        WriteOldBook(oldPath, Layout(old), old.seal);
        window.library.libraryOptions.SetChildInt(36, level);
        QivWideString newPath;
        ASSERT_GT(main.bookScan->ConvertOldBookFile(WidePath(oldPath), newPath), 0);
        QivLibraryCollection own{&window.library, QivLibraryCollection::kOwnLibrary, u"Library"};
        QivLibraryFile book{&window.library, nullptr, &own, "", newPath};
        book.OpenContainer();
        book.AddCloseNotify(nullptr, nullptr);
        ASSERT_NE(book.container, nullptr);
        EXPECT_EQ(book.container->DefaultLevel(), level);
        book.CloseContainer();
    }
}

}  // namespace

namespace {

int Sign(int value) {
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

}  // namespace

// The saved list's name index: names compared without regard to case, longer names after
// their prefixes, a stored odd byte a unit of its own; a short name after a long one compares
// by its own units alone.
TEST(BookListNames, CompareWithoutRegardToCase) {
    struct Case {
        std::u16string a, b;
        int sign;
    };
    const Case cases[] = {
        {u"Copy-000123.ibk", u"COPY-000123.IBK", 0}, {u"a.ibk", u"b.ibk", -1}, {u"Война.ibk", u"ВОЙНА.IBK", 0},
        {u"book.ibk", u"book", 1},                   {u"", u"a", -1},         {u"b", u"a-long-name.ibk", 1},
    };
    QivOpt list;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a.begin(), c.a.end()));
        const QivOpt* a = list.SetChildTextWide(1, c.a);
        const QivOpt* b = list.SetChildTextWide(2, c.b);
        EXPECT_EQ(Sign(CompareBookListNames(nullptr, a, b)), c.sign);
        EXPECT_EQ(Sign(CompareBookListNames(nullptr, b, a)), -c.sign);
    }
    const uint8_t odd[] = {'a', 0, 'B'};
    const QivOpt* stored = list.SetChildBinary(3, odd, sizeof odd);
    EXPECT_EQ(CompareBookListNames(nullptr, stored, list.SetChildTextWide(4, u"Ab")), 0);
}
