// The requests to end that come as signals: SIGTERM and SIGHUP reach the routine on the event
// loop's thread (also when another thread takes the signal), a burst of them as one call; a
// signal ignored at the start stays ignored; a second watcher takes nothing, and a request left
// when a watcher ended is not the next one's; the end of the watcher gives the signals the
// handling they had before.

#include "platform/session/termination_requests.h"

#include "tests/support/event_wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <csignal>
#include <thread>
#include <vector>

namespace {

struct Heard {
    std::vector<int> requests;
    std::thread::id thread;
};

void Hear(void* userData, int signal) {
    auto* heard = static_cast<Heard*>(userData);
    heard->requests.push_back(signal);
    heard->thread = std::this_thread::get_id();
}

// The handler of a signal as it stands now.
void (*HandlerOf(int signal))(int) {
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

int heardByOwnHandler = 0;
void OwnHandler(int) {
    ++heardByOwnHandler;
}

// Sets a signal's handling for the test and puts the one before back.
class SignalHandling {
public:
    SignalHandling(int signal, void (*handler)(int)) : signal_(signal) {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, &before_);
    }
    ~SignalHandling() { sigaction(signal_, &before_, nullptr); }

private:
    int signal_;
    struct sigaction before_ {};
};

TEST(TerminationRequests, EachSignalReachesTheRoutineOnTheEventLoopsThread) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        Heard heard;
        platform::TerminationRequests requests(&Hear, &heard);
        ASSERT_TRUE(requests.Watching());
        // Another thread takes it, as any thread of the process may.
        std::thread other([signal] { raise(signal); });
        other.join();
        EXPECT_TRUE(heard.requests.empty()) << "not inside the handler, only from the event loop";
        ASSERT_TRUE(testsupport::WaitFor([&] { return !heard.requests.empty(); }));
        EXPECT_EQ(heard.requests, std::vector<int>{signal});
        EXPECT_EQ(heard.thread, std::this_thread::get_id());
    }
}

TEST(TerminationRequests, ABurstIsOneRequest) {
    Heard heard;
    platform::TerminationRequests requests(&Hear, &heard);
    for (int k = 0; k < 100; ++k)
        raise(k % 2 ? SIGTERM : SIGHUP);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !heard.requests.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(heard.requests, std::vector<int>{SIGTERM}) << "the last one";
}

TEST(TerminationRequests, AHangUpIgnoredAtTheStartStaysIgnored) {
    const SignalHandling ignored(SIGHUP, SIG_IGN);
    Heard heard;
    {
        platform::TerminationRequests requests(&Hear, &heard);
        EXPECT_TRUE(requests.Watching());
        EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
        raise(SIGHUP);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(heard.requests.empty());
    EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
}

TEST(TerminationRequests, ATerminationIgnoredAtTheStartIsNotWatched) {
    const SignalHandling ignored(SIGTERM, SIG_IGN);
    Heard heard;
    platform::TerminationRequests requests(&Hear, &heard);
    EXPECT_FALSE(requests.Watching());
    EXPECT_EQ(HandlerOf(SIGTERM), SIG_IGN);
}

TEST(TerminationRequests, OneWatcherAtATime) {
    Heard first, second;
    platform::TerminationRequests watching(&Hear, &first);
    {
        platform::TerminationRequests another(&Hear, &second);
        EXPECT_FALSE(another.Watching());
    }
    raise(SIGTERM);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !first.requests.empty(); }))
        << "the first watcher still has the signals after the second's end";
    EXPECT_TRUE(second.requests.empty());
}

TEST(TerminationRequests, ARequestAWatcherLeftIsNotTheNextWatchers) {
    Heard first, second;
    {
        platform::TerminationRequests ending(&Hear, &first);
        raise(SIGTERM);
    }
    platform::TerminationRequests next(&Hear, &second);
    ASSERT_TRUE(next.Watching());
    QCoreApplication::processEvents();
    EXPECT_TRUE(first.requests.empty());
    EXPECT_TRUE(second.requests.empty());
    raise(SIGHUP);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !second.requests.empty(); }));
    EXPECT_EQ(second.requests, std::vector<int>{SIGHUP});
}

TEST(TerminationRequests, TheEndGivesBackTheHandlingOfBefore) {
    const SignalHandling term(SIGTERM, &OwnHandler);
    const SignalHandling hup(SIGHUP, &OwnHandler);
    Heard heard;
    {
        platform::TerminationRequests requests(&Hear, &heard);
        EXPECT_NE(HandlerOf(SIGTERM), &OwnHandler);
    }
    EXPECT_EQ(HandlerOf(SIGTERM), &OwnHandler);
    EXPECT_EQ(HandlerOf(SIGHUP), &OwnHandler);
    heardByOwnHandler = 0;
    raise(SIGTERM);
    raise(SIGHUP);
    EXPECT_EQ(heardByOwnHandler, 2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(heard.requests.empty());
}

}  // namespace
