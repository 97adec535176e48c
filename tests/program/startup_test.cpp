// The program's start-up continuation over fakes of the windows: where the main window goes,
// which book is shown, the instance map and the order of the steps.

#include "program/program_startup.h"

#include "app/upper_windows.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Goes through QString so that a path with non-ASCII letters, such as the Cyrillic folder name
// used below, can be recorded and compared as an ordinary UTF-8 std::string.
std::string Utf8(const QivWideString& s) {
    return QString::fromStdU16String(s.ToWideString()).toStdString();
}

QivWideString Wide(const std::string& utf8) {
    return QivWideString(QString::fromStdString(utf8).toStdU16String());
}

using Calls = std::vector<std::string>;

// A record pointer of the catalogue, never followed: the start-up only hands it on.
QivLibraryFile* FakeRecord(int n) {
    // Each element lends only its address, so different n give different pointers that stay valid
    // for the whole run. n must be 0 to 7; reading a book through such a pointer would be
    // undefined behaviour.
    static char records[8];
    return reinterpret_cast<QivLibraryFile*>(&records[n]);
}

// The main window's components, in one recording fake.
class FakeMainWindow : public MainWindowStartup,
                       public ConfigurationStartup,
                       public ChromeStartup,
                       public SpeechStartup,
                       public BookStartup {
public:
    // Keeps a reference to the caller's list, so the list has to outlive the fake. The other fakes
    // take the same list, which puts the calls to all the windows in one sequence.
    explicit FakeMainWindow(Calls& calls) : calls_(calls) {}
    // The same object is passed five times, once for each interface it implements, so the order of
    // steps across the components can be checked from one list.
    MainStartupComponents Components() { return {*this, *this, *this, *this, *this}; }

    void EndFirstShowing() override { Say("EndFirstShowing"); }
    void LoadSettingsDefaults() override { Say("LoadSettingsDefaults"); }
    void ClearSavingLock() override { Say("ClearSavingLock"); }
    // Answers from a field and records nothing, so the expected lists need no entry for reading
    // the placement. The folder and path getters below do the same.
    WindowPlacement SavedPlacement() const override { return placement; }
    platform::Size ScreenSize() const override { return {1920, 1080}; }
    // The rectangle is dropped: a test here sees only that and when the window is placed. The
    // bounds themselves are checked through PlacementBounds.
    void PlaceWindow(const platform::Rect&) override { Say("PlaceWindow"); }
    void PopMenuFullscreen1Click() override { Say("FullScreen"); }
    void Maximize() override { Say("Maximize"); }
    void UpdateWindow() override { Say("UpdateWindow"); }
    void ScanBookFolder() override { Say("ScanBookFolder"); }
    void RestoreLibraryView() override { Say("RestoreLibraryView"); }
    void FreeConfigurationTree() override { Say("FreeConfigurationTree"); }
    void ScanSpeechDictionaries() override { Say("ScanSpeechDictionaries"); }
    QivWideString BooksFolder() const override { return books; }
    // Hands the path out once and leaves the field empty, which lets a test tell afterwards
    // whether the start-up took it.
    QivWideString TakeLastBookPath() override {
        QivWideString p = lastBook;
        lastBook = QivWideString();
        return p;
    }
    QivWideString ImportPath() const override { return import; }
    int OpenBookRecord(QivLibraryFile* record) override {
        // The search stops at the first match. A record that is in no place is reported as 3, and
        // a null record as 0 as long as place 0 is left null.
        int n = 0;
        while (n < 3 && numbered[n] != record) ++n;
        Say("OpenBookRecord " + std::to_string(n));
        return 0;
    }
    void BringToFront() override { Say("BringToFront"); }
    void ShowLibrary() override { Say("ShowLibrary"); }
    // The answer comes from createMap; with false the start-up is expected to go on to
    // OpenInstanceMap.
    bool CreateInstanceMap() override {
        Say("CreateInstanceMap");
        return createMap;
    }
    bool OpenInstanceMap() override {
        Say("OpenInstanceMap");
        return true;
    }
    void StartClockTimer() override { Say("StartClockTimer"); }

    WindowPlacement placement;
    QivWideString books, lastBook, import;
    bool createMap = true;
    QivLibraryFile* numbered[3] = {};  // OpenBookRecord names a record by its place here

private:
    void Say(const std::string& call) { calls_.push_back(call); }
    Calls& calls_;
};

// The import window: "ImportModal <path>" for the file queued before the modal import.
class FakeImportWindow : public ImportQueueWindow {
public:
    explicit FakeImportWindow(Calls& calls) : calls_(calls) {}
    // Only remembers the path. It shows up in the list when ImportModal runs, so an import started
    // before its file was queued would be recorded without the path.
    void QueueFile(const QivWideString& path) override { queued = Utf8(path); }
    bool IsShowing() const override { return false; }
    void ImportModal() override { calls_.push_back("ImportModal " + queued); }
    QivLibraryFile* LastStoredBook() const override { return stored; }
    void InitDefaultSettings(QivOpt&) override {}

    std::string queued;
    // Null stands for an import that stored no book, after which the start-up is expected to fall
    // back to the last book read.
    QivLibraryFile* stored = nullptr;

private:
    Calls& calls_;
};

// The library window over a real catalogue; "Catalogue" each time the catalogue is asked for.
class FakeLibraryWindow : public LibraryWindowHost {
public:
    explicit FakeLibraryWindow(Calls& calls) : calls_(calls) {}
    bool ShutdownMarked() const override { return false; }
    void PrepareShutdown() override {}
    LibraryWindowValues Values() const override { return {}; }
    void ApplyValues(const LibraryWindowValues&) override {}
    // Recording the access shows whether the start-up got as far as looking a book up, even when
    // the lookup finds nothing.
    QivLibrary& Library() override {
        calls_.push_back("Catalogue");
        return library;
    }
    void SaveExpanded(QivOpt&) override {}
    void RestoreExpanded(const QivOpt&) override {}
    void BeginTreeUpdate(LibraryTree) override {}
    void EndTreeUpdate(LibraryTree) override {}
    void RefreshCurrentTreeNode() override {}
    void ShowWindow() override {}
    void HideWindow() override {}
    void ImportFromClipboard() override {}
    void OpenLastImportedBook() override {}
    void ReconnectCollections() override { calls_.push_back("ReconnectCollections"); }

    QivLibrary library;

private:
    Calls& calls_;
};

// Calls the bounds calculation directly, without windows. The saved values are left, top, width,
// height and state, while the expected rectangle holds left, top, right and bottom.
TEST(StartupPlacement, SavedPlacementHeldToTheScreen) {
    struct Case {
        const char* what;
        WindowPlacement saved;
        platform::Rect expected;
    };
    // Worked example: with left 1500 and top 800, the 1920 by 1080 screen has 420 by 280 left.
    // That is under the minimum of 640 by 480, so the minimum wins and the window ends at 2140,
    // 1280, past the screen's edge. With left 1000 and top 100 the rest is 920 by 980, which
    // limits a size of 1500 by 1500.
    const Case cases[] = {
        {"as saved", {100, 50, 800, 600, 2}, {100, 50, 900, 650}},
        {"a width of 500 becomes 640", {0, 0, 500, 300, 2}, {0, 0, 640, 480}},
        {"left past the screen becomes its width", {3000, 0, 800, 600, 2}, {1920, 0, 2560, 600}},
        {"negative left and top become 0", {-50, -9, 800, 600, 2}, {0, 0, 800, 600}},
        {"no larger than the rest of the screen", {1500, 800, 1000, 900, 2}, {1500, 800, 2140, 1280}},
        {"the rest of the screen when that is more", {1000, 100, 1500, 1500, 2}, {1000, 100, 1920, 1080}},
        {"the defaults", WindowPlacement{}, {0, 0, 640, 480}},
        {"values of a damaged configuration", {INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, 2},
         {0, 1080, INT32_MAX, 1560}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgramStartup::PlacementBounds(c.saved, {1920, 1080}), c.expected) << c.what;
}

struct StartupRig {
    // The body runs after all members are initialised, so folder already has its value although it
    // is declared last.
    StartupRig() { main.books = Wide(folder); }
    void Run() { ProgramStartup(main.Components(), &import, &library).Run(); }
    // The calls that decide which book is shown.
    Calls BookCalls() const {
        Calls picked;
        // Compares only the beginning of each call, since some carry a path or a number after the
        // name. The order of the calls is kept.
        for (const std::string& c : calls)
            for (const char* kind : {"ImportModal", "Catalogue", "OpenBookRecord", "BringToFront", "ShowLibrary"})
                if (c.rfind(kind, 0) == 0) picked.push_back(c);
        return picked;
    }

    // Declared before the fakes, which bind to it when they are constructed; likewise dir has to
    // come before folder, which is built from it.
    Calls calls;
    FakeMainWindow main{calls};
    FakeImportWindow import{calls};
    FakeLibraryWindow library{calls};
    testsupport::TempDir dir;
    // Ends with a slash because the saved last-book path is relative to it.
    std::string folder = dir.Path().string() + "/";
};

// The whole list is compared, so a missing, extra or moved step fails. With no import and no last
// book there is neither an import nor a catalogue access, and the untouched placement leads to
// full screen.
TEST(Startup, StepsInOrder) {
    StartupRig rig;
    rig.Run();
    EXPECT_EQ(rig.calls, (Calls{"EndFirstShowing", "LoadSettingsDefaults", "ClearSavingLock", "PlaceWindow",
                                "FullScreen", "UpdateWindow", "ScanBookFolder", "ReconnectCollections",
                                "RestoreLibraryView", "FreeConfigurationTree", "ScanSpeechDictionaries", "CreateInstanceMap",
                                "ShowLibrary", "StartClockTimer"}));
}

// State 0 means full screen and 1 maximized; 2 and the out-of-range -1 call neither. The instance
// map is opened only when creating it fails.
TEST(Startup, WindowStateAndInstanceMap) {
    struct Case {
        int state;
        bool created;
        Calls expected;
    };
    const Case cases[] = {
        {0, true, {"FullScreen", "CreateInstanceMap"}},
        {1, true, {"Maximize", "CreateInstanceMap"}},
        {2, false, {"CreateInstanceMap", "OpenInstanceMap"}},
        {-1, false, {"CreateInstanceMap", "OpenInstanceMap"}},
    };
    for (const Case& c : cases) {
        StartupRig rig;
        rig.main.placement.state = c.state;
        rig.main.createMap = c.created;
        rig.Run();
        Calls picked;
        for (const std::string& call : rig.calls)
            if (call == "FullScreen" || call == "Maximize" || call.find("InstanceMap") != std::string::npos)
                picked.push_back(call);
        EXPECT_EQ(picked, c.expected) << "state " << c.state;
    }
}

// The order of preference is the book just imported, then the last book read, then the library
// window. For a last book that is gone no catalogue access is expected, so its file has to be
// checked before the lookup.
TEST(Startup, WhichBookIsShown) {
    struct Case {
        const char* what;
        bool lastSaved, lastExists, lastKnown;
        bool importGiven, importExists, importStores;
        Calls expected;  // "<import>" stands for the path; the catalogue finds the last book by name
    };
    const Case cases[] = {
        {"nothing read before", false, false, false, false, false, false, {"ShowLibrary"}},
        {"the last book", true, true, true, false, false, false, {"Catalogue", "OpenBookRecord 1"}},
        {"the last book unknown to the catalogue", true, true, false, false, false, false,
         {"Catalogue", "ShowLibrary"}},
        {"the last book gone", true, false, true, false, false, false, {"ShowLibrary"}},
        {"an import that stores a book", true, true, true, true, true, true,
         {"ImportModal <import>", "OpenBookRecord 2", "BringToFront"}},
        {"an import that stores nothing", true, true, true, true, true, false,
         {"ImportModal <import>", "Catalogue", "OpenBookRecord 1"}},
        // The import window names the missing file in its log.
        {"an import of a missing file", false, false, false, true, false, false, {"ImportModal <import>", "ShowLibrary"}},
    };
    for (const Case& c : cases) {
        StartupRig rig;
        const std::string last = rig.folder + "Автор/book.ibk";
        const std::string import = rig.dir / "new.fb2";
        // Made in every case, so that in the "gone" case only the file is missing and not its
        // folder.
        std::filesystem::create_directories(rig.dir.Path() / "Автор");
        if (c.lastExists) testsupport::WriteAll(last, "book", 4);
        if (c.importExists) testsupport::WriteAll(import, "fb2", 3);
        // Relative to the books folder: joined to rig.folder it gives exactly the path in last,
        // under which the catalogue lists the book.
        if (c.lastSaved) rig.main.lastBook = QivWideString(u"Автор/book.ibk");
        if (c.importGiven) rig.main.import = Wide(import);
        // The catalogue owns its collections and books.
        auto* own = new QivLibraryCollection(&rig.library.library, QivLibraryCollection::kOwnLibrary, u"own");
        // The catalogue holds one book in every case. When the last book is to be unknown, that
        // book gets another path, so the lookup runs and finds no match.
        rig.main.numbered[1] = new QivLibraryFile(&rig.library.library, nullptr, own, "",
                                                  Wide(c.lastKnown ? last : rig.folder + "other.ibk"));
        rig.main.numbered[2] = FakeRecord(2);
        // The same pointer as in place 2, so opening the imported book is recorded as
        // "OpenBookRecord 2" and can't be confused with the last book, which is 1.
        rig.import.stored = c.importStores ? FakeRecord(2) : nullptr;
        rig.Run();

        Calls expected;
        for (std::string e : c.expected) {
            // The temporary folder's name is known only at run time, so the path is put in here.
            if (e.find("<import>") != std::string::npos) e = "ImportModal " + import;
            expected.push_back(e);
        }
        EXPECT_EQ(rig.BookCalls(), expected) << c.what;
        // Checked for each case, including an import that wins over the last book: the saved path
        // has to be taken even when it isn't used.
        EXPECT_TRUE(rig.main.lastBook.IsEmpty()) << "the saved path is cleared";
    }
}

// Both window pointers are null while an import path and an existing last book are given, so the
// start-up has to get past both without the windows and still show the library.
TEST(Startup, WithoutImportAndLibraryWindowsTheLibraryIsShown) {
    Calls calls;
    FakeMainWindow main(calls);
    testsupport::TempDir dir;
    main.books = Wide(dir.Path().string() + "/");
    main.lastBook = QivWideString(u"book.ibk");
    testsupport::WriteAll(dir / "book.ibk", "book", 4);
    main.import = Wide(dir / "new.fb2");
    ProgramStartup(main.Components(), nullptr, nullptr).Run();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ShowLibrary"), calls.end());
    // No places are filled in this fake, so 0 is what opening a null record would be recorded as.
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "OpenBookRecord 0"), calls.end());
}

}  // namespace
