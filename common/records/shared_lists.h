#pragma once
// Four small intrusive lists that several windows share: the code pages offered for text,
// the members of an archive being imported, the places of the open-file dialog, and a
// user-chosen order of numbered items.
//
// Each owner is the list of its items (common/base/owner_list.h). Items link themselves into their
// owner when constructed (appended unless said otherwise) and unlink themselves when deleted:
// the owner's count drops and its index array, rebuilt on demand, is dropped. Owners delete
// their items.

#include <cstdint>
#include <string>
#include <vector>

#include "common/base/owner_list.h"
#include "common/text/wide_string.h"

// ---- code pages ----------------------------------------------------------------------------------

class QivCodepage;

class QivCodepageObject {
public:
    static constexpr int32_t kUtf8 = -3;  // the code page value of the UTF-8 entry

    QivCodepageObject(QivCodepage* owner, int32_t codePage, int maxBytesPerChar, std::u16string displayName);
    ~QivCodepageObject();
    QivCodepageObject(const QivCodepageObject&) = delete;
    QivCodepageObject& operator=(const QivCodepageObject&) = delete;

    QivCodepageObject* next = nullptr;
    QivCodepageObject* previous = nullptr;
    QivCodepage* owner = nullptr;
    int32_t codePage = 0;
    int maxBytesPerChar = 1;
    std::u16string displayName;
};

class QivCodepage : public QivOwnerList<QivCodepageObject> {
public:
    QivCodepage() = default;
    // Clears here: the items' destructors reach the list through this owner.
    ~QivCodepage() { Clear(); }

    // The entries in list order, when there is at least one.
    void BuildIndex();

    std::vector<QivCodepageObject*> index;  // empty while not built
    int selected = -1;
};

// ---- archive members ----------------------------------------------------------------------------

class QivArchive;

class QivArchiveFile {
public:
    QivArchiveFile(QivArchive* owner, std::string name, int64_t size);
    ~QivArchiveFile();
    QivArchiveFile(const QivArchiveFile&) = delete;
    QivArchiveFile& operator=(const QivArchiveFile&) = delete;

    QivArchiveFile* next = nullptr;
    QivArchiveFile* previous = nullptr;
    QivArchive* owner = nullptr;
    uint32_t readerWord = 0;  // kept for the archive reader that filled the list
    std::string name;         // as the archive stores it
    int64_t size = 0;
    bool extract = false;
};

class QivArchive : public QivOwnerList<QivArchiveFile> {
public:
    QivArchive() = default;
    // Clears here: the items' destructors reach the list through this owner.
    ~QivArchive() { Clear(); }


    std::vector<QivArchiveFile*> index;  // empty while not built
};

// ---- places of the open-file dialog ----------------------------------------------------------

class QivShellDrives;

class QivShellDrivesItem {
public:
    QivShellDrivesItem(QivShellDrives* owner, QivWideString path, QivWideString displayName);
    ~QivShellDrivesItem();
    QivShellDrivesItem(const QivShellDrivesItem&) = delete;
    QivShellDrivesItem& operator=(const QivShellDrivesItem&) = delete;

    QivShellDrivesItem* next = nullptr;
    QivShellDrivesItem* previous = nullptr;
    QivShellDrives* owner = nullptr;
    QivWideString path;
    QivWideString displayName;
};

class QivShellDrives : public QivOwnerList<QivShellDrivesItem> {
public:
    QivShellDrives() = default;
    // Clears here: the items' destructors reach the list through this owner.
    ~QivShellDrives() { Clear(); }

    // Clears the list, then appends the home folder and the mounted device file systems
    // (platform/drives.h), each with its path and display name.
    void Fill();
};

// ---- custom order ----------------------------------------------------------------------------------

class QivCustomOrder;

class QivCustomOrderItem {
public:
    // With afterNumber >= 0 the item goes after the last item holding that number; when it is
    // negative or no item holds it, at the end.
    QivCustomOrderItem(QivCustomOrder* owner, int32_t afterNumber, int32_t number);
    ~QivCustomOrderItem();
    QivCustomOrderItem(const QivCustomOrderItem&) = delete;
    QivCustomOrderItem& operator=(const QivCustomOrderItem&) = delete;

    int32_t number = 0;
    QivCustomOrderItem* next = nullptr;
    QivCustomOrderItem* previous = nullptr;
    QivCustomOrder* owner = nullptr;
};

class QivCustomOrder : public QivOwnerList<QivCustomOrderItem> {
public:
    QivCustomOrder() = default;
    // Clears here: the items' destructors reach the list through this owner.
    ~QivCustomOrder() { Clear(); }

    // The items in list order, when there is at least one.
    void BuildIndex();
    // Afterwards the items hold each number 0 .. n - 1 once: out-of-range and repeated numbers
    // go, the others keep their order, and the missing ones are appended in ascending order.
    void Rebuild(int n);

    std::vector<QivCustomOrderItem*> index;  // empty while not built
};
