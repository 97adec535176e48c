#include "platform/child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <string>
#include <utility>

extern char** environ;

namespace platform {

namespace {

void CloseIf(int& fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Whether a process of the group is still running: one that is neither gone nor a zombie.
bool GroupHasRunningMember(pid_t group) {
    DIR* proc = opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (const dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        const int fd = open((std::string("/proc/") + entry->d_name + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char text[512];
        const ssize_t n = read(fd, text, sizeof text - 1);
        close(fd);
        if (n <= 0)
            continue;
        text[n] = 0;
        // After the name in parentheses: the state letter, the parent, the process group.
        const char* after = strrchr(text, ')');
        char state = 0;
        int parent = 0, pgrp = 0;
        if (after && std::sscanf(after + 1, " %c %d %d", &state, &parent, &pgrp) == 3 && pgrp == group &&
            state != 'Z' && state != 'X') {
            found = true;
            break;
        }
    }
    closedir(proc);
    return found;
}

// A SIGKILL ends a process only once it is next scheduled, and one that holds much memory takes
// a while to give it back: waits, up to a limit, until no process of the group still runs, so
// that a caller that ended the group finds nothing of it left.
void WaitForGroupToEnd(pid_t group) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (kill(-group, 0) == 0 && GroupHasRunningMember(group) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void Limit(int resource, rlim_t value) {
    const rlimit limit{value, value};
    setrlimit(resource, &limit);
}

// Between fork and execve only async-signal-safe calls: the parent may have threads. A failure
// to run is told to the parent through report as the errno value.
[[noreturn]] void BecomeChild(char* const* argv, const ChildOptions& options, int outputEnd, int report) {
    if (options.detached)
        setsid();
    else
        setpgid(0, 0);
    if (options.addressSpace > 0)
        Limit(RLIMIT_AS, rlim_t(options.addressSpace));
    if (options.fileSize >= 0)
        Limit(RLIMIT_FSIZE, rlim_t(options.fileSize));
    if (options.noCoreFile)
        Limit(RLIMIT_CORE, 0);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    const bool placed = null >= 0 && dup2(options.channel >= 0 ? options.channel : null, 0) == 0 &&
                        dup2(options.channel >= 0 ? options.channel : outputEnd >= 0 ? outputEnd : null, 1) == 1 &&
                        dup2(null, 2) == 2;
    if (placed) {
        // Whatever else this process has open (books, sockets of other helpers) stays here; the
        // report descriptor closes by itself when execve succeeds.
        if (report > 3)
            close_range(3, unsigned(report) - 1, 0);
        close_range(unsigned(report) + 1, ~0U, 0);
        execve(argv[0], argv, environ);
    }
    const int code = errno;
    [[maybe_unused]] const ssize_t ignored = write(report, &code, sizeof code);
    _exit(127);
}

}  // namespace

bool ChildRun::ExitedWith(int code) const {
    return started && !stopped && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

ChildProcess::~ChildProcess() {
    Release();
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), exitFd_(other.exitFd_), output_(other.output_), detached_(other.detached_),
      error_(std::move(other.error_)) {
    other.pid_ = -1;
    other.exitFd_ = -1;
    other.output_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        Release();
        pid_ = std::exchange(other.pid_, -1);
        exitFd_ = std::exchange(other.exitFd_, -1);
        output_ = std::exchange(other.output_, -1);
        detached_ = other.detached_;
        error_ = std::move(other.error_);
    }
    return *this;
}

void ChildProcess::Release() {
    if (pid_ <= 0) {
        CloseIf(output_);
        CloseIf(exitFd_);
        return;
    }
    if (!detached_) {
        Kill();
        return;
    }
    CloseIf(output_);
    CloseIf(exitFd_);
    if (waitpid(pid_, nullptr, WNOHANG) != pid_) {
        // A detached child may run for as long as the user keeps it open: a waiter reaps it.
        try {
            std::thread([pid = pid_] {
                while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        } catch (...) {
            // No thread: the child stays a zombie until this program ends.
        }
    }
    pid_ = -1;
}

bool ChildProcess::Start(const std::vector<std::string>& arguments, const ChildOptions& options) {
    Release();
    error_.clear();
    if (arguments.empty() || arguments[0].empty() || arguments[0][0] != '/') {
        error_ = "the program's path is not absolute: " + (arguments.empty() ? std::string() : arguments[0]);
        return false;
    }
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        error_ = std::string("cannot make a pipe: ") + strerror(errno);
        return false;
    }
    int output[2] = {-1, -1};
    if (options.captureOutput && options.channel < 0 && pipe2(output, O_CLOEXEC) != 0) {
        error_ = std::string("cannot make a pipe: ") + strerror(errno);
        close(report[0]);
        close(report[1]);
        return false;
    }
    const pid_t pid = fork();
    if (pid == 0)
        BecomeChild(argv.data(), options, output[1], report[1]);
    const int forkError = errno;
    close(report[1]);
    CloseIf(output[1]);
    if (pid < 0) {
        close(report[0]);
        CloseIf(output[0]);
        error_ = std::string("cannot start ") + arguments[0] + ": " + strerror(forkError);
        return false;
    }
    // Both sides set the group, so that a kill of the group never misses a child that has not
    // reached its own call yet.
    if (!options.detached)
        setpgid(pid, pid);
    pid_ = pid;
    detached_ = options.detached;
    output_ = output[0];
    int code = 0;
    ssize_t n;
    while ((n = read(report[0], &code, sizeof code)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (n > 0) {
        error_ = "cannot run " + arguments[0] + ": " + strerror(code);
        Kill();
        return false;
    }
    // Called directly: the C library's header of this call lacks C linkage for C++.
    exitFd_ = int(syscall(SYS_pidfd_open, pid, 0));
    if (exitFd_ < 0) {
        error_ = std::string("cannot watch the child's end: ") + strerror(errno);
        Kill();
        return false;
    }
    return true;
}

bool ChildProcess::HasExited() const {
    if (pid_ <= 0)
        return true;
    siginfo_t info{};
    return waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
}

bool ChildProcess::WaitForExit(std::chrono::milliseconds limit) const {
    if (pid_ <= 0)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{exitFd_, POLLIN, 0};
        const int ready = poll(&p, 1, int(std::clamp<int64_t>(left.count(), 0, 1000)));
        if (ready > 0)
            return true;
        if ((ready < 0 && errno != EINTR) || left.count() <= 0)
            return HasExited();
    }
}

int ChildProcess::Finish() {
    if (pid_ <= 0)
        return 0;
    while (!WaitForExit(std::chrono::hours(1))) {
    }
    return Reap(!detached_);
}

int ChildProcess::Kill() {
    return Reap(true);
}

int ChildProcess::Reap(bool killGroup) {
    CloseIf(output_);
    CloseIf(exitFd_);
    if (pid_ <= 0)
        return 0;
    // The leader is not reaped yet, so the group's number cannot have passed to a stranger.
    if (killGroup)
        kill(-pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    if (killGroup)
        WaitForGroupToEnd(pid_);
    pid_ = -1;
    return status;
}

ChildRun ChildProcess::Run(const std::vector<std::string>& arguments, ChildOptions options) {
    ChildRun run;
    options.channel = -1;
    options.captureOutput = true;
    options.detached = false;
    ChildProcess child;
    if (!child.Start(arguments, options)) {
        run.error = child.Error();
        return run;
    }
    run.started = true;
    const auto deadline = options.timeLimit.count() > 0 ? std::chrono::steady_clock::now() + options.timeLimit
                                                        : std::chrono::steady_clock::time_point::max();
    const auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    };
    char buffer[65536];
    for (;;) {
        if (left().count() <= 0) {
            run.stopped = true;
            break;
        }
        pollfd p{child.output_, POLLIN, 0};
        const int ready = poll(&p, 1, int(std::min<int64_t>(left().count(), 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t n = read(child.output_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (run.output.size() + size_t(n) > options.outputCap) {
            run.stopped = true;
            break;
        }
        run.output.append(buffer, size_t(n));
    }
    // The output closed: the program is ending, unless it closed its output and went on.
    while (!run.stopped && !child.WaitForExit(std::min(left(), std::chrono::milliseconds(3600000)))) {
        if (left().count() <= 0)
            run.stopped = true;
    }
    // Whatever the group still holds (a child it started, or the program past its limit) ends.
    run.status = child.Kill();
    return run;
}

std::string FindProgram(const std::string& name) {
    const char* path = getenv("PATH");
    const std::string list = path ? path : "/usr/bin:/bin";
    size_t from = 0;
    while (from <= list.size()) {
        size_t to = list.find(':', from);
        if (to == std::string::npos)
            to = list.size();
        const std::string folder = list.substr(from, to - from);
        from = to + 1;
        if (folder.empty() || folder[0] != '/')
            continue;  // a relative PATH entry would depend on the working folder
        const std::string candidate = folder + "/" + name;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

}  // namespace platform
