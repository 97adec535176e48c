/*
 * Checks the thread wrapper's settings and the calls that other threads hand to the user-interface
 * thread. Thread bodies and calls are plain functions with a void pointer, through which they
 * report back. In the second half the test's main thread plays the user-interface thread: while a
 * worker waits in Synchronize, the main thread has to keep processing, or neither would go on.
 */
#include "platform/thread.h"
#include "platform/ui_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sched.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct Probe {
    // Nice values run from -20 to 19, so 1000 shows that the body never stored one.
    std::atomic<int> nice{1000};
    std::atomic<int> cpus{0};
    std::atomic<bool> ran{false};
};

void RecordSettings(void* p) {
    auto* probe = static_cast<Probe*>(p);
    // On Linux each thread has its own nice value, so the thread's id is asked for, not the
    // process's.
    probe->nice = getpriority(PRIO_PROCESS, id_t(gettid()));
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    probe->cpus = CPU_COUNT(&set);
    probe->ran = true;
}

TEST(Thread, SettingsMadeBeforeStartApplyBeforeTheBodyRuns) {
    Probe probe;
    platform::Thread thread;
    EXPECT_TRUE(thread.SetPriority(platform::ThreadPriority::BelowNormal));
    EXPECT_TRUE(thread.SetAffinity(1));
    ASSERT_TRUE(thread.Start(&RecordSettings, &probe));
    thread.Join();
    EXPECT_TRUE(probe.ran);
    // Reckoned from the test's own nice value, which a new thread inherits: 5 when the tests run
    // at 0, 15 when they run at 10.
    EXPECT_EQ(probe.nice, getpriority(PRIO_PROCESS, 0) + 5);
    EXPECT_EQ(probe.cpus, 1);
    EXPECT_FALSE(thread.Start(&RecordSettings, &probe)) << "a thread object starts once";
}

void WaitForFlag(void* p) {
    auto* flag = static_cast<std::atomic<bool>*>(p);
    while (!*flag)
        std::this_thread::yield();
}

TEST(Thread, RaisingThePriorityFailsSoftlyWithoutPrivileges) {
    std::atomic<bool> release{false};
    platform::Thread thread;
    ASSERT_TRUE(thread.Start(&WaitForFlag, &release));
    EXPECT_TRUE(thread.SetPriority(platform::ThreadPriority::Lowest));
    bool raised = thread.SetPriority(platform::ThreadPriority::Highest);
    // Root may raise a priority again, so the refusal is expected only of other users. After it,
    // Priority still gives the last setting that took effect.
    if (geteuid() != 0) {
        EXPECT_FALSE(raised);
        EXPECT_EQ(thread.Priority(), platform::ThreadPriority::Lowest);
    }
    // The body spins until this is set; joining first would hang.
    release = true;
    thread.Join();
}

// ---- the user-interface thread ------------------------------------------------------------

void AddOne(void* p) {
    ++*static_cast<int*>(p);
}

void Throw(void*) {
    throw std::runtime_error("from the user-interface thread");
}

void RecordIsUi(void* p) {
    *static_cast<bool*>(p) = platform::IsUiThread();
}

TEST(UiThread, SynchronizeRunsOnTheUiThreadAndWaits) {
    ASSERT_TRUE(platform::IsUiThread()) << "the test runner's main thread is the default";
    int count = 0;
    platform::Synchronize(&AddOne, &count);
    EXPECT_EQ(count, 1) << "on the user-interface thread it runs at once";

    bool onUi = false;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        EXPECT_FALSE(platform::IsUiThread());
        platform::Synchronize(&RecordIsUi, &onUi);
        platform::Synchronize(&AddOne, &count);
        // Set after both calls, so the main thread goes on processing until neither is waiting for
        // it.
        returned = true;
    });
    while (!returned)
        platform::ProcessPendingMessages();
    worker.join();
    EXPECT_TRUE(onUi);
    EXPECT_EQ(count, 2);
}

// The thread ids are remembered: a child forked by a worker thread must still see that its one
// thread is its main thread, and so, with no thread named, its user-interface thread.
TEST(UiThread, AForkedChildAsksForItsOwnThread) {
    ASSERT_EQ(platform::UiThreadId(), getpid()) << "no thread is named in this test program";
    ASSERT_TRUE(platform::IsUiThread());
    // If the fork fails this stays -1, which does not count as a normal exit, and the check at the
    // end fails.
    int childStatus = -1;
    std::thread worker([&] {
        EXPECT_FALSE(platform::IsUiThread());
        const pid_t child = fork();
        // The child holds only a copy of the worker thread. It answers by its exit code, and _exit
        // keeps it from running the test program's exit handlers.
        if (child == 0)
            _exit(platform::IsUiThread() && platform::UiThreadId() == getpid() ? 0 : 1);
        if (child > 0)
            waitpid(child, &childStatus, 0);
        EXPECT_FALSE(platform::IsUiThread()) << "the worker stays a worker";
    });
    worker.join();
    EXPECT_TRUE(WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0) << "status " << childStatus;
    EXPECT_TRUE(platform::IsUiThread());
}

TEST(UiThread, AnExceptionReachesTheCaller) {
    std::atomic<bool> caught{false}, returned{false};
    std::thread worker([&] {
        try {
            platform::Synchronize(&Throw, nullptr);
        } catch (const std::runtime_error&) {
            // The throw happens on the main thread, so reaching this point shows that the
            // exception was carried over to the waiting worker.
            caught = true;
        }
        returned = true;
    });
    while (!returned)
        platform::ProcessPendingMessages();
    worker.join();
    EXPECT_TRUE(caught);
}

struct HookLog {
    // Atomic because the main thread polls it while the worker's call is raising it.
    std::atomic<int> wakes{0};
    int processed = 0;
};

TEST(UiThread, HooksWakeTheLoopAndProcessItsEvents) {
    HookLog log;
    platform::UiLoopHooks hooks;
    hooks.wake = [](void* p) { ++static_cast<HookLog*>(p)->wakes; };
    hooks.processEvents = [](void* p) { ++static_cast<HookLog*>(p)->processed; };
    hooks.userData = &log;
    platform::SetUiLoopHooks(hooks);

    int count = 0;
    std::thread worker([&] { platform::Synchronize(&AddOne, &count); });
    // Nothing is processed here, so the wake has to come from the worker's call. The call must
    // already be queued by then, or the next line would find nothing to run.
    while (log.wakes == 0)
        std::this_thread::yield();
    EXPECT_TRUE(platform::RunSynchronizedCalls());
    worker.join();
    platform::ProcessPendingMessages();
    // Takes the hooks out before the log they point to goes out of scope.
    platform::SetUiLoopHooks({});
    EXPECT_EQ(count, 1);
    EXPECT_EQ(log.wakes, 1);
    EXPECT_EQ(log.processed, 1);
    EXPECT_FALSE(platform::RunSynchronizedCalls());
}

}  // namespace
