/*
 * Keeps the import jobs in a doubly linked list that owns them, and collects a folder's files for
 * import. New jobs are linked by NewJobAfter and single jobs leave through Remove, which keep
 * first, last and count in step with the links. The run leaves a job linked while handling it, so
 * jobs inserted behind it come next.
 */
#include "import/import_queue.h"

#include "common/files/file_search.h"
#include "common/files/file_system.h"
#include "platform/files.h"

QivImportFileQueueItem* QivImportFileQueue::NewJobAfter(QivImportFileQueueItem* after) {
    auto* job = new QivImportFileQueueItem;
    job->owner = this;
    job->previous = after;
    // A null after puts the job at the front; in an empty queue it becomes both first and last.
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

QivImportFileQueueItem* QivImportFileQueue::InsertAfter(QivImportFileQueueItem* job) {
    return NewJobAfter(job);
}

// The job has to belong to this queue, whose ends and count are changed. Read job->next before the
// call, as the job is freed.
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

void QivImportFileQueue::TakeAll(QivImportFileQueue& other) {
    // Taking from itself would close the list into a ring and then lose it.
    if (&other == this || other.first == nullptr)
        return;
    for (QivImportFileQueueItem* job = other.first; job; job = job->next)
        job->owner = this;
    other.first->previous = last;
    if (last)
        last->next = other.first;
    else
        first = other.first;
    last = other.last;
    count += other.count;
    // Without this both queues would free the same jobs. With 2 jobs here and 3 taken, count is
    // now 5.
    other.first = other.last = nullptr;
    other.count = 0;
}

std::vector<QivWideString> FolderFilesToImport(const QivWideString& folder, const QivWideString& filter) {
    std::vector<QivWideString> files;
    QivFileSearchW search;
    for (bool found = search.First(folder, QivWideString(u"*.*"), true); found; found = search.Next()) {
        const std::u16string_view name = search.currentName.View();
        if ((search.findData.attributes & platform::kAttrDirectory) || name == u"." || name == u"..")
            continue;
        // Joined with no separator added, so currentFolder has to end in one.
        const QivWideString path(std::u16string_view(search.currentFolder.ToWideString() + std::u16string(name)));
        if (IsExistingFile(path) && ExtensionAllowed(filter, path))
            files.push_back(path);
    }
    return files;
}
