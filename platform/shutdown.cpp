/*
 * Runs systemctl poweroff, or the handler installed in its place, keeping the handler and its user
 * data a matching pair under one mutex.
 */
#include "platform/shutdown.h"

#include <sys/wait.h>

#include <mutex>
#include <string>

#include "platform/child_process.h"

namespace platform {

namespace {

bool SystemShutdown(void*) {
    // A fixed argument list run without a shell: nothing from outside reaches the command.
    const std::string systemctl = FindProgram("systemctl");
    ChildProcess child;
    if (systemctl.empty() || !child.Start({systemctl, "poweroff"}, {}))
        return false;
    const int status = child.Finish();
    // An end by a signal counts as failure, as does a non-zero exit status.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::mutex gMutex;
ShutdownHandler gHandler = SystemShutdown;
void* gUserData = nullptr;

}  // namespace

void SetShutdownHandler(ShutdownHandler handler, void* userData) {
    std::lock_guard lock(gMutex);
    gHandler = handler ? handler : SystemShutdown;
    gUserData = handler ? userData : nullptr;
}

bool RequestSystemShutdown() {
    ShutdownHandler handler;
    void* userData;
    {
        std::lock_guard lock(gMutex);
        handler = gHandler;
        userData = gUserData;
    }
    // Called without the lock, so a handler may itself call SetShutdownHandler without deadlock.
    return handler(userData);
}

}  // namespace platform
