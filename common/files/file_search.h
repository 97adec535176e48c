#pragma once
// Folder walkers. QivFileSearchW lists the entries of one folder that match a mask, or, when
// recursive, the whole tree breadth-first: the root folder completely, then the sub-folders in
// the order they were found, first in first out, each completely. Entries come in the order the
// system gives them, "." and ".." included (callers skip them). The mask applies to every
// folder of the walk and to the names of the sub-folders themselves: a sub-folder is descended
// into only when its own name matches. The walk keeps one open folder and a queue of relative
// paths, so a deep tree costs memory for the folders waiting, not for its depth. Symbolic links
// to folders are listed but not descended into (a link loop would never end).
//
// Masks follow Windows' FindFirstFile: "*" and "?" without regard to case; "*.*" matches every
// name, "*.ext" only names whose last extension is ext, a "?" before a dot or at the end may
// match nothing, and "name.*" matches "name" too.
//
// QivFileSearch is the same walk with 8-bit names (ANSI code page) and the 8-bit search record.

#include <cstdint>
#include <string>

#include "common/text/wide_string.h"
#include "platform/files.h"

// True when name matches the mask as the folder walkers match them.
bool MatchesFileMask(std::u16string_view name, std::u16string_view mask);

// The current entry of a wide walk: attributes, size and FILETIME stamps (UTC) as the folder
// reader gives them.
using QivFindDataW = platform::FolderEntryInfo;

class QivFileSearchW;

// One queued sub-folder; it unlinks itself from its walker when deleted.
class QivFileSearchQuenueW {
public:
    QivFileSearchQuenueW(QivFileSearchW* owner, const QivWideString& path);
    ~QivFileSearchQuenueW();
    QivFileSearchQuenueW(const QivFileSearchQuenueW&) = delete;
    QivFileSearchQuenueW& operator=(const QivFileSearchQuenueW&) = delete;

    QivFileSearchW* owner = nullptr;
    QivFileSearchQuenueW* next = nullptr;
    QivFileSearchQuenueW* previous = nullptr;
    QivWideString relativePath;
};

class QivFileSearchW {
public:
    QivFileSearchW() = default;
    ~QivFileSearchW() { Close(); }
    QivFileSearchW(const QivFileSearchW&) = delete;
    QivFileSearchW& operator=(const QivFileSearchW&) = delete;

    // Starts a walk of folder; true when an entry was found, which is then the current entry.
    bool First(const QivWideString& folder, const QivWideString& mask, bool recursive);
    // Moves to the next entry; false when the walk is over (the walker has closed itself).
    bool Next();
    // Drops the queued sub-folders and closes the open folder.
    void Close();

    bool active = false;
    bool recursive = false;
    QivWideString searchPattern;    // current folder + mask
    QivFindDataW findData;          // the current entry
    QivWideString currentFolder;    // with a trailing separator
    QivWideString currentName;      // the current entry's name
    QivWideString rootFolder;       // as passed to First
    QivWideString relativeFolder;   // the current folder below the root, empty at the root
    QivWideString mask;
    QivFileSearchQuenueW* firstItem = nullptr;
    QivFileSearchQuenueW* lastItem = nullptr;
    // Set when the system has no wide find call; never the case here.
    bool notAvailable = false;

private:
    // Opens current folder and moves to its first matching entry.
    bool FindFirst();
    // The next matching entry of the open folder.
    bool FindNext();
    void QueueCurrent();

    platform::FolderReader find_;
};

// The search record: the current entry of an 8-bit walk.
struct TSearchRec {
    int time = 0;        // last write as a DOS date-time, local time (0 outside 1980 to 2107)
    int size = 0;        // the low 32 bits of the size
    int attr = 0;
    std::string name;    // ANSI code page
    int excludeAttr = 0;
};

// The 8-bit walk: the wide walk with its texts converted from and to the ANSI code page.
class QivFileSearch {
public:
    bool First(const std::string& folder, const std::string& mask, bool recursive);
    bool Next();
    void Close();

    bool active = false;
    bool recursive = false;
    TSearchRec searchRec;
    std::string currentFolder;
    std::string rootFolder;
    std::string relativeFolder;
    std::string mask;

private:
    bool Take(bool found);

    QivFileSearchW wide_;
};

// The size of the first entry matching the path's name (which may hold wildcards) in the
// path's folder; -1 when there is none.
int64_t GetFileSizeOf(const QivWideString& path);
// The same search: 1 and the size and the creation and last-write FILETIME stamps when found,
// 0 (outputs unchanged) when not.
int GetFileSizeAndTimes(const QivWideString& path, uint64_t& size, uint64_t& creationStamp,
                        uint64_t& lastWriteStamp);
