#pragma once
// The import window's job list: producers append jobs (the dispatcher inserts jobs for an
// archive found inside an archive right behind the job in hand) and the window's run takes them
// from the front.

#include "app/open_file_filters.h"
#include "common/base/byte_buffer.h"
#include "common/text/wide_string.h"

#include <cstdint>
#include <vector>

class QivImportFileQueue;

// The largest file or clipboard block the import reads whole (bytes; this size and up are refused).
inline constexpr int64_t kImportWholeFileLimit = int64_t(1) << 30;

// Job kinds.
enum : int32_t {
    kImportJobUnset = -1,  // not filled in yet: passed over and left in the queue
    kImportJobFile = 0,    // a file on disk, path
    kImportJobText = 1,    // Unicode text
    kImportJobHtml = 2,    // HTML as Unicode text or as bytes
    kImportJobRtf = 3,     // RTF bytes
    kImportJobDelete = 4,  // delete the (temporary) file path
};

// Job flags: the producer's authors or title win over what the markup engine finds.
enum : int32_t {
    kImportJobAuthorsGiven = 1,
    kImportJobTitleGiven = 2,
};

// One job, owned by its queue. A new job has kind -1, flags 0 and empty texts; its producer
// fills it and sets the kind last.
class QivImportFileQueueItem {
public:
    QivImportFileQueueItem* next = nullptr;
    QivImportFileQueueItem* previous = nullptr;
    QivImportFileQueue* owner = nullptr;
    int32_t kind = kImportJobUnset;
    int32_t flags = 0;
    QivWideString path;          // the file; for text jobs the name the text is filed under
    QivWideString memberFilter;  // an archive's one member to take (empty: ask)
    QivWideString origin;        // the source names the catalogue record shows
    QivWideString text;          // kinds 1 and 2
    QivWideString authors;
    QivWideString title;
    QivWideString series;
    QivMem data;                 // kinds 2 and 3
};

class QivImportFileQueue {
public:
    QivImportFileQueue() = default;
    ~QivImportFileQueue() { Clear(); }
    QivImportFileQueue(const QivImportFileQueue&) = delete;
    QivImportFileQueue& operator=(const QivImportFileQueue&) = delete;

    // A new job after the last one.
    QivImportFileQueueItem* Append();
    // A new job directly behind the first job (the one being processed); at the end of an
    // empty queue.
    QivImportFileQueueItem* InsertAfterCurrent();
    // A new job directly behind the given one.
    QivImportFileQueueItem* InsertAfter(QivImportFileQueueItem* job);
    // Unlinks the job and frees it.
    void Remove(QivImportFileQueueItem* job);
    // Unlinks and frees every job.
    void Clear();
    // Moves every job of other, in its order, to the end of this queue; other is left empty.
    void TakeAll(QivImportFileQueue& other);

    QivImportFileQueueItem* first = nullptr;
    QivImportFileQueueItem* last = nullptr;
    int32_t count = 0;

private:
    QivImportFileQueueItem* NewJobAfter(QivImportFileQueueItem* after);
};

// Every file of the folder and its sub-folders that the filter allows: the folder's own files
// first, then those of each sub-folder in the order found.
std::vector<QivWideString> FolderFilesToImport(const QivWideString& folder, const QivWideString& filter);
