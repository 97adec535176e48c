#include "platform/session/termination_requests.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {

namespace {

// The pipe's write end, for the handler; -1 until the first watcher made the pipe. The pipe is
// kept for the life of the process, so that a handler still running on another thread while a
// watcher ends never writes into a descriptor that was closed (and perhaps taken by a file).
std::atomic<int> handlerPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads it without a lock");
int requestsPipe = -1;  // the read end
// A watcher exists (watchers are made and ended on one thread).
bool watcherExists = false;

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

bool MakePipe() {
    if (requestsPipe >= 0)
        return true;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    requestsPipe = ends[0];
    handlerPipe.store(ends[1]);
    return true;
}

// The bytes waiting in the pipe; the number of the last one, 0 for none.
int TakeWaiting() {
    unsigned char numbers[64];
    int last = 0;
    for (ssize_t n; (n = ::read(requestsPipe, numbers, sizeof numbers)) > 0;)
        last = numbers[n - 1];
    return last;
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
    if (watcherExists || !MakePipe())
        return false;
    watcherExists = true;
    owner_ = true;
    TakeWaiting();  // requests of an earlier watcher's time are not this one's
    notifier_ = std::make_unique<QSocketNotifier>(requestsPipe, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { TakeRequests(); });
    termSet_ = Catch(SIGTERM, previousTerm_);
    hupSet_ = Catch(SIGHUP, previousHup_);
    return termSet_;
}

void TerminationRequests::Uninstall() {
    if (termSet_)
        sigaction(SIGTERM, &previousTerm_, nullptr);
    if (hupSet_)
        sigaction(SIGHUP, &previousHup_, nullptr);
    notifier_.reset();
    if (owner_)
        watcherExists = false;
}

// The requests that came together are one: the routine hears the last of them.
void TerminationRequests::TakeRequests() {
    const int last = TakeWaiting();
    if (last != 0 && requested_)
        requested_(userData_, last);
}

}  // namespace platform
