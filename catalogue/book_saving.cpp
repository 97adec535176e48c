// Saving a book file and moving it on disk.
//
// In place, the container writes into the book file through a handle opened for writing when
// the save begins; its flushes keep the last flushed directory until the next one is on the
// disk, so a crash leaves the old or the new state. A safe save copies the book file to a
// ".ib~" file beside it, writes there, syncs the copy and renames it over the book file in one
// step. Nothing here throws: a failed step marks the book unavailable, which closes the
// container without writing more, and leaves the book file as it was; a move that moved nothing
// leaves the book as it was.

#include <string>

#include "common/containers/container.h"
#include "common/files/file_system.h"
#include "common/files/path_names.h"
#include "common/text/text_conversions.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "platform/files.h"
#include "platform/native_path.h"

namespace {

constexpr const char16_t* kCopyExtension = u".ib~";

std::string FolderOf(const QivWideString& path) { return NativePath(ExtractFolder(path)); }

// Puts a rename or a removal in a folder on the disk, so that a record naming the new path is
// never ahead of the file system.
void SyncFolderOf(const QivWideString& path) { platform::SyncFolder(FolderOf(path)); }

// True when both paths reach one existing file: a new name that differs only in case on a file
// system that ignores case, or another link to the file.
bool SameFile(const QivWideString& a, const QivWideString& b) {
    return platform::SamePath(NativePath(a), NativePath(b));
}

// A name beside path that nothing has, for the middle step of a rename by case.
QivWideString UnusedNameBeside(const QivWideString& path) {
    for (int n = 1;; ++n) {
        const std::string number = std::to_string(n);
        QivWideString candidate(path.ToWideString() + u".~mv" + std::u16string(number.begin(), number.end()));
        if (!IsExistingPath(candidate)) return candidate;
    }
}

// Renames a file without replacing anything. Where the new name already reaches the file itself
// (only the case of letters changes, on a file system that ignores case), the rename goes through
// an unused name.
bool RenameNoReplace(const QivWideString& from, const QivWideString& to) {
    if (MoveFileTo(from, to)) return true;
    if (!SameFile(from, to)) return false;
    const QivWideString middle = UnusedNameBeside(from);
    if (!MoveFileTo(from, middle)) return false;
    if (MoveFileTo(middle, to)) return true;
    MoveFileTo(middle, from);
    return false;
}

bool RenameReplacingWide(const QivWideString& from, const QivWideString& to) {
    return platform::RenameReplacing(NativePath(from), NativePath(to));
}

}  // namespace

// ---- the steps of a save -------------------------------------------------------------------------

void QivLibraryFile::BeginSave(bool prepareEntries) {
    if (unavailable || CollectionKind() == QivLibraryCollection::kMountedIndex) return;
    RaiseBusy();
    recordStored = 0;
    safeSave = 0;
    try {
        OpenContainer();
        if (prepareEntries && !unavailable) AddCloseNotify(nullptr, nullptr);
        if (!unavailable) {
            safeSave = LibraryOptions(library->libraryOptions).WritesBooksInPlace() ? 0 : 1;
            if (safeSave) {
                saveBookPath = path;
                saveCopyPath = ReplaceExt(path, kCopyExtension);
                // A copy left by a save that was cut short is no longer needed: the book file
                // is whole. Removing it first also keeps a link there from leading elsewhere.
                EraseFile(saveCopyPath);
                const platform::FileHandle copy =
                    saveCopyPath == path ? platform::kInvalidHandle : container->CopyToNewFile(saveCopyPath);
                if (copy == platform::kInvalidHandle) {
                    SetUnavailable(true);
                } else {
                    const platform::FileHandle book = container->Handle();
                    container->SwitchFile(copy, saveCopyPath);
                    platform::CloseFile(book);
                }
            } else if (!ReopenForWriting()) {
                SetUnavailable(true);
            }
        }
    } catch (...) {
        SetUnavailable(true);
    }
    LowerBusy();
}

void QivLibraryFile::StoreRecord() {
    if (unavailable || !changed || CollectionKind() != QivLibraryCollection::kOwnLibrary) return;
    if (!container || !bookSecurity) {
        SetUnavailable(true);
        return;
    }
    RaiseBusy();
    try {
        QivOpt record;
        WriteRecord(record, true, true);
        WriteRecordEntry(record);
        recordStored = 1;
    } catch (...) {
        SetUnavailable(true);
    }
    LowerBusy();
}

void QivLibraryFile::CommitSave() {
    if (unavailable || CollectionKind() == QivLibraryCollection::kMountedIndex || !container) return;
    RaiseBusy();
    try {
        container->ContainerFlush();
        if (safeSave && !PutCopyInPlace()) {
            SetUnavailable(true);
        } else {
            safeSave = 0;
            ReadFileInfo();
            if (recordStored) changed = 0;
            recordStored = 0;
            CloseContainer();
        }
    } catch (...) {
        SetUnavailable(true);
    }
    LowerBusy();
}

void QivLibraryFile::AbandonSave() {
    const QivWideString copy = safeSave ? saveCopyPath : QivWideString();
    RaiseBusy();
    // Unavailable closes the handle before the container goes: nothing of the save is flushed.
    if (!unavailable) SetUnavailable(true);
    if (!copy.IsEmpty() && copy != path) EraseFile(copy);
    LowerBusy();
}

bool QivLibraryFile::PutCopyInPlace() {
    const QivWideString copy = saveCopyPath;
    const QivWideString book = saveBookPath;
    saveCopyPath = QivWideString();
    saveBookPath = QivWideString();
    bool placed;
    if (path == book) {
        placed = RenameReplacingWide(copy, book);
    } else if (SameFile(book, path)) {
        // Moved to a name that reaches the book file itself: replace it, then change the name.
        placed = RenameReplacingWide(copy, book) && RenameNoReplace(book, path);
        if (placed) SyncFolderOf(path);
    } else {
        // Moved during the save: the copy takes the new name, never replacing what stands
        // there, and only then does the old file go.
        placed = MoveFileTo(copy, path);
        if (placed) {
            SyncFolderOf(path);
            EraseFile(book);
            SyncFolderOf(book);
        }
    }
    // The container goes on with the file now at path, which must be the copy it wrote.
    if (placed && SwitchToPath(path, true)) return true;
    if (!placed) {
        path = book;  // the book stays where its file still is
        NoteRecordChange();
    }
    return false;
}

void QivLibraryFile::RefreshFileInfo() {
    if (!ReadFileInfo()) {
        const uint64_t size = uint64_t(fileSize[1]) << 32 | fileSize[0];
        sizeText = std::to_string(size);
    }
}

bool QivLibraryFile::ReadFileInfo() {
    platform::FolderEntryInfo info;
    if (!platform::DescribePath(NativePath(path), info)) return false;
    NoteRecordChange();
    fileSize[0] = uint32_t(info.size);
    fileSize[1] = uint32_t(info.size >> 32);
    creationStamp[0] = uint32_t(info.creationTime);
    creationStamp[1] = uint32_t(info.creationTime >> 32);
    lastWriteStamp[0] = uint32_t(info.lastWriteTime);
    lastWriteStamp[1] = uint32_t(info.lastWriteTime >> 32);
    sizeText = std::to_string(info.size);
    return true;
}

// ---- moving ------------------------------------------------------------------------------------

void QivLibraryFile::MoveTo(QivWideString newPath) {
    if (unavailable || newPath == path || CollectionKind() != QivLibraryCollection::kOwnLibrary) return;
    RaiseBusy();
    if (!saveCopyPath.IsEmpty()) {
        // A safe save is under way: its commit puts the book at the new path. What stands there
        // already stops the move now, as a rename onto it would.
        if (IsExistingPath(newPath) && !SameFile(newPath, saveBookPath)) {
            SetUnavailable(true);
        } else {
            path = newPath;
            NoteRecordChange();
        }
    } else if (!RenameNoReplace(path, newPath)) {
        // Nothing moved: the container reads on at the old path. Only a file gone from there
        // leaves the book without one.
        if (!IsExistingPath(path)) SetUnavailable(true);
    } else {
        SyncFolderOf(newPath);
        path = newPath;
        NoteRecordChange();
        if (container && !SwitchToPath(path, platform::HandleCanWrite(container->Handle()))) SetUnavailable(true);
    }
    LowerBusy();
}
