#include "import/documents/qiv_chm.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>

#include "common/base/little_endian.h"
#include "common/files/file_system.h"
#include "common/text/wide_text.h"
#include "markup/import_engine.h"
#include "markup/reference_tables.h"
#include "platform/codepage.h"

namespace {

constexpr uint32_t kDirectoryHeaderSize = 84;
constexpr uint32_t kChunkEntriesStart = 20;
const char16_t kResetTableName[] =
    u"::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable";
const char16_t kContentName[] = u"::DataSpace/Storage/MSCompressed/Content";
const char16_t kControlDataName[] = u"::DataSpace/Storage/MSCompressed/ControlData";

int CompareNoCase(const std::u16string_view a, const std::u16string_view b) {
    return WideCompareNoCase(a.data(), int(a.size()), b.data(), int(b.size()));
}
bool SameNoCase(const std::u16string_view a, const std::u16string_view b) { return CompareNoCase(a, b) == 0; }
bool StartsNoCase(const std::u16string_view a, const std::u16string_view b) {
    return a.size() >= b.size() && SameNoCase(a.substr(0, b.size()), b);
}

// The extension from the last dot, or empty.
std::u16string_view Extension(std::u16string_view name) {
    const size_t dot = name.rfind(u'.');
    return dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot);
}
bool IsHtmlName(std::u16string_view name) {
    const std::u16string_view e = Extension(name);
    return SameNoCase(e, u".htm") || SameNoCase(e, u".html");
}
bool IsTextName(std::u16string_view name) { return SameNoCase(Extension(name), u".txt"); }

// Big-endian base-128 integer of a listing entry; reading stops at end.
uint64_t EncodedInteger(const uint8_t*& p, const uint8_t* end) {
    uint64_t value = 0;
    while (p < end) {
        const uint8_t b = *p++;
        value = (value << 7) | (b & 0x7F);
        if (!(b & 0x80)) break;
    }
    return value;
}

// The first word of a tag's text runs to the first blank outside double quotes.
std::vector<std::u16string> TagWords(const std::u16string& tag) {
    std::vector<std::u16string> words;
    std::u16string word;
    bool quoted = false;
    for (char16_t c : tag) {
        if (c == u'"') quoted = !quoted;
        if ((c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') && !quoted) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::u16string FirstWord(const std::u16string& tag) {
    const std::vector<std::u16string> words = TagWords(tag);
    return words.empty() ? std::u16string() : words.front();
}

}  // namespace

// ---- opening ----------------------------------------------------------------------------------

bool Qiv_CHM::ChmOpenArchiveFailed(const QivWideString& path, QivImport* engine) {
    engine_ = engine;
    const int handle = OpenExistingFile(path, false);
    if (handle == -1) return true;
    file_.Attach(handle, 16, 2);
    fileSize_ = uint64_t(file_.Size());
    if (ReadHeadersFailed()) return true;
    ReadListing();
    byName_.clear();
    byOffset_.clear();
    for (const auto& object : objects_) {
        byName_.push_back(object.get());
        byOffset_.push_back(object.get());
    }
    // Millions of names take seconds to sort: the comparisons poll now and then.
    uint32_t compared = 0;
    const auto poll = [&] {
        if (++compared % 4096 == 0) engine_->budget.Poll();
    };
    std::stable_sort(byName_.begin(), byName_.end(), [&](const Qiv_CHM_File* a, const Qiv_CHM_File* b) {
        poll();
        return CompareNoCase(a->name.View(), b->name.View()) < 0;
    });
    std::stable_sort(byOffset_.begin(), byOffset_.end(), [&](const Qiv_CHM_File* a, const Qiv_CHM_File* b) {
        poll();
        return a->offset < b->offset;
    });
    if (ReadCompressionFailed()) return true;
    SelectPages();
    SelectPictures();
    LoadPages();
    return false;
}

bool Qiv_CHM::ReadFileRange(uint64_t position, uint64_t count, uint8_t* buffer) {
    if (position > fileSize_ || count > fileSize_ - position) return false;
    if (count > 0) file_.Read(buffer, int(count), int64_t(position));
    return true;
}

bool Qiv_CHM::ReadHeadersFailed() {
    uint8_t header[96] = {};
    if (fileSize_ < 88 || !ReadFileRange(0, std::min<uint64_t>(96, fileSize_), header)) return true;
    const uint32_t version = GetLE32(header + 4);
    if (std::memcmp(header, "ITSF", 4) != 0 || (version != 2 && version != 3)) return true;
    if (version == 3 && fileSize_ < 96) return true;
    directoryOffset_ = GetLE64(header + 72);
    directoryLength_ = GetLE64(header + 80);
    if (GetLE32(header + 8) > directoryOffset_) return true;
    if (directoryOffset_ > fileSize_ || kDirectoryHeaderSize > fileSize_ - directoryOffset_) return true;
    if (directoryLength_ > fileSize_ - directoryOffset_ || directoryLength_ < kDirectoryHeaderSize) return true;
    contentOffset_ = version == 3 ? GetLE64(header + 88) : directoryOffset_ + directoryLength_;
    if (contentOffset_ > fileSize_) return true;

    uint8_t directory[kDirectoryHeaderSize];
    if (!ReadFileRange(directoryOffset_, kDirectoryHeaderSize, directory)) return true;
    if (std::memcmp(directory, "ITSP", 4) != 0 || GetLE32(directory + 4) != 1 ||
        GetLE32(directory + 8) != kDirectoryHeaderSize)
        return true;
    chunkSize_ = GetLE32(directory + 16);
    firstChunk_ = int32_t(GetLE32(directory + 32));
    directoryOffset_ += kDirectoryHeaderSize;
    directoryLength_ -= kDirectoryHeaderSize;
    // A chunk lies inside the directory; its size is checked before a buffer is made of it.
    return chunkSize_ < kChunkEntriesStart || chunkSize_ > kMaxChunkSize || chunkSize_ > directoryLength_;
}

// Each chunk once, and only chunks inside the directory: a chain back to itself ends.
void Qiv_CHM::ReadListing() {
    const uint64_t chunks = directoryLength_ / chunkSize_;
    std::set<uint64_t> visited;
    std::vector<uint8_t> chunk(chunkSize_);
    for (int64_t n = firstChunk_; n >= 0 && uint64_t(n) < chunks && visited.insert(uint64_t(n)).second;) {
        engine_->budget.Poll();
        if (!ReadFileRange(directoryOffset_ + uint64_t(n) * chunkSize_, chunkSize_, chunk.data())) break;
        if (std::memcmp(chunk.data(), "PMGL", 4) != 0) break;
        ReadListingChunk(chunk);
        n = int32_t(GetLE32(chunk.data() + 16));
    }
}

void Qiv_CHM::ReadListingChunk(const std::vector<uint8_t>& chunk) {
    const uint32_t freeArea = GetLE32(chunk.data() + 4);
    if (freeArea > chunk.size() - kChunkEntriesStart) return;
    const uint8_t* p = chunk.data() + kChunkEntriesStart;
    const uint8_t* end = chunk.data() + chunk.size() - freeArea;
    while (p < end) {
        const uint64_t nameLength = EncodedInteger(p, end);
        const uint64_t taken = std::min<uint64_t>(nameLength, uint64_t(end - p));
        std::u16string name(
            QivWideString::FromCodePage(p, int(taken), platform::CP_UTF8).View());
        p += taken;
        auto object = std::make_unique<Qiv_CHM_File>();
        object->section = uint32_t(EncodedInteger(p, end));
        object->offset = EncodedInteger(p, end);
        object->length = EncodedInteger(p, end);
        const size_t slashes = name.find_first_not_of(u'/');
        if (slashes == std::u16string::npos) continue;
        object->name = QivWideString::FromWideString(name.substr(slashes));
        objects_.push_back(std::move(object));
    }
}

Qiv_CHM_File* Qiv_CHM::FindChmFile(const QivWideString& name) const {
    const auto it = std::lower_bound(byName_.begin(), byName_.end(), name, [](const Qiv_CHM_File* a, const QivWideString& n) {
        return CompareNoCase(a->name.View(), n.View()) < 0;
    });
    return it != byName_.end() && SameNoCase((*it)->name.View(), name.View()) ? *it : nullptr;
}

// The three objects of the compressed section, each a stored object inside the file, and the
// values they give, all checked before anything is sized by them.
bool Qiv_CHM::ReadCompressionFailed() {
    const Qiv_CHM_File* resetTable = FindChmFile(QivWideString::FromWChars(kResetTableName));
    const Qiv_CHM_File* content = FindChmFile(QivWideString::FromWChars(kContentName));
    const Qiv_CHM_File* control = FindChmFile(QivWideString::FromWChars(kControlDataName));
    for (const Qiv_CHM_File* object : {resetTable, content, control}) {
        if (object == nullptr || object->section != 0) return true;
        if (object->offset > fileSize_ - contentOffset_ || object->length > fileSize_ - contentOffset_ - object->offset)
            return true;
    }
    uint8_t head[40];
    if (resetTable->length < 40 || ChmReadObject(*resetTable, head, 40, 0) != 40) return true;
    blockCount_ = GetLE32(head + 4);
    const uint32_t tableOffset = GetLE32(head + 12);
    uncompressedLength_ = GetLE64(head + 16);
    compressedLength_ = GetLE64(head + 24);
    blockLength_ = GetLE64(head + 32);
    if (GetLE32(head) != 2 || blockCount_ == 0) return true;
    if (tableOffset > resetTable->length || uint64_t(blockCount_) * 8 > resetTable->length - tableOffset) return true;

    uint8_t controlData[24];
    if (control->length < 24 || ChmReadObject(*control, controlData, 24, 0) != 24) return true;
    if (std::memcmp(controlData + 4, "LZXC", 4) != 0) return true;
    resetInterval_ = GetLE32(controlData + 12);
    windowSize_ = GetLE32(controlData + 16);
    if (GetLE32(controlData + 8) == 2) {
        resetInterval_ *= 32768;  // 64-bit products
        windowSize_ *= 32768;
    }
    if (windowSize_ < (1u << QivLZX::kMinWindowBits) || windowSize_ > (1u << QivLZX::kMaxWindowBits) ||
        (windowSize_ & (windowSize_ - 1)) != 0)
        return true;
    if (resetInterval_ == 0 || resetInterval_ % (windowSize_ / 2) != 0) return true;
    if (blockLength_ == 0 || blockLength_ > windowSize_) return true;
    blocksPerInterval_ = resetInterval_ / (windowSize_ / 2);
    if (blocksPerInterval_ > kMaxIntervalBytes / blockLength_) return true;
    intervalBytes_ = blockLength_ * blocksPerInterval_;
    windowExponent_ = 0;
    while ((uint64_t(1) << windowExponent_) < windowSize_) ++windowExponent_;

    // The block table: ascending starts inside the content, no block above twice its length.
    contentBase_ = contentOffset_ + content->offset;
    if (compressedLength_ > content->length) return true;
    // The table as read and as kept, the interval and the block read: each sized by the file's
    // values, all asked of the heap's room before any of them is made.
    engine_->budget.CheckRoomFor(2 * 8 * uint64_t(blockCount_) + intervalBytes_ + 2 * blockLength_);
    std::vector<uint8_t> table(size_t(blockCount_) * 8);
    if (!ReadFileRange(contentOffset_ + resetTable->offset + tableOffset, table.size(), table.data())) return true;
    blockTable_.resize(blockCount_);
    for (uint32_t i = 0; i < blockCount_; ++i) {
        blockTable_[i] = GetLE64(table.data() + 8 * size_t(i));
        const uint64_t end = i + 1 < blockCount_ ? GetLE64(table.data() + 8 * size_t(i + 1)) : compressedLength_;
        if (blockTable_[i] > end || end > compressedLength_ || end - blockTable_[i] > 2 * blockLength_) return true;
    }
    compressed_.reserve(size_t(2 * blockLength_));
    interval_.assign(size_t(intervalBytes_), 0);
    heldInterval_ = -1;
    return false;
}

// ---- reading ----------------------------------------------------------------------------------

uint64_t Qiv_CHM::ChmReadObject(const Qiv_CHM_File& object, uint8_t* buffer, uint64_t count, uint64_t position) {
    if (position >= object.length) return 0;
    count = std::min(count, object.length - position);
    if (object.section == 0) {
        // A stored object lies inside the file; each read of it counts, however often it is read.
        if (object.offset > fileSize_ || object.length > fileSize_) return 0;
        engine_->budget.ChargeDecoded(count);
        return ReadFileRange(contentOffset_ + object.offset + position, count, buffer) ? count : 0;
    }
    // A compressed object lies inside the uncompressed stream.
    if (object.offset > uncompressedLength_ || object.length > uncompressedLength_ - object.offset) return 0;
    uint64_t copied = 0;
    while (copied < count) {
        const uint64_t got = ReadChmCompressed(buffer + copied, count - copied, object.offset + position + copied);
        if (got == 0) break;
        copied += got;
    }
    return copied;
}

uint64_t Qiv_CHM::ReadChmCompressed(uint8_t* buffer, uint64_t count, uint64_t position) {
    if (intervalBytes_ == 0) return 0;
    const uint64_t k = position / intervalBytes_;
    const uint64_t start = k * intervalBytes_;
    const uint64_t length = DecodeChmInterval(false, k);
    if (start + length <= position) return 0;
    const uint64_t n = std::min(count, start + length - position);
    std::memcpy(buffer, interval_.data() + (position - start), size_t(n));
    return n;
}

// The interval after the one held continues the same decoder; any other starts at its own reset
// point, with the call count and translation position that a pass from the stream's start has
// there. An interval that failed once is not decoded again.
uint64_t Qiv_CHM::DecodeChmInterval(bool freshStart, uint64_t k) {
    if (heldInterval_ >= 0 && uint64_t(heldInterval_) == k) return heldLength_;
    if (failedIntervals_.count(k) != 0 || k >= IntervalCount()) return 0;
    const bool continuing = !freshStart && heldInterval_ >= 0 && uint64_t(heldInterval_) + 1 == k;
    heldInterval_ = -1;
    if (DecodeIntervalFailed(k, continuing)) {
        failedIntervals_.insert(k);
        return 0;
    }
    heldInterval_ = int64_t(k);
    heldLength_ = std::min(intervalBytes_, uncompressedLength_ - k * intervalBytes_);
    return heldLength_;
}

// Each pass over an interval is charged before it decodes: a book that asks for one range again
// and again runs out of budget instead of time.
bool Qiv_CHM::DecodeIntervalFailed(uint64_t k, bool continuing) {
    const uint64_t length = std::min(intervalBytes_, uncompressedLength_ - k * intervalBytes_);
    engine_->budget.ChargeDecoded(length);
    if (!continuing && StartAtIntervalFailed(k)) return true;
    lzx_.LzxReset();  // every interval starts at a reset point
    ++intervalsDecoded_;
    if (!DecodeIntervalBlocksFailed(k, true)) return false;
    // The stream's last frame ends with the data in most files, but some writers pad it to a
    // whole block (its last match runs past the data): the interval holding the frame is decoded
    // again with that block whole. The reset table may list one block more, where the stream
    // ends, so the frame is found by the stream's length.
    const uint64_t lastBlock = (uncompressedLength_ - 1) / blockLength_;
    if (lastBlock / blocksPerInterval_ != k) return true;
    engine_->budget.ChargeDecoded(length);
    if (StartAtIntervalFailed(k)) return true;
    lzx_.LzxReset();
    ++intervalsDecoded_;
    return DecodeIntervalBlocksFailed(k, false);
}

bool Qiv_CHM::StartAtIntervalFailed(uint64_t k) {
    if (lzx_.LzxInitFailed(windowExponent_)) return true;
    lzx_.LzxSetStreamPosition(uint32_t(k * blocksPerInterval_), int32_t(uint32_t(k * intervalBytes_)));
    return false;
}

// Each block gives one block length of output; the last one, when cut short, what is left of
// the stream.
bool Qiv_CHM::DecodeIntervalBlocksFailed(uint64_t k, bool cutLastBlock) {
    for (uint64_t i = 0; i < blocksPerInterval_; ++i) {
        engine_->budget.Poll();
        const uint64_t block = k * blocksPerInterval_ + i;
        if (block >= blockCount_) break;
        const uint64_t from = blockTable_[size_t(block)];
        const uint64_t to = block + 1 < blockCount_ ? blockTable_[size_t(block + 1)] : compressedLength_;
        const uint64_t outStart = block * blockLength_;
        if (outStart >= uncompressedLength_) break;
        const uint64_t out = cutLastBlock ? std::min(blockLength_, uncompressedLength_ - outStart) : blockLength_;
        compressed_.resize(size_t(to - from));
        if (!ReadFileRange(contentBase_ + from, to - from, compressed_.data())) return true;
        if (lzx_.LzxDecompressFailed(compressed_.data(), uint32_t(compressed_.size()), interval_.data() + i * blockLength_,
                                     int32_t(out)))
            return true;
    }
    return false;
}

// ---- pages --------------------------------------------------------------------------------------

// Help compilers list each piece of data once. A range listed under many names, or lying in or
// overlapping another page's range, is one page, at the place of its first name; the other names
// lead to it. An empty page names no data and stays, and so does a page that cannot be read (it
// takes no data from the pages after it).
bool Qiv_CHM::AddChmPage(Qiv_CHM_File& object) {
    if (object.inPages) return false;
    object.inPages = true;
    if (Qiv_CHM_File* page = TakenBy(object)) {
        object.takenBy = page;
        page->otherNames.push_back(&object);
        return false;
    }
    Take(object);
    pages_.push_back(&object);
    return true;
}

// The page or picture already taken whose range the object's lies in or overlaps: the one that
// holds its start, else the first one after its start; null when none.
Qiv_CHM_File* Qiv_CHM::TakenBy(const Qiv_CHM_File& object) const {
    if (object.length == 0 || !IsReadable(object)) return nullptr;
    const std::map<uint64_t, Qiv_CHM_File*>& taken = taken_[object.section != 0 ? 1 : 0];
    const auto after = taken.lower_bound(object.offset);
    if (after != taken.begin()) {
        Qiv_CHM_File* before = std::prev(after)->second;
        if (before->offset + before->length > object.offset) return before;
    }
    if (after != taken.end() && after->first - object.offset < object.length) return after->second;
    return nullptr;
}

// Every section other than 0 reads the one compressed stream.
void Qiv_CHM::Take(Qiv_CHM_File& object) {
    if (object.length != 0 && IsReadable(object)) taken_[object.section != 0 ? 1 : 0][object.offset] = &object;
}

// Names inside the help file may start with "/", as the directory's do.
Qiv_CHM_File* Qiv_CHM::LinkedObject(const std::u16string& name) const {
    const size_t start = name.find_first_not_of(u'/');
    if (start == std::u16string::npos) return nullptr;
    return FindChmFile(QivWideString::FromWideString(name.substr(start)));
}

Qiv_CHM_File* Qiv_CHM::ExistingPage(const std::u16string& name) const {
    Qiv_CHM_File* object = LinkedObject(name);
    return object != nullptr && object->length != 0 ? object : nullptr;
}

// The compressed bytes of the blocks that hold a compressed object.
uint64_t Qiv_CHM::CompressedSpan(const Qiv_CHM_File& object) const {
    if (object.length == 0 || object.offset > uncompressedLength_ || object.length > uncompressedLength_ - object.offset)
        return 0;
    const uint64_t first = object.offset / blockLength_;
    const uint64_t last = (object.offset + object.length - 1) / blockLength_;
    if (last >= blockCount_) return 0;
    const uint64_t end = last + 1 < blockCount_ ? blockTable_[size_t(last + 1)] : compressedLength_;
    return end - blockTable_[size_t(first)];
}

bool Qiv_CHM::InsideSection(const Qiv_CHM_File& object) const {
    const uint64_t size = object.section == 0 ? fileSize_ - contentOffset_ : uncompressedLength_;
    return object.offset <= size && object.length <= size - object.offset;
}

// Inside its section, and for a compressed object, no larger than its blocks can give (no LZX
// stream expands more): an object that is not is not decoded at all.
bool Qiv_CHM::IsReadable(const Qiv_CHM_File& object) const {
    if (object.length > kMaxObjectBytes || !InsideSection(object)) return false;
    return object.section == 0 || object.length <= QivLZX::kMaxExpansion * CompressedSpan(object);
}

// The buffer is sized once, for the length the directory states (which the data it spans can
// hold), once the heap has room for it: grown as the bytes come, the old buffer and the new would
// stand side by side.
bool Qiv_CHM::ReadWholeObject(const Qiv_CHM_File& object, std::vector<uint8_t>& bytes) {
    std::vector<uint8_t>().swap(bytes);
    if (!IsReadable(object)) return false;
    engine_->budget.CheckRoomFor(object.length);
    bytes.resize(size_t(object.length));
    if (ReadObjectInto(object, bytes.data())) return true;
    std::vector<uint8_t>().swap(bytes);
    return false;
}

bool Qiv_CHM::ReadWholeObject(const Qiv_CHM_File& object, QivMem& bytes) {
    bytes.Clear();
    if (!IsReadable(object)) return false;
    engine_->budget.CheckRoomFor(object.length);
    bytes.Allocate(int64_t(object.length));
    if (ReadObjectInto(object, bytes.Data())) return true;
    bytes.Clear();
    return false;
}

// The object's bytes into a buffer of its length, a piece at a time with a poll between pieces.
bool Qiv_CHM::ReadObjectInto(const Qiv_CHM_File& object, uint8_t* buffer) {
    constexpr uint64_t kStep = uint64_t(1) << 20;
    for (uint64_t done = 0; done < object.length;) {
        engine_->budget.Poll();
        const uint64_t want = std::min(kStep, object.length - done);
        const uint64_t got = ChmReadObject(object, buffer + done, want, done);
        if (got < want) return false;
        done += got;
    }
    return true;
}

Qiv_CHM_File* Qiv_CHM::FindChmContents() {
    const Qiv_CHM_File* windows = FindChmFile(QivWideString(u"#WINDOWS"));
    const Qiv_CHM_File* strings = FindChmFile(QivWideString(u"#STRINGS"));
    if (windows == nullptr || windows->length < 116 || strings == nullptr) return nullptr;
    uint8_t entry[116];
    if (ChmReadObject(*windows, entry, 116, 0) != 116) return nullptr;
    Qiv_CHM_Buf table;
    if (!ReadWholeObject(*strings, table.bytes)) return nullptr;
    const bool wide = GetLE32(entry + 8 + 4) != 0;
    // Every offset is checked; a string without its terminator ends the search. A string can be
    // as long as the table: the room for its copies is asked of the heap before they are made.
    const auto text = [&](uint32_t offset, std::u16string& out) {
        const std::vector<uint8_t>& b = table.bytes;
        if (offset >= b.size()) return false;
        out.clear();
        if (wide) {
            size_t end = offset;
            while (end + 1 < b.size() && GetLE16(b.data() + end) != 0) end += 2;
            if (end + 1 >= b.size()) return false;
            engine_->budget.CheckRoomFor(end - offset);
            out.reserve((end - offset) / 2);
            for (size_t i = offset; i < end; i += 2) out += char16_t(GetLE16(b.data() + i));
            return true;
        }
        const auto* start = b.data() + offset;
        const auto* zero = static_cast<const uint8_t*>(std::memchr(start, 0, b.size() - offset));
        if (zero == nullptr) return false;
        engine_->budget.CheckRoomFor(4 * uint64_t(zero - start));  // the decoded text and its copy
        out = QivWideString::FromAnsiBuffer(reinterpret_cast<const char*>(start), int(zero - start)).ToWideString();
        return true;
    };
    std::u16string title, name;
    if (!text(GetLE32(entry + 8 + 20), title)) return nullptr;  // read and, as the import resets it, dropped
    if (!text(GetLE32(entry + 8 + 96), name)) return nullptr;
    contentsIsSitemap_ = true;
    if (Qiv_CHM_File* found = ExistingPage(name)) return found;
    contentsIsSitemap_ = false;
    for (const uint32_t at : {GetLE32(entry + 8 + 100), GetLE32(entry + 8 + 104)}) {
        if (text(at, name))
            if (Qiv_CHM_File* found = ExistingPage(name)) return found;
    }
    return nullptr;
}

Qiv_CHM_File* Qiv_CHM::FindChmSystemContents() {
    const Qiv_CHM_File* system = FindChmFile(QivWideString(u"#SYSTEM"));
    if (system == nullptr || system->length < 4) return nullptr;
    std::vector<uint8_t> b;
    if (!ReadWholeObject(*system, b)) return nullptr;
    std::u16string contents;
    for (size_t at = 4; b.size() - at >= 5;) {
        engine_->budget.Poll();
        const uint16_t code = GetLE16(b.data() + at);
        const uint16_t length = GetLE16(b.data() + at + 2);
        if (length > b.size() - at - 4) break;
        const uint8_t* record = b.data() + at + 4;
        if (code == 0 || code == 3) {
            const auto* zero = static_cast<const uint8_t*>(std::memchr(record, 0, length));
            if (zero == nullptr) return nullptr;
            if (code == 0)
                contents = QivWideString::FromAnsiBuffer(reinterpret_cast<const char*>(record), int(zero - record))
                               .ToWideString();
        }
        at += 4 + size_t(length);
    }
    return ExistingPage(contents);
}

// A tag's text keeps its first kMaxTagUnits units (no name or link is longer); the rest of it is
// passed over up to its ">", so that a page of one endless tag costs no copy of itself.
std::u16string Qiv_CHM::ReadChmTag(Qiv_CHM_Buf& buffer, QivImport* engine) {
    const std::vector<uint8_t>& b = buffer.bytes;
    const auto skipTo = [&](uint8_t wanted) {
        if (buffer.cursor >= b.size()) return;
        const void* found = std::memchr(b.data() + buffer.cursor, wanted, b.size() - buffer.cursor);
        buffer.cursor = found != nullptr ? size_t(static_cast<const uint8_t*>(found) - b.data()) : b.size();
    };
    skipTo('<');
    if (buffer.cursor >= b.size()) return {};
    ++buffer.cursor;
    std::u16string tag;
    while (buffer.cursor < b.size() && b[buffer.cursor] != '>') {
        if (tag.size() >= kMaxTagUnits) {
            skipTo('>');
            break;
        }
        const uint8_t c = b[buffer.cursor++];
        if (c != '&') {
            tag += char16_t(c);
            continue;
        }
        std::u16string name;
        bool blank = false;
        for (; buffer.cursor < b.size() && b[buffer.cursor] != ';' && b[buffer.cursor] != '>'; ++buffer.cursor) {
            if (b[buffer.cursor] == ' ') blank = true;
            if (name.size() < kMaxTagUnits) name += char16_t(b[buffer.cursor]);
        }
        if (buffer.cursor < b.size() && b[buffer.cursor] == ';') ++buffer.cursor;
        if (blank) {
            tag += u"& ";
        } else if (!name.empty() && name[0] == u'#') {
            uint32_t code = 0;
            bool digits = name.size() > 1;
            for (size_t i = 1; i < name.size() && digits; ++i) {
                digits = name[i] >= u'0' && name[i] <= u'9';
                code = std::min<uint32_t>(code * 10 + uint32_t(name[i] - u'0'), 1000000);
            }
            if (digits && code == 160)
                tag += u' ';
            else if (digits && code >= 32 && code <= 65535 && code != 173)
                tag += char16_t(code);
        } else if (const int code = engine != nullptr ? engine->entities.FindCode(QivWideString::FromWideString(name)) : 0;
                   code > 0) {
            tag += char16_t(code);
        } else {
            tag += u'&' + name + u';';
        }
    }
    if (buffer.cursor < b.size()) ++buffer.cursor;  // the ">"
    if (tag.empty()) tag = u" ";  // "<>" is a tag, not the end
    return tag;
}

void Qiv_CHM::ReadChmSitemap(const Qiv_CHM_File& object) {
    Qiv_CHM_Buf buffer;
    if (!ReadWholeObject(object, buffer.bytes)) return;
    // Levels: 0 outside, 1 document, 2 body, 3 object.
    int level = 0;
    const std::u16string_view param = u"param name=\"Local\"";
    const std::u16string_view value = u"value=\"";
    for (std::u16string tag = ReadChmTag(buffer, engine_); !tag.empty(); tag = ReadChmTag(buffer, engine_)) {
        engine_->budget.Poll();
        const std::u16string word = FirstWord(tag);
        if (level == 0 && SameNoCase(word, u"HTML")) level = 1;
        else if (level == 1 && SameNoCase(word, u"/HTML")) level = 0;
        else if (level == 1 && SameNoCase(word, u"BODY")) level = 2;
        else if (level == 2 && SameNoCase(word, u"/BODY")) level = 1;
        else if (level == 2 && SameNoCase(word, u"OBJECT")) level = 3;
        else if (level == 3 && SameNoCase(word, u"/OBJECT")) level = 2;
        else if (level == 3 && StartsNoCase(tag, param) && tag.size() > param.size() + value.size()) {
            const int at = WideFindNoCase(tag.data(), int(tag.size()), value.data(), int(value.size()), 1);
            if (at == 0) continue;
            const size_t from = size_t(at - 1) + value.size();
            const size_t to = tag.find(u'"', from);
            const std::u16string name = tag.substr(from, to == std::u16string::npos ? std::u16string::npos : to - from);
            if (name.empty()) continue;
            if (Qiv_CHM_File* page = LinkedObject(name)) {
                if (IsTextName(page->name.View())) page->plainText = true;
                AddChmPage(*page);
            }
        }
    }
}

// The HTML and text objects a page links to (href= and src= words of its tags, the tag's name
// aside, between "HTML" and "/HTML"), in the order of their first link, each once, leaving out
// those in the page list already.
std::vector<Qiv_CHM_File*> Qiv_CHM::LinkedPages(const Qiv_CHM_File& page) {
    std::vector<Qiv_CHM_File*> linked;
    Qiv_CHM_Buf buffer;
    if (!ReadWholeObject(page, buffer.bytes)) return linked;
    std::set<const Qiv_CHM_File*> seen;
    bool inside = false;
    for (std::u16string tag = ReadChmTag(buffer, engine_); !tag.empty(); tag = ReadChmTag(buffer, engine_)) {
        engine_->budget.Poll();
        const std::vector<std::u16string> words = TagWords(tag);
        if (words.empty()) continue;
        if (!inside) {
            inside = SameNoCase(words[0], u"HTML");
            continue;
        }
        if (SameNoCase(words[0], u"/HTML")) break;
        for (size_t i = 1; i < words.size(); ++i) {
            const std::u16string& w = words[i];
            size_t skip = 0;
            if (StartsNoCase(w, u"href=\"")) skip = 6;
            else if (StartsNoCase(w, u"src=\"")) skip = 5;
            else continue;
            const size_t end = w.find(u'"', skip);
            const size_t length = end == std::u16string::npos ? std::u16string::npos : end - skip;
            Qiv_CHM_File* object = LinkedObject(w.substr(skip, length));
            if (object == nullptr || object->inPages) continue;
            if ((IsHtmlName(object->name.View()) || IsTextName(object->name.View())) && seen.insert(object).second)
                linked.push_back(object);
        }
    }
    return linked;
}

// Depth first: a linked HTML page is walked at once, and its linking page goes on after that
// link. The stack keeps, for each page in the walk, only the pages it links to, never its bytes:
// a page is read whole while its links are taken, one page at a time.
void Qiv_CHM::WalkChmLinks(Qiv_CHM_File& start) {
    struct Level {
        std::vector<Qiv_CHM_File*> linked;
        size_t next = 0;
    };
    std::vector<Level> stack;
    stack.push_back({LinkedPages(start)});
    while (!stack.empty()) {
        engine_->budget.Poll();
        Level& level = stack.back();
        if (level.next == level.linked.size()) {
            stack.pop_back();
            continue;
        }
        Qiv_CHM_File& page = *level.linked[level.next++];
        if (page.inPages) continue;
        if (!IsHtmlName(page.name.View())) {
            page.plainText = true;
            AddChmPage(page);
        } else if (AddChmPage(page)) {
            // A name of a page taken already is not walked: its data was.
            std::vector<Qiv_CHM_File*> linked = LinkedPages(page);
            stack.push_back({std::move(linked)});  // level is not used after this
        }
    }
}

void Qiv_CHM::SelectPages() {
    Qiv_CHM_File* contents = FindChmContents();
    if (contents == nullptr) {
        contents = FindChmSystemContents();
        contentsIsSitemap_ = true;  // a contents file named by "#SYSTEM" is a sitemap
    }
    if (contents != nullptr) {
        if (contentsIsSitemap_) {
            ReadChmSitemap(*contents);
        } else {
            AddChmPage(*contents);
            WalkChmLinks(*contents);
        }
    }
    for (Qiv_CHM_File* object : byName_) {
        engine_->budget.Poll();
        if (!object->inPages && IsHtmlName(object->name.View())) AddChmPage(*object);
    }
    for (Qiv_CHM_File* object : byName_) {
        engine_->budget.Poll();
        if (!object->inPages && IsTextName(object->name.View())) {
            object->plainText = true;
            AddChmPage(*object);
        }
    }
}

// The pictures (the objects with a picture kind) in directory order, the order they are fed in:
// one whose range lies in or overlaps a page's or an earlier picture's is no picture of its own.
void Qiv_CHM::SelectPictures() {
    for (const auto& object : objects_) {
        engine_->budget.Poll();
        if (object->inPages || object->length == 0) continue;
        const int kind = PictureKindFromExtension(object->name);
        if (kind == 0) continue;
        if (Qiv_CHM_File* taken = TakenBy(*object)) {
            object->takenBy = taken;
            continue;
        }
        Take(*object);
        object->pictureKind = kind;
    }
}

// Every page and picture loaded is handed to the engine: together they may not pass what the
// budget still lets the engine take.
void Qiv_CHM::Hold(uint64_t bytes) {
    const ImportBudget& budget = engine_->budget;
    const uint64_t left = uint64_t(std::max<int64_t>(budget.Limit() - budget.Handed(), 0));
    if (held_ > left || bytes > left - held_) throw ImportBudgetExceeded();
    held_ += bytes;
}

bool Qiv_CHM::LoadObject(Qiv_CHM_File& object) {
    if (!IsReadable(object)) return false;
    Hold(object.length);
    object.loaded = ReadWholeObject(object, object.bytes);
    if (!object.loaded) held_ -= object.length;
    return object.loaded;
}

// Pages and pictures in one pass in data-offset order, so that decoding moves forward through the
// compressed stream and decodes each interval once.
void Qiv_CHM::LoadPages() {
    for (Qiv_CHM_File* object : byOffset_) {
        engine_->budget.Poll();
        if (object->takenBy != nullptr) continue;
        if (object->inPages)
            LoadObject(*object);
        else if (object->pictureKind != 0 && !LoadObject(*object))
            object->pictureKind = 0;
    }
}

// Each page is a document under its name. The names it took come first, each a document name of
// the same document, so that links to them lead to it; its own name comes last and stays the
// name its links and anchors are read under.
void Qiv_CHM::EmitChmPages() {
    engine_->Reset();
    for (Qiv_CHM_File* page : pages_) {
        engine_->budget.Poll();
        for (const Qiv_CHM_File* other : page->otherNames)
            engine_->AppendChunk(kChunkMarker, kItemDocumentName, 0, other->name);
        engine_->AppendChunk(kChunkMarker, kItemDocumentName, 0, page->name);
        engine_->AppendMarker(page->plainText ? 12 : 11);
        engine_->AppendBytes(std::move(page->bytes));  // taken over, not copied
        engine_->AppendChunk(kChunkMarker, kItemDocumentEnd, 0, QivWideString());
    }
}

// The pictures loaded with the pages.
void Qiv_CHM::EmitChmPictures() {
    for (const auto& object : objects_) {
        engine_->budget.Poll();
        if (object->pictureKind == 0) continue;
        engine_->AppendPicture(uint8_t(object->pictureKind), 1, object->name, object->bytes.Data(),
                               object->bytes.Size());
        object->bytes.Clear();
    }
}
