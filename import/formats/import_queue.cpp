#include "import/formats/import_queue.h"

#include "common/files/file_search.h"
#include "common/files/file_system.h"
#include "common/text/wide_text.h"
#include "platform/files.h"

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

QivImportFileQueueItem* QivImportFileQueue::InsertAfter(QivImportFileQueueItem* job) {
    return NewJobAfter(job);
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

bool ExtensionAllowed(const QivWideString& filter, const QivWideString& path) {
    if (filter.IsEmpty())
        return true;
    const std::u16string_view view = path.View();
    const size_t nameStart = view.find_last_of(u"/\\");
    const std::u16string_view name = nameStart == view.npos ? view : view.substr(nameStart + 1);
    const size_t dot = name.rfind(u'.');
    if (dot == name.npos)
        return false;
    const std::u16string extension = WideUpperCase(std::u16string(name.substr(dot)));
    std::u16string_view pieces = filter.View();
    for (;;) {
        const size_t semicolon = pieces.find(u';');
        if (pieces.substr(0, semicolon) == extension)
            return true;
        if (semicolon == pieces.npos)
            return false;
        pieces.remove_prefix(semicolon + 1);
    }
}

std::vector<QivWideString> FolderFilesToImport(const QivWideString& folder, const QivWideString& filter) {
    std::vector<QivWideString> files;
    QivFileSearchW search;
    for (bool found = search.First(folder, QivWideString(u"*.*"), true); found; found = search.Next()) {
        const std::u16string_view name = search.currentName.View();
        if ((search.findData.attributes & platform::kAttrDirectory) || name == u"." || name == u"..")
            continue;
        const QivWideString path(std::u16string_view(search.currentFolder.ToWideString() + std::u16string(name)));
        if (IsExistingFile(path) && ExtensionAllowed(filter, path))
            files.push_back(path);
    }
    return files;
}
