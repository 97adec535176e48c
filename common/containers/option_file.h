#pragma once
// Property records in cached files, and the sealed option file: a record tree from offset 0
// followed, as the last 16 bytes, by a keyed digest of everything before it. The digest's seed
// tells the form of the tree: the current seed the binary form, the older seed the older form.
// "Global.cfg", "GlobalOld.cfg", "Global.tmp" and the exported library indexes are such files.

#include <cstdint>

#include "common/files/cached_file.h"
#include "common/records/property_record.h"
#include "common/text/wide_string.h"

// A moving position in a cached file; reads may not pass limit.
struct OptQivFileCursor {
    QivFile* file = nullptr;
    int64_t position = 0;
    int64_t limit = 0;
};
void OptSinkQivFile(void* userData, const void* bytes, uint32_t count);
// Fails when position + count exceeds the limit.
bool OptSourceQivFile(void* userData, void* buffer, uint32_t count);

// Writes the binary form from start; returns the end position.
int64_t WriteOptToQivFile(QivOpt* opt, QivFile* file, int64_t start);
// Read the binary or the older form from start up to the file's size; throw the integer 1 on
// damage (QivFileError when the file itself fails).
void ReadOptFromQivFile(QivOpt* opt, QivFile* file, int64_t start);
void ReadOldOptFromQivFile(QivOpt* opt, QivFile* file, int64_t start);

inline constexpr int kSealedOptDigestSize = 16;

// Writes the tree and its seal from offset 0 and cuts anything the file held beyond them.
void WriteSealedOpt(QivOpt* opt, QivFile* file);
// True when the file carries either seal and its tree reads whole; the tree then holds it.
// A file whose seal fails leaves the tree as it was; one whose tree is damaged leaves it empty.
bool ReadSealedOpt(QivOpt* opt, QivFile* file);
// As ReadSealedOpt, telling which seal a file that reads whole carries (None: rejected).
enum class SealedOptForm { None, Current, Older };
SealedOptForm ReadSealedOptForm(QivOpt* opt, QivFile* file);

// Writes a new file beside path and renames it over path only once it is complete and on the
// disk; false (and the old file untouched) on any failure. On true the new file survives a
// power cut.
bool SaveSealedOptFile(QivOpt* opt, const QivWideString& path);
// Opens path and reads it as ReadSealedOpt does; false when it cannot be opened or is rejected.
// Save and load both remove the temporary files that a killed save of path left.
bool LoadSealedOptFile(QivOpt* opt, const QivWideString& path);
