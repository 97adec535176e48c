#include "platform/process_priority.h"

#include <cerrno>
#include <sys/resource.h>

namespace platform {

namespace {

constexpr int kHighNice = -10;

int CurrentNice() {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    return nice == -1 && errno != 0 ? 0 : nice;
}

}  // namespace

void SetProcessPriority(ProcessPriority priority) {
    // The thread's own value before the first change is what "normal" returns to.
    static const int normalNice = CurrentNice();
    const int nice = priority == ProcessPriority::High && normalNice > kHighNice ? kHighNice : normalNice;
    if (CurrentNice() != nice)
        setpriority(PRIO_PROCESS, 0, nice);
}

}  // namespace platform
