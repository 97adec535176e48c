/*
 * Builds a book file under a temporary name beside its target, so that the target name appears
 * only once the container has closed without a failure. The constructor writes the signature,
 * creates the container behind it and adds an empty "Info" record; the caller then adds entries
 * and ends with Commit or CommitReplacing. Without a successful commit the destructor removes the
 * temporary file.
 */
#include "library/model/new_book_file.h"

#include <stdexcept>

#include "common/files/format_constants.h"
#include "common/records/property_record.h"
#include "common/containers/option_container.h"
#include "library/model/book_file_keys.h"
#include "platform/files.h"
#include "platform/native_path.h"

namespace {

// Keeps the slash, so that "/a.b" gives "/" and not an empty path; a bare "a.b" gives ".".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

}  // namespace

NewBookFile::NewBookFile(const QivWideString& target, int64_t cacheLimit, int defaultLevel)
    : target_(platform::ToNativePath(target.View())) {
    platform::FileHandle handle = platform::CreateTemporaryBeside(target_, temporary_);
    if (handle == platform::kInvalidHandle)
        throw std::runtime_error("cannot create a new book file beside " + target_);
    // The temporary file is locked while a handle on its open file lives: a second one keeps it
    // locked from when the container closes its own until the file is renamed or removed, so
    // that a start of another copy never takes it for one a killed program left.
    lock_ = platform::DuplicateHandle(handle);
    // A short write counts as a failure too. The destructor does not run when a constructor
    // throws, so each failure path from here on cleans up by itself.
    if (platform::WriteFile(handle, kBookFileSignature, sizeof kBookFileSignature) != sizeof kBookFileSignature) {
        platform::CloseFile(handle);
        platform::RemoveFile(temporary_);
        ReleaseLock();
        throw std::runtime_error("cannot write the signature of a new book file beside " + target_);
    }
    container_ = std::make_unique<QivContainer>();
    try {
        QivContainerSecurity* book = book_ = CreateBookSecurity(*container_);
        container_->Create(cacheLimit, handle, book, defaultLevel, kBookFileDataStart, kBookFileCheckLength,
                           kBookContainerCheckSeed, QivWideString(platform::FromNativePath(temporary_)));
        text_ = CreateTextSecurity(*container_);
        QivOpt info;
        QivContainerOpenedFile* entry = container_->CreateFile(0, u"Info", QivWideString(), book);
        WriteOptToContainerFile(&info, entry, 0);
        container_->ReleaseOpenedFile(entry);
    } catch (...) {
        // The handle belongs to the container once that is open; before then it has to be closed
        // here. This must be asked before the reset destroys the container.
        if (!container_->IsOpen()) platform::CloseFile(handle);
        container_.reset();
        platform::RemoveFile(temporary_);
        ReleaseLock();
        throw;
    }
}

NewBookFile::~NewBookFile() {
    if (!committed_) {
        container_.reset();  // its destructor never throws
        platform::RemoveFile(temporary_);
    }
    ReleaseLock();
}

void NewBookFile::ReleaseLock() {
    if (lock_ != platform::kInvalidHandle)
        platform::CloseFile(lock_);
    // Makes a second call harmless: the destructor calls this again after a successful Finish.
    lock_ = platform::kInvalidHandle;
}

QivContainerOpenedFile* NewBookFile::Entry(const QivWideString& name, int level) {
    return container_->CreateFile(level, name, QivWideString(), text_);
}

QivContainerOpenedFile* NewBookFile::BookEntry(const QivWideString& name, int level) {
    return container_->CreateFile(level, name, QivWideString(), book_);
}

QivContainerOpenedFile* NewBookFile::CopyEntry(const QivWideString& name, const QivWideString& group, int level,
                                               bool enciphered) {
    return container_->CreateFile(level, name, group, enciphered ? text_ : nullptr);
}

int64_t NewBookFile::Flush() {
    container_->ContainerFlush();
    return container_->DataEnd();
}

bool NewBookFile::Commit() {
    return Finish(false);
}

bool NewBookFile::CommitReplacing() {
    return Finish(true);
}

bool NewBookFile::Finish(bool replace) {
    try {
        // Closed explicitly because the container's destructor would swallow a failure, and an
        // incomplete file could then get the target name.
        container_->Close();
    } catch (const std::exception&) {
        return false;
    }
    // From here on no entry can be added and no second commit tried, even if the rename fails; the
    // destructor then removes the temporary file.
    container_.reset();
    // The container's flush has put the data on the disk; the name follows it.
    if (!(replace ? platform::RenameReplacing(temporary_, target_) : platform::MoveNoReplace(temporary_, target_)))
        return false;
    committed_ = true;
    ReleaseLock();
    // Makes the new name itself durable; its outcome does not change the result, as the file is
    // already in place.
    platform::SyncFolder(FolderOf(target_));
    return true;
}
