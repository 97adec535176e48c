#pragma once
// The library window's outside collections: outside libraries (folders of book files) and
// indexes (library index files) connected and disconnected, MyHomeLib catalogues read into
// collections of their own, the three recent lists with their six submenus, the collections
// connected again at start, and the nodes under "Collections" that show each collection.

#include <cstdint>

#include "common/text/wide_string.h"
#include "library/window/library_mounts.h"

class LibraryComponentHost;
class QMenu;
class QivLibraryCollection;

class OutsideCollections {
public:
    // Puts the component's texts into the host's table; the catalogue's collections get their
    // nodes.
    explicit OutsideCollections(LibraryComponentHost& host);
    ~OutsideCollections();
    OutsideCollections(const OutsideCollections&) = delete;
    OutsideCollections& operator=(const OutsideCollections&) = delete;

    // ---- outside libraries and indexes (library_mounts.cpp)
    // The connect dialog of the mode, then the connection it asks for.
    void MountOutside(ExternalIndexMode mode);
    void MountExternalLibrary1Click() { MountOutside(ExternalIndexMode::Library); }
    void MountExternalIndex1Click() { MountOutside(ExternalIndexMode::Index); }
    // Connects the folder or index file the user chose; the number of books it added. On success
    // the recent entry numbered replacedEntry (when not -1) gives way to the new one; a choice
    // that gives no book is said in words why.
    int32_t MountOutside(ExternalIndexMode mode, const MountChoice& choice, int32_t replacedEntry = -1);
    // The disconnect dialog of the mode, then the chosen collection goes with its books.
    void UnmountOutside(ExternalIndexMode mode);
    void UnMountExternalLibrary1Click() { UnmountOutside(ExternalIndexMode::Library); }
    void UnMountExternalIndex1Click() { UnmountOutside(ExternalIndexMode::Index); }
    // Connects a folder or index file as a collection named name, without touching the recent
    // lists; the number of books it added (the collection is gone again when none).
    int32_t ConnectOutsideCollection(ExternalIndexMode mode, const QivWideString& path, const QivWideString& name);
    // The outside collections connected now, in catalogue order, into the library options
    // (record 287), which the configuration saves: each entry the lines of its recent entry and
    // its kind as child 1. Kept up to date by every connect and disconnect.
    void RememberConnectedCollections();
    // At start: connects again the collections that were connected when the configuration was
    // saved; those that cannot be are named in one message and forgotten (they stay in the
    // recent lists).
    void ReconnectCollections();
    // The disconnect items are enabled while a collection of their kind is connected.
    void UpdateDisconnectItems();

    // ---- MyHomeLib catalogues and recent lists (library_collections.cpp)
    // The MyHomeLib connect dialog, then the connection it asks for.
    void ConnectaListofBooksClick();
    // Connects the catalogue the user chose; the number of books it made (0: nothing connected).
    int32_t ConnectMyHomeLib(const MyHomeLibChoice& choice);
    // Connects a catalogue with its library folder (as given) as a collection named name, without
    // touching the recent lists; the number of books it made (the collection is gone when none;
    // -1 when the catalogue failed and that was reported).
    int32_t ConnectCatalogue(const QivWideString& folder, const QivWideString& catalogue, const QivWideString& name);
    // "Disconnect MyHomeLib Library": the chosen catalogue's collection and its books go, as the
    // other disconnect commands take theirs.
    void DisconnectaListofBooksClick();
    // Reads the collection's catalogue into it, the trees held still; the number of books made.
    // A catalogue that cannot be read to its end leaves no book and is reported: -1.
    int32_t ImportMyHomeLibCatalog(QivLibraryCollection& collection);
    // The six recent submenus from records 288 to 290, and the disconnect items.
    void BuildRecentMenus();
    // Connects again the entry numbered tag of record 288, 289 or 290; the entry moves to the top.
    void OpenRecent(uint32_t record, int32_t tag);
    // Drops the entry numbered tag of the record from its list and its submenus.
    void RemoveRecent(uint32_t record, int32_t tag);

private:
    // The submenu's items: the record's entries, newest first, each opening or removing its own.
    void FillRecentMenu(QMenu* menu, uint32_t record, bool remove);
    // Removes the collection and its books under the progress caption of the key.
    void DisconnectCollection(QivLibraryCollection& collection, const char* captionKey);
    // Says that a catalogue gave no book whose archive is in its library folder.
    void ReportEmptyCatalogue(const QivWideString& folder, const QivWideString& catalogue);
    static void OnCollectionAdded(void* component, QivLibraryCollection* collection);
    static void OnCollectionRemoved(void* component, QivLibraryCollection* collection);

    LibraryComponentHost& host_;
};
