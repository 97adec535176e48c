#pragma once
// The file-system operations the whole program shares, on UTF-16 paths: open, create, delete,
// recycle, move, folders, attributes and existence, full paths, library loading, copying, and a
// file's size and time stamps. Handles are read and written through QivFile. Failures come back
// as -1 handles, false, -1 sizes, empty strings or numbered results; nothing here throws.
//
// Paths go to the system as UTF-8 with "\" read as a separator (platform/native_path.h).

#include <atomic>
#include <cstdint>
#include <string>

#include "common/base/types.h"
#include "common/text/wide_string.h"
#include "platform/files.h"

// ---- platform flag ------------------------------------------------------------------------
// 0 not yet tested, 1 the wide (UTF-16) calls are available, 2 only the 8-bit calls are. Here
// the wide calls always are: DetectPlatform sets 1. Callers that choose up front call
// DetectPlatform while the flag is 0.
extern std::atomic<int> PlatformFlag;
void DetectPlatform();

// ---- wrappers -------------------------------------------------------------------------------
// Each makes the one system call.

// Creates the file, or truncates an existing one, for reading and writing; -1 on failure.
int CreateNewFile(const QivWideString& path);
int CreateNewFileWide(const std::u16string& path);
// The same after creating the missing folders of the path's folder.
int CreateNewFileWithFolders(const QivWideString& path);
// Opens an existing file for reading, or for reading and writing. A read-only file opened for
// writing is made writable only for the moment of opening: its read-only attribute stays.
int OpenExistingFile(const QivWideString& path, bool forWrite);

bool EraseFile(const QivWideString& path);
// Removes an empty folder.
bool RemoveFolder(const QivWideString& path);
// Moves or renames a file or folder; never replaces an existing target.
bool MoveFileTo(const QivWideString& from, const QivWideString& to);
// Creates one folder level.
bool CreateFolder(const QivWideString& path);
// Moves a file or folder to the desktop's trash (silent, restorable).
bool MoveToRecycleBin(const QivWideString& path);

// Attribute bits as platform/files.h gives them; 0xFFFFFFFF (-1) when the path does not exist.
uint32_t GetPathAttributes(const QivWideString& path);
// Sets or clears the read-only attribute (the other bits have no meaning here).
bool SetPathAttributes(const QivWideString& path, uint32_t attributes);

bool IsExistingFile(const QivWideString& path);
bool IsExistingFileWide(const std::u16string& path);
// One trailing separator is ignored.
bool IsExistingFolder(const QivWideString& path);
bool IsExistingFolderWide(const std::u16string& path);
bool IsExistingPath(const QivWideString& path);

// The absolute form of the path ("." and ".." resolved by text); empty on failure.
QivWideString GetFullPath(const QivWideString& path);
// Loads a shared library by path; null on failure.
void* LoadLibraryAltPath(const QivWideString& path);
// The running program's file.
std::u16string GetProgramPathWide();

// Creates a folder with all missing parents; true when it exists afterwards.
bool ForceFolders(const QivWideString& path);

// ---- copying and file information ---------------------------------------------------------

// Copies the whole source file to the target's current position in blocks of 2^blockExponent
// bytes. 0 done; 1 the source handle is -1; 2 the target handle is -1; 3 the source size or
// the seek back fails or a read delivers nothing; 4 a write is short.
int CopyHandleContents(int source, int target, int blockExponent);
// Copies a file: 0 done, 1 the source cannot be opened, 2 the target cannot be created (also
// when it exists and is read-only or a folder), otherwise CopyHandleContents' result (4 also
// when the finished copy cannot be put in place). The copy is written under a temporary name
// and takes the target's place only when complete: a failure leaves the old target, or none.
int CopyFileTo(const QivWideString& source, const QivWideString& target, int blockExponent);
// CopyFileTo that never replaces: the finished copy takes the target's name only when nothing
// holds it, also nothing that appeared while the copy was written (then 4, and no copy is left).
int CopyFileNoReplaceTo(const QivWideString& source, const QivWideString& target, int blockExponent);

// Kinds of file stamp.
constexpr int kStampFileTime = 1;  // FILETIME, UTC
constexpr int kStampDos = 2;       // DOS date-time in the low half, local time

// The date-time (local) of a stamp of the given kind; 0 when it cannot be converted.
TDateTime FileStampToDateTime(int kind, uint64_t stamp);
