#include "app/error_log.h"

#include "app/program_state.h"
#include "common/base/refusable_allocation.h"
#include "tests/support/fatal_child.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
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

// An allocation that really fails, in every build type: the child's address space is limited
// first, and the block is asked of the allocator itself, which no optimisation can leave out.
// Sanitised builds allocate through their own allocator, which never calls the new-handler and
// ends the process on a failed allocation: there the handler is called as a failed allocation
// would call it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kRealAllocationFailure = false;
#else
constexpr bool kRealAllocationFailure = true;
#endif

void* volatile kept = nullptr;

// In the child: a limit that cannot be set ends it with a code no test expects.
void PrepareToFail() {
    if (kRealAllocationFailure && !apptest::LimitAddressSpace(size_t(64) << 20))
        std::_Exit(3);
}

void FailAnAllocation() {
    if (kRealAllocationFailure)
        kept = ::operator new(size_t(1) << 30);
    else
        std::get_new_handler()();
}

TEST(OutOfMemory, LogsShowsAndEnds) {
    TempDir dir;
    const apptest::ChildEnd end = apptest::RunInChild([&] {
        OutOfMemoryHook hook(W(dir.Path().string()));
        PrepareToFail();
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
        std::thread worker([] {
            PrepareToFail();
            FailAnAllocation();
        });
        worker.join();
    });
    EXPECT_EQ(end.exitCode, kFatalExitCode);
    EXPECT_EQ(end.boxText, "");
    EXPECT_NE(testsupport::ReadText(dir / "Error.log").find("Not enought RAM"), std::string::npos);
}

// Inside a scope that can do without its allocation, the failure is the caller's to report: the
// program goes on, nothing is logged and no box is shown.
TEST(OutOfMemory, ARefusableAllocationFailsForItsCallerAlone) {
    TempDir dir;
    const apptest::ChildEnd end = apptest::RunInChild([&] {
        OutOfMemoryHook hook(W(dir.Path().string()));
        PrepareToFail();
        bool refused = false;
        try {
            RefusableAllocation refusable;
            FailAnAllocation();
        } catch (const std::bad_alloc&) {
            refused = true;
        }
        std::_Exit(refused && !RefusableAllocation::Open() ? 0 : 2);
    });
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_EQ(end.boxText, "");
    EXPECT_FALSE(std::filesystem::exists(dir / "Error.log"));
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
