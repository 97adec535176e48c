/*
 * Drives a task dispatcher with real worker threads and checks how tasks are queued, ordered, run,
 * counted and freed. Tasks in a group with positive priority run on workers, while those in a
 * negative one wait until a thread calls RunForegroundTasks after a notification. Tests set up a
 * task completely between NewTask and SubmitTask, because a worker may run it at once after that.
 * Gates hold a task on its worker so that the dispatcher can be examined at a known point, and
 * atomic run counters tell the test when results may be read.
 */
#include "common/threads/multi_thread.h"

#include "common/threads/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Waits (with a generous limit) until pred holds.
template <class Pred>
bool WaitFor(Pred pred, int seconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!pred()) {
        // The limit is looked at only after pred has failed, so pred is tried at least once, and a
        // true result wins even when it comes late.
        if (std::chrono::steady_clock::now() > end)
            return false;
        WaitTimerEvent(1);
    }
    return true;
}

// Holds a task on its worker: the task sets entered and spins until the test sets open. In
// between, the test knows that the task is running and that its worker can take no other.
struct Gate {
    std::atomic<bool> open{false};
    std::atomic<bool> entered{false};
};

// What a test task records and waits for.
struct Job {
    std::string name;
    Gate* gate = nullptr;
    std::atomic<int> runs{0};
    std::atomic<pid_t> thread{0};
    // Not atomic: the task writes it before it raises runs, so it may be read only after runs has
    // been seen to change.
    QivMultiThreadItem* worker = nullptr;
    std::vector<std::string>* log = nullptr;
    std::mutex* logMutex = nullptr;
};

// The task body used by most tests. It fills in the Job passed as argument, so the Job must
// outlive the task.
void RunJob(void* argument, QivMultiThreadTask* task) {
    auto* job = static_cast<Job*>(argument);
    job->worker = task->worker;
    job->thread = gettid();
    if (job->gate) {
        job->gate->entered = true;
        while (!job->gate->open)
            WaitTimerEvent(1);
    }
    if (job->log) {
        std::lock_guard lock(*job->logMutex);
        job->log->push_back(job->name);
    }
    // Raised last, since it publishes everything written before it. A test that sees the new count
    // may read worker, and the log entry too, without a lock.
    ++job->runs;
}

// Puts dependent at the head of the prerequisite's list. The entry comes from the prerequisite's
// own scratch memory, so it lives as long as that task. No lock is taken, so call this before the
// prerequisite is submitted, and set PrerequisitesNeeded on the dependent separately, since it is
// not raised here.
void AddDependent(QivMultiThread& mt, QivMultiThreadTask* prerequisite, QivMultiThreadTask* dependent) {
    auto* entry = static_cast<QivMultiThreadDependent*>(mt.TaskAlloc(prerequisite, sizeof(QivMultiThreadDependent)));
    *entry = {prerequisite->dependents, dependent};
    prerequisite->dependents = entry;
}

// The owner's set-up: one worker without an affinity mask, a user-interface group (-256) and a
// worker group (+256), both for all workers; the notification counts instead of posting.
class Dispatcher : public testing::Test {
protected:
    void SetUp() override {
        mt.notify = [](void* p) { ++*static_cast<std::atomic<int>*>(p); };
        mt.notifyObject = &notifications;
        worker = new QivMultiThreadItem(&mt, 0);
        foreground = new QivMultiThreadGroup(&mt, -256, 0);
        background = new QivMultiThreadGroup(&mt, 256, 0);
    }

    // The record is assigned before submission because the task may start, and even finish, before
    // SubmitTask returns. For the same reason the returned pointer is good only while the task is
    // known not to have ended: workers reuse task records.
    QivMultiThreadTask* Submit(QivMultiThreadGroup* group, Job& job, QivMultiThreadDisp* disp = nullptr) {
        QivMultiThreadTask* t = mt.NewTask(nullptr, group, &RunJob, &job);
        t->disp = disp;
        mt.SubmitTask(t);
        return t;
    }

    // Declared before mt so that it is destroyed after it: mt keeps a pointer to this counter for
    // its notifications.
    std::atomic<int> notifications{0};
    QivMultiThread mt;
    QivMultiThreadItem* worker = nullptr;
    QivMultiThreadGroup* foreground = nullptr;
    QivMultiThreadGroup* background = nullptr;
};

TEST_F(Dispatcher, WorkerGroupRunsOnTheWorkerAndForegroundAfterOneNotification) {
    Job bg;
    Submit(background, bg);
    ASSERT_TRUE(WaitFor([&] { return bg.runs == 1; }));
    EXPECT_NE(bg.thread, gettid());
    EXPECT_EQ(bg.worker, worker);
    EXPECT_EQ(notifications, 0);

    Job fg1, fg2, fg3;
    Submit(foreground, fg1);
    EXPECT_EQ(notifications, 1);
    Submit(foreground, fg2);
    EXPECT_EQ(notifications, 1) << "one notification per batch";
    // Gives the idle worker time to pick up a foreground task by mistake; without the pause the
    // zero below would prove little.
    WaitTimerEvent(5);
    EXPECT_EQ(fg1.runs + fg2.runs, 0) << "foreground tasks wait for the user-interface thread";

    mt.RunForegroundTasks();
    EXPECT_EQ(fg1.runs, 1);
    EXPECT_EQ(fg2.runs, 1);
    EXPECT_EQ(fg1.thread, gettid());
    EXPECT_EQ(fg1.worker, nullptr);
    EXPECT_FALSE(mt.NotifyPending);
    EXPECT_EQ(mt.foreground.first, nullptr) << "the last foreground task is settled too";
    EXPECT_EQ(foreground->currentPriority, 0) << "a group that ran dry leaves its list";

    // This needs NotifyPending to have been cleared by the run above. If it stayed set, the new
    // batch would be queued without anybody being told.
    Submit(foreground, fg3);
    EXPECT_EQ(notifications, 2) << "the next batch notifies again";
    mt.RunForegroundTasks();
    EXPECT_EQ(fg3.runs, 1);
}

// With a single worker the order is fixed: a and b run in the order submitted, each held at its
// gate, and c may follow only when both are settled. The log must therefore read a, b, c.
TEST_F(Dispatcher, TaskWithTwoPrerequisitesWaitsForBothToBeSettled) {
    std::vector<std::string> log;
    std::mutex logMutex;
    Gate gateA, gateB;
    Job a, b, c;
    a.name = "a", b.name = "b", c.name = "c";
    a.gate = &gateA, b.gate = &gateB;
    for (Job* j : {&a, &b, &c})
        j->log = &log, j->logMutex = &logMutex;

    QivMultiThreadTask* tc = mt.NewTask(nullptr, background, &RunJob, &c);
    tc->PrerequisitesNeeded = 2;
    QivMultiThreadTask* ta = mt.NewTask(nullptr, background, &RunJob, &a);
    QivMultiThreadTask* tb = mt.NewTask(nullptr, background, &RunJob, &b);
    AddDependent(mt, ta, tc);
    AddDependent(mt, tb, tc);
    // The dependent goes in first, while neither prerequisite has been submitted, so it must be
    // parked on the waiting list and its state can be read without a race.
    mt.SubmitTask(tc);
    EXPECT_EQ(tc->State, kTaskWaiting);
    EXPECT_EQ(mt.waiting.first, tc);
    mt.SubmitTask(ta);
    mt.SubmitTask(tb);

    ASSERT_TRUE(WaitFor([&] { return gateA.entered.load(); }));
    gateA.open = true;
    // The only worker can enter b only after it has finished with a, so this wait also proves that
    // a is over.
    ASSERT_TRUE(WaitFor([&] { return gateB.entered.load(); }));
    // a is settled (the worker settles before it takes b): one of two done, still waiting.
    EXPECT_EQ(tc->State, kTaskWaiting);
    EXPECT_EQ(tc->PrerequisitesDone, 1);
    gateB.open = true;
    ASSERT_TRUE(WaitFor([&] { return c.runs == 1; }));
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
}

// Covers the opposite order: a finishes while tc is created but not yet submitted. The completion
// has to be counted in tc's record at once, and SubmitTask has to compare the counts, because no
// later event would release the task.
TEST_F(Dispatcher, DependentSubmittedAfterItsPrerequisitesFinishedStillRuns) {
    Job a, c;
    QivMultiThreadTask* tc = mt.NewTask(nullptr, background, &RunJob, &c);
    tc->PrerequisitesNeeded = 1;
    QivMultiThreadTask* ta = mt.NewTask(nullptr, background, &RunJob, &a);
    AddDependent(mt, ta, tc);
    mt.SubmitTask(ta);
    ASSERT_TRUE(WaitFor([&] { return a.runs == 1; }));
    WaitTimerEvent(20);  // a gets settled
    mt.SubmitTask(tc);
    EXPECT_TRUE(WaitFor([&] { return c.runs == 1; }));
}

TEST_F(Dispatcher, DispatchRecordGoesAfterItsLastTaskAndADetachedOneStillRuns) {
    QivMultiThreadLink link;
    Gate gate;
    Job jobs[3];
    QivMultiThreadDisp* disp = mt.AttachDisp(link);
    for (Job& j : jobs) {
        j.gate = &gate;
        Submit(background, j, disp);
    }
    EXPECT_EQ(link.disp, disp);
    ASSERT_TRUE(WaitFor([&] { return gate.entered.load(); }));
    // The first task is still held at the gate and the other two are queued behind it, so the
    // record counts all three as unfinished.
    EXPECT_EQ(disp->count, 3);
    gate.open = true;
    ASSERT_TRUE(WaitFor([&] { return link.disp == nullptr; }));
    // The handle is cleared only when the last task is done, so no further waiting is needed
    // before the run counts are compared.
    for (Job& j : jobs)
        EXPECT_EQ(j.runs, 1);

    // A new job detaches the old record; the old job's task still runs.
    Gate gate2;
    Job old;
    old.gate = &gate2;
    QivMultiThreadDisp* first = mt.AttachDisp(link);
    Submit(background, old, first);
    ASSERT_TRUE(WaitFor([&] { return gate2.entered.load(); }));
    // Attaching to a link that still has a record detaches that record instead of waiting for it.
    // Its fields can still be read below because the gated task keeps it alive until gate2 opens.
    QivMultiThreadDisp* second = mt.AttachDisp(link);
    EXPECT_TRUE(first->Detached);
    EXPECT_EQ(first->owner, nullptr);
    EXPECT_EQ(link.disp, second);
    gate2.open = true;
    ASSERT_TRUE(WaitFor([&] { return old.runs == 1; }));
    // runs goes up inside the task, before the worker settles it. The pause lets the old record
    // come to its end, which is the moment when it could wrongly clear the link.
    WaitTimerEvent(20);
    EXPECT_EQ(link.disp, second) << "the old record's end leaves the new handle alone";
}

void Throw(void*, QivMultiThreadTask*) {
    throw std::runtime_error("task failed");
}

// Stores the failure count of the job this task belongs to, so the task needs a dispatch record.
void ReadJobFailures(void* argument, QivMultiThreadTask* task) {
    *static_cast<std::atomic<int>*>(argument) = task->disp->Failed;
}

TEST_F(Dispatcher, ThrowingTaskIsMarkedFailedAndTheJobGoesOn) {
    QivMultiThreadLink link;
    QivMultiThreadDisp* disp = mt.AttachDisp(link);
    // Starts at -1 so that a task that has not run differs from one that ran and saw no failures.
    std::atomic<int> failuresSeen{-1};
    QivMultiThreadTask* last = mt.NewTask(nullptr, background, &ReadJobFailures, &failuresSeen);
    last->disp = disp;
    last->PrerequisitesNeeded = 1;
    QivMultiThreadTask* bad = mt.NewTask(nullptr, background, &Throw, nullptr);
    bad->disp = disp;
    // The dependency makes last run after bad, so reading 1 there shows two things: the failure is
    // recorded before dependents are released, and a throwing task still releases them.
    AddDependent(mt, bad, last);
    mt.SubmitTask(last);
    mt.SubmitTask(bad);
    ASSERT_TRUE(WaitFor([&] { return failuresSeen == 1; }));
    ASSERT_TRUE(WaitFor([&] { return link.disp == nullptr; }));

    QivMultiThreadTask* badForeground = mt.NewTask(nullptr, foreground, &Throw, nullptr);
    mt.SubmitTask(badForeground);
    // The exception must be caught inside this call; if it came out, the test would end here. This
    // task was given no dispatch record, so the failure has to be handled without one.
    mt.RunForegroundTasks();
    Job after;
    Submit(background, after);
    EXPECT_TRUE(WaitFor([&] { return after.runs == 1; }));
}

// Shared by the three task functions below. The plain child fields are written before childRuns is
// raised and read only after that.
struct Recycle {
    QivMultiThread* mt;
    QivMultiThreadTask* firstRecord = nullptr;
    std::atomic<QivMultiThreadTask*> child{nullptr};
    std::atomic<int> childRuns{0};
    intptr_t childFlag = 0;
    QivMultiThreadDisp* childDisp = nullptr;
};

void RecordSelf(void* argument, QivMultiThreadTask* task) {
    static_cast<Recycle*>(argument)->firstRecord = task;
}

void CountChild(void* argument, QivMultiThreadTask* task) {
    auto* r = static_cast<Recycle*>(argument);
    r->childFlag = task->ownerFlags[0];
    r->childDisp = task->disp;
    ++r->childRuns;
}

// Runs as the parent. Passing the running task to NewTask makes the child inherit its ownerFlags
// and dispatch record, which CountChild then notes down. The child's address is stored before
// submission, so it is known by the time childRuns changes.
void SpawnChild(void* argument, QivMultiThreadTask* task) {
    auto* r = static_cast<Recycle*>(argument);
    QivMultiThreadTask* child = r->mt->NewTask(task, task->group, &CountChild, r);
    r->child = child;
    r->mt->SubmitTask(child);
}

// One worker runs first, frees its record, and then runs parent, which asks for a new one. The
// parent's own record is still in use, so the child should get the one that first left behind.
TEST_F(Dispatcher, WorkerRecyclesTaskRecordsForChildTasks) {
    Recycle r{&mt};
    QivMultiThreadLink link;
    QivMultiThreadDisp* disp = mt.AttachDisp(link);
    QivMultiThreadTask* first = mt.NewTask(nullptr, background, &RecordSelf, &r);
    QivMultiThreadTask* parent = mt.NewTask(nullptr, background, &SpawnChild, &r);
    // A nonzero flag, so that finding 2 in the child proves a copy.
    parent->ownerFlags[0] = 2;
    parent->disp = disp;
    mt.SubmitTask(first);
    mt.SubmitTask(parent);
    ASSERT_TRUE(WaitFor([&] { return r.childRuns == 1; }));
    EXPECT_EQ(r.child, first) << "the child reuses the record the worker freed before";
    EXPECT_EQ(r.childFlag, 2);
    EXPECT_EQ(r.childDisp, disp);
    EXPECT_TRUE(WaitFor([&] { return link.disp == nullptr; })) << "parent and child both counted";
}

// Counts destructions through the virtual destructor of its base, which shows whether the
// dispatcher deletes the data hung on a task variable.
struct CountedData : QivMultiThreadTaskVarData {
    explicit CountedData(int* d) : deleted(d) {}
    ~CountedData() override { ++*deleted; }
    int* deleted;
};

TEST_F(Dispatcher, ScratchComesFromTheRecordThenChunksThenBlocks) {
    QivMultiThreadTask* t = mt.NewTask(nullptr, background, &RunJob, nullptr);
    EXPECT_EQ(t->inlineFree, kTaskInlineScratch);
    auto aligned = [](void* p) { return reinterpret_cast<uintptr_t>(p) % 8 == 0; };

    // More than a whole 4096-byte chunk. The block reports no free space, so later small requests
    // cannot be served from it.
    void* big = mt.TaskAlloc(t, 5000);
    ASSERT_NE(t->chunks, nullptr);
    EXPECT_EQ(t->chunks->free, 0u) << "a large request gets a block of its own";
    EXPECT_EQ(t->inlineFree, kTaskInlineScratch) << "the inline area is untouched";
    FillBytes(big, 0x5A, 5000);

    // None of these sizes is a multiple of 8, so each must be rounded up to keep the cursor
    // aligned for the next request.
    for (unsigned n : {1u, 3u, 5u, 7u, 13u}) {
        void* p = mt.TaskAlloc(t, n);
        EXPECT_TRUE(p >= t->inlineArea && p < t->inlineArea + kTaskInlineScratch) << n;
        EXPECT_TRUE(aligned(p)) << n;
        EXPECT_TRUE(aligned(t->inlineCursor)) << n;
        FillBytes(p, 1, n);
    }
    // Asks for exactly what is left, which must still fit and bring the free count to 0. The fill
    // length is 0, so nothing is written.
    FillBytes(mt.TaskAlloc(t, t->inlineFree), 2, 0);
    EXPECT_EQ(t->inlineFree, 0u);
    void* small = mt.TaskAlloc(t, 100);
    ASSERT_NE(t->chunks, nullptr);
    EXPECT_EQ(t->chunks->size, kTaskChunkSize) << "a 4096-byte chunk opens, first in the list";
    EXPECT_TRUE(aligned(small));
    FillBytes(small, 3, 100);
    void* next = mt.TaskAlloc(t, 8);
    // The 100 bytes were rounded up to 104, and the next request follows directly in the same
    // chunk.
    EXPECT_EQ(static_cast<unsigned char*>(next), static_cast<unsigned char*>(small) + 104);

    // Variables: zeroed, listed, indexed up to the capacity; their data goes with the task.
    QivMultiThreadTaskVar* index[2] = {};
    // The index has two slots for three variables. The third must be linked into the list and
    // counted, but not written to the array, which ends at varCapacity.
    t->varArray = index;
    t->varCapacity = 2;
    int deleted = 0;
    for (int i = 0; i < 3; ++i) {
        QivMultiThreadTaskVar* v = mt.AddTaskVar(t);
        EXPECT_EQ(v->value, nullptr);
        EXPECT_TRUE(aligned(v));
        v->data = new CountedData(&deleted);
    }
    EXPECT_EQ(t->varCount, 3);
    EXPECT_EQ(index[0], t->firstVar);
    EXPECT_EQ(index[1], t->firstVar->next);
    // The task was never submitted, so the test frees it by hand; this must delete the data of all
    // three variables, including the one that is not in the index.
    mt.FreeTask(t);
    EXPECT_EQ(deleted, 3);
}

TEST_F(Dispatcher, TakeInputsPutsBackWhatItTookWhenAChannelIsEmpty) {
    auto* first = new QivMultiThreadChannel(&mt, 4);
    auto* second = new QivMultiThreadChannel(&mt, 1);
    auto* group = new QivMultiThreadGroup(&mt, 100, 0);
    group->inputs = {{first}, {second}};
    int a = 0, b = 0, c = 0;
    QivMultiThreadTask* t = mt.NewTask(nullptr, group, &RunJob, nullptr);
    QivSpinLockGuard guard;
    // TakeInputs and Push are called directly here, outside the dispatcher's own run of a task, so
    // the test holds the lock around them itself.
    mt.Lock(guard);
    first->Push(&a);
    first->Push(&b);
    // The first channel gives up b, then the second turns out to be empty. Taking inputs is all or
    // nothing, so b goes back into slot 1 and the task gets no variables.
    EXPECT_FALSE(group->TakeInputs(t));
    EXPECT_EQ(first->Count, 2);
    EXPECT_EQ(first->values[1], &b) << "the value goes back where it was";
    EXPECT_EQ(t->varCount, 0);

    EXPECT_TRUE(second->Push(&c));
    EXPECT_FALSE(second->Push(&a)) << "a one-value channel is full";
    EXPECT_TRUE(group->TakeInputs(t));
    EXPECT_EQ(first->Count, 1);
    EXPECT_EQ(second->Count, 0);
    ASSERT_EQ(t->varCount, 2);
    // Variables follow the order of the group's inputs, so a task can tell its values apart by
    // position.
    EXPECT_EQ(t->firstVar->channel, first);
    EXPECT_EQ(t->firstVar->value, &b) << "last in, first out";
    EXPECT_EQ(t->lastVar->value, &c);
    SpinLockRelease(guard);
    mt.FreeTask(t);
}

struct Consumer {
    std::atomic<intptr_t> got{0};
};

// Relies on the dispatcher having filled the first variable from the group's input before the task
// starts. The value is a number carried in a pointer and is never dereferenced.
void Consume(void* argument, QivMultiThreadTask* task) {
    static_cast<Consumer*>(argument)->got = reinterpret_cast<intptr_t>(task->firstVar->value);
}

TEST_F(Dispatcher, OutputsFeedTheInputsOfAnotherGroup) {
    auto* channel = new QivMultiThreadChannel(&mt, 2);
    auto* consumers = new QivMultiThreadGroup(&mt, 10, 0);
    consumers->inputs = {{channel}};
    Consumer consumer;
    // The consumer is submitted before any value exists. It must stay queued, without running and
    // without keeping the worker from the producer that follows.
    mt.SubmitTask(mt.NewTask(nullptr, consumers, &Consume, &consumer));
    WaitTimerEvent(20);
    EXPECT_EQ(consumer.got, 0) << "no value yet";

    Job producer;
    QivMultiThreadTask* p = mt.NewTask(nullptr, background, &RunJob, &producer);
    // Allocated from the producer's scratch memory, so the entry lasts until the task has ended
    // and its outputs are delivered.
    auto* out = static_cast<QivMultiThreadOutput*>(mt.TaskAlloc(p, sizeof(QivMultiThreadOutput)));
    *out = {nullptr, channel, reinterpret_cast<void*>(intptr_t(42))};
    p->outputs = out;
    mt.SubmitTask(p);
    EXPECT_TRUE(WaitFor([&] { return consumer.got == 42; }));
}

TEST(DispatcherGroups, PriorityListsKeepTheirOrder) {
    QivMultiThread mt;
    auto* g5a = new QivMultiThreadGroup(&mt, 5, 0);
    auto* g1 = new QivMultiThreadGroup(&mt, 1, 0);
    auto* g5b = new QivMultiThreadGroup(&mt, 5, 0);
    auto* m1 = new QivMultiThreadGroup(&mt, -1, 0);
    auto* m256 = new QivMultiThreadGroup(&mt, -256, 0);
    auto* m3 = new QivMultiThreadGroup(&mt, -3, 0);
    EXPECT_TRUE(mt.positive.empty()) << "groups are listed from their first queued task";
    QivSpinLockGuard guard;
    mt.Lock(guard);
    // SetPriority changes the shared lists, so it is called under the lock. No task is queued and
    // there are no workers, so nothing else moves the groups.
    for (auto* g : {g5a, g1, g5b, m1, m256, m3})
        g->SetPriority(g->configuredPriority);
    // Ascending by priority, and among equals the latest comes first: g5b was listed after g5a but
    // stands before it. The negative list goes by distance from zero: -1, -3, -256.
    EXPECT_EQ(mt.positive, (std::vector<QivMultiThreadGroup*>{g1, g5b, g5a}));
    EXPECT_EQ(mt.negative, (std::vector<QivMultiThreadGroup*>{m1, m3, m256}));
    // Priority 0 means not listed; the other group of priority 5 must stay.
    g5b->SetPriority(0);
    EXPECT_EQ(mt.positive, (std::vector<QivMultiThreadGroup*>{g1, g5a}));
    EXPECT_EQ(g5b->currentPriority, 0);
    SpinLockRelease(guard);
}

TEST(DispatcherWorkers, GroupMaskChoosesTheWorker) {
    QivMultiThread mt;
    auto* w1 = new QivMultiThreadItem(&mt, 0);
    auto* w2 = new QivMultiThreadItem(&mt, 1);  // pinned to processor 0
    EXPECT_EQ(w1->bit, 1u);
    EXPECT_EQ(w2->bit, 2u);
    // Each worker gets the next bit: 1, 2, then 4 for the third. A mask of 2 therefore admits only
    // w2, while a mask of 0 admits every worker.
    auto* onlySecond = new QivMultiThreadGroup(&mt, 1, w2->bit);
    auto* all = new QivMultiThreadGroup(&mt, 2, 0);
    EXPECT_EQ(onlySecond->workers, (std::vector<QivMultiThreadItem*>{w2}));
    EXPECT_EQ(all->workers, (std::vector<QivMultiThreadItem*>{w1, w2}));
    Job jobs[8];
    // w1 has nothing to do all this time, so one task out of eight found on it would show that the
    // mask was ignored.
    for (Job& j : jobs)
        mt.SubmitTask(mt.NewTask(nullptr, onlySecond, &RunJob, &j));
    for (Job& j : jobs) {
        ASSERT_TRUE(WaitFor([&] { return j.runs == 1; }));
        EXPECT_EQ(j.worker, w2);
    }
    auto* w3 = new QivMultiThreadItem(&mt, 0);
    EXPECT_EQ(all->workers.size(), 3u) << "a new worker joins the groups' lists";
    EXPECT_EQ(w3->bit, 4u);
}

TEST(DispatcherWorkers, SleepingWorkerWakesForNewWork) {
    QivMultiThread mt;
    auto* w = new QivMultiThreadItem(&mt, 0);
    auto* g = new QivMultiThreadGroup(&mt, 1, 0);
    // Waits until the worker is really asleep; otherwise the task could be found by ordinary
    // polling and the wake-up would go untested.
    ASSERT_TRUE(WaitFor([&] { return w->Idle == 16; })) << "a lone worker sleeps after its idle rounds";
    Job j;
    mt.SubmitTask(mt.NewTask(nullptr, g, &RunJob, &j));
    EXPECT_TRUE(WaitFor([&] { return j.runs == 1; }));
    // The group is taken off its list only when the worker next looks for work and finds none, so
    // the test waits for idleness again before checking.
    ASSERT_TRUE(WaitFor([&] { return w->Idle == 16; }));
    QivSpinLockGuard guard;
    mt.Lock(guard);
    EXPECT_EQ(g->currentPriority, 0) << "once the worker is idle again, the group leaves its list";
    SpinLockRelease(guard);
}

// Neither task can run: one lacks a prerequisite that never comes, the other needs
// RunForegroundTasks, which is not called. Both have a null argument, which RunJob would
// dereference. Destroying the dispatcher must still delete their variable data and clear the
// owner's handle.
TEST(DispatcherShutdown, CompletesWithTasksStillWaiting) {
    int deleted = 0;
    // Declared outside the block because the dispatcher writes to it while it is being destroyed.
    QivMultiThreadLink link;
    {
        QivMultiThread mt;
        new QivMultiThreadItem(&mt, 0);
        auto* bg = new QivMultiThreadGroup(&mt, 256, 0);
        auto* fg = new QivMultiThreadGroup(&mt, -256, 0);
        new QivMultiThreadChannel(&mt, 3);
        QivMultiThreadDisp* disp = mt.AttachDisp(link);
        QivMultiThreadTask* waiting = mt.NewTask(nullptr, bg, &RunJob, nullptr);
        waiting->PrerequisitesNeeded = 1;
        waiting->disp = disp;
        mt.AddTaskVar(waiting)->data = new CountedData(&deleted);
        mt.SubmitTask(waiting);
        QivMultiThreadTask* queued = mt.NewTask(nullptr, fg, &RunJob, nullptr);
        mt.AddTaskVar(queued)->data = new CountedData(&deleted);
        mt.SubmitTask(queued);
        EXPECT_EQ(link.disp, disp);
    }
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(link.disp, nullptr) << "the owner's handle is cleared";
}

// Many producers, a foreground side driven by the notification, children on workers: the
// counts must come out whole (run under ThreadSanitizer too).
struct Stress {
    QivMultiThread* mt;
    QivMultiThreadGroup* background;
    QivMultiThreadGroup* foreground;
    std::atomic<int> background_runs{0};
    std::atomic<int> foreground_runs{0};
    std::atomic<bool> notified{false};
};

void StressForeground(void* argument, QivMultiThreadTask*) {
    ++static_cast<Stress*>(argument)->foreground_runs;
}

// Counts itself, spawns two children if its flag is 1, then takes a variable and 300 bytes of
// scratch, so that every run also exercises allocation and release on several threads.
void StressBackground(void* argument, QivMultiThreadTask* task) {
    auto* s = static_cast<Stress*>(argument);
    ++s->background_runs;
    if (task->ownerFlags[0] == 1) {  // spawn one child for the worker side and one for the foreground
        for (QivMultiThreadGroup* g : {s->background, s->foreground}) {
            QivMultiThreadTask* child = s->mt->NewTask(task, g, g == s->background ? &StressBackground : &StressForeground, s);
            // Without this the background child would spawn two more, and so on without end.
            child->ownerFlags[0] = 0;  // copied from the parent
            s->mt->SubmitTask(child);
        }
    }
    QivMultiThreadTaskVar* v = s->mt->AddTaskVar(task);
    v->value = s->mt->TaskAlloc(task, 300);
}

TEST(DispatcherStress, CountsComeOutWhole) {
    QivMultiThread mt;
    Stress s{&mt, nullptr, nullptr};
    // May be called on a worker, so it only sets a flag; the tasks themselves are run by the
    // test's thread in the loop below.
    mt.notify = [](void* p) { static_cast<Stress*>(p)->notified = true; };
    mt.notifyObject = &s;
    for (int i = 0; i < 4; ++i)
        new QivMultiThreadItem(&mt, 0);
    s.background = new QivMultiThreadGroup(&mt, 256, 0);
    s.foreground = new QivMultiThreadGroup(&mt, -256, 0);
    QivMultiThreadLink link;
    QivMultiThreadDisp* disp = mt.AttachDisp(link);

    constexpr int kPerProducer = 500;
    auto produce = [&] {
        for (int i = 0; i < kPerProducer; ++i) {
            QivMultiThreadTask* t = mt.NewTask(nullptr, s.background, &StressBackground, &s);
            t->ownerFlags[0] = i % 2;
            mt.SubmitTask(t);
        }
    };
    std::thread p1(produce), p2(produce);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const int expectedForeground = kPerProducer;  // one per spawning task, two producers, half spawn
    while (s.foreground_runs < expectedForeground && std::chrono::steady_clock::now() < end) {
        // The flag is cleared before the tasks are run. A notification that arrives during the run
        // sets it again and leads to another round, whereas clearing it afterwards could lose one.
        if (s.notified.exchange(false))
            mt.RunForegroundTasks();
        else
            WaitTimerEvent(1);
    }
    p1.join();
    p2.join();
    EXPECT_EQ(s.foreground_runs, expectedForeground);
    // Two producers submit 1000 tasks, and the 500 with an odd index each add one background
    // child: 1500 in all. Some may still be queued when the last foreground task has run, hence
    // the wait.
    EXPECT_TRUE(WaitFor([&] { return s.background_runs == 2 * kPerProducer + kPerProducer; }));
    EXPECT_EQ(link.disp, disp) << "the producers' tasks had no record";
}

}  // namespace
