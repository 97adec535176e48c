// The start-up time file of the start-up benchmark, from the program itself: written once the
// imported book's first frame is on the window, a plausible number of seconds.

#include "tests/support/child_process.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

TEST(StartupTimeFile, HoldsTheSecondsToTheFirstBookFrame) {
    testsupport::TempDir dir;
    for (const char* folder : {"run", "tmp", "home", "data"})
        fs::create_directories(dir / folder);
    // The XDG rules want the runtime folder open to its owner only, hence 0700 before the program
    // starts.
    chmod((dir / "run").c_str(), 0700);
    testsupport::WriteAll(dir / "book.txt", "A short book.\n\nIts second paragraph.\n");
    const std::string timeFile = dir / "time.txt";
    testsupport::ChildProcess::Options options;
    options.workingFolder = dir.Path().string();
    // Home, data, temporary and runtime folders all lie inside the test's own folder, so the run
    // starts as a new user and leaves the real profile alone; the offscreen platform needs no
    // display.
    options.environment = {{"XDG_RUNTIME_DIR", dir / "run"}, {"TMPDIR", dir / "tmp"},
                           {"HOME", dir / "home"},           {"XDG_DATA_HOME", dir / "data"},
                           {"QT_QPA_PLATFORM", "offscreen"}, {"LANG", "C.UTF-8"},
                           {"QIV_STARTUP_TIME_FILE", timeFile}};
    testsupport::ChildProcess program(QIV_PROGRAM, {"/BOOKS_PATH=" + dir / "books", "/IMPORT=" + dir / "book.txt"},
                                      options);
    ASSERT_TRUE(program.Started());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string text;
    // Polls until the file ends in a line break, so a number still being written is not taken. A
    // program that exits earlier fails the test at once with its error output instead of using up
    // the minute.
    while (std::chrono::steady_clock::now() < end) {
        ASSERT_EQ(program.Wait(20), testsupport::ChildProcess::kRunning) << program.Errors();
        if (fs::exists(timeFile) && !(text = testsupport::ReadText(timeFile)).empty() && text.back() == '\n')
            break;
    }
    ASSERT_FALSE(text.empty()) << "no time was written within a minute: " << program.Errors();
    // atof gives 0 for text that is no number, so the lower bound rejects that too.
    const double seconds = std::atof(text.c_str());
    EXPECT_GT(seconds, 0.0) << text;
    EXPECT_LT(seconds, 60.0) << text;
    // The test never creates this folder itself.
    EXPECT_TRUE(fs::exists(dir / "books")) << "the book was filed";
}

}  // namespace
