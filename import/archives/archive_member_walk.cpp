/*
 * Steps through an archive header by header and unpacks chosen members, leaving header parsing and
 * decoding to the derived reader. EnsureHeader makes a member pending, and NextEntry, SkipEntry
 * and ExtractToFolder all start from it; PassData moves on to the next header. While a member
 * unpacks, the reader's decoder pushes its bytes into Emit, which updates the check value, writes
 * the file and reports progress. OpenArchive closes what was open before, and StartWalk must
 * follow it before a header can be read.
 */
#include "import/archives/archive_member_walk.h"

#include <zlib.h>

#include "common/files/path_names.h"
#include "platform/files.h"
#include "platform/native_path.h"

uint32_t ArchiveCrc32(uint32_t check, const uint8_t* data, int n) {
    return uint32_t(crc32(check, data, uInt(n)));
}

bool ArchiveMemberWalk::OpenArchive(const QivWideString& folder, const QivWideString& archive) {
    Close();
    const platform::FileHandle handle = platform::OpenFileExisting(platform::ToNativePath(archive.View()), false);
    if (handle == platform::kInvalidHandle)
        return false;
    archive_.Attach(handle, 16, 3);
    folder_ = AddTrailingBackslash(folder);
    return true;
}

void ArchiveMemberWalk::StartWalk(int64_t header) {
    cursor_ = header;
    state_ = kNoHeader;
    headersRead_ = 0;
    nameless_.Clear();
}

bool ArchiveMemberWalk::EnsureHeader() {
    if (state_ == kClosed)
        return false;
    while (state_ == kNoHeader) {
        // Polls before the 256th, 512th and each further such header, while the state is still
        // kNoHeader, so a poll that throws leaves nothing half read.
        if (walkPoll_ && (headersRead_ + 1) % kPollHeaders == 0 && !walkPoll_(walkPollUser_)) {
            Close();
            return false;
        }
        fault_ = ArchiveMemberFault::kNone;
        if (!ReadHeader()) {
            Close();
            return false;
        }
        ++headersRead_;
        state_ = kHeaderPending;
        // Passed over. Each header lies after the one before it, so the walk still ends.
        if (name_.IsEmpty()) {
            nameless_.AddPlace(headersRead_);
            PassData();
        }
    }
    return true;
}

// Does not move the walk: repeated calls return the same member until SkipEntry or ExtractToFolder
// passes it.
QivWideString ArchiveMemberWalk::NextEntry(int64_t& size) {
    if (!EnsureHeader())
        return QivWideString();
    size = size_;
    return name_;
}

// Counts on cursor_ still standing at the start of the member's data, so a Decode that changed it
// would send the walk to a wrong header.
void ArchiveMemberWalk::PassData() {
    cursor_ += packed_;
    state_ = kNoHeader;
}

void ArchiveMemberWalk::SkipEntry() {
    if (EnsureHeader())
        PassData();
}

namespace {

// Thrown out of the decoder when the progress function stops the member.
struct UnpackStopped {};

}  // namespace

void ArchiveMemberWalk::Emit(void* self, const uint8_t* data, int n) {
    auto* walk = static_cast<ArchiveMemberWalk*>(self);
    walk->crc_ = walk->check_(walk->crc_, data, n);
    walk->output_->Write(data, n);
    const int64_t done = walk->output_->Written();
    // Measured from the last report: with blocks of 65536 bytes, every 16th block brings one.
    if (walk->progress_ && done - walk->reported_ >= kProgressStep) {
        walk->reported_ = done;
        if (!walk->progress_(walk->progressUser_, done, walk->size_))
            throw UnpackStopped();
    }
}

// Runs the reader's decoder into the output; false when the data is damaged or the member was
// stopped.
bool ArchiveMemberWalk::Unpack(void* self, ArchiveMemberOutput& output) {
    auto* walk = static_cast<ArchiveMemberWalk*>(self);
    walk->output_ = &output;
    walk->crc_ = 0;
    walk->reported_ = 0;
    try {
        walk->Decode(&ArchiveMemberWalk::Emit, walk);
    } catch (const ArchiveFormatError&) {
        walk->output_ = nullptr;
        return false;
    } catch (const UnpackStopped&) {
        // A stopped member ends like a damaged one: WriteArchiveMember sets kDamaged and its
        // output is removed.
        walk->output_ = nullptr;
        return false;
    }
    walk->output_ = nullptr;
    // The reader's decoder may end early or run long without an error, so the length must match as
    // well as the check value.
    return walk->crc_ == walk->storedCheck_ && output.Written() == walk->size_;
}

QivWideString ArchiveMemberWalk::ExtractToFolder() {
    fault_ = ArchiveMemberFault::kNone;
    if (!EnsureHeader())
        return QivWideString();
    const QivWideString part = ArchiveMemberFileName(name_);
    // The first reason found stands: the reader's own refusal, then the size limits, then a stored
    // member whose two sizes differ.
    fault_ = Refusal(part);
    if (fault_ == ArchiveMemberFault::kNone && !ArchiveMemberSizeAllowed(size_, packed_, cursor_, archive_.Size()))
        fault_ = ArchiveMemberFault::kCapped;
    else if (fault_ == ArchiveMemberFault::kNone && stored_ && packed_ != size_)
        fault_ = ArchiveMemberFault::kDamaged;
    if (fault_ != ArchiveMemberFault::kNone) {
        PassData();
        return QivWideString();
    }
    // A member that cannot be written, or whose writing fails, is that member's fault alone: the
    // walk goes on at the next member.
    QivWideString path;
    try {
        path = WriteArchiveMember(QivWideString(folder_.ToWideString() + part.ToWideString()),
                                  &ArchiveMemberWalk::Unpack, this, fault_);
    } catch (...) {
        PassData();
        throw;
    }
    PassData();
    return path;
}

void ArchiveMemberWalk::Close() {
    CloseArchiveFile(archive_);
    state_ = kClosed;
}
