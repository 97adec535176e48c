#include "app/error_log.h"

#include "app/program_state.h"
#include "fatal_child.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace {

using testsupport::TempDir;

QivWideString W(const std::string& path) {
    return QivWideString::FromAnsiString(path);
}

TEST(ErrorLog, AppendsOneStampedLinePerEntry) {
    TempDir dir;
    WriteErrorLog(W(dir.Path().string()), "Internal error at - Foo");
    WriteErrorLog(W(dir.Path().string() + "/"), "two\r\nlines");
    const std::string log = testsupport::ReadText(dir / "Error.log");
    EXPECT_TRUE(std::regex_match(log, std::regex("\\d\\d:\\d\\d:\\d\\d Internal error at - Foo\r\n"
                                                 "\\d\\d:\\d\\d:\\d\\d two\r\nlines\r\n")))
        << log;
}

TEST(ErrorLog, FailuresAreSwallowed) {
    TempDir dir;
    std::filesystem::create_directory(dir / "Error.log");
    WriteErrorLog(W(dir.Path().string()), "nowhere to go");
    WriteErrorLog(W("/proc"), "nowhere to go");
    WriteErrorLog(W(dir / "missing/folder"), "nowhere to go");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Error.log"));
}

// Sanitised builds allocate through their own allocator, which never calls the new-handler:
// there the handler is called as a failed allocation would call it.
void FailAnAllocation() {
#if defined(__SANITIZE_ADDRESS__)
    std::get_new_handler()();
#else
    volatile size_t huge = size_t(1) << 62;
    char* p = new char[huge];
    p[0] = 1;
#endif
}

TEST(OutOfMemory, LogsShowsAndEnds) {
    TempDir dir;
    const apptest::ChildEnd end = apptest::RunInChild([&] {
        OutOfMemoryHook hook(W(dir.Path().string()));
        FailAnAllocation();
    });
    EXPECT_EQ(end.exitCode, kFatalExitCode);
    EXPECT_EQ(end.boxText, "Not enought RAM");
    EXPECT_TRUE(std::regex_match(testsupport::ReadText(dir / "Error.log"),
                                 std::regex("\\d\\d:\\d\\d:\\d\\d Not enought RAM\r\n")));
}

TEST(OutOfMemory, OffTheInterfaceThreadNoBoxIsShown) {
    TempDir dir;
    const apptest::ChildEnd end = apptest::RunInChild([&] {
        OutOfMemoryHook hook(W(dir.Path().string()));
        std::thread worker([] { FailAnAllocation(); });
        worker.join();
    });
    EXPECT_EQ(end.exitCode, kFatalExitCode);
    EXPECT_EQ(end.boxText, "");
    EXPECT_NE(testsupport::ReadText(dir / "Error.log").find("Not enought RAM"), std::string::npos);
}

TEST(OutOfMemory, TheHookIsTakenBackWithItsOwner) {
    std::new_handler before = std::get_new_handler();
    {
        TempDir dir;
        OutOfMemoryHook hook(W(dir.Path().string()));
        EXPECT_NE(std::get_new_handler(), before);
    }
    EXPECT_EQ(std::get_new_handler(), before);
}

}  // namespace
