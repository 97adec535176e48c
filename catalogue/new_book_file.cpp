#include "catalogue/new_book_file.h"

#include <stdexcept>

#include "common/files/format_constants.h"
#include "common/records/property_record.h"
#include "common/containers/option_container.h"
#include "catalogue/book_file_keys.h"
#include "platform/files.h"
#include "platform/native_path.h"

NewBookFile::NewBookFile(const QivWideString& target, int64_t cacheLimit, int defaultLevel)
    : file_(platform::ToNativePath(target.View()), platform::ReplacementFile::OldFile::kDiscarded) {
    // The container closes its own handle when it closes; the file's handle keeps the temporary
    // file locked until it is renamed or removed, so that a start of another copy never takes it
    // for one a killed program left.
    const platform::FileHandle handle = platform::DuplicateHandle(file_.Handle());
    if (handle == platform::kInvalidHandle)
        throw std::runtime_error("cannot create a new book file beside " + platform::ToNativePath(target.View()));
    if (platform::WriteFile(handle, kBookFileSignature, sizeof kBookFileSignature) != sizeof kBookFileSignature) {
        platform::CloseFile(handle);
        throw std::runtime_error("cannot write the signature of a new book file beside " +
                                 platform::ToNativePath(target.View()));
    }
    container_ = std::make_unique<QivContainer>();
    try {
        QivContainerSecurity* book = book_ = CreateBookSecurity(*container_);
        container_->Create(cacheLimit, handle, book, defaultLevel, kBookFileDataStart, kBookFileCheckLength,
                           kBookContainerCheckSeed, QivWideString(platform::FromNativePath(file_.TemporaryPath())));
        text_ = CreateTextSecurity(*container_);
        QivOpt info;
        QivContainerOpenedFile* entry = container_->CreateFile(0, u"Info", QivWideString(), book);
        WriteOptToContainerFile(&info, entry, 0);
        container_->ReleaseOpenedFile(entry);
    } catch (...) {
        if (!container_->IsOpen()) platform::CloseFile(handle);
        container_.reset();
        throw;  // the temporary file goes with file_
    }
}

NewBookFile::~NewBookFile() {
    container_.reset();  // its destructor never throws; then file_ removes an uncommitted file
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
        container_->Close();
    } catch (const std::exception&) {
        return false;
    }
    container_.reset();
    // A book file being rewritten goes as it is, a link included: the new file takes its name.
    return replace ? file_.Commit() : file_.CommitNoReplace();
}
