#pragma once
// The requests to end that reach the program as signals: SIGTERM (what the session at logout or
// shutdown, systemctl and kill send) and SIGHUP (the session or terminal gone). Their handler
// does nothing but write the signal's number into a pipe, which a signal handler may safely do;
// the pipe's other end is watched from the event loop of the thread that made the watcher, which
// calls the routine given there, where the program can close as it always does.
//
// One watcher in a process at a time. Its end gives both signals back the handling they had
// before it; the pipe stays for the next. User-interface thread.

#include <csignal>
#include <memory>

class QSocketNotifier;

namespace platform {

// Called on the watcher's thread for each request, with the signal's number.
using TerminationRequestFn = void (*)(void* userData, int signal);

class TerminationRequests {
public:
    TerminationRequests(TerminationRequestFn requested, void* userData);
    ~TerminationRequests();
    TerminationRequests(const TerminationRequests&) = delete;
    TerminationRequests& operator=(const TerminationRequests&) = delete;

    // False when SIGTERM is not watched: the pipe or the handler could not be set up, another
    // watcher exists, or the signal was ignored when the program started (then it stays
    // ignored; so does SIGHUP, as under nohup).
    bool Watching() const { return watching_; }

private:
    bool Install();
    void Uninstall();
    void TakeRequests();

    TerminationRequestFn requested_;
    void* userData_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool owner_ = false;  // this is the one watcher
    struct sigaction previousTerm_ {};
    struct sigaction previousHup_ {};
    bool termSet_ = false;
    bool hupSet_ = false;
    bool watching_ = false;
};

}  // namespace platform
