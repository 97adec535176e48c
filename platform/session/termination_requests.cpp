#include "platform/session/termination_requests.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {

namespace {

// The write end of the one watcher's pipe, for the handler; -1 while there is no watcher.
std::atomic<int> handlerPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads it without a lock");

// What a handler may do: one write of one byte, errno left as it was. A full pipe already holds
// a request, so a write that fails loses nothing.
extern "C" void WriteTerminationRequest(int signal) {
    const int saved = errno;
    const int pipe = handlerPipe.load(std::memory_order_relaxed);
    if (pipe >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        const ssize_t written = ::write(pipe, &number, 1);
        static_cast<void>(written);
    }
    errno = saved;
}

// Takes the signal over unless it was ignored when the program started (as under nohup, which
// means to keep the program running through a hang-up); previous gets its earlier handling.
bool Catch(int signal, struct sigaction& previous) {
    if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
        return false;
    struct sigaction action {};
    action.sa_handler = &WriteTerminationRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(signal, &action, nullptr) == 0;
}

}  // namespace

TerminationRequests::TerminationRequests(TerminationRequestFn requested, void* userData)
    : requested_(requested), userData_(userData) {
    watching_ = Install();
}

TerminationRequests::~TerminationRequests() {
    Uninstall();
}

bool TerminationRequests::Install() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    int none = -1;
    if (!handlerPipe.compare_exchange_strong(none, writeEnd_))
        return false;  // another watcher has the signals
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { TakeRequests(); });
    termSet_ = Catch(SIGTERM, previousTerm_);
    hupSet_ = Catch(SIGHUP, previousHup_);
    return termSet_;
}

// The handling of before first, then the pipe: a signal that comes meanwhile finds one or the
// other.
void TerminationRequests::Uninstall() {
    if (termSet_)
        sigaction(SIGTERM, &previousTerm_, nullptr);
    if (hupSet_)
        sigaction(SIGHUP, &previousHup_, nullptr);
    int mine = writeEnd_;
    if (mine >= 0)
        handlerPipe.compare_exchange_strong(mine, -1);
    notifier_.reset();
    for (int end : {readEnd_, writeEnd_})
        if (end >= 0)
            ::close(end);
}

// The requests that came together are one: the routine hears the last of them.
void TerminationRequests::TakeRequests() {
    unsigned char numbers[64];
    int last = 0;
    for (ssize_t n; (n = ::read(readEnd_, numbers, sizeof numbers)) > 0;)
        last = numbers[n - 1];
    if (last != 0 && requested_)
        requested_(userData_, last);
}

}  // namespace platform
