#include "catalogue/library_file.h"

#include <atomic>
#include <cstring>

#include "common/containers/container.h"
#include "common/files/file_system.h"
#include "common/files/format_constants.h"
#include "common/base/linked_list.h"
#include "catalogue/book_file_keys.h"
#include "platform/files.h"

namespace {

std::atomic<uint64_t> lastRecordRevision{0};

}  // namespace

uint64_t QivLibraryFile::NewRecordRevision() {
    return ++lastRecordRevision;
}

uint64_t QivLibraryFile::LastRecordRevision() {
    return lastRecordRevision.load();
}

void QivLibraryFile::OpenContainer() {
    RaiseBusy();
    openCount++;
    if (!container) {
        try {
            container = new QivContainer;
            bookSecurity = OpenContainerFile();
            if (!bookSecurity) {
                // A failed open may already have dropped the container through SetUnavailable.
                DropContainer();
                SetUnavailable(true);
            }
        } catch (...) {
            DropContainer();
            SetUnavailable(true);
        }
    }
    LowerBusy();
}

QivContainerSecurity* QivLibraryFile::OpenContainerFile() {
    // Reading needs no write access: a save asks for it when it begins (ReopenForWriting).
    const int handle = OpenExistingFile(path, false);
    if (handle == platform::kInvalidHandle) return nullptr;
    char signature[sizeof kBookFileSignature];
    if (platform::SeekFile(handle, 0, 0) != 0 ||
        platform::ReadFile(handle, signature, sizeof signature) != int64_t(sizeof signature) ||
        std::memcmp(signature, kBookFileSignature, sizeof signature) != 0) {
        platform::CloseFile(handle);
        return nullptr;
    }
    bool handleTaken = false;
    try {
        QivContainerSecurity* security = CreateBookSecurity(*container);
        handleTaken = true;  // the container owns the handle from here on, also when it fails
        container->ContainerOpen(library ? library->containerCacheLimit : QivLibrary::kDefaultContainerCacheLimit, handle,
                                 security, kBookFileCheckLength, kBookContainerCheckSeed, path);
        return security;
    } catch (...) {
        if (!handleTaken) platform::CloseFile(handle);
        SetUnavailable(true);
        return nullptr;
    }
}

bool QivLibraryFile::ReopenForWriting() {
    if (!container || container->Handle() == platform::kInvalidHandle) return false;
    return platform::HandleCanWrite(container->Handle()) || SwitchToPath(path, true);
}

bool QivLibraryFile::SwitchToPath(const QivWideString& target, bool forWrite) {
    const platform::FileHandle current = container->Handle();
    const platform::FileHandle reopened = OpenExistingFile(target, forWrite);
    if (reopened == platform::kInvalidHandle) return false;
    // The path may name another file by now (moved or replaced meanwhile).
    if (!platform::SameOpenFile(current, reopened)) {
        platform::CloseFile(reopened);
        return false;
    }
    container->SwitchFile(reopened, target);
    platform::CloseFile(current);
    return true;
}

void QivLibraryFile::AddCloseNotify(QivLibraryFileCallback callback, void* context) {
    RaiseBusy();
    if (callback) {
        auto* notify = new QivLibraryFileNotify;
        notify->book = this;
        notify->callback = callback;
        notify->context = context;
        LinkLast(firstNotify, lastNotify, notify);
    }
    if (!textSecurity) {
        try {
            if (container && bookSecurity) textSecurity = CreateTextSecurity(*container);
        } catch (...) {
            textSecurity = nullptr;
        }
        if (!textSecurity) SetUnavailable(true);
    }
    LowerBusy();
}

void QivLibraryFile::CloseContainer() {
    RaiseBusy();
    if (openCount > 1) {
        openCount--;
    } else {
        while (QivLibraryFileNotify* notify = lastNotify) {
            Unlink(firstNotify, lastNotify, notify);
            notify->callback(notify->context, this);
            delete notify;
        }
        DropContainer();
        openCount = 0;
    }
    LowerBusy();
}

void QivLibraryFile::DropContainer() {
    QivContainer* closing = container;
    container = nullptr;
    bookSecurity = nullptr;
    textSecurity = nullptr;
    if (!closing) return;
    try {
        closing->Close();
    } catch (...) {
        // The book file keeps its last flushed state; the container goes all the same.
    }
    delete closing;
}

void QivLibraryFile::SetUnavailable(bool flag) {
    if (unavailable == uint8_t(flag)) return;
    unavailable = uint8_t(flag);
    NoteRecordChange();  // an unavailable book's record is written without its fields
    if (flag && container) {
        // Nothing more reaches the file: its handle is closed before the last reference goes.
        if (container->Handle() != platform::kInvalidHandle) platform::CloseFile(container->Handle());
        container->SwitchFile(platform::kInvalidHandle, QivWideString());
        openCount = 1;
        CloseContainer();
    }
    if (flag) {
        // A save cut short ends here: its copy is left alone, and a move made during it did
        // not happen.
        if (!saveBookPath.IsEmpty()) path = saveBookPath;  // the change noted above
        saveBookPath = saveCopyPath = QivWideString();
        safeSave = 0;
        recordStored = 0;
        RemoveCategoryEntries();
        RemoveNameEntries();
    } else {
        AddCategoryEntries();
        AddNameEntries();
        BuildPreviewItems();
    }
}

// ---- services for the book engine -------------------------------------------------------------

namespace {

bool ServiceIsUnavailable(const QivLibraryFile* book) { return book->unavailable != 0; }
int32_t ServiceCollectionKind(const QivLibraryFile* book) { return book->CollectionKind(); }
void ServiceOpenContainer(QivLibraryFile* book) { book->OpenContainer(); }
void ServicePrepareEntries(QivLibraryFile* book) { book->AddCloseNotify(nullptr, nullptr); }
void ServiceCloseContainer(QivLibraryFile* book) { book->CloseContainer(); }
QivContainer* ServiceContainer(const QivLibraryFile* book) { return book->container; }
QivContainerSecurity* ServiceTextSecurity(const QivLibraryFile* book) { return book->textSecurity; }
void ServiceMarkUnavailable(QivLibraryFile* book) { book->SetUnavailable(true); }

}  // namespace

const QivBookFileServices LibraryBookFileServices = {
    ServiceIsUnavailable,  ServiceCollectionKind, ServiceOpenContainer, ServicePrepareEntries,
    ServiceCloseContainer, ServiceContainer,      ServiceTextSecurity,  ServiceMarkUnavailable,
};
