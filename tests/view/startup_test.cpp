// The start-up continuation: where the window goes, which book is shown, the instance map and
// the order of the steps.

#include "view_fixture.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace {

using namespace view_fixture;

TEST(StartupPlacement, SavedPlacementHeldToTheScreen) {
    struct Case {
        const char* what;
        WindowPlacement saved;
        platform::Rect expected;
    };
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
        EXPECT_EQ(ReadingView::PlacementBounds(c.saved, {1920, 1080}), c.expected) << c.what;
}

// The continuation alone (the loop ends at its first message processing).
struct StartupRig : ViewRig {
    StartupRig() {
        loop.endLoop = &view;
        host.books = QivWideString(QString::fromStdString(folder).toStdU16String());
    }
    // The calls that decide which book is shown.
    std::vector<std::string> BookCalls() const {
        std::vector<std::string> picked;
        for (const std::string& c : host.calls)
            for (const char* kind : {"ImportModal", "FindFileByPath", "OpenBookRecord", "BringToFront", "ShowLibrary"})
                if (c.rfind(kind, 0) == 0) picked.push_back(c);
        return picked;
    }
    testsupport::TempDir dir;
    std::string folder = dir.Path().string() + "/";
};

QivWideString Wide(const std::string& utf8) {
    return QivWideString(QString::fromStdString(utf8).toStdU16String());
}

TEST(Startup, StepsInOrderThenTheFrameLoop) {
    StartupRig rig;
    rig.view.StartupAndFrameLoop();
    EXPECT_EQ(rig.host.calls,
              (std::vector<std::string>{"EndFirstShowing", "LoadSettingsDefaults", "ClearSavingLock", "PlaceWindow",
                                        "FullScreen", "UpdateWindow", "ScanBookFolder", "RestoreLibraryView",
                                        "FreeConfigurationTree", "ScanSpeechDictionaries", "ShowLibrary",
                                        "CreateInstanceMap", "StartClockTimer", "DropOldConfigurationTree"}))
        << "the loaded configuration is freed after the first pass of the loop";
    EXPECT_EQ(rig.loop.events.front(), "process") << "pending messages first";
    EXPECT_EQ(rig.loop.Count("render"), 1) << "one pass of the loop";
    EXPECT_FALSE(rig.view.running);

    rig.host.calls.clear();
    rig.loop.events.clear();
    rig.view.StartupAndFrameLoop();
    EXPECT_TRUE(rig.host.calls.empty()) << "a later 0x9000 enters the loop only";
    EXPECT_EQ(rig.loop.Count("render"), 1);
}

TEST(Startup, WindowStateAndInstanceMap) {
    struct Case {
        int state;
        bool created;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0, true, {"FullScreen", "CreateInstanceMap"}},
        {1, true, {"Maximize", "CreateInstanceMap"}},
        {2, false, {"CreateInstanceMap", "OpenInstanceMap"}},
        {-1, false, {"CreateInstanceMap", "OpenInstanceMap"}},
    };
    for (const Case& c : cases) {
        StartupRig rig;
        rig.host.placement.state = c.state;
        rig.host.createMap = c.created;
        rig.view.StartupContinuation();
        std::vector<std::string> picked;
        for (const std::string& call : rig.host.calls)
            if (call == "FullScreen" || call == "Maximize" || call.find("InstanceMap") != std::string::npos)
                picked.push_back(call);
        EXPECT_EQ(picked, c.expected) << "state " << c.state;
    }
}

TEST(Startup, WhichBookIsShown) {
    struct Case {
        const char* what;
        bool lastSaved, lastExists, lastKnown;
        bool importGiven, importExists, importStores;
        std::vector<std::string> expected;  // "<last>" and "<import>" stand for the paths
    };
    const Case cases[] = {
        {"nothing read before", false, false, false, false, false, false, {"ShowLibrary"}},
        {"the last book", true, true, true, false, false, false, {"FindFileByPath <last>", "OpenBookRecord 1"}},
        {"the last book unknown to the catalogue", true, true, false, false, false, false,
         {"FindFileByPath <last>", "ShowLibrary"}},
        {"the last book gone", true, false, true, false, false, false, {"ShowLibrary"}},
        {"an import that stores a book", true, true, true, true, true, true,
         {"ImportModal <import>", "OpenBookRecord 2", "BringToFront"}},
        {"an import that stores nothing", true, true, true, true, true, false,
         {"ImportModal <import>", "FindFileByPath <last>", "OpenBookRecord 1"}},
        // The import window names the missing file in its log.
        {"an import of a missing file", false, false, false, true, false, false, {"ImportModal <import>", "ShowLibrary"}},
    };
    for (const Case& c : cases) {
        StartupRig rig;
        const std::string last = rig.folder + "Автор/book.ibk";
        const std::string import = rig.dir / "new.fb2";
        std::filesystem::create_directories(rig.dir.Path() / "Автор");
        if (c.lastExists) testsupport::WriteAll(last, "book", 4);
        if (c.importExists) testsupport::WriteAll(import, "fb2", 3);
        if (c.lastSaved) rig.host.lastBook = QivWideString(u"Автор/book.ibk");
        if (c.importGiven) rig.host.import = Wide(import);
        rig.host.found = c.lastKnown ? FakeRecord(1) : nullptr;
        rig.host.stored = c.importStores ? FakeRecord(2) : nullptr;
        rig.view.StartupContinuation();

        std::vector<std::string> expected;
        for (std::string e : c.expected) {
            if (e.find("<last>") != std::string::npos) e = "FindFileByPath " + last;
            if (e.find("<import>") != std::string::npos) e = "ImportModal " + import;
            expected.push_back(e);
        }
        EXPECT_EQ(rig.BookCalls(), expected) << c.what;
        EXPECT_TRUE(rig.host.lastBook.IsEmpty()) << "the saved path is cleared";
    }
}

}  // namespace
