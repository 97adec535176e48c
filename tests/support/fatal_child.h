#pragma once
// Runs a piece of the program in a child process with the fatal box replaced by one that hands
// its text to the parent, and reports how the child ended: a fatal end really ends the process.
// And what such a child may do to itself only: limit its memory (giving up root's file access is
// in file_access.h).

#include "platform/forms/message_box.h"
#include "platform/ui_thread.h"

#include <QString>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace apptest {

struct ChildEnd {
    int exitCode = -1;    // -1: the child did not exit normally
    std::string boxText;  // what the fatal box was given (UTF-8), empty when none was shown
};

inline void BoxToPipe(void* fd, const std::u16string& text) {
    const std::string utf8 = QString::fromStdU16String(text).toStdString();
    if (write(*static_cast<int*>(fd), utf8.data(), utf8.size()) < 0)
        std::_Exit(101);
}

// body runs in the child; when it returns, the child exits with 0.
template <class Body>
ChildEnd RunInChild(Body body) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int out = fds[1];
        platform::SetUiThread();
        platform::SetFatalBoxHandler(&BoxToPipe, &out);
        body();
        std::_Exit(0);
    }
    close(fds[1]);
    ChildEnd end;
    char buffer[512];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        end.boxText.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        end.exitCode = WEXITSTATUS(status);
    return end;
}

// Lets the process map at most headroom bytes more than it has mapped now, so that a larger
// allocation fails whatever the build type and the machine (none of the sanitizers' builds:
// their allocators end the process on any failed allocation). For a child process only.
inline bool LimitAddressSpace(uint64_t headroom) {
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    if (!(statm >> pages))
        return false;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    limit.rlim_cur = pages * uint64_t(sysconf(_SC_PAGESIZE)) + headroom;
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

}  // namespace apptest
