#pragma once
// Outside libraries and indexes: the loader of a library index file (a sealed option file whose
// child 2311 lists the books), the recent lists that remember connections, and the dialogs the
// connect and disconnect commands show.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/records/property_record.h"
#include "common/text/wide_string.h"

enum class ExternalIndexMode { Library, Index };

// The book list of an outside library (its folder's "Global.cfg", else "GlobalOld.cfg") or of
// an index file: the first candidate that opens, is longer than its 16-byte seal and carries
// either seal. An empty tree when none does.
std::unique_ptr<QivOpt> LoadExternalIndexFile(ExternalIndexMode mode, const QivWideString& path);

// The lines of an entry of a recent list (and of the connected collections), split at line feeds.
std::vector<std::u16string> RecentEntryLines(const QivWideString& text);

// A list keeps at most this many entries.
inline constexpr int kRecentListLimit = 16;
// Drops the oldest entries while the list holds the limit or more, then appends text under the
// last entry's ID + 1 (0 for an empty list).
void AddRecentEntry(QivOpt& list, const QivWideString& text);

// What the user gave the connect dialog.
struct MountChoice {
    bool ok = false;
    QivWideString path;  // a folder (library) or a file (index)
    QivWideString name;  // the collection's name
};

// What the user gave the MyHomeLib connect dialog.
struct MyHomeLibChoice {
    bool ok = false;
    QivWideString catalogue;  // the ".inpx" file
    QivWideString folder;     // the library folder with the book archives
    QivWideString name;
};

// The connect and disconnect dialogs; this base answers Cancel. The program or a test puts the
// real ones in place.
class LibraryMountDialogs {
public:
    virtual ~LibraryMountDialogs() = default;
    virtual MountChoice Connect(ExternalIndexMode /*mode*/) { return {}; }
    // Offers names (the collections of the mode's kind); true on OK with chosen set.
    virtual bool Disconnect(ExternalIndexMode /*mode*/, const std::vector<QivWideString>& /*names*/,
                            QivWideString& /*chosen*/) {
        return false;
    }
    virtual MyHomeLibChoice ConnectMyHomeLib() { return {}; }
    // The disconnect dialog as a chooser: caption number (2 "Select External Library", 3 "Select
    // Collection", 4 "Disconnect MyHomeLib Library"), the kinds offered (bit k offers kind k);
    // true on OK with chosen set.
    virtual bool PickCollection(int /*captionNumber*/, uint32_t /*kindMask*/, QivWideString& /*chosen*/) {
        return false;
    }
};
