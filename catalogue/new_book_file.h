#pragma once
// A new book file, written under a temporary name beside its target and given the target's
// name only when it is complete: the import, the recompression and the old book conversion all
// make their books through this.
//
// The file carries the signature, then a container (book_file_keys.h) with the book security on
// its directory and an empty "Info" record; the caller adds the other entries with Entry and
// ends with Commit. Until then, and whenever Commit fails, the target's name is never taken and
// the temporary file is removed when the object goes.

#include <cstdint>
#include <memory>
#include <string>

#include "common/containers/container.h"
#include "common/text/wide_string.h"
#include "platform/files.h"

class NewBookFile {
public:
    // Creates the temporary file and the container; throws QivContainerError (or
    // QivFileError) when either cannot be made.
    NewBookFile(const QivWideString& target, int64_t cacheLimit, int defaultLevel);
    // Closes the container and removes the temporary file unless committed; never throws.
    ~NewBookFile();
    NewBookFile(const NewBookFile&) = delete;
    NewBookFile& operator=(const NewBookFile&) = delete;

    // A new entry enciphered with the text security; the caller releases it through
    // Container().ReleaseOpenedFile.
    QivContainerOpenedFile* Entry(const QivWideString& name, int level);
    // A new entry enciphered with the book security, as "PubInfo" is.
    QivContainerOpenedFile* BookEntry(const QivWideString& name, int level);
    // A new entry of a name and group, enciphered with the text security or not at all: a copy
    // of an entry of another book file.
    QivContainerOpenedFile* CopyEntry(const QivWideString& name, const QivWideString& group, int level,
                                      bool enciphered);
    QivContainer& Container() { return *container_; }
    // Flushes the container; the size of the file.
    int64_t Flush();
    // Closes the container, syncs the file and renames it to the target, never over an
    // existing file; false (the temporary file removed) when any step fails.
    bool Commit();
    // The same, but the file takes the target's place when one is there: a rewrite of a book
    // file. The old file stays whole when any step fails.
    bool CommitReplacing();

private:
    bool Finish(bool replace);

    platform::ReplacementFile file_;
    std::unique_ptr<QivContainer> container_;
    QivContainerSecurity* book_ = nullptr;
    QivContainerSecurity* text_ = nullptr;
};
