/*
 * Runs tasks on worker threads and, for groups of negative priority, on the thread that calls
 * RunForegroundTasks. SubmitTask puts a task on its group's queue, or on the waiting list while
 * prerequisites are missing. A worker picks a task under the dispatcher's lock, runs it without
 * the lock and settles it when it next holds the lock; settling feeds the output channels,
 * releases dependents and counts down the task's disp. A task's State tells which list holds it,
 * and SetTaskState makes the moves between lists.
 */
#include "common/threads/multi_thread.h"

#include <algorithm>
#include <new>

#include "common/base/linked_list.h"

static_assert(sizeof(QivMultiThreadTask) == kTaskRecordSize, "a task record is one 1024-byte block");

namespace {

constexpr unsigned kAlign = 8;  // scratch holds pointers and doubles on a 64-bit build
constexpr unsigned kChunkHeader = (sizeof(QivMultiThreadChunk) + kAlign - 1) / kAlign * kAlign;
constexpr uint32_t kAllWorkers = 0xFFFFFFFFu;

unsigned char* ChunkData(QivMultiThreadChunk* chunk) {
    return reinterpret_cast<unsigned char*>(chunk) + kChunkHeader;
}

// Moves a scratch cursor past n bytes and on to the next aligned address.
void Advance(unsigned char*& cursor, uint32_t& free, unsigned n) {
    // The caller has checked that n fits. From an aligned cursor, n = 13 needs 3 more bytes to
    // reach a multiple of 8; if only 1 is left, the cursor moves by that 1 and free ends at 0
    // instead of wrapping.
    cursor += n;
    free -= n;
    unsigned skip = unsigned(-reinterpret_cast<uintptr_t>(cursor) & (kAlign - 1));
    skip = std::min<unsigned>(skip, free);
    cursor += skip;
    free -= skip;
}

template <class T>
void Erase(std::vector<T*>& list, T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end())
        list.erase(it);
}

}  // namespace

// ---- task lists -------------------------------------------------------------------------------

void QivMultiThreadTaskList::Append(QivMultiThreadTask* task) {
    LinkLast(first, last, task);
}

void QivMultiThreadTaskList::Remove(QivMultiThreadTask* task) {
    Unlink(first, last, task);
}

// ---- channels ---------------------------------------------------------------------------------

QivMultiThreadChannel::QivMultiThreadChannel(QivMultiThread* d, int capacity)
    : dispatcher(d), Capacity(capacity), values(size_t(capacity < 2 ? 1 : capacity)) {
    QivSpinLockGuard guard;
    d->Lock(guard);
    d->channels.push_back(this);
    SpinLockRelease(guard);
}

QivMultiThreadChannel::~QivMultiThreadChannel() {
    QivSpinLockGuard guard;
    dispatcher->Lock(guard);
    Erase(dispatcher->channels, this);
    SpinLockRelease(guard);
}

// A stack, not a queue: Push fills the slot at Count and Take empties the last filled one, so the
// newest value comes out first. Neither takes the lock; the dispatcher calls them while holding
// it.
bool QivMultiThreadChannel::Push(void* value) {
    if (size_t(Count) >= values.size())
        return false;
    values[size_t(Count++)] = value;
    return true;
}

bool QivMultiThreadChannel::Take(void*& value) {
    if (Count < 1)
        return false;
    value = values[size_t(--Count)];
    return true;
}

// ---- groups -----------------------------------------------------------------------------------

QivMultiThreadGroup::QivMultiThreadGroup(QivMultiThread* d, int priority, uint32_t mask)
    : dispatcher(d), workerMask(mask == 0 ? kAllWorkers : mask), configuredPriority(priority) {
    QivSpinLockGuard guard;
    d->Lock(guard);
    d->groups.push_back(this);
    RebuildWorkerList();
    d->UnlockAndWake(guard);
}

QivMultiThreadGroup::~QivMultiThreadGroup() {
    QivSpinLockGuard guard;
    dispatcher->Lock(guard);
    SetPriority(0);
    while (queue.first)
        dispatcher->FreeTask(queue.first);
    inputs.clear();
    workers.clear();
    Erase(dispatcher->groups, this);
    SpinLockRelease(guard);
}

void QivMultiThreadGroup::RebuildWorkerList() {
    workers.clear();
    for (QivMultiThreadItem* w : dispatcher->workers)
        if (w->bit & workerMask)
            workers.push_back(w);
}

// Moves the group between the dispatcher's priority lists; 0 leaves it in neither. Both lists run
// outward from 0 and Pick serves them from the front, so 1 comes before 2 and -1 before -2. Among
// equals the group entered last stands first.
void QivMultiThreadGroup::SetPriority(int priority) {
    if (currentPriority > 0)
        Erase(dispatcher->positive, this);
    else if (currentPriority < 0)
        Erase(dispatcher->negative, this);
    currentPriority = priority;
    if (priority > 0) {
        auto& list = dispatcher->positive;
        auto at = std::find_if(list.begin(), list.end(), [&](auto* g) { return g->currentPriority >= priority; });
        list.insert(at, this);
    } else if (priority < 0) {
        auto& list = dispatcher->negative;
        auto at = std::find_if(list.begin(), list.end(), [&](auto* g) { return g->currentPriority <= priority; });
        list.insert(at, this);
    }
}

bool QivMultiThreadGroup::TakeInputs(QivMultiThreadTask* task) {
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (!inputs[i].channel->Take(inputs[i].value)) {
            // Undone in reverse order: if input 2 finds its channel empty, the values of inputs 1
            // and 0 go back in that order, which restores the stack even where both name the same
            // channel. The slots were emptied just now under the lock, so the pushes find room.
            while (i-- > 0)
                inputs[i].channel->Push(inputs[i].value);
            return false;
        }
    }
    for (QivMultiThreadInput& input : inputs) {
        QivMultiThreadTaskVar* var = dispatcher->AddTaskVar(task);
        var->channel = input.channel;
        var->value = input.value;
    }
    return true;
}

// ---- workers ----------------------------------------------------------------------------------

QivMultiThreadItem::QivMultiThreadItem(QivMultiThread* d, uint64_t affinityMask) : dispatcher(d) {
    QivSpinLockGuard guard;
    d->Lock(guard);
    // Bits repeat after 32: with a worker count of 32 the new worker gets 1u << 0 again, and a
    // group's mask cannot tell workers with the same bit apart.
    bit = 1u << (unsigned(d->workerCount) % 32);
    d->workers.push_back(this);
    ++d->workerCount;
    ++d->busyWorkers;  // Idle starts at 0
    d->RebuildGroupWorkers();
    SpinLockRelease(guard);
    if (affinityMask != 0)
        thread.SetAffinity(affinityMask);
    // Linux has no priority boost to switch off; the nice value is all there is.
    thread.SetPriority(platform::ThreadPriority::BelowNormal);
    thread.Start(&QivMultiThreadItem::WorkerExecute, this);
}

QivMultiThreadItem::~QivMultiThreadItem() {
    KeepRunning = false;
    wake.Set();
    thread.Join();
    QivSpinLockGuard guard;
    dispatcher->Lock(guard);
    // The thread has ended, so what is left on its list is freed here. FreeTask returns records
    // and chunks to this worker's pools, so FreePools has to come after it.
    while (tasks.first)
        dispatcher->FreeTask(tasks.first);
    FreePools();
    if (Idle.exchange(0) == 0)
        --dispatcher->busyWorkers;  // it no longer counts as a busy worker
    --dispatcher->workerCount;
    Erase(dispatcher->workers, this);
    dispatcher->RebuildGroupWorkers();
    SpinLockRelease(guard);
}

void QivMultiThreadItem::FreePools() {
    while (recordPool) {
        QivMultiThreadTask* t = recordPool;
        recordPool = t->next;
        delete t;
    }
    while (chunkPool) {
        QivMultiThreadChunk* c = chunkPool;
        chunkPool = c->next;
        ::operator delete(c);
    }
}

void QivMultiThreadItem::WorkerExecute(void* self) {
    static_cast<QivMultiThreadItem*>(self)->Execute();
}

// Looks for work that can run while another thread holds the lock. Tasks of groups with inputs are
// passed over, since taking their values from the shared channels needs the lock.
QivMultiThreadTask* QivMultiThreadItem::OwnUnstartedTask() const {
    for (QivMultiThreadTask* t = tasks.first; t; t = t->next)
        if (t->RunState == kTaskNotStarted && t->group->inputs.empty())
            return t;
    return nullptr;
}

void QivMultiThreadItem::Execute() {
    QivMultiThread* d = dispatcher;
    QivSpinLockGuard guard;
    while (KeepRunning) {
        QivMultiThreadTask* task = nullptr;
        if (SpinLockTryAcquire(d->lockWord, guard) != nullptr) {
            task = OwnUnstartedTask();
            if (!task) {
                // The added 128 makes Idle nonzero, so the worker counts as not busy and
                // WorkerToWake can choose it while it waits for the lock. The subtraction brings
                // back the old round, for example 4, 132, 4.
                SetIdle(Idle + 128);
                while (SpinLockTryAcquire(d->lockWord, guard) != nullptr) {
                    wake.Wait(1);
                    wake.Reset();
                }
                SetIdle(Idle - 128);
            }
        }
        if (!task) {
            bool raised = d->Settle(tasks);
            task = d->Pick(d->positive, this);
            if (task) {
                task->worker = this;
                d->SetTaskState(task, kTaskAssigned);
            }
            d->UnlockAndWakeOthers(guard, this);
            if (raised && d->notify)
                d->notify(d->notifyObject);
        }
        if (task) {
            SetIdle(0);
            QivMultiThread::Run(task);
            continue;
        }
        PaceIdling(guard);
        // Round 16 is the sleep without a time-out, so pooled memory is given back first. A signal
        // sets Idle to 0 and the rounds start over.
        if (Idle == 16) {
            FreePools();
            wake.Wait(-1);
            wake.Reset();
            SetIdle(0);
        } else if (wake.Wait(1)) {
            wake.Reset();
            SetIdle(0);
        } else {
            wake.Reset();
        }
    }
    SpinLockRelease(guard);
    Finished = true;
    d->stopEvent.Set();
}

// Idle rounds: a worker with nothing to do polls in 1 ms rounds for a while before it sleeps
// without a time-out, sooner while other workers are busy.
void QivMultiThreadItem::PaceIdling(QivSpinLockGuard& guard) {
    // With no other worker busy, Idle goes from 0 to 4 and on to 15, twelve waits of 1 ms, then to
    // 16. With another busy throughout, it goes 0, 1, 2, 3, 16, only three waits. If another turns
    // busy during rounds 4 to 15, it falls back to 1.
    QivMultiThread* d = dispatcher;
    uint32_t idle = Idle;
    // Counted, not walked: the worker list may change under a worker that holds no lock.
    const bool otherBusy = d->busyWorkers - (idle == 0 ? 1 : 0) > 0;
    if (idle == 0)
        idle = otherBusy ? 1 : 4;
    else if (idle <= 2)
        idle = otherBusy ? idle + 1 : 4;
    else if (idle == 3)
        idle = otherBusy ? 16 : 4;
    else if (idle <= 14)
        idle = otherBusy ? 1 : idle + 1;
    else if (idle == 15) {
        if (otherBusy) {
            idle = 1;
        } else if (SpinLockTryAcquire(d->lockWord, guard) == nullptr) {
            d->LeaveEmptyGroups(d->positive);
            d->UnlockAndWakeOthers(guard, this);
            idle = 16;
        }
    }
    SetIdle(idle);
}

// Keeps busyWorkers equal to the number of workers whose Idle is 0: only a change between zero and
// nonzero moves it, so going from 4 to 5 leaves it alone.
void QivMultiThreadItem::SetIdle(uint32_t idle) {
    uint32_t old = Idle.exchange(idle);
    if (old == 0 && idle != 0)
        --dispatcher->busyWorkers;
    else if (old != 0 && idle == 0)
        ++dispatcher->busyWorkers;
}

// ---- the dispatcher -----------------------------------------------------------------------------

QivMultiThread::~QivMultiThread() {
    Shutdown();
}

// The record comes from the pool of the parent's worker without a lock, so a parent that has a
// worker must be passed on that worker's thread. A pooled record still holds old values, hence the
// long reset. The disp is inherited but not counted until submission.
QivMultiThreadTask* QivMultiThread::NewTask(QivMultiThreadTask* parent, QivMultiThreadGroup* group,
                                            QivMultiThreadFn function, void* argument) {
    QivMultiThreadTask* t = nullptr;
    if (parent && parent->worker && parent->worker->recordPool) {
        t = parent->worker->recordPool;
        parent->worker->recordPool = t->next;
    } else {
        t = new QivMultiThreadTask;
    }
    t->State = kTaskNew;
    t->SkipCount = 0;
    t->RunState = kTaskNotStarted;
    t->Failed = 0;
    t->PrerequisitesDone = 0;
    t->PrerequisitesNeeded = 0;
    t->next = t->previous = nullptr;
    t->dispatcher = this;
    t->worker = nullptr;
    t->group = group;
    t->function = function;
    t->argument = argument;
    t->disp = parent ? parent->disp : nullptr;
    t->ownerFlags[0] = parent ? parent->ownerFlags[0] : 0;
    t->ownerFlags[1] = parent ? parent->ownerFlags[1] : 0;
    t->varCount = 0;
    t->firstVar = t->lastVar = nullptr;
    t->varArray = nullptr;
    t->varCapacity = 0;
    t->outputs = nullptr;
    t->dependents = nullptr;
    t->chunks = nullptr;
    t->inlineCursor = t->inlineArea;
    t->inlineFree = kTaskInlineScratch;
    t->chunkSize = kTaskChunkSize;
    return t;
}

unsigned char* QivMultiThread::TakeChunk(QivMultiThreadTask* task) {
    QivMultiThreadItem* w = task->worker;
    QivMultiThreadChunk* c;
    if (w && w->chunkPool && task->chunkSize == kTaskChunkSize) {
        c = w->chunkPool;
        w->chunkPool = c->next;
    } else {
        c = static_cast<QivMultiThreadChunk*>(::operator new(task->chunkSize));
    }
    c->size = task->chunkSize;
    c->cursor = ChunkData(c);
    c->free = c->size - kChunkHeader;
    c->next = task->chunks;
    task->chunks = c;
    return reinterpret_cast<unsigned char*>(c);
}

// Tries the space inside the record, then the first chunk with room, then a new chunk. Nothing is
// freed singly: the memory lives until ReleaseTaskData.
void* QivMultiThread::TaskAlloc(QivMultiThreadTask* task, unsigned n) {
    unsigned char* p;
    if (n <= task->inlineFree) {
        p = task->inlineCursor;
        Advance(task->inlineCursor, task->inlineFree, n);
        return p;
    }
    for (QivMultiThreadChunk* c = task->chunks; c; c = c->next) {
        if (c->free >= n) {
            p = c->cursor;
            Advance(c->cursor, c->free, n);
            return p;
        }
    }
    if (size_t(n) + kChunkHeader < task->chunkSize) {
        TakeChunk(task);
        QivMultiThreadChunk* c = task->chunks;
        p = c->cursor;
        Advance(c->cursor, c->free, n);
        return p;
    }
    // Too large for a chunk: a block of its own at the end of the list, already full.
    auto* block = static_cast<QivMultiThreadChunk*>(::operator new(size_t(n) + kChunkHeader));
    block->next = nullptr;
    block->size = n + kChunkHeader;
    block->free = 0;
    block->cursor = ChunkData(block) + n;
    QivMultiThreadChunk** tail = &task->chunks;
    while (*tail)
        tail = &(*tail)->next;
    *tail = block;
    return ChunkData(block);
}

QivMultiThreadTaskVar* QivMultiThread::AddTaskVar(QivMultiThreadTask* task) {
    auto* var = static_cast<QivMultiThreadTaskVar*>(TaskAlloc(task, sizeof(QivMultiThreadTaskVar)));
    *var = QivMultiThreadTaskVar{};
    if (task->lastVar)
        task->lastVar->next = var;
    else
        task->firstVar = var;
    task->lastVar = var;
    if (task->varCount < task->varCapacity)
        task->varArray[task->varCount] = var;
    ++task->varCount;
    return var;
}

// Sets raised when the caller must call notify after unlocking. NotifyPending limits the calls:
// three foreground tasks queued before RunForegroundTasks has emptied the queues raise it once.
void QivMultiThread::QueueTask(QivMultiThreadTask* task, bool& raised) {
    SetTaskState(task, kTaskQueued);
    if (task->group->configuredPriority < 0 && !NotifyPending) {
        NotifyPending = true;
        raised = true;
    }
}

void QivMultiThread::SubmitTask(QivMultiThreadTask* task) {
    QivSpinLockGuard guard;
    Lock(guard);
    bool raised = false;
    // Counted before the task can run. A child submitted by a running, counted parent raises the
    // count while the parent's own share is still in it, so the disp cannot reach 0 in between.
    if (task->disp)
        ++task->disp->count;
    if (task->PrerequisitesDone < task->PrerequisitesNeeded)
        SetTaskState(task, kTaskWaiting);
    else
        QueueTask(task, raised);
    UnlockAndWake(guard);
    if (raised && notify)
        notify(notifyObject);
}

void QivMultiThread::Run(QivMultiThreadTask* task) {
    task->RunState = kTaskRunning;
    try {
        task->function(task->argument, task);
    } catch (...) {
        // A failing task must not end the process: it is finished and marked.
        task->Failed = 1;
    }
    task->RunState = kTaskFinished;
}

void QivMultiThread::Complete(QivMultiThreadTask* task, bool& raised) {
    for (QivMultiThreadOutput* o = task->outputs; o; o = o->next)
        o->channel->Push(o->value);
    for (QivMultiThreadDependent* d = task->dependents; d; d = d->next) {
        QivMultiThreadTask* t = d->task;
        // A dependent not submitted yet counts too: its own submission compares the counts.
        if (t->State != kTaskWaiting && t->State != kTaskNew)
            continue;
        ++t->PrerequisitesDone;
        if (t->State == kTaskWaiting && t->PrerequisitesDone >= t->PrerequisitesNeeded)
            QueueTask(t, raised);
    }
    if (QivMultiThreadDisp* disp = task->disp) {
        if (task->Failed)
            ++disp->Failed;
        // SkipCount marks a task that was not added to the count, so it takes nothing off. The
        // last counted task deletes the disp, and DeleteDisp sets the link to null.
        if (!task->SkipCount && --disp->count < 1)
            DeleteDisp(disp);
    }
    FreeTask(task);
}

bool QivMultiThread::Settle(QivMultiThreadTaskList& list) {
    bool raised = false;
    QivMultiThreadTask* next;
    for (QivMultiThreadTask* t = list.first; t; t = next) {
        // Read ahead, because the branches below either free t or link it into another list.
        next = t->next;
        if (t->RunState != kTaskFinished) {
            // Handed back: it was put on this list without being submitted, so it counts now.
            if (t->disp) {
                t->SkipCount = 0;
                ++t->disp->count;
            }
            if (t->PrerequisitesDone < t->PrerequisitesNeeded)
                SetTaskState(t, kTaskWaiting);
            else
                QueueTask(t, raised);
        } else {
            Complete(t, raised);
        }
    }
    return raised;
}

// Looks only at the first task of a queue: when its inputs are not all there, the whole group is
// passed over. The task returned is still queued but may already own values taken from the
// channels, so the caller has to take it. A null worker skips the mask test.
QivMultiThreadTask* QivMultiThread::Pick(const std::vector<QivMultiThreadGroup*>& list,
                                         const QivMultiThreadItem* worker) {
    for (QivMultiThreadGroup* g : list) {
        if (worker && !(g->workerMask & worker->bit))
            continue;
        QivMultiThreadTask* t = g->queue.first;
        if (!t)
            continue;
        if (!g->inputs.empty() && !g->TakeInputs(t))
            continue;
        return t;
    }
    return nullptr;
}

void QivMultiThread::LeaveEmptyGroups(std::vector<QivMultiThreadGroup*>& list) {
    // A group whose tasks wait for input values stays listed: nothing would list it again.
    std::vector<QivMultiThreadGroup*> copy = list;
    // SetPriority(0) erases the group from the list itself, so the loop goes over the copy. The
    // next queued task enters the group again.
    for (QivMultiThreadGroup* g : copy)
        if (!g->Persistent && !g->queue.first)
            g->SetPriority(0);
}

void QivMultiThread::RunForegroundTasks() {
    QivSpinLockGuard guard;
    for (;;) {
        Lock(guard);
        Settle(foreground);
        QivMultiThreadTask* task = Pick(negative, nullptr);
        if (!task)
            break;
        SetTaskState(task, kTaskForeground);
        UnlockAndWake(guard);
        Run(task);
    }
    // The lock taken for the last, fruitless Pick is still held. Clearing NotifyPending under it
    // means that a foreground task queued later raises a new notification.
    LeaveEmptyGroups(negative);
    NotifyPending = false;
    UnlockAndWake(guard);
}

void QivMultiThread::ReleaseTaskData(QivMultiThreadTask* task) {
    // The vars lie in the task's own scratch, so their data has to go before the chunks do. Vars
    // with a channel carry values taken from it, and those are not deleted here.
    for (QivMultiThreadTaskVar* v = task->firstVar; v; v = v->next)
        if (!v->channel)
            delete v->data;
    task->firstVar = task->lastVar = nullptr;
    task->varCount = 0;
    QivMultiThreadItem* w = task->worker;
    while (QivMultiThreadChunk* c = task->chunks) {
        task->chunks = c->next;
        if (w && c->size == kTaskChunkSize) {
            c->next = w->chunkPool;
            w->chunkPool = c;
        } else {
            ::operator delete(c);
        }
    }
    SetTaskState(task, kTaskNew);
}

void QivMultiThread::FreeTask(QivMultiThreadTask* task) {
    QivMultiThreadItem* w = task->worker;
    ReleaseTaskData(task);
    if (w) {
        task->next = w->recordPool;
        w->recordPool = task;
    } else {
        delete task;
    }
}

// Needs the lock, and for kTaskAssigned the worker set beforehand. The old state selects the list
// to leave, which for an assigned task is its worker's; that is why worker is cleared only after
// the first switch.
void QivMultiThread::SetTaskState(QivMultiThreadTask* task, int state) {
    switch (task->State) {
    case kTaskQueued: task->group->queue.Remove(task); break;
    case kTaskAssigned: task->worker->tasks.Remove(task); break;
    case kTaskForeground: foreground.Remove(task); break;
    case kTaskWaiting: waiting.Remove(task); break;
    default: break;
    }
    // Only an assigned task keeps its worker: a record freed later must not go to the pool of a
    // worker that may be gone by then.
    if (state != kTaskAssigned && state != kTaskNew)
        task->worker = nullptr;
    task->State = uint8_t(state);
    switch (state) {
    case kTaskQueued:
        task->group->queue.Append(task);
        // A group outside the priority lists comes back when a task is queued, under its
        // configured priority. If that is 0 it stays unlisted, and Pick does not reach it.
        if (task->group->currentPriority == 0)
            task->group->SetPriority(task->group->configuredPriority);
        break;
    case kTaskAssigned: task->worker->tasks.Append(task); break;
    case kTaskForeground: foreground.Append(task); break;
    case kTaskWaiting: waiting.Append(task); break;
    default: break;
    }
}

void QivMultiThread::WakeAllWorkers() {
    for (QivMultiThreadItem* w : workers)
        w->wake.Set();
}

void QivMultiThread::RebuildGroupWorkers() {
    for (QivMultiThreadGroup* g : groups)
        g->RebuildWorkerList();
}

// Chooses at most one worker. An idle one with tasks on its own list goes first, since those wait
// to be settled; then idle workers are matched to the listed groups in priority order. With
// idleBits 0110, a group of mask 0001 is passed over. A sole worker is chosen whatever its Idle.
QivMultiThreadItem* QivMultiThread::WorkerToWake(const QivMultiThreadItem* except) const {
    if (workers.size() <= 1)
        return workers.empty() || workers[0] == except ? nullptr : workers[0];
    uint32_t idleBits = 0;
    for (QivMultiThreadItem* w : workers) {
        if (w == except || w->Idle == 0)
            continue;
        if (w->tasks.first)
            return w;
        idleBits |= w->bit;
    }
    for (QivMultiThreadGroup* g : positive) {
        if (!g->queue.first || !(g->workerMask & idleBits))
            continue;
        for (QivMultiThreadItem* w : g->workers)
            if (w != except && w->Idle != 0)
                return w;
    }
    return nullptr;
}

void QivMultiThread::UnlockAndWake(QivSpinLockGuard& guard) {
    QivMultiThreadItem* w = WorkerToWake(nullptr);
    SpinLockRelease(guard);
    if (w)
        w->wake.Set();
}

void QivMultiThread::UnlockAndWakeOthers(QivSpinLockGuard& guard, QivMultiThreadItem* worker) {
    QivMultiThreadItem* w = WorkerToWake(worker);
    SpinLockRelease(guard);
    if (w)
        w->wake.Set();
}

QivMultiThreadDisp* QivMultiThread::AttachDisp(QivMultiThreadLink& link) {
    DetachDisp(link);
    auto* disp = new QivMultiThreadDisp;
    disp->dispatcher = this;
    disp->owner = &link;
    QivSpinLockGuard guard;
    Lock(guard);
    disps.push_back(disp);
    link.disp = disp;
    SpinLockRelease(guard);
    return disp;
}

// Cuts the link loose without waiting for its tasks. A disp with tasks still counted lives on
// without an owner, and Complete deletes it with the last of them.
void QivMultiThread::DetachDisp(QivMultiThreadLink& link) {
    QivSpinLockGuard guard;
    Lock(guard);
    if (QivMultiThreadDisp* old = link.disp.load()) {
        old->owner = nullptr;
        old->Detached = true;
        link.disp = nullptr;
        // With no task counted there is nothing left that would delete it.
        if (old->count < 1) {
            Erase(disps, old);
            delete old;
        }
    }
    SpinLockRelease(guard);
}

void QivMultiThread::DeleteDisp(QivMultiThreadDisp* disp) {
    disp->Detached = true;
    if (disp->owner)
        disp->owner->disp = nullptr;
    Erase(disps, disp);
    delete disp;
}

void QivMultiThread::ReapStoppedWorkers() {
    // Workers are deleted only once every stopped one has finished: a worker that is still
    // running may be about to wake another.
    WakeAllWorkers();
    for (;;) {
        bool running = false;
        for (QivMultiThreadItem* w : workers)
            if (!w->KeepRunning && !w->Finished)
                running = true;
        if (!running)
            break;
        stopEvent.Wait(1);
        stopEvent.Reset();
        WakeAllWorkers();
    }
    std::vector<QivMultiThreadItem*> stopped;
    for (QivMultiThreadItem* w : workers)
        if (!w->KeepRunning)
            stopped.push_back(w);
    for (QivMultiThreadItem* w : stopped)
        delete w;
}

// The workers stop first, so that none of them still runs a task while the rest is freed. Waiting
// and foreground tasks go next, and queued ones go with their groups. The lists end empty, so a
// second call, as from the destructor, finds nothing to do.
void QivMultiThread::Shutdown() {
    for (QivMultiThreadItem* w : workers)
        w->KeepRunning = false;
    ReapStoppedWorkers();
    QivSpinLockGuard guard;
    Lock(guard);
    while (waiting.first)
        FreeTask(waiting.first);
    while (foreground.first)
        FreeTask(foreground.first);
    SpinLockRelease(guard);
    // The lock is released before this loop because each group's destructor takes it. The
    // destructor also erases the group from the list, which ends the loop.
    while (!groups.empty())
        delete groups.back();
    Lock(guard);
    // Deleted directly, because DeleteDisp would erase from the list being walked.
    for (QivMultiThreadDisp* disp : disps) {
        disp->Detached = true;
        if (disp->owner)
            disp->owner->disp = nullptr;
        delete disp;
    }
    disps.clear();
    SpinLockRelease(guard);
    while (!channels.empty())
        delete channels.back();
}
