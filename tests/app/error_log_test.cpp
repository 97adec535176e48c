#include "app/error_log.h"

#include "app/program_state.h"
#include "platform/allocation_watch.h"
#include "tests/support/child_process.h"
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
    // A log that opens but takes no byte.
    std::filesystem::create_directory(dir / "full");
    std::filesystem::create_symlink("/dev/full", dir / "full/Error.log");
    WriteErrorLog(W(dir / "full"), "nowhere to go");
}

// Two threads logging at once: every entry is one whole line, none is lost.
TEST(ErrorLog, TwoThreadsWriteEveryLineWhole) {
    TempDir dir;
    constexpr int kEach = 10000;
    auto writer = [&](char name) {
        for (int i = 0; i < kEach; ++i)
            WriteErrorLog(W(dir.Path().string()), std::string(1, name) + " " + std::to_string(i) + " " +
                                                      std::string(60, name));
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
    const std::string log = testsupport::ReadText(dir / "Error.log");
    const std::regex line("\\d\\d:\\d\\d:\\d\\d ([ab]) (\\d+) ([ab]{60})");
    int count[2] = {0, 0};
    size_t at = 0;
    for (size_t end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2) {
        std::smatch m;
        const std::string text = log.substr(at, end - at);
        ASSERT_TRUE(std::regex_match(text, m, line)) << text;
        ASSERT_EQ(m[3].str(), std::string(60, m[1].str()[0])) << text;
        // Each writer's entries come in its order.
        EXPECT_EQ(std::stoi(m[2].str()), count[m[1].str()[0] - 'a']++);
    }
    EXPECT_EQ(at, log.size());
    EXPECT_EQ(count[0], kEach);
    EXPECT_EQ(count[1], kEach);
}

// An exception that leaves a handler, or is caught outside every handler, ends the program: the
// head line and the message logged (8-bit, code page 1251), the box, the fatal exit code.
TEST(AppException, LogsShowsAndEnds) {
    struct Case {
        const char* kind;
        const char* head;
    };
    const Case cases[] = {
        {"named", "Internal error at - Foo"},
        {"unnamed", "Internal error at - "},
        {"outside", "Internal error"},
    };
    // "Кнопка сломалась" in code page 1251.
    const std::string message1251 = "\xCA\xED\xEE\xEF\xEA\xE0 \xF1\xEB\xEE\xEC\xE0\xEB\xE0\xF1\xFC";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TempDir dir;
        testsupport::ChildProcess child(QIV_THROWING_CONTROL, {dir.Path().string(), c.kind});
        ASSERT_TRUE(child.Started());
        EXPECT_EQ(child.Wait(30000), kFatalExitCode) << child.Errors();
        EXPECT_EQ(child.Output(), std::string(c.head) + "\r\nКнопка сломалась");
        const std::string log = testsupport::ReadText(dir / "Error.log");
        EXPECT_TRUE(std::regex_match(log, std::regex("\\d\\d:\\d\\d:\\d\\d " + std::string(c.head) + "\r\n" +
                                                     "\\d\\d:\\d\\d:\\d\\d " + message1251 + "\r\n")))
            << log;
    }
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
            platform::RefusableAllocation refusable;
            FailAnAllocation();
        } catch (const std::bad_alloc&) {
            refused = true;
        }
        std::_Exit(refused && !platform::RefusableAllocation::Open() ? 0 : 2);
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
