/*
 * Does the steps that archive readers share when they put one member on disk: cutting a stored
 * name down to its last part, judging the listed sizes, and writing the output. WriteArchiveMember
 * drives an ArchiveMemberOutput: it creates the file, lets the given function fill it, and keeps
 * it only on success. Any other way out runs the destructor, which removes the file.
 */
#include "import/archives/archive_member.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/files.h"
#include "platform/native_path.h"

ArchiveFormatError::ArchiveFormatError(const char* module, int line)
    : std::runtime_error(std::string(module) + ": " + std::to_string(line) + ": damaged compressed data"),
      line_(line) {}

QivWideString ArchiveMemberFileName(const QivWideString& name) {
    const std::u16string_view view = name.View();
    const size_t cut = view.find_last_of(u"/\\:");
    const std::u16string_view part = cut == std::u16string_view::npos ? view : view.substr(cut + 1);
    if (part.empty() || part == u"." || part == u"..")
        return QivWideString();
    return QivWideString::FromWideString(std::u16string(part));
}

bool ArchiveMemberSizeAllowed(int64_t unpacked, int64_t packed, int64_t dataStart, int64_t archiveSize) {
    if (unpacked < 0 || packed < 0 || unpacked > kMaxArchiveMemberSize)
        return false;
    // Bounds the ratio: 1000 packed bytes may claim at most 1032000 unpacked ones, and a member
    // with no packed bytes can only be empty.
    if (unpacked > packed * kMaxArchiveExpansion)
        return false;
    // Subtracting dataStart from the archive's size, instead of adding it to packed, keeps listed
    // values from overflowing a sum.
    return dataStart >= 0 && packed <= archiveSize - dataStart;
}

ArchiveMemberOutput::~ArchiveMemberOutput() {
    Discard();
}

ArchiveMemberFault ArchiveMemberOutput::Create(const QivWideString& path) {
    Discard();
    const std::string native = platform::ToNativePath(path.View());
    const platform::FileHandle handle = platform::CreateFileExclusive(native);
    if (handle == platform::kInvalidHandle)
        return errno == EEXIST || errno == ELOOP ? ArchiveMemberFault::kExists : ArchiveMemberFault::kCannotCreate;
    // Set only once the file is created here: Discard removes whatever path_ names, so a file that
    // stood there before stays untouched.
    path_ = native;
    cursor_ = 0;
    file_.Attach(handle, 16, 2);
    return ArchiveMemberFault::kNone;
}

void ArchiveMemberOutput::Write(const void* data, int n) {
    file_.Write(data, n, cursor_);
    cursor_ += n;
}

// path_ stays set until the close has succeeded, because Discard in the catch needs it; clearing
// it afterwards leaves the destructor nothing to remove.
void ArchiveMemberOutput::Keep() {
    try {
        file_.Close();
    } catch (const QivFileError&) {
        Discard();
        throw;
    }
    path_.clear();
}

void ArchiveMemberOutput::Discard() {
    if (path_.empty())
        return;
    // The file goes: what it holds is not wanted.
    file_.Abandon();
    platform::RemoveFile(path_);
    path_.clear();
}

QivWideString WriteArchiveMember(const QivWideString& path, ArchiveMemberUnpack unpack, void* reader,
                                 ArchiveMemberFault& fault) {
    ArchiveMemberOutput output;
    fault = output.Create(path);
    if (fault != ArchiveMemberFault::kNone)
        return QivWideString();
    if (!unpack(reader, output)) {
        fault = ArchiveMemberFault::kDamaged;
        return QivWideString();
    }
    output.Keep();
    return path;
}

void CloseArchiveFile(QivFile& file) {
    try {
        file.Close();
    } catch (const QivFileError&) {
        // Read only: nothing of ours is lost.
    }
}

void CopyArchiveBytes(QivFile& file, int64_t at, int64_t length, int piece, ArchiveByteSink sink, void* user) {
    std::vector<uint8_t> buffer(size_t(piece), 0);
    while (length > 0) {
        // Ends each piece at a multiple of its size: from 5000, with length 10000 and piece 4096,
        // the reads are 3192, 4096 and 2712 bytes.
        const int n = int(std::min<int64_t>(length, piece - at % piece));
        file.Read(buffer.data(), n, at);
        sink(user, buffer.data(), n);
        at += n;
        length -= n;
    }
}
