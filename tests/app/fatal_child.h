#pragma once
// Runs a piece of the start-up in a child process with the fatal box replaced by one that hands
// its text to the parent, and reports how the child ended: a fatal end really ends the process.

#include "platform/forms/message_box.h"
#include "platform/ui_thread.h"

#include <QString>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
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

}  // namespace apptest
