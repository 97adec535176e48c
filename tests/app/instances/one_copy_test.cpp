// One copy of the program per person: two people (or two seats) of one user account, each with a
// display, a home, a data folder and a runtime folder of their own (made by hand, readable by
// others, so not the program's to keep its locks in), on the program as `cmake --install` lays it
// out under two virtual screens. A start with "/IMPORT=" on the second display finds no copy there
// and runs its own, which stores the book; the copy on the first display is handed nothing. The
// same with no XDG_RUNTIME_DIR in either session.

#include "app/instance.h"
#include "installed_program.h"

#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using testsupport::ChildProcess;

const std::string kScript = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/one_copy.sh";
const std::string kBook = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/data/einstein-cp1251.txt";

class OneCopy : public installed::InstalledProgram {
protected:
    OneCopy() : InstalledProgram(std::string(QIV_BINARY_DIR) + "/tests/app/instances/one-copy") {}

    void SetUp() override {
        const std::string missing =
            installed::MissingTools({"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/cmake"});
        if (!missing.empty())
            GTEST_SKIP() << "the run needs " << missing;
        Install();
    }

    // A person's folders under the test's own.
    struct Seat {
        fs::path root;
        std::string BooksFolder() const { return root / "data/Lumivexaranthos Professional Russian/Books"; }
    };
    Seat MakeSeat(const std::string& name) {
        Seat seat{Dir() / name};
        for (const char* sub : {"home", "data", "run", "tmp", "work"})
            fs::create_directories(seat.root / sub);
        fs::permissions(seat.root / "run",
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec,
                        fs::perm_options::replace);
        return seat;
    }

    // A session of the script under a virtual screen of its own, in the seat's folders.
    std::unique_ptr<ChildProcess> StartSession(const Seat& seat, bool runtime, const std::vector<std::string>& arguments) {
        ChildProcess::Options options;
        options.workingFolder = seat.root / "work";
        options.environment = {{"HOME", seat.root / "home"},
                               {"XDG_DATA_HOME", seat.root / "data"},
                               {"XDG_RUNTIME_DIR", seat.root / "run"},
                               {"TMPDIR", seat.root / "tmp"},
                               {"QT_QPA_PLATFORM", "xcb"},
                               {"LANG", "C.UTF-8"},
                               {"QIV_SESSION_LIB", std::string(QIV_SOURCE_DIR) + "/tests/app/instances/session_lib.sh"},
                               {"LSAN_OPTIONS", "suppressions=" + std::string(QIV_SOURCE_DIR) +
                                                    "/tests/app/instances/lsan.supp"}};
        const std::string out = Out() + "/" + seat.root.filename().string();
        std::vector<std::string> all = testsupport::VirtualScreenArguments();
        all.insert(all.end(), {"sh", kScript, arguments.at(0), Program(), out, runtime ? "runtime" : "no-runtime"});
        all.insert(all.end(), arguments.begin() + 1, arguments.end());
        fs::create_directories(out);
        return std::make_unique<ChildProcess>("/usr/bin/xvfb-run", all, options);
    }

    // The first person's copy runs on one display; the second starts with a book on another.
    void TwoPeople(bool runtime) {
        const Seat first = MakeSeat(runtime ? "first" : "first-no-runtime");
        const Seat second = MakeSeat(runtime ? "second" : "second-no-runtime");
        const std::string stop = first.root / "stop";
        auto running = StartSession(first, runtime, {"running", stop});
        std::string line;
        ASSERT_TRUE(running->ReadLine(line, 300000) && line == "ready") << line << running->Errors();
        auto start = StartSession(second, runtime, {"second", kBook});
        EXPECT_EQ(start->Wait(600000), 0) << start->Errors();
        const std::map<std::string, std::string> started = installed::StepLines(start->Output());
        testsupport::WriteAll(stop, "");
        EXPECT_EQ(running->Wait(300000), 0) << running->Errors();
        const std::map<std::string, std::string> kept = installed::StepLines(running->Output());
        SCOPED_TRACE("pictures and logs in " + Out());
        EXPECT_EQ(started.count("window") ? started.at("window") : "", "yes")
            << "the second start found no copy on its display and runs its own; it "
            << (started.count("ended") ? "ended with " + started.at("ended") : "did not end");
        EXPECT_EQ(started.count("books") ? started.at("books") : "", "1") << "its book stored in its own folder";
        EXPECT_EQ(started.count("closed") ? started.at("closed") : "", "0");
        EXPECT_EQ(kept.count("books") ? kept.at("books") : "", "0") << "the copy of the other display was handed nothing";
        EXPECT_EQ(kept.count("closed") ? kept.at("closed") : "", "0");
    }
};

TEST_F(OneCopy, AStartOnAnotherDisplayRunsItsOwnCopy) {
    TwoPeople(true);
}

TEST_F(OneCopy, AStartOnAnotherDisplayRunsItsOwnCopyWithoutARuntimeFolder) {
    TwoPeople(false);
}

}  // namespace
