/*
 * Posts messages to a thread's queue and checks that they run on the thread that owns it, in the
 * order of posting, and only when that thread processes them. Each message carries a pointer to a
 * log, which the handler fills with the value and the running thread's id. The tests also cover
 * discarding, the ways a wait can end, and a queue whose thread is gone.
 */
#include "platform/thread_messages.h"

#include "platform/ui_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// There is no lock: one thread runs the handler, and another looks at the vectors only before
// posting or after a join.
struct Log {
    std::vector<int64_t> values;
    std::vector<pid_t> threads;
    bool nested = false;
};

// The value is stored before the nested call, so later messages find more than one value in the
// log and the nesting goes one level deep.
void Record(void* target, const platform::ThreadMessage& m) {
    auto* log = static_cast<Log*>(target);
    log->values.push_back(m.lParam);
    log->threads.push_back(gettid());
    // The first message processes the rest itself: order is kept.
    if (log->nested && log->values.size() == 1)
        platform::ProcessPendingMessages();
}

platform::ThreadMessage Message(Log& log, int64_t value) {
    platform::ThreadMessage m;
    m.handler = &Record;
    m.target = &log;
    m.lParam = value;
    return m;
}

TEST(ThreadMessages, PostedFromAnyThreadRunInOrderWhenTheOwnerProcesses) {
    for (bool nested : {false, true}) {
        Log log;
        log.nested = nested;
        // Taken on the test's own thread; inside the lambda the call would give the poster's queue
        // instead.
        const platform::ThreadQueueRef queue = platform::CurrentThreadQueue();
        std::thread poster([&] {
            for (int i = 0; i < 100; ++i)
                platform::PostThreadMessage(queue, Message(log, i));
        });
        // After the join all 100 messages are queued, so a single processing call has to deliver
        // them.
        poster.join();
        EXPECT_TRUE(log.values.empty()) << "nothing runs before the owner processes";
        platform::ProcessPendingMessages();
        ASSERT_EQ(log.values.size(), 100u);
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(log.values[size_t(i)], i);
        for (pid_t t : log.threads)
            EXPECT_EQ(t, gettid());
        EXPECT_FALSE(platform::DispatchThreadMessages());
    }
}

TEST(ThreadMessages, DiscardRemovesOnlyThatTargetsMessages) {
    Log kept, dropped;
    const platform::ThreadQueueRef queue = platform::CurrentThreadQueue();
    for (int i = 0; i < 3; ++i) {
        platform::PostThreadMessage(queue, Message(kept, i));
        platform::PostThreadMessage(queue, Message(dropped, i));
    }
    // Both logs share one handler and their messages alternate in the queue, so only the target's
    // address tells them apart.
    platform::DiscardThreadMessages(queue, &dropped);
    platform::ProcessPendingMessages();
    EXPECT_EQ(kept.values, (std::vector<int64_t>{0, 1, 2}));
    EXPECT_TRUE(dropped.values.empty());
}

// A worker thread waits for its messages; the user-interface thread without a window system is
// also woken by a synchronise call.
TEST(ThreadMessages, WaitingEndsOnAPostACallOrTheTimeOut) {
    Log log;
    std::atomic<bool> waiting{false};
    platform::ThreadQueueRef workerQueue;
    std::thread worker([&] {
        workerQueue = platform::CurrentThreadQueue();
        // Set after workerQueue is written: once the main thread sees the flag, it can read the
        // queue reference.
        waiting = true;
        while (log.values.empty()) {
            platform::WaitForPendingMessages(-1);
            platform::ProcessPendingMessages();
        }
    });
    while (!waiting)
        std::this_thread::yield();
    // Gives the worker time to fall asleep, so that the post has to wake it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    platform::PostThreadMessage(workerQueue, Message(log, 7));
    worker.join();
    EXPECT_EQ(log.values, (std::vector<int64_t>{7}));
    EXPECT_NE(log.threads[0], gettid());

    const auto start = std::chrono::steady_clock::now();
    platform::WaitForPendingMessages(50);
    // Only a lower bound is checked, as a busy machine may wake late; 45 instead of 50 leaves room
    // for timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));

    // The loop below must run on the thread that Synchronize calls into, or the caller would wait
    // forever.
    ASSERT_TRUE(platform::IsUiThread());
    std::atomic<bool> called{false};
    std::thread caller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        platform::Synchronize([](void* c) { *static_cast<std::atomic<bool>*>(c) = true; }, &called);
    });
    while (!called) {
        platform::WaitForPendingMessages(-1);
        platform::ProcessPendingMessages();
    }
    caller.join();
}

TEST(ThreadMessages, PostingToAThreadThatEndedIsHarmless) {
    platform::ThreadQueueRef gone;
    std::thread t([&] { gone = platform::CurrentThreadQueue(); });
    t.join();
    Log log;
    platform::PostThreadMessage(gone, Message(log, 1));
    platform::WakeThreadQueue(0);
    EXPECT_TRUE(log.values.empty());
}

}  // namespace
