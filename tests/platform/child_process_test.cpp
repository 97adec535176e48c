#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "tests/support/wait_for.h"

namespace {

using namespace std::chrono_literals;
using platform::ChildOptions;
using platform::ChildProcess;
using platform::ChildRun;

ChildRun Shell(const std::string& script, ChildOptions options = {}) {
    return ChildProcess::Run({"/bin/sh", "-c", script}, options);
}

// The process's state letter from /proc ('Z' for a zombie); 0 when no such process is left.
char ProcessState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line) || line.rfind(')') == std::string::npos || line.rfind(')') + 2 >= line.size())
        return 0;
    return line[line.rfind(')') + 2];
}

// A killed grandchild passes to the system's reaper, which reaps it when it gets to it.
bool Ended(pid_t pid) {
    const char state = ProcessState(pid);
    return state == 0 || state == 'Z';
}

TEST(ChildProcessTest, RunsToItsExitCodeWithOutput) {
    struct Case {
        const char* script;
        int code;
        const char* output;
    };
    const Case cases[] = {
        {"printf hello", 0, "hello"},
        {"printf 'two\\nlines\\n'; exit 3", 3, "two\nlines\n"},
        {"echo lost >&2; exit 1", 1, ""},  // standard error is discarded
        {"read x; printf \"[$x]\"", 0, "[]"},  // standard input reads nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const ChildRun run = Shell(c.script);
        EXPECT_TRUE(run.started);
        EXPECT_FALSE(run.stopped);
        EXPECT_TRUE(run.ExitedWith(c.code));
        EXPECT_EQ(run.output, c.output);
    }
}

TEST(ChildProcessTest, ProgramThatCannotRunIsToldInWords) {
    testsupport::TempDir dir;
    testsupport::WriteAll(dir / "plain", std::string("#!/bin/sh\n"));
    struct Case {
        std::string program;
        const char* error;
    };
    const Case cases[] = {
        {"sh", "not absolute"},
        {"", "not absolute"},
        {dir / "missing", "No such file"},
        {dir / "plain", "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        ChildProcess child;
        EXPECT_FALSE(child.Start({c.program}, {}));
        EXPECT_NE(child.Error().find(c.error), std::string::npos) << child.Error();
        EXPECT_FALSE(child.Running());
        const ChildRun run = ChildProcess::Run({c.program}, {});
        EXPECT_FALSE(run.started);
        EXPECT_NE(run.error.find(c.error), std::string::npos) << run.error;
    }
}

TEST(ChildProcessTest, OutputPastTheCapStopsTheChild) {
    ChildOptions options;
    options.outputCap = 100000;
    const ChildRun run = Shell("head -c 1000000 /dev/zero; exit 0", options);
    EXPECT_TRUE(run.stopped);
    EXPECT_FALSE(run.ExitedWith(0));
    EXPECT_LE(run.output.size(), options.outputCap);

    // Exactly the cap is still whole.
    const ChildRun whole = Shell("head -c 100000 /dev/zero", options);
    EXPECT_TRUE(whole.ExitedWith(0));
    EXPECT_EQ(whole.output.size(), options.outputCap);
}

// The grandchild's pid comes first on the output; the group it shares with the child ends with
// the child, at the time limit or when the child has exited by itself.
TEST(ChildProcessTest, TheWholeGroupEnds) {
    struct Case {
        const char* name;
        const char* script;
        bool stopped;
    };
    const Case cases[] = {
        {"past the time limit", "sleep 60 & echo $!; exec sleep 60", true},
        {"output closed, still running", "sleep 60 & echo $!; exec sleep 60 >&-", true},
        {"child exited", "sleep 60 >/dev/null & echo $!", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildOptions options;
        options.timeLimit = 500ms;
        const auto start = std::chrono::steady_clock::now();
        const ChildRun run = Shell(c.script, options);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
        EXPECT_EQ(run.stopped, c.stopped);
        const pid_t grandchild = pid_t(std::atoi(run.output.c_str()));
        ASSERT_GT(grandchild, 0) << run.output;
        EXPECT_TRUE(Ended(grandchild));
    }
}

// Kill returns only once the group has ended: a grandchild that holds much memory takes a while
// to give it back after its SIGKILL, and a caller counting the group's processes then finds it.
TEST(ChildProcessTest, KillReturnsOnceNoProcessOfTheGroupRuns) {
    ChildProcess child;
    ChildOptions options;
    options.captureOutput = true;
    const char* script =
        "python3 -c 'import time; held = b\"a\" * (512 << 20); print(\"ready\", flush=True); time.sleep(60)' & "
        "echo $!; exec sleep 60";
    ASSERT_TRUE(child.Start({"/bin/sh", "-c", script}, options)) << child.Error();
    std::string output;
    char c;
    while (output.find("ready\n") == std::string::npos && read(child.OutputDescriptor(), &c, 1) == 1)
        output += c;
    ASSERT_NE(output.find("ready\n"), std::string::npos) << output;
    const pid_t grandchild = pid_t(std::atoi(output.c_str()));
    ASSERT_GT(grandchild, 0) << output;
    child.Kill();
    EXPECT_TRUE(Ended(grandchild)) << "state " << ProcessState(grandchild);
}

TEST(ChildProcessTest, LimitsHoldInTheChild) {
    testsupport::TempDir dir;
    // A 256 MiB buffer under a 128 MiB address space cannot be had.
    ChildOptions memory;
    memory.addressSpace = int64_t(128) << 20;
    const std::string bigBuffer = "dd if=/dev/zero of=/dev/null bs=256M count=1 2>/dev/null";
    EXPECT_TRUE(Shell(bigBuffer).ExitedWith(0));
    EXPECT_FALSE(Shell(bigBuffer, memory).ExitedWith(0));

    ChildOptions files;
    files.fileSize = 4096;
    files.noCoreFile = true;
    const std::string file = dir / "written";
    const ChildRun run = Shell("head -c 10000 /dev/zero > '" + file + "'", files);
    EXPECT_TRUE(run.started);
    EXPECT_FALSE(run.ExitedWith(0));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 4096);
    EXPECT_TRUE(Shell("head -c 4096 /dev/zero > '" + file + "'", files).ExitedWith(0));
}

// A descriptor this process opened without close-on-exec (a book, another helper's socket) never
// reaches the child, whether its output is captured or it talks over a socket.
TEST(ChildProcessTest, InheritsNoDescriptorOfOurs) {
    testsupport::TempDir dir;
    const std::string marker = dir / "held-open";
    const int held = open(marker.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    const std::string listFds = "for f in /proc/$$/fd/*; do readlink $f; done; echo end";
    const ChildRun run = Shell(listFds);
    EXPECT_TRUE(run.ExitedWith(0));
    EXPECT_NE(run.output.find("end"), std::string::npos);
    EXPECT_EQ(run.output.find("held-open"), std::string::npos) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 4) << run.output;

    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ChildProcess child;
    ChildOptions options;
    options.channel = pair[1];
    ASSERT_TRUE(child.Start({"/bin/sh", "-c", listFds}, options)) << child.Error();
    close(pair[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(pair[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, size_t(n));
    close(pair[0]);
    close(held);
    const int status = child.Finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(output.find("end"), std::string::npos);
    EXPECT_EQ(output.find("held-open"), std::string::npos) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 4) << "standard input, output and error only: " << output;
}

TEST(ChildProcessTest, TalksOverItsSocketAndWaitsForItsEnd) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ChildProcess child;
    ChildOptions options;
    options.channel = pair[1];
    ASSERT_TRUE(child.Start({"/bin/cat"}, options)) << child.Error();
    close(pair[1]);
    EXPECT_FALSE(child.HasExited());
    EXPECT_FALSE(child.WaitForExit(50ms));
    ASSERT_EQ(write(pair[0], "ping", 4), 4);
    char answer[4];
    ASSERT_EQ(read(pair[0], answer, 4), 4);
    EXPECT_EQ(std::string(answer, 4), "ping");
    shutdown(pair[0], SHUT_WR);  // cat ends at the end of its input
    EXPECT_TRUE(child.WaitForExit(30s));
    EXPECT_TRUE(child.HasExited());
    const int status = child.Finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(child.Running());
    close(pair[0]);
}

TEST(ChildProcessTest, DroppedChildIsEndedWithItsGroupAndReaped) {
    pid_t pid = 0;
    pid_t grandchild = 0;
    {
        ChildProcess child;
        ChildOptions options;
        options.captureOutput = true;
        ASSERT_TRUE(child.Start({"/bin/sh", "-c", "sleep 60 & echo $!; exec sleep 60"}, options)) << child.Error();
        pid = child.Pid();
        std::string line;
        char c;
        while (read(child.OutputDescriptor(), &c, 1) == 1 && c != '\n')
            line += c;
        grandchild = pid_t(std::atoi(line.c_str()));
        ASSERT_GT(grandchild, 0);
    }
    // Reaped by the object: no zombie is left, and it is no child of ours any more.
    EXPECT_EQ(ProcessState(pid), 0);
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_TRUE(Ended(grandchild));

    // Moving hands the child over; the emptied object ends nothing.
    ChildProcess first;
    ASSERT_TRUE(first.Start({"/bin/sleep", "60"}, {}));
    const pid_t moved = first.Pid();
    ChildProcess second = std::move(first);
    EXPECT_FALSE(first.Running());
    EXPECT_EQ(second.Pid(), moved);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return ProcessState(moved) == 'S'; }));
    const int status = second.Kill();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(ProcessState(moved), 0);
}

// A viewer the user opened outlives the object that started it, and is still reaped.
TEST(ChildProcessTest, DetachedChildOutlivesTheObjectAndIsReaped) {
    pid_t pid = 0;
    {
        ChildProcess child;
        ChildOptions options;
        options.detached = true;
        ASSERT_TRUE(child.Start({"/bin/sleep", "60"}, options)) << child.Error();
        pid = child.Pid();
        EXPECT_EQ(getsid(pid), pid);  // a session of its own: no hang-up of ours reaches it
    }
    EXPECT_NE(ProcessState(pid), 0);
    EXPECT_NE(ProcessState(pid), 'Z');
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return ProcessState(pid) == 0; }));

    // Finished while the object lives: its exit code, and its group is left alone.
    ChildProcess child;
    ChildOptions options;
    options.detached = true;
    ASSERT_TRUE(child.Start({"/bin/sh", "-c", "exit 4"}, options));
    const int status = child.Finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4);
}

TEST(ChildProcessTest, FindsProgramsOnTheAbsoluteEntriesOfPath) {
    testsupport::TempDir dir;
    const std::string program = dir / "tool";
    testsupport::WriteAll(program, std::string("#!/bin/sh\n"));
    chmod(program.c_str(), 0700);
    const char* saved = getenv("PATH");
    const std::string old = saved ? saved : "";
    setenv("PATH", (".:relative:" + dir.Path().string() + ":/bin").c_str(), 1);
    EXPECT_EQ(platform::FindProgram("tool"), program);
    EXPECT_EQ(platform::FindProgram("no-such-tool-here"), "");
    setenv("PATH", old.c_str(), 1);
}

}  // namespace
