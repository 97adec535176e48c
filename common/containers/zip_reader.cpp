#include "common/containers/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/files/file_system.h"
#include "common/base/little_endian.h"
#include "common/files/path_names.h"
#include "common/text/text_utils.h"
#include "common/text/wide_text.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/memory_stream.h"
#include "platform/native_path.h"

namespace {

constexpr uint32_t kEndOfCentralDirectory = 0x06054B50;
constexpr uint32_t kCentralHeader = 0x02014B50;
constexpr uint32_t kLocalHeader = 0x04034B50;
constexpr uint32_t kZip64EndRecord = 0x06064B50;
constexpr uint32_t kDigitalSignature = 0x05054B50;
constexpr int kEndRecordSize = 22;
constexpr int64_t kEndRecordSearch = 4194304;  // further positions tried before giving up
constexpr int kPiece = 262144;                 // 256 KiB pieces in and out
constexpr uint16_t kUtf8NameFlag = 0x0800;
// Deflate cannot expand data by more than about 1032 to 1: a member that claims more is damaged.
constexpr int64_t kMaxInflateRatio = 1032;

// Closes a file handle when it goes out of scope.
struct HandleCloser {
    platform::FileHandle handle;
    ~HandleCloser() {
        if (handle != platform::kInvalidHandle)
            platform::CloseFile(handle);
    }
};

// True when existing is a regular file (not a link) with the same bytes as fresh.
bool HoldsSameBytes(const std::string& existing, const std::string& fresh) {
    const uint32_t attributes = platform::PathAttributes(existing);
    if (attributes == platform::kInvalidAttributes ||
        (attributes & (platform::kAttrDirectory | platform::kAttrReparsePoint)) != 0)
        return false;
    const HandleCloser a{platform::OpenFileExisting(existing, false)};
    const HandleCloser b{platform::OpenFileExisting(fresh, false)};
    if (a.handle == platform::kInvalidHandle || b.handle == platform::kInvalidHandle ||
        platform::SeekFile(a.handle, 0, 2) != platform::SeekFile(b.handle, 0, 2) ||
        platform::SeekFile(a.handle, 0, 0) != 0 || platform::SeekFile(b.handle, 0, 0) != 0)
        return false;
    std::vector<uint8_t> x(kPiece), y(kPiece);
    for (;;) {
        const int64_t n = platform::ReadFile(a.handle, x.data(), kPiece);
        if (n < 0 || platform::ReadFile(b.handle, y.data(), kPiece) != n || std::memcmp(x.data(), y.data(), size_t(n)) != 0)
            return false;
        if (n < kPiece)
            return true;
    }
}

}  // namespace

QivZIP::~QivZIP() = default;

bool QivZIP::Open(const QivWideString& archive, const QivWideString& folder) {
    Close();
    const int handle = OpenExistingFile(archive, false);
    if (handle < 0)
        return false;
    archive_.Attach(handle, 20, 3);
    folder_ = AddTrailingBackslash(folder);
    targetBuffer_ = nullptr;
    targetStream_ = nullptr;
    position_ = FindCentralDirectory();
    walking_ = false;
    spans_.clear();
    recordsRead_ = 0;
    stopped_ = false;
    shared_.Clear();
    nameless_.Clear();
    entriesRead_ = 0;
    endedOnDamage_ = false;
    damagedName_.clear();
    state_ = kNoMember;
    open_ = true;
    return true;
}

void QivZIP::Close() {
    if (!open_)
        return;
    open_ = false;
    state_ = kClosed;
    spans_.clear();
    archive_.Close();
}

int64_t QivZIP::FindCentralDirectory() {
    int64_t p = archive_.Size() - kEndRecordSize;
    if (p < 0)
        return 0;
    const int64_t lowest = std::max<int64_t>(0, p - kEndRecordSearch);
    std::vector<uint8_t> block;
    // Backwards in blocks, one candidate position after the other from the end: the last end
    // record wins.
    while (p >= lowest) {
        const int64_t start = std::max(lowest, p - 65535);
        const int n = int(p - start + 4);
        block.resize(size_t(n));
        archive_.Read(block.data(), n, start);
        for (int64_t q = p; q >= start; --q)
            if (GetLE32(&block[size_t(q - start)]) == kEndOfCentralDirectory)
                return archive_.ReadU32At(q + 16);
        p = start - 1;
    }
    return 0;
}

// Reads the record at the position. kFailed when it runs past the end of the archive, has
// negative sizes that would walk backwards, or is not a member's header; kNameless when its name
// is empty once decoded; kShared when it names bytes of a member read before. A nameless entry
// takes no bytes: a member after it that names them is read.
QivZIP::Record QivZIP::ReadRecord() {
    const int64_t size = archive_.Size();
    if (position_ < 0 || position_ + 30 > size)
        return Record::kFailed;
    const uint32_t signature = archive_.ReadU32At(position_);
    if (signature == kLocalHeader) {
        const int64_t p = position_;
        ReadSharedFields(p + 6);
        const int nameLength = archive_.ReadU16At(p + 26);
        const int extraLength = archive_.ReadU16At(p + 28);
        position_ += 30;
        if (compressedSize_ < 0 || position_ + nameLength + compressedSize_ + extraLength > size) {
            if (position_ + nameLength <= size) {
                damagedName_ = archive_.ReadStringAt(nameLength, position_);
                damagedUtf8Name_ = utf8Name_;
            }
            return Record::kFailed;
        }
        name_ = archive_.ReadStringAt(nameLength, position_);
        position_ += nameLength + extraLength;
        nextRecord_ = position_ + compressedSize_;
        central_ = false;
        walking_ = true;
        if (MemberName().IsEmpty())
            return Record::kNameless;
        return TakeSpan(p, nextRecord_) ? Record::kMember : Record::kShared;
    }
    if (signature == kCentralHeader) {
        // A walk through the local headers ends where the central directory begins: its
        // entries name the members that were just listed.
        if (walking_ || position_ + 46 > size)
            return Record::kFailed;
        const int64_t p = position_;
        ReadSharedFields(p + 8);
        const int nameLength = archive_.ReadU16At(p + 28);
        const int lengths = nameLength + archive_.ReadU16At(p + 30) + archive_.ReadU16At(p + 32);
        if (p + 46 + lengths > size)
            return Record::kFailed;
        name_ = archive_.ReadStringAt(nameLength, p + 46);
        nextRecord_ = p + 46 + lengths;
        if (MemberName().IsEmpty())
            return Record::kNameless;
        const int64_t header = archive_.ReadU32At(p + 42);
        const int64_t end = MemberEnd(header);
        if (end >= 0 && !TakeSpan(header, end))
            return Record::kShared;
        position_ = header;
        central_ = true;
        return Record::kMember;
    }
    return Record::kFailed;
}

int64_t QivZIP::MemberEnd(int64_t header) {
    const int64_t size = archive_.Size();
    if (compressedSize_ < 0 || header + 30 > size || archive_.ReadU32At(header) != kLocalHeader)
        return -1;
    const int64_t data = header + 30 + archive_.ReadU16At(header + 26) + archive_.ReadU16At(header + 28);
    return data + compressedSize_ <= size ? data + compressedSize_ : -1;
}

bool QivZIP::TakeSpan(int64_t start, int64_t end) {
    const auto after = spans_.lower_bound(start);
    const bool meetsNext = after != spans_.end() && after->first < end;
    const bool meetsPrevious = after != spans_.begin() && std::prev(after)->second > start;
    if (meetsNext || meetsPrevious)
        return false;
    spans_.emplace_hint(after, start, end);
    return true;
}

// Local and central headers share a run of fields: flags, method, time, date, CRC and the two
// sizes; at is where the flags stand.
void QivZIP::ReadSharedFields(int64_t at) {
    utf8Name_ = (archive_.ReadU16At(at) & kUtf8NameFlag) != 0;
    method_ = uint32_t(archive_.ReadU16At(at + 2));
    storedCrc_ = archive_.ReadU32At(at + 8);
    compressedSize_ = int32_t(archive_.ReadU32At(at + 12));
    uncompressedSize_ = int32_t(archive_.ReadU32At(at + 16));
}

// The walk through the central directory ends at the end record (or the records that may
// precede it), a walk through the local headers where the central directory or the end record
// begins: every member has been seen.
bool QivZIP::AtArchiveEnd() {
    if (position_ < 0 || position_ + 4 > archive_.Size())
        return false;
    const uint32_t signature = archive_.ReadU32At(position_);
    if (signature == kEndOfCentralDirectory || signature == kZip64EndRecord || signature == kDigitalSignature)
        return true;
    return walking_ && signature == kCentralHeader;
}

bool QivZIP::EnsureMember() {
    if (state_ == kClosed)
        return false;
    while (state_ == kNoMember) {
        if (walkPoll_ && ++recordsRead_ % kPollRecords == 0 && !walkPoll_(walkPollUser_)) {
            stopped_ = true;
            Close();
            return false;
        }
        damagedName_.clear();
        const Record record = ReadRecord();
        if (record != Record::kFailed)
            ++entriesRead_;
        switch (record) {
        case Record::kMember:
            state_ = kMemberPending;
            break;
        case Record::kShared:
            // Passed over. Each record lies after the one before it, so the walk still ends.
            if (const QivWideString name = MemberName(); !sharedFilter_ || sharedFilter_(sharedFilterUser_, name.View()))
                shared_.Add(name);
            position_ = nextRecord_;
            break;
        case Record::kNameless:
            // Passed over: no caller can list it, and an empty name is the walk's end to them.
            nameless_.AddPlace(entriesRead_);
            position_ = nextRecord_;
            break;
        case Record::kFailed:
            endedOnDamage_ = !AtArchiveEnd();
            if (!endedOnDamage_)
                damagedName_.clear();
            Close();
            return false;
        }
    }
    return true;
}

void QivZIP::DropMember() {
    position_ = nextRecord_;
    state_ = kNoMember;
}

QivWideString QivZIP::DamagedMemberName() const {
    if (!endedOnDamage_ || damagedName_.empty())
        return QivWideString();
    if (damagedUtf8Name_)
        return QivWideString::FromCodePage(damagedName_.data(), int(damagedName_.size()), platform::CP_UTF8);
    QivWideString name;
    name.AssignAnsiString(OemToAnsiText(damagedName_));
    return name;
}

QivWideString QivZIP::MemberName() const {
    if (utf8Name_)
        return QivWideString::FromCodePage(name_.data(), int(name_.size()), platform::CP_UTF8);
    QivWideString name;
    name.AssignAnsiString(OemToAnsiText(name_));
    return name;
}

QivWideString QivZIP::NextEntry(int64_t& size) {
    if (!EnsureMember())
        return QivWideString();
    size = uncompressedSize_;
    return MemberName();
}

void QivZIP::SkipEntry() {
    if (EnsureMember())
        DropMember();
}

// Moves the position from a central entry's local header to the member's data.
bool QivZIP::SeekData() {
    if (!central_)
        return true;
    if (position_ + 30 > archive_.Size() || archive_.ReadU32At(position_) != kLocalHeader)
        return false;
    position_ += 30 + archive_.ReadU16At(position_ + 26) + archive_.ReadU16At(position_ + 28);
    return true;
}

bool QivZIP::SizesPlausible() const {
    if (compressedSize_ < 0 || uncompressedSize_ < 0 || position_ + compressedSize_ > archive_.Size())
        return false;
    // A stored member is its own bytes: any other size is damage, and must not size a buffer.
    if (method_ == 0)
        return uncompressedSize_ == compressedSize_;
    return uncompressedSize_ <= int64_t(compressedSize_) * kMaxInflateRatio + 1024;
}

void QivZIP::Deliver(const uint8_t* data, int n) {
    runningCrc_ = uint32_t(crc32(runningCrc_, data, uInt(n)));
    produced_ += n;
    if (targetBuffer_ != nullptr) {
        const int64_t room = uncompressedSize_ - outputPosition_;
        const int64_t m = std::min<int64_t>(n, std::max<int64_t>(room, 0));
        if (m > 0)
            std::memcpy(targetBuffer_->Data() + outputPosition_, data, size_t(m));
        outputPosition_ += m;
    } else if (targetStream_ != nullptr) {
        outputPosition_ += targetStream_->Write(data, n);
    } else {
        output_.WriteBytes(outputPosition_, data, n);
    }
}

bool QivZIP::GoOn() {
    if (progress_ && !progress_(progressUser_, produced_, uncompressedSize_))
        stopped_ = true;
    return !stopped_;
}

void QivZIP::CopyStored() {
    // No larger than the member: most members are small, and a large buffer is costly to map.
    // Not cleared: every byte is read into first.
    const std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t(std::clamp<int64_t>(compressedSize_, 1, kPiece))]);
    int64_t remaining = compressedSize_;
    // The first piece ends on a 256 KiB boundary of the archive, the later ones start on one.
    int64_t piece = std::min<int64_t>(remaining, kPiece - position_ % kPiece);
    while (remaining > 0) {
        archive_.ReadBytes(position_, buffer.get(), int(piece));
        Deliver(buffer.get(), int(piece));
        remaining -= piece;
        piece = std::min<int64_t>(remaining, kPiece);
        if (!GoOn())
            return;
    }
}

void QivZIP::Inflate() {
    // Ended however the extraction ends: a read that fails or a target that cannot grow throws.
    struct Inflater {
        z_stream z{};
        bool started = inflateInit2(&z, -15) == Z_OK;
        ~Inflater() {
            if (started) inflateEnd(&z);
        }
    } inflater;
    if (!inflater.started)
        return;
    z_stream& z = inflater.z;
    // Each buffer no larger than the member's stated size: a lie costs more rounds, nothing else.
    const int64_t inSize = std::clamp<int64_t>(compressedSize_, 1, kPiece);
    const int64_t outSize = std::clamp<int64_t>(uncompressedSize_, 1, kPiece);
    const std::unique_ptr<uint8_t[]> in(new uint8_t[size_t(inSize)]), out(new uint8_t[size_t(outSize)]);
    int64_t read = 0;
    for (;;) {
        if (z.avail_in == 0) {
            const int64_t n = std::clamp<int64_t>(compressedSize_ - read, 0, inSize);
            if (n >= 1) {
                archive_.ReadBytes(position_, in.get(), int(n));
                read += n;
            }
            z.next_in = in.get();
            z.avail_in = uInt(n);
        }
        if (z.avail_out == 0) {
            z.next_out = out.get();
            z.avail_out = uInt(outSize);
        }
        uint8_t* start = z.next_out;
        const uLong totalBefore = z.total_out;
        const int result = inflate(&z, Z_SYNC_FLUSH);
        const int produced = int(z.total_out - totalBefore);
        if (produced > 0)
            Deliver(start, produced);
        if (result != Z_OK || produced_ >= uncompressedSize_ || (produced > 0 && !GoOn()))
            break;
    }
}

// The shared steps of the three extractions; the target is set up by the caller, except the
// folder's output file, which is opened by ExtractToFolder between the checks and the copy.
bool QivZIP::Extract(Target target) {
    outputPosition_ = 0;
    produced_ = 0;
    runningCrc_ = 0;
    stopped_ = false;
    if (method_ == 0)
        CopyStored();
    else
        Inflate();
    if (target == Target::Folder)
        output_.Close();
    DropMember();
    // A wrong CRC-32, or data longer or shorter than the member's size, is a failure: what was
    // delivered must not pass for the member. So is a stopped extraction.
    return !stopped_ && runningCrc_ == storedCrc_ && produced_ == uncompressedSize_;
}

QivWideString QivZIP::ExtractToFolder() {
    stopped_ = false;
    targetBuffer_ = nullptr;
    targetStream_ = nullptr;
    createFailed_ = false;
    if (!EnsureMember())
        return QivWideString();
    if (!SeekData() || !SizesPlausible()) {
        DropMember();
        return QivWideString();
    }
    // Members in sub-folders land flat in the folder; a folder entry ("dir/") or a name part
    // that names no file ("." or "..") is skipped.
    const QivWideString part = ExtractName(StrReplaceChar(MemberName(), u'/', QivWideString(u"\\")));
    if (part.IsEmpty() || part.View() == u"." || part.View() == u"..") {
        DropMember();
        return QivWideString();
    }
    const QivWideString path(folder_.ToWideString() + part.ToWideString());
    // The member is written under a new name beside its place and put there only when whole and
    // checked. Whatever holds the name already, a file or a link to anywhere, is replaced (never
    // written through); a file with the same bytes is kept as it is.
    const std::string target = platform::ToNativePath(path.View());
    platform::ReplacementFile file(target, platform::ReplacementFile::OldFile::kDiscarded);
    // The output closes its own handle; the file's handle keeps the temporary file locked.
    const int handle = platform::DuplicateHandle(file.Handle());
    if (handle < 0) {
        createFailed_ = true;
        DropMember();
        return QivWideString();
    }
    output_.Attach(handle, 16, 2);
    bool ok = false;
    try {
        ok = Extract(Target::Folder);
    } catch (...) {
        output_.Abandon();
        if (state_ == kMemberPending)
            DropMember();
        throw;
    }
    // A file with the same bytes stays as it is; the temporary file goes with file.
    if (ok && HoldsSameBytes(target, file.TemporaryPath()))
        return path;
    if (ok && file.Commit())
        return path;
    return QivWideString();
}

void QivZIP::ExtractToBuffer(QivMem& buffer) {
    stopped_ = false;
    targetStream_ = nullptr;
    targetBuffer_ = nullptr;
    buffer.Clear();
    if (!EnsureMember())
        return;
    if (!SeekData() || !SizesPlausible() || uncompressedSize_ > kMaxBufferMember) {
        DropMember();
        return;
    }
    buffer.Allocate(uncompressedSize_);
    targetBuffer_ = &buffer;
    const bool ok = Extract(Target::Buffer);
    targetBuffer_ = nullptr;
    if (!ok)
        buffer.Clear();
}

void QivZIP::ExtractToStream(platform::MemoryStream* stream) {
    stopped_ = false;
    targetBuffer_ = nullptr;
    targetStream_ = nullptr;
    if (stream == nullptr || !EnsureMember())
        return;
    if (!SeekData() || !SizesPlausible()) {
        DropMember();
        return;
    }
    streamStart_ = stream->Position();
    targetStream_ = stream;
    const bool ok = Extract(Target::Stream);
    targetStream_ = nullptr;
    if (!ok)
        stream->SetSize(streamStart_);
}
