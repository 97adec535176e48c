#include "common/containers/option_file.h"

#include <algorithm>
#include <memory>

#include "common/files/format_constants.h"
#include "platform/files.h"
#include "platform/native_path.h"

namespace {

// QivFile counts bytes in an int; a value of up to 4 GiB goes through in pieces.
constexpr uint32_t kPiece = 1u << 30;

// Cluster geometry of option files: 64 KiB clusters, two of them.
constexpr int kClusterExponent = 16;
constexpr int kClusterCount = 2;

void ReadTree(QivOpt* opt, QivFile* file, int64_t start, int64_t limit, bool older) {
    OptQivFileCursor cursor{file, start, limit};
    if (older)
        opt->ReadBinaryOld(&OptSourceQivFile, &cursor);
    else
        opt->ReadBinary(&OptSourceQivFile, &cursor);
}

// The tree of the current form read whole into one block: the records keep their children there
// until they are walked (a large book list is so read without a record per value).
void ReadTreeShared(QivOpt* opt, QivFile* file, int64_t limit) {
    auto block = std::make_shared<QivOptBlock>();
    block->size = size_t(limit);
    block->bytes = std::make_unique_for_overwrite<uint8_t[]>(block->size);
    for (int64_t position = 0; position < limit;) {
        const int n = int(std::min<int64_t>(limit - position, kPiece));
        file->Read(block->bytes.get() + position, n, position);
        position += n;
    }
    opt->ReadBinaryShared(block);
}

}  // namespace

void OptSinkQivFile(void* userData, const void* bytes, uint32_t count) {
    auto* c = static_cast<OptQivFileCursor*>(userData);
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        const uint32_t n = std::min(count, kPiece);
        c->file->Write(p, int(n), c->position);
        c->position += n;
        p += n;
        count -= n;
    }
}

bool OptSourceQivFile(void* userData, void* buffer, uint32_t count) {
    auto* c = static_cast<OptQivFileCursor*>(userData);
    const bool pastEnd = ByteSourcePastEnd(buffer, c->position, count, c->limit);
    if (!buffer)
        return pastEnd;
    auto* p = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        const uint32_t n = std::min(count, kPiece);
        c->file->Read(p, int(n), c->position);
        c->position += n;
        p += n;
        count -= n;
    }
    return false;
}

int64_t WriteOptToQivFile(QivOpt* opt, QivFile* file, int64_t start) {
    OptQivFileCursor cursor{file, start};
    opt->WriteBinary(&OptSinkQivFile, &cursor);
    return cursor.position;
}

void ReadOptFromQivFile(QivOpt* opt, QivFile* file, int64_t start) {
    ReadTree(opt, file, start, file->Size(), false);
}

void ReadOldOptFromQivFile(QivOpt* opt, QivFile* file, int64_t start) {
    ReadTree(opt, file, start, file->Size(), true);
}

// ---- sealed option file -------------------------------------------------------------------------

void WriteSealedOpt(QivOpt* opt, QivFile* file) {
    const int64_t end = WriteOptToQivFile(opt, file, 0);
    file->WriteDigest(kSealedOptDigestSize, 1, kOptionFileSeed, 0, end);
    file->Truncate(end + kSealedOptDigestSize);
}

bool ReadSealedOpt(QivOpt* opt, QivFile* file) {
    return ReadSealedOptForm(opt, file) != SealedOptForm::None;
}

SealedOptForm ReadSealedOptForm(QivOpt* opt, QivFile* file) {
    const int64_t size = file->Size();
    if (size <= kSealedOptDigestSize)
        return SealedOptForm::None;
    const int64_t end = size - kSealedOptDigestSize;
    SealedOptForm form;
    if (file->VerifyDigest(kSealedOptDigestSize, 1, kOptionFileSeed, 0, end) == 0)
        form = SealedOptForm::Current;
    else if (file->VerifyDigest(kSealedOptDigestSize, 1, kOptionFileSeedOlder, 0, end) == 0)
        form = SealedOptForm::Older;
    else
        return SealedOptForm::None;
    try {
        // The tree may not reach into the seal.
        if (form == SealedOptForm::Older)
            ReadTree(opt, file, 0, end, true);
        else
            ReadTreeShared(opt, file, end);
    } catch (int) {
        opt->Clear();
        return SealedOptForm::None;
    }
    return form;
}

bool SaveSealedOptFile(QivOpt* opt, const QivWideString& path) {
    const std::string native = platform::ToNativePath(path.View());
    // What a save that was killed left beside the file goes first.
    platform::RemoveStaleTemporaries(native);
    platform::ReplacementFile replacement(native);
    if (replacement.Handle() == platform::kInvalidHandle)
        return false;
    try {
        // The cache closes its own handle; the replacement keeps the other for its commit.
        const platform::FileHandle handle = platform::DuplicateHandle(replacement.Handle());
        if (handle == platform::kInvalidHandle)
            return false;
        QivFile file;
        file.Attach(handle, kClusterExponent, kClusterCount);
        WriteSealedOpt(opt, &file);
        file.Close();
    } catch (const QivFileError&) {
        return false;
    }
    return replacement.Commit();
}

bool LoadSealedOptFile(QivOpt* opt, const QivWideString& path) {
    const std::string native = platform::ToNativePath(path.View());
    platform::RemoveStaleTemporaries(native);
    const platform::FileHandle handle = platform::OpenFileExisting(native, false);
    if (handle == platform::kInvalidHandle)
        return false;
    try {
        QivFile file;
        file.Attach(handle, kClusterExponent, kClusterCount);
        return ReadSealedOpt(opt, &file);
    } catch (const QivFileError&) {
        return false;
    }
}
