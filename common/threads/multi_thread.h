#pragma once
// QivMultiThread, the task dispatcher: short tasks run on worker threads (groups of positive
// priority) or on the user-interface thread (negative priority) after one posted notification.
// Tasks wait for prerequisites, pass values through channels and report to an owner's dispatch
// record. One spin lock guards every list; task functions run outside it.
//
// Ownership: workers, groups and channels are made with new by the owner and deleted by the
// dispatcher's Shutdown (or earlier by the owner); dispatch records are made by AttachDisp and
// deleted by the dispatcher once their tasks are done.

#include "common/base/primitives.h"
#include "platform/event.h"
#include "platform/thread.h"

#include <atomic>
#include <cstdint>
#include <vector>

class QivMultiThread;
class QivMultiThreadItem;
class QivMultiThreadGroup;
struct QivMultiThreadTask;
struct QivMultiThreadChannel;
struct QivMultiThreadDisp;

using QivMultiThreadFn = void (*)(void* argument, QivMultiThreadTask* task);

// Base of the data objects that task variables own; they are deleted with the task.
class QivMultiThreadTaskVarData {
public:
    virtual ~QivMultiThreadTaskVarData() = default;
};

// A task variable, taken from the task's scratch and zeroed.
struct QivMultiThreadTaskVar {
    QivMultiThreadTaskVar* next;
    QivMultiThreadTaskVarData* data;  // owned, unless the value came from a channel
    QivMultiThreadChannel* channel;   // the channel the value came from, or null
    void* value;
    void* words[2];
};

// Entries that the user puts in a task's scratch before submitting it.
struct QivMultiThreadOutput {  // on completion the value is pushed into the channel
    QivMultiThreadOutput* next;
    QivMultiThreadChannel* channel;
    void* value;
};
struct QivMultiThreadDependent {  // on completion the task's prerequisites done grows by one
    QivMultiThreadDependent* next;
    QivMultiThreadTask* task;
};

// A scratch chunk; its data follows the header.
struct QivMultiThreadChunk {
    QivMultiThreadChunk* next;
    unsigned char* cursor;
    uint32_t free;
    uint32_t size;
};

enum QivTaskState : uint8_t {
    kTaskNew = 0,        // new or released
    kTaskQueued = 1,     // queued in its group
    kTaskAssigned = 2,   // on a worker
    kTaskForeground = 3, // running on the user-interface thread
    kTaskWaiting = 4,    // waiting for prerequisites
};

enum QivTaskRunState : uint8_t { kTaskNotStarted = 0, kTaskRunning = 1, kTaskFinished = 2 };

constexpr unsigned kTaskRecordSize = 1024;
constexpr unsigned kTaskChunkSize = 4096;
constexpr unsigned kTaskInlineScratch = 856;  // the record size less the header

// One task record, recycled through the workers' pools.
struct QivMultiThreadTask {
    uint8_t State;
    uint8_t SkipCount;  // set: the completion does not count down the dispatch record
    std::atomic<uint8_t> RunState;
    uint8_t Failed;     // the function threw
    int32_t PrerequisitesDone;
    QivMultiThreadTask* next;
    QivMultiThreadTask* previous;
    QivMultiThread* dispatcher;
    QivMultiThreadItem* worker;  // null while the task is not on a worker
    QivMultiThreadGroup* group;
    QivMultiThreadFn function;
    void* argument;
    QivMultiThreadDisp* disp;
    intptr_t ownerFlags[2];  // the owner's, copied from the parent task
    int32_t PrerequisitesNeeded;
    int32_t varCount;
    QivMultiThreadTaskVar* firstVar;
    QivMultiThreadTaskVar* lastVar;
    QivMultiThreadTaskVar** varArray;  // the first varCapacity variables by index
    int32_t varCapacity;
    uint32_t inlineFree;
    QivMultiThreadOutput* outputs;
    QivMultiThreadDependent* dependents;
    QivMultiThreadChunk* chunks;
    unsigned char* inlineCursor;
    uint32_t chunkSize;
    alignas(8) unsigned char inlineArea[kTaskInlineScratch];
};

// The tasks of one state: a group's queue, a worker's tasks, the foreground or the waiting list.
struct QivMultiThreadTaskList {
    QivMultiThreadTask* first = nullptr;
    QivMultiThreadTask* last = nullptr;
    void Append(QivMultiThreadTask* task);
    void Remove(QivMultiThreadTask* task);
};

// Values pushed at the end and taken from the end; a push into a full channel is dropped.
struct QivMultiThreadChannel {
    // Joins the dispatcher's channels. A capacity below 2 holds one value.
    QivMultiThreadChannel(QivMultiThread* dispatcher, int capacity);
    ~QivMultiThreadChannel();
    QivMultiThreadChannel(const QivMultiThreadChannel&) = delete;
    QivMultiThreadChannel& operator=(const QivMultiThreadChannel&) = delete;

    // With the dispatcher's lock held.
    bool Push(void* value);
    bool Take(void*& value);

    QivMultiThread* dispatcher;
    int32_t Count = 0;
    int32_t Capacity;
    std::vector<void*> values;
};

// An input link of a group: each task it starts takes one value from the channel.
struct QivMultiThreadInput {
    QivMultiThreadChannel* channel;
    void* value = nullptr;  // the value taken for the next task
};

// The owner's one-pointer handle on its current dispatch record; cleared when the record goes.
struct QivMultiThreadLink {
    std::atomic<QivMultiThreadDisp*> disp{nullptr};
};

// The dispatch record of one job: it counts the job's unfinished tasks.
struct QivMultiThreadDisp {
    int32_t count = 0;
    QivMultiThread* dispatcher = nullptr;
    QivMultiThreadLink* owner = nullptr;  // cleared when detached
    intptr_t ownerData[2] = {0, 0};       // the owner's
    int32_t Failed = 0;                   // tasks of the job that threw
    std::atomic<bool> Detached{false};
};

class QivMultiThreadGroup {
public:
    // Worker mask 0 means every worker. Not listed by priority until a task is queued in it.
    QivMultiThreadGroup(QivMultiThread* dispatcher, int priority, uint32_t workerMask);
    ~QivMultiThreadGroup();
    QivMultiThreadGroup(const QivMultiThreadGroup&) = delete;
    QivMultiThreadGroup& operator=(const QivMultiThreadGroup&) = delete;

    // With the dispatcher's lock held.
    void RebuildWorkerList();
    void SetPriority(int priority);
    bool TakeInputs(QivMultiThreadTask* task);

    QivMultiThread* dispatcher;
    bool Persistent = false;  // clear: leaves its priority list when its side runs out of work
    std::vector<QivMultiThreadInput> inputs;
    QivMultiThreadTaskList queue;
    uint32_t workerMask;
    int currentPriority = 0;  // 0 while not listed
    int configuredPriority;
    std::vector<QivMultiThreadItem*> workers;  // the eligible workers, in worker order
};

// One worker thread.
class QivMultiThreadItem {
public:
    // Affinity mask 0 leaves the thread on every processor. Runs below normal priority.
    QivMultiThreadItem(QivMultiThread* dispatcher, uint64_t affinityMask);
    // Waits for the thread, which must have been asked to stop.
    ~QivMultiThreadItem();
    QivMultiThreadItem(const QivMultiThreadItem&) = delete;
    QivMultiThreadItem& operator=(const QivMultiThreadItem&) = delete;

    void FreePools();

    QivMultiThread* dispatcher;
    QivMultiThreadTaskList tasks;
    // 0 busy, 1 to 15 idle rounds, 16 asleep; 128 is added while it waits for the lock.
    std::atomic<uint32_t> Idle{0};
    platform::Event wake{true, false};
    uint32_t bit = 0;
    QivMultiThreadTask* recordPool = nullptr;
    QivMultiThreadChunk* chunkPool = nullptr;
    std::atomic<bool> KeepRunning{true};
    std::atomic<bool> Finished{false};
    platform::Thread thread;

private:
    static void WorkerExecute(void* self);
    void Execute();
    QivMultiThreadTask* OwnUnstartedTask() const;
    void PaceIdling(QivSpinLockGuard& guard);
    void SetIdle(uint32_t idle);
};

class QivMultiThread {
public:
    QivMultiThread() = default;
    ~QivMultiThread();
    QivMultiThread(const QivMultiThread&) = delete;
    QivMultiThread& operator=(const QivMultiThread&) = delete;

    // With a parent (called from the parent's function), the record comes from the pool of the
    // parent's worker, and the parent's dispatch record and owner flags are copied.
    QivMultiThreadTask* NewTask(QivMultiThreadTask* parent, QivMultiThreadGroup* group, QivMultiThreadFn function,
                                void* argument);
    // Scratch memory that lives until the task is released, aligned for pointers and doubles.
    void* TaskAlloc(QivMultiThreadTask* task, unsigned bytes);
    QivMultiThreadTaskVar* AddTaskVar(QivMultiThreadTask* task);
    void SubmitTask(QivMultiThreadTask* task);
    // On the user-interface thread: runs the queued tasks of the negative groups.
    void RunForegroundTasks();
    void FreeTask(QivMultiThreadTask* task);
    void ReleaseTaskData(QivMultiThreadTask* task);

    // A new dispatch record held by link; the record it held before is detached.
    QivMultiThreadDisp* AttachDisp(QivMultiThreadLink& link);
    void DetachDisp(QivMultiThreadLink& link);

    // With the lock held.
    void SetTaskState(QivMultiThreadTask* task, int state);
    void WakeAllWorkers();
    void RebuildGroupWorkers();
    void UnlockAndWake(QivSpinLockGuard& guard);
    void UnlockAndWakeOthers(QivSpinLockGuard& guard, QivMultiThreadItem* worker);
    void Lock(QivSpinLockGuard& guard) { SpinLockAcquire(lockWord, guard); }

    void Shutdown();
    void ReapStoppedWorkers();

    std::vector<QivMultiThreadItem*> workers;
    std::vector<QivMultiThreadGroup*> groups;
    std::vector<QivMultiThreadGroup*> positive;  // ascending priority
    std::vector<QivMultiThreadGroup*> negative;  // descending priority: -1 before -256
    std::vector<QivMultiThreadDisp*> disps;
    std::vector<QivMultiThreadChannel*> channels;
    QivMultiThreadTaskList foreground;
    QivMultiThreadTaskList waiting;
    // Called with no argument but its object when a task is queued for the user-interface thread
    // and no notification is pending; runs on the thread that queued it and must only post.
    void (*notify)(void* object) = nullptr;
    void* notifyObject = nullptr;
    std::atomic<bool> NotifyPending{false};
    QivSpinLock lockWord{nullptr};
    platform::Event stopEvent{true, false};
    int workerCount = 0;
    std::atomic<int> busyWorkers{0};  // workers whose Idle is 0

private:
    friend class QivMultiThreadItem;
    bool Settle(QivMultiThreadTaskList& list);
    void Complete(QivMultiThreadTask* task, bool& raised);
    void QueueTask(QivMultiThreadTask* task, bool& raised);
    QivMultiThreadTask* Pick(const std::vector<QivMultiThreadGroup*>& list, const QivMultiThreadItem* worker);
    QivMultiThreadItem* WorkerToWake(const QivMultiThreadItem* except) const;
    void DeleteDisp(QivMultiThreadDisp* disp);
    void LeaveEmptyGroups(std::vector<QivMultiThreadGroup*>& list);
    static void Run(QivMultiThreadTask* task);
    unsigned char* TakeChunk(QivMultiThreadTask* task);
};
