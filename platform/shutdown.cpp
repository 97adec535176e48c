#include "platform/shutdown.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>

extern char** environ;

namespace platform {

namespace {

bool SystemShutdown(void*) {
    // A fixed argument list run without a shell: nothing from outside reaches the command.
    char program[] = "systemctl";
    char verb[] = "poweroff";
    char* argv[] = {program, verb, nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return false;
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
    return handler(userData);
}

}  // namespace platform
