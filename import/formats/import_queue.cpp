#include "import/formats/import_queue.h"

QivImportFileQueueItem* QivImportFileQueue::NewJobAfter(QivImportFileQueueItem* after) {
    auto* job = new QivImportFileQueueItem;
    job->owner = this;
    job->previous = after;
    job->next = after ? after->next : first;
    if (job->next)
        job->next->previous = job;
    else
        last = job;
    if (after)
        after->next = job;
    else
        first = job;
    ++count;
    return job;
}

QivImportFileQueueItem* QivImportFileQueue::Append() {
    return NewJobAfter(last);
}

QivImportFileQueueItem* QivImportFileQueue::InsertAfterCurrent() {
    return NewJobAfter(first ? first : last);
}

void QivImportFileQueue::Remove(QivImportFileQueueItem* job) {
    if (job->previous)
        job->previous->next = job->next;
    else
        first = job->next;
    if (job->next)
        job->next->previous = job->previous;
    else
        last = job->previous;
    --count;
    delete job;
}

void QivImportFileQueue::Clear() {
    while (first)
        Remove(first);
}
