#include "import/documents/qiv_lit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/base/little_endian.h"
#include "common/files/cached_file.h"
#include "common/files/file_system.h"
#include "common/text/text_utils.h"
#include "common/text/wide_text.h"
#include "import/documents/lit_tables.h"
#include "import/documents/qiv_lzx.h"
#include "markup/import_engine.h"

namespace {

constexpr uint32_t kPrimaryHeaderSize = 40;
constexpr uint32_t kFirstBlockSize = 80;
constexpr uint32_t kDirectoryHeaderSize = 32;
constexpr uint32_t kChunkEntriesStart = 48;
constexpr uint32_t kMinChunkSize = kChunkEntriesStart + 2;  // room for the header and the count
constexpr int kUtf8Codepage = -3;
constexpr char16_t kStorage[] = u"::DataSpace/Storage/";
constexpr uint64_t kEntriesPerPoll = 65536;  // of a reset table walked

int CompareNoCase(std::u16string_view a, std::u16string_view b) {
    return WideCompareNoCase(a.data(), int(a.size()), b.data(), int(b.size()));
}
bool SameNoCase(std::u16string_view a, std::u16string_view b) { return CompareNoCase(a, b) == 0; }

// The UTF-16 units of a code, a surrogate pair past the basic plane (a code past the last plane
// keeps its low 16 bits); how many.
size_t Utf16Units(unsigned code, char16_t (&units)[2]) {
    if (code >= 0x10000 && code <= 0x10FFFF) {
        code -= 0x10000;
        units[0] = char16_t(0xD800 + (code >> 10));
        units[1] = char16_t(0xDC00 + (code & 0x3FF));
        return 2;
    }
    units[0] = char16_t(code);
    return 1;
}

void AppendUnit(std::u16string& text, unsigned code) {
    char16_t units[2];
    text.append(units, Utf16Units(code, units));
}

// The first UTF-8 character of text, taken off its front; false at its end or at an invalid or
// cut sequence.
bool NextUtf8Char(std::string_view& text, unsigned& code) {
    if (text.empty()) return false;
    const int length =
        DecodeUtf8Char(reinterpret_cast<const uint8_t*>(text.data()), unsigned(std::min<size_t>(text.size(), 6)), code);
    if (length < 0) return false;
    text.remove_prefix(size_t(length));
    return true;
}

// UTF-8 to UTF-16 up to the first invalid or cut sequence.
std::u16string Utf8UntilInvalid(const uint8_t* p, size_t n) {
    std::u16string text;
    std::string_view rest(reinterpret_cast<const char*>(p), n);
    unsigned code = 0;
    while (NextUtf8Char(rest, code)) AppendUnit(text, code);
    return text;
}

// Big-endian base-128 integer of a directory entry; every byte takes one from the budget.
uint64_t EncodedInteger(const uint8_t*& p, uint64_t& budget) {
    uint64_t value = 0;
    while (budget > 0) {
        const uint8_t b = *p++;
        --budget;
        value = (value << 7) | (b & 0x7F);
        if (!(b & 0x80)) break;
    }
    return value;
}

// A manifest item's file name: the source name's last part, unsafe characters as "_".
QivWideString SafeFileName(const std::u16string& source) {
    const size_t cut = source.find_last_of(u"/\\:");
    std::u16string name = cut == std::u16string::npos ? source : source.substr(cut + 1);
    for (char16_t& c : name)
        if (c < 32 || c == 127 || std::u16string_view(u"\"*;<>?|").find(c) != std::u16string_view::npos) c = u'_';
    return QivWideString::FromWideString(name);
}

// The standard registry form of a 16-byte identifier, upper-case digits in braces.
std::string GuidText(const uint8_t* p) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", GetLE32(p), GetLE16(p + 4),
                  GetLE16(p + 6), p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15]);
    return text;
}

int SignificantBits(uint32_t value) {
    int bits = 0;
    for (; value != 0; value >>= 1) ++bits;
    return bits;
}

QivWideString StorageName(const QivWideString& section, std::u16string_view rest) {
    return QivWideString::FromWideString(std::u16string(kStorage) + section.ToWideString() + std::u16string(rest));
}

QivWideString ResetTableName(const QivWideString& section) {
    return StorageName(section, u"/Transform/{0A9007C6-4076-11D3-8789-0000F8105754}/InstanceData/ResetTable");
}

}  // namespace

// ---- the file -----------------------------------------------------------------------------------

// The open file: reads that would pass its end fail instead.
class QivLit::Reader {
public:
    bool OpenFailed(const QivWideString& path) {
        const int handle = OpenExistingFile(path, false);
        if (handle == -1) return true;
        file_.Attach(handle, 18, 4);
        size_ = uint64_t(file_.Size());
        return false;
    }
    uint64_t Size() const { return size_; }
    bool Inside(uint64_t position, uint64_t count) const { return position <= size_ && count <= size_ - position; }
    bool Read(uint64_t position, uint64_t count, uint8_t* buffer) {
        if (!Inside(position, count)) return false;
        if (count > 0) file_.Read(buffer, int(count), int64_t(position));
        return true;
    }

private:
    QivFile file_;
    uint64_t size_ = 0;
};

void QivLit::Clear() {
    engine_ = nullptr;
    path_ = QivWideString();
    fileSize_ = 0;
    headerLength_ = secondaryLength_ = pieceCount_ = 0;
    contentStart_ = contentOffset_ = 0;
    directoryChunkSize_ = directoryCheck_ = indexChunkSize_ = indexCheck_ = 0;
    pieces_.clear();
    entries_.clear();
    sections_.clear();
    storages_.clear();
    held_.clear();
    heldStream_ = 0;
    heldWindow_ = -1;
    for (auto& group : manifest_) group.clear();
    spine_.clear();
    work_.clear();
    feed_ = {};
    byName_.clear();
    byId_.clear();
    byIdNoCase_.clear();
    loadedBytes_ = 0;
    textStarted_ = false;
    sectionsDecoded_ = 0;
    windowsDecoded_ = 0;
    sectionTooLarge_ = false;
}

bool QivLit::OpenLitFileFailed(const QivWideString& path, QivImport* engine) {
    Clear();
    engine_ = engine;
    path_ = path;
    {
        Reader file;  // closed on every way out of this block
        if (file.OpenFailed(path)) return true;
        fileSize_ = file.Size();
        if (ReadHeadersFailed(file) || ReadDirectoryFailed(file)) return true;
        uint8_t index[16];
        if (!file.Read(pieces_[2].offset, sizeof index, index) || GetLE32(index + 8) != indexChunkSize_ ||
            GetLE32(index + 12) != indexCheck_)
            return true;
        if (pieces_[3].size != 16 || pieces_[4].size != 16) return true;
    }
    for (const QivLitEntry& entry : entries_) byName_.push_back(&entry);
    std::stable_sort(byName_.begin(), byName_.end(), [](const QivLitEntry* a, const QivLitEntry* b) {
        return CompareNoCase(a->name.View(), b->name.View()) < 0;
    });
    if (ReadSectionNamesFailed() || !FindLitEntry(u"/meta") || ReadManifestFailed()) return true;
    IndexManifest();
    return false;
}

bool QivLit::ReadHeadersFailed(Reader& file) {
    uint8_t header[kPrimaryHeaderSize];
    if (!file.Read(0, sizeof header, header) || std::memcmp(header, "ITOLITLS", 8) != 0 || GetLE32(header + 8) != 1)
        return true;
    headerLength_ = GetLE32(header + 12);
    pieceCount_ = GetLE32(header + 16);
    secondaryLength_ = GetLE32(header + 20);
    if (pieceCount_ == 0) return true;
    contentStart_ = uint64_t(headerLength_) + secondaryLength_ + 16 * uint64_t(pieceCount_);
    if (contentStart_ > fileSize_) return true;

    // The table as read and as kept: as large as the file lets the count be.
    CheckRoomFor(2 * 16 * uint64_t(pieceCount_));
    std::vector<uint8_t> table(16 * size_t(pieceCount_));
    if (!file.Read(kPrimaryHeaderSize, table.size(), table.data())) return true;
    for (uint32_t i = 0; i < pieceCount_; ++i) {
        const QivLitPiece piece{GetLE64(&table[16 * i]), GetLE64(&table[16 * i + 8])};
        if (!file.Inside(piece.offset, piece.size)) return true;
        pieces_.push_back(piece);
    }
    if (pieces_.size() < 5) return true;

    const uint64_t secondary = kPrimaryHeaderSize + 16 * uint64_t(pieceCount_);
    uint8_t start[5];
    if (!file.Read(secondary, sizeof start, start) || start[0] != 2) return true;
    uint8_t block[kFirstBlockSize];
    if (!file.Read(secondary + start[4], sizeof block, block)) return true;
    if (std::memcmp(block, "CAOL", 4) != 0 || GetLE32(block + 4) != 2 || std::memcmp(block + 48, "ITSF", 4) != 0 ||
        GetLE32(block + 52) != 4)
        return true;
    directoryChunkSize_ = GetLE32(block + 20);
    indexChunkSize_ = GetLE32(block + 24);
    directoryCheck_ = GetLE32(block + 28);
    indexCheck_ = GetLE32(block + 32);
    contentOffset_ = GetLE64(block + 64);
    if (secondary + start[4] + kFirstBlockSize != contentStart_) return true;

    uint8_t first[16];
    return !file.Read(pieces_[0].offset, sizeof first, first) || GetLE32(first) != 0x1FE || GetLE32(first + 4) != 0;
}

bool QivLit::ReadDirectoryFailed(Reader& file) {
    const QivLitPiece& directory = pieces_[1];
    uint8_t header[kDirectoryHeaderSize];
    if (!file.Read(directory.offset, sizeof header, header) || std::memcmp(header, "IFCM", 4) != 0) return true;
    const uint32_t chunkSize = GetLE32(header + 8);
    const uint64_t chunks = GetLE32(header + 24);
    // A chunk too small for its own header would only make the walk long.
    if (chunkSize != directoryChunkSize_ || chunkSize < kMinChunkSize || GetLE32(header + 12) != directoryCheck_ ||
        directory.size != kDirectoryHeaderSize + chunks * chunkSize)
        return true;
    CheckRoomFor(chunkSize);
    std::vector<uint8_t> chunk(chunkSize);
    for (uint64_t i = 0; i < chunks; ++i) {
        Poll();
        if (!file.Read(directory.offset + kDirectoryHeaderSize + i * chunkSize, chunkSize, chunk.data())) return true;
        if (std::memcmp(chunk.data(), "AOLL", 4) == 0 && ReadDirectoryChunkFailed(file, chunk.data())) return true;
    }
    return false;
}

// The entries up to the chunk's count or until its room is used up.
bool QivLit::ReadDirectoryChunkFailed(Reader& file, const uint8_t* chunk) {
    const uint32_t size = directoryChunkSize_;
    const uint32_t free = GetLE32(chunk + 4);
    if (free >= size || size - free < kChunkEntriesStart) return true;
    uint64_t budget = size - free - kChunkEntriesStart;
    const uint16_t stated = GetLE16(chunk + size - 2);
    const uint32_t count = stated == 0 ? 65536 : stated;
    const uint8_t* p = chunk + kChunkEntriesStart;
    for (uint32_t n = 0; n < count && budget > 0; ++n) {
        Poll();
        const uint64_t length = EncodedInteger(p, budget);
        if (length >= (uint64_t(1) << 31) || budget < length + 3) return true;
        QivLitEntry entry;
        entry.name = QivWideString::FromWideString(Utf8UntilInvalid(p, size_t(length)));
        p += length;
        budget -= length;
        entry.section = EncodedInteger(p, budget);
        entry.offset = EncodedInteger(p, budget);
        entry.size = EncodedInteger(p, budget);
        const uint64_t start = contentOffset_ + entry.offset;
        if (entry.section == 0 && length > 1 && entry.size > 0 && entry.size < (uint64_t(1) << 31) &&
            start >= contentOffset_ && file.Inside(start, entry.size) && loadedBytes_ + entry.size <= fileSize_) {
            // Stored entries of a sound file lie apart inside it: crafted ones pointing at the
            // same bytes again and again stop being loaded once they would pass the file's size.
            CheckRoomFor(entry.size);
            entry.bytes.resize(size_t(entry.size));
            file.Read(start, entry.size, entry.bytes.data());
            entry.loaded = true;
            loadedBytes_ += entry.size;
        }
        entries_.push_back(std::move(entry));
    }
    return false;
}

bool QivLit::ReadSectionNamesFailed() {
    const QivLitEntry* list = FindLitEntry(u"::DataSpace/NameList");
    if (!list || !list->loaded || list->bytes.size() < 4) return true;
    const std::vector<uint8_t>& bytes = list->bytes;
    const uint16_t count = GetLE16(&bytes[2]);
    size_t at = 4;
    for (uint16_t i = 0; i < count; ++i) {
        Poll();
        if (bytes.size() - at < 2) return true;
        const uint16_t n = GetLE16(&bytes[at]);
        at += 2;
        if (n >= 129 || bytes.size() - at < 2 * size_t(n) + 2) return true;
        std::u16string name;
        for (uint16_t k = 0; k < n; ++k) name += char16_t(GetLE16(&bytes[at + 2 * k]));
        at += 2 * size_t(n) + 2;
        sections_.push_back({QivWideString::FromWideString(name)});
    }
    return false;
}

bool QivLit::ReadManifestFailed() {
    const QivLitEntry* manifest = FindLitEntry(u"/manifest");
    if (!manifest) return false;
    const uint8_t* p = manifest->bytes.data();
    const uint8_t* const end = p + manifest->bytes.size();
    // One byte-counted string of UTF-8 characters; false when it runs past the end.
    const auto readString = [&p, end](std::u16string& text) {
        if (p >= end) return false;
        const unsigned characters = *p++;
        for (unsigned i = 0; i < characters; ++i) {
            unsigned code = 0;
            const int length = DecodeUtf8Char(p, unsigned(std::min<ptrdiff_t>(end - p, 6)), code);
            if (length < 0) return false;
            AppendUnit(text, code);
            p += length;
        }
        return true;
    };
    while (p < end) {
        const unsigned skip = *p++;
        if (skip == 0 || end - p < ptrdiff_t(skip)) return true;
        p += skip;
        for (int group = 0; group < 4; ++group) {
            if (end - p < 4) return true;
            const uint32_t count = GetLE32(p);
            p += 4;
            for (uint32_t i = 0; i < count; ++i) {
                Poll();
                if (end - p < 4) return true;
                p += 4;
                std::u16string id, source, type;
                if (!readString(id) || !readString(source) || !readString(type) || p >= end) return true;
                ++p;  // terminator
                manifest_[size_t(group)].push_back({group, QivWideString::FromWideString(id), SafeFileName(source),
                                                    QivWideString::FromWideString(type)});
            }
        }
    }
    return false;
}

// The spine's itemrefs and the documents' links each look an id up: through indexes, not a walk of
// the manifest, which a file can make long.
void QivLit::IndexManifest() {
    for (const auto& group : manifest_)
        for (const QivLitManifest& item : group) byId_.push_back(&item);
    byIdNoCase_ = byId_;
    std::stable_sort(byId_.begin(), byId_.end(),
                     [](const QivLitManifest* a, const QivLitManifest* b) { return a->id.View() < b->id.View(); });
    std::stable_sort(byIdNoCase_.begin(), byIdNoCase_.end(), [](const QivLitManifest* a, const QivLitManifest* b) {
        return CompareNoCase(a->id.View(), b->id.View()) < 0;
    });
}

const QivLitEntry* QivLit::FindLitEntry(std::u16string_view name) const {
    const auto before = [](const QivLitEntry* e, std::u16string_view n) { return CompareNoCase(e->name.View(), n) < 0; };
    const auto found = std::lower_bound(byName_.begin(), byName_.end(), name, before);
    return found != byName_.end() && SameNoCase((*found)->name.View(), name) ? *found : nullptr;
}

// ---- sections -----------------------------------------------------------------------------------

bool QivLit::ReadLitSectionFailed(const QivLitEntry& entry, std::vector<uint8_t>& out) {
    out.clear();
    if (entry.section == 0) {
        CheckRoomFor(entry.bytes.size());
        out = entry.bytes;
        return false;
    }
    LzxSection* section = UsableSection(entry.section);
    if (!section || entry.offset >= section->length) return true;
    return ReadLzxFailed(*section, entry.offset, std::min(entry.size, section->length - entry.offset), out);
}

// The storage the section of that number names, its tables read at the first request; null when
// it cannot be read. Sections whose names find the same entries (names that differ only in case,
// or one name given many times) share the storage, which is set up once.
QivLit::LzxSection* QivLit::UsableSection(uint64_t number) {
    if (number == 0 || number >= sections_.size()) return nullptr;
    const QivWideString& name = sections_[size_t(number)].name;
    const QivLitEntry* content = FindLitEntry(StorageName(name, u"/Content").View());
    if (!content) return nullptr;
    const auto [at, added] = storages_.try_emplace(content);
    LzxSection& section = at->second;
    if (added) {
        ++sectionsDecoded_;
        section.usable = !SetUpSectionFailed(name, *content, section);
    }
    return section.usable ? &section : nullptr;
}

// The section's transforms in list order, each with its control record; all but the last decode
// whole, the last is read window by window as entries need it.
bool QivLit::SetUpSectionFailed(const QivWideString& name, const QivLitEntry& content, LzxSection& section) {
    const QivLitEntry* list = FindLitEntry(StorageName(name, u"/Transform/List").View());
    const QivLitEntry* control = FindLitEntry(StorageName(name, u"/ControlData").View());
    if (!list || !control || !list->loaded || !control->loaded || !content.loaded) return true;
    const size_t transforms = list->bytes.size() / 16;
    if (transforms == 0) return true;
    const std::vector<uint8_t>& words = control->bytes;
    section.content = content.bytes;
    size_t controlAt = 0;
    const QivLitEntry* reset = FindLitEntry(ResetTableName(name).View());
    for (size_t t = 0; t < transforms; ++t) {
        Poll();
        // Each transform walks the section's reset table: a list of many would walk it again and
        // again, so each walk after the first is charged.
        if (t > 0 && reset) ChargeDecoded(reset->bytes.size());
        if (words.size() - controlAt < 4) return true;
        const uint64_t recordBytes = (uint64_t(GetLE32(&words[controlAt])) + 1) * 4;
        if (recordBytes > words.size() - controlAt) return true;
        if (GuidText(&list->bytes[16 * t]) != kLzxIdentifier) return true;
        const std::span<const uint8_t> record(words.data() + controlAt, words.size() - controlAt);
        controlAt += size_t(recordBytes);
        if (t + 1 == transforms) return SetUpLzxFailed(record, name, section);
        std::vector<uint8_t> decoded;
        if (DecodeLitSectionLzxFailed(record, section.content, name, decoded)) return true;
        section.stacked.swap(decoded);
        section.content = section.stacked;
    }
    return false;
}

bool QivLit::DecodeLitSectionLzxFailed(std::span<const uint8_t> control, std::span<const uint8_t> content,
                                       const QivWideString& sectionName, std::vector<uint8_t>& out) {
    LzxSection section;
    section.content = content;
    out.clear();
    if (SetUpLzxFailed(control, sectionName, section) || section.length == 0) return true;
    return ReadLzxFailed(section, 0, section.length, out);
}

// The window size, the stated length and the reset point of every window, each checked before
// anything is sized by it: the length is at most what the import reads and what the content can
// hold, and every interval of it has its table entry, which lies inside the table. Each stream
// set up is a stream of its own for the reader's hold.
bool QivLit::SetUpLzxFailed(std::span<const uint8_t> control, const QivWideString& sectionName, LzxSection& section) {
    section.stream = ++streams_;
    section.resetPoints.clear();
    section.failedWindows.clear();
    if (control.size() < 32 || std::memcmp(&control[4], "LZXC", 4) != 0) return true;
    section.windowBits = 14 + SignificantBits(GetLE32(&control[12]));
    if (section.windowBits < QivLZX::kMinWindowBits || section.windowBits > QivLZX::kMaxWindowBits) return true;
    const uint64_t window = uint64_t(1) << section.windowBits;
    const QivLitEntry* reset = FindLitEntry(ResetTableName(sectionName).View());
    if (!reset || !reset->loaded || reset->bytes.size() < 40) return true;
    const std::vector<uint8_t>& table = reset->bytes;
    const uint32_t tableStart = GetLE32(&table[12]);
    section.length = GetLE64(&table[16]);
    const uint64_t interval = GetLE32(&table[32]);
    if (section.length > kMaxSectionBytes || section.length > QivLZX::kMaxExpansion * section.content.size()) {
        sectionTooLarge_ = true;
        return true;
    }
    if (tableStart > table.size()) return true;
    const uint64_t entries = (table.size() - tableStart) / 8;
    if (section.length > entries * interval) return true;

    // A window starts at the table entry where a whole window of the stream lies behind.
    section.resetPoints = {0};
    uint64_t running = interval, windows = 0, previous = 0;
    for (uint64_t e = 1; e < entries; ++e) {
        if (e % kEntriesPerPoll == 0) Poll();
        const uint64_t offset = GetLE64(&table[size_t(tableStart + 8 * e)]);
        // An entry below the one before would give a negative length.
        if (offset >= section.content.size() || offset < previous) return true;
        previous = offset;
        if (running == window) {
            running = 0;
            if (section.length - windows * window >= window) {
                ++windows;
                section.resetPoints.push_back(offset);
            }
        }
        running += interval;
    }
    // What the table's windows leave is one window at most, read to the content's end.
    return section.length - windows * window > window;
}

// The range in one buffer, for a transform whose output the next one reads whole. The buffer is
// sized once, for the count the section states, once the budget allows it and the heap has room
// for it: grown as the windows decode, the old buffer and the new would stand side by side.
bool QivLit::ReadLzxFailed(LzxSection& section, uint64_t position, uint64_t count, std::vector<uint8_t>& out) {
    out.clear();
    RefuseBeyondBudget(count);
    CheckRoomFor(count);
    out.reserve(size_t(count));
    NoteHeld(out.capacity() + held_.size());
    while (out.size() < count) {
        const std::span<const uint8_t> slice = LzxSlice(section, position + out.size(), count - out.size());
        if (slice.empty()) return true;
        out.insert(out.end(), slice.begin(), slice.end());
    }
    return false;
}

// The section's bytes from position to the end of the window that holds it, at most count of
// them; empty when the window cannot be decoded or ends before position.
std::span<const uint8_t> QivLit::LzxSlice(LzxSection& section, uint64_t position, uint64_t count) {
    const uint64_t window = uint64_t(1) << section.windowBits;
    const std::vector<uint8_t>* bytes = LzxWindow(section, position / window);
    const uint64_t from = position % window;
    if (bytes == nullptr || from >= bytes->size()) return {};
    return {bytes->data() + from, size_t(std::min<uint64_t>(count, bytes->size() - from))};
}

// The reader holds the window it decoded last, of whichever section. The window after it in the
// same stream continues the decoder; any other starts the decoder afresh at its reset point. A
// window that failed once fails again without being decoded.
const std::vector<uint8_t>* QivLit::LzxWindow(LzxSection& section, uint64_t window) {
    const bool sameStream = heldStream_ == section.stream && heldWindow_ >= 0;
    if (sameStream && uint64_t(heldWindow_) == window) return &held_;
    if (window >= section.resetPoints.size() || section.failedWindows.count(window) != 0) return nullptr;
    const bool continuing = sameStream && uint64_t(heldWindow_) + 1 == window;
    heldWindow_ = -1;
    if (DecodeLzxWindowFailed(section, window, continuing)) {
        section.failedWindows.insert(window);
        return nullptr;
    }
    heldStream_ = section.stream;
    heldWindow_ = int64_t(window);
    return &held_;
}

// A window's decoding is charged for the larger of what it writes and what it reads: the reader
// holds one window, so sections read in turns decode their windows again, and a window may be
// little output from much input.
bool QivLit::DecodeLzxWindowFailed(LzxSection& section, uint64_t w, bool continuing) {
    const uint64_t window = uint64_t(1) << section.windowBits;
    const uint64_t start = w * window;
    if (start >= section.length) return true;
    const uint64_t length = std::min(window, section.length - start);
    const uint64_t from = section.resetPoints[size_t(w)];
    const uint64_t to = w + 1 < section.resetPoints.size() ? section.resetPoints[size_t(w + 1)] : section.content.size();
    const uint8_t* input = section.content.data() + from;
    const uint32_t inputLength = uint32_t(to - from);
    // A pass from the stream's start makes one call per window.
    const auto startAfresh = [&] {
        if (!lzx_) lzx_ = std::make_unique<QivLZX>();
        if (lzx_->LzxInitFailed(section.windowBits)) return true;
        lzx_->LzxSetStreamPosition(uint32_t(w), int32_t(uint32_t(start)));
        return false;
    };
    Poll();
    ChargeDecoded(std::max<uint64_t>(length, inputLength));
    if ((!continuing || !lzx_) && startAfresh()) return true;
    lzx_->LzxReset();
    ++windowsDecoded_;
    held_.resize(size_t(length));
    NoteHeld(length);
    if (!lzx_->LzxDecompressFailed(input, inputLength, held_.data(), int32_t(length))) return false;
    // Some writers pad the stream's last frame to a whole frame: decoded again with the frame whole.
    const uint64_t whole = (length + QivLZX::kFrameSize - 1) / QivLZX::kFrameSize * QivLZX::kFrameSize;
    if (whole == length) return true;
    ChargeDecoded(std::max<uint64_t>(whole, inputLength));
    if (startAfresh()) return true;
    lzx_->LzxReset();
    ++windowsDecoded_;
    std::vector<uint8_t> frames(static_cast<size_t>(whole));
    NoteHeld(length + whole);
    if (lzx_->LzxDecompressFailed(input, inputLength, frames.data(), int32_t(whole))) return true;
    std::memcpy(held_.data(), frames.data(), size_t(length));
    return false;
}

// ---- binary markup ------------------------------------------------------------------------------

namespace {

// Stored markup is decoded in pieces of this size at most, with a poll between them.
constexpr size_t kMarkupPiece = size_t(1) << 20;
// The work text is measured against the budget each time it grows by this much.
constexpr uint64_t kWorkCheckStep = uint64_t(1) << 16;

// The length of the UTF-8 sequence a lead byte starts (1 to 6); 0 when it starts none.
int SequenceLength(uint8_t lead) {
    int ones = 0;
    while (ones < 8 && (lead & (0x80u >> ones)) != 0) ++ones;
    return ones == 0 ? 1 : ones == 1 || ones > 6 ? 0 : ones;
}

}  // namespace

// One decode of an entry's markup, fed in pieces (the windows of a compressed entry). The
// elements whose content is being read are kept on a stack of their own, and a character cut at
// a piece's end waits for the next piece, so the output is the same however the bytes are cut.
class QivLit::MarkupDecoder {
public:
    MarkupDecoder(QivLit& lit, int table, uint64_t total)
        : lit_(lit), out_(lit.work_), tables_(table == kOpf ? LitOpfTables() : LitHtmlTables()), opf_(table == kOpf),
          total_(total), nextCheck_(out_.size() + kWorkCheckStep) {
        lit_.textStarted_ = false;
    }

    // The next piece of the entry's bytes; false once the markup has failed.
    bool Feed(const uint8_t* bytes, size_t count);
    // After the last piece: the bytes read, or kMalformed / kTooDeep. Elements still open at the
    // end of the bytes are closed.
    int Finish();

private:
    enum class State {
        Text, Flags, Tag, Attribute, ValueLength, Value, CustomTagLength, CustomTag, CustomAttributeLength,
        CustomAttribute, LinkLength, Link
    };
    // An element whose content is being read, and what its level had when the content began.
    struct Open {
        std::string name;
        unsigned flags;
        unsigned pendingBlanks;
        bool elementSeen;
    };

    bool Character(const uint8_t* bytes, size_t available);
    bool Step(unsigned c, const uint8_t* bytes, int length);
    bool Fail(int result) {
        result_ = result;
        return false;
    }
    bool StartContent();
    bool EndContent();
    void Close(const Open& element);
    // Each kWorkCheckStep bytes of text (written, or held in a link or a tag's name still being
    // read): the text is measured against the budget, a text the reader feeds as it decodes goes
    // to the engine, and the room for the next steps is made, checked against the heap's ceiling
    // before it is allocated. Nothing is written between two calls but a step's worth.
    void CheckRoom() {
        const uint64_t held = Held();
        // A link or a name written out or moved away lowers what is held: the next check comes a
        // step after what is held now.
        nextCheck_ = std::min(nextCheck_, held + kWorkCheckStep);
        if (held < nextCheck_) return;
        lit_.CheckWorkRoom(held);
        lit_.FeedWork();
        KeepRoom(out_);
        nextCheck_ = Held() + kWorkCheckStep;
    }
    uint64_t Held() const { return out_.size() + link_.size() + name_.size(); }
    // A text the decoder builds keeps room for the next two steps, made through the heap's check.
    void KeepRoom(std::string& text) {
        if (text.capacity() - text.size() < 2 * kWorkCheckStep) lit_.GrowText(text);
    }
    // A link or a tag's name grows as a string does while short; from a step on, through KeepRoom.
    void KeepLongRoom(std::string& text) {
        if (text.size() >= kWorkCheckStep) KeepRoom(text);
    }
    // A run of blanks can be as long as the entry: it is written a step at a time.
    void WriteBlanks() {
        while (pendingBlanks_ > 0) {
            const unsigned slice = unsigned(std::min<uint64_t>(pendingBlanks_, kWorkCheckStep));
            out_.append(slice, ' ');
            pendingBlanks_ -= slice;
            CheckRoom();
        }
    }
    // A text as long as the entry (a tag's own name), a step at a time.
    void WriteLong(std::string_view text) {
        while (!text.empty()) {
            const size_t slice = std::min<size_t>(text.size(), kWorkCheckStep);
            out_ += text.substr(0, slice);
            text.remove_prefix(slice);
            CheckRoom();
        }
    }
    void Escaped(unsigned c) {
        switch (c) {
        case '"': out_ += "&quot;"; break;
        case '&': out_ += "&amp;"; break;
        case '<': out_ += "&lt;"; break;
        case '>': out_ += "&gt;"; break;
        default:
            if (c < 128)
                out_ += char(c);
            else
                out_ += "&#" + std::to_string(c) + ";";
        }
    }
    void Write(std::string_view text) {
        if (!suppressed_) out_ += text;
    }
    const LitAttribute* FindAttribute(unsigned number) const {
        for (const LitAttribute& a : attributes_)
            if (a.number == number) return &a;
        for (const LitAttribute& a : tables_.global)
            if (a.number == number) return &a;
        return nullptr;
    }
    void WriteLink();
    void WriteLinkUnit(char16_t unit) {
        if (unit < 32 || unit > 126)
            out_ += "&#" + std::to_string(unsigned(unit)) + ";";
        else
            out_ += char(unit);
        CheckRoom();
    }
    void WriteLinkText(std::string_view text);

    QivLit& lit_;
    std::string& out_;
    const LitMarkupTables& tables_;
    const bool opf_;
    const uint64_t total_;  // the entry's bytes, of which position_ are read
    uint64_t position_ = 0;
    uint64_t nextCheck_;
    int result_ = 0;       // kMalformed or kTooDeep once failed
    std::string carry_;    // the start of a character cut at a piece's end
    std::vector<Open> open_;
    State state_ = State::Text;
    // Blanks next to an element at this level separate words: they are kept and written before
    // whatever is written next here, an element or a character (run together, "a <b>b</b> c"
    // would read "ab c" or "a bc").
    unsigned pendingBlanks_ = 0;
    bool elementSeen_ = false;
    unsigned flags_ = 0;
    bool hasContent_ = false, numberValue_ = false, suppressed_ = false;
    std::string name_;  // of the element being read
    std::span<const LitAttribute> attributes_;
    uint64_t remaining_ = 0;
    std::string link_;  // a link's bytes, from the first byte after its length
};

bool QivLit::MarkupDecoder::Feed(const uint8_t* bytes, size_t count) {
    if (result_ < 0) return false;
    const uint8_t* p = bytes;
    const uint8_t* const end = bytes + count;
    if (!carry_.empty()) {
        const size_t need = size_t(SequenceLength(uint8_t(carry_[0])));
        const size_t take = std::min(need - carry_.size(), count);
        carry_.append(reinterpret_cast<const char*>(p), take);
        p += take;
        if (carry_.size() < need && position_ + carry_.size() < total_) return true;
        const std::string character = std::move(carry_);
        carry_.clear();
        if (!Character(reinterpret_cast<const uint8_t*>(character.data()), character.size())) return false;
    }
    while (p < end) {
        const size_t available = size_t(end - p);
        const size_t need = size_t(SequenceLength(*p));
        if (need > available && position_ + available < total_) {
            carry_.assign(reinterpret_cast<const char*>(p), available);
            return true;
        }
        if (!Character(p, available)) return false;
        p += SequenceLength(*p);
    }
    return true;
}

// One character from bytes, which hold it whole unless the entry ends inside it.
bool QivLit::MarkupDecoder::Character(const uint8_t* bytes, size_t available) {
    unsigned c = 0;
    const int length = DecodeUtf8Char(bytes, unsigned(std::min<size_t>(available, 6)), c);
    if (length < 0) return Fail(kMalformed);
    position_ += uint64_t(length);
    if (!Step(c, bytes, length)) return false;
    CheckRoom();
    return true;
}

int QivLit::MarkupDecoder::Finish() {
    if (result_ < 0) return result_;
    if (!carry_.empty()) return kMalformed;  // the bytes ended inside a character
    while (!open_.empty()) {
        const Open element = std::move(open_.back());
        open_.pop_back();
        Close(element);
    }
    return int(position_);
}

// The start tag ended, its content begins: the element's level waits under the content's.
bool QivLit::MarkupDecoder::StartContent() {
    if (open_.size() + 1 > size_t(kMaxNesting)) return Fail(kTooDeep);
    lit_.textStarted_ = false;
    open_.push_back({std::move(name_), flags_, pendingBlanks_, elementSeen_});
    name_.clear();
    pendingBlanks_ = 0;
    elementSeen_ = false;
    return true;
}

// An end: the element's level goes on after it.
bool QivLit::MarkupDecoder::EndContent() {
    if (open_.empty()) return Fail(kMalformed);
    const Open element = std::move(open_.back());
    open_.pop_back();
    pendingBlanks_ = element.pendingBlanks;
    elementSeen_ = element.elementSeen;
    Close(element);
    state_ = State::Text;
    return true;
}

void QivLit::MarkupDecoder::Close(const Open& element) {
    if (opf_ && !lit_.textStarted_) out_ += '\n';
    out_ += "</";
    WriteLong(element.name);
    out_ += '>';
    if (!opf_ && (element.flags & 4)) out_ += '\n';
    lit_.textStarted_ = false;
}

// The value is the link's bytes after the first, decoded from UTF-8 up to the first invalid or cut
// character. When its part before the first "#" is the id of an item, the item's file name is
// written in its place. A link can be as long as its entry: it is written a character at a time
// through the room check, and only a part short enough to be an id is copied to be looked up.
void QivLit::MarkupDecoder::WriteLink() {
    lit_.Poll();
    const std::string_view value = link_.size() > 1 ? std::string_view(link_).substr(1) : std::string_view();
    std::u16string id;
    std::string_view fragment;  // from the "#" on
    for (std::string_view at = value;;) {
        const std::string_view before = at;
        unsigned code = 0;
        char16_t units[2];
        if (!NextUtf8Char(at, code) || (Utf16Units(code, units) == 1 && units[0] == u'#')) {
            fragment = before;
            break;
        }
        AppendUnit(id, code);
        if (id.size() > kMostIdUnits) break;
    }
    const QivLitManifest* item = id.size() <= kMostIdUnits ? lit_.FindItemById(id, true) : nullptr;
    out_ += '"';
    if (item) {
        for (char16_t unit : item->fileName.View()) WriteLinkUnit(unit);
        WriteLinkText(fragment);
    } else {
        WriteLinkText(value);
    }
    out_ += '"';
    // A long link's room is given back at once.
    if (link_.capacity() > kWorkCheckStep)
        std::string().swap(link_);
    else
        link_.clear();
}

void QivLit::MarkupDecoder::WriteLinkText(std::string_view text) {
    unsigned code = 0;
    while (NextUtf8Char(text, code)) {
        char16_t units[2];
        const size_t count = Utf16Units(code, units);
        for (size_t i = 0; i < count; ++i) WriteLinkUnit(units[i]);
    }
}

// One character c (its bytes, for a link's value) in the state reached.
bool QivLit::MarkupDecoder::Step(unsigned c, const uint8_t* bytes, int length) {
    const uint64_t left = total_ - position_;
    switch (state_) {
    case State::Text:
        if (c == 0) {
            state_ = State::Flags;
        } else if (c == ' ') {
            if (lit_.textStarted_ || elementSeen_) ++pendingBlanks_;
        } else {
            WriteBlanks();
            Escaped(c);
            lit_.textStarted_ = true;
        }
        break;
    case State::Flags:
        if (c == 0) {
            state_ = State::Text;
        } else if (c <= 15 && (c & 3) != 0) {
            flags_ = c;
            state_ = State::Tag;
        } else {
            return Fail(kMalformed);
        }
        break;
    case State::Tag:
        // Without the start bit this is an end, and c its unused tag number.
        if (!(flags_ & 1)) return EndContent();
        state_ = c != 0 ? State::Attribute : State::Text;
        WriteBlanks();
        elementSeen_ = true;
        if (opf_) out_ += '\n';
        out_ += '<';
        hasContent_ = (flags_ & 2) == 0;
        attributes_ = {};
        if (c == 0x8000) {
            state_ = State::CustomTagLength;
        } else {
            const bool named = c < tables_.tags.size() && tables_.tags[c].name != nullptr;
            name_ = named ? tables_.tags[c].name : "?" + std::to_string(c) + "?";
            if (named) attributes_ = tables_.tags[c].attributes;
            out_ += name_;
        }
        break;
    case State::Attribute:
        if (c == 0) {
            if (!hasContent_) out_ += " /";
            out_ += '>';
            if (!opf_ && (flags_ & 4)) out_ += '\n';
            state_ = State::Text;
            return !hasContent_ || StartContent();
        }
        if (c == 0x8000) {
            state_ = State::CustomAttributeLength;
        } else {
            const LitAttribute* attribute = FindAttribute(c);
            if (attribute && attribute->name[0] == '<') {
                suppressed_ = true;
                state_ = State::ValueLength;
                break;
            }
            out_ += attribute ? " " + std::string(attribute->name) : " ?" + std::to_string(c) + "?";
            out_ += '=';
            const bool link =
                attribute && (std::strcmp(attribute->name, "href") == 0 || std::strcmp(attribute->name, "src") == 0);
            state_ = link ? State::LinkLength : State::ValueLength;
        }
        break;
    case State::ValueLength:
        Write("\"");
        numberValue_ = c == 0xFFFF;
        remaining_ = uint64_t(c) - 1;
        if (c == 1) {
            Write("\"");
            suppressed_ = false;
            state_ = State::Attribute;
        } else if (numberValue_ || (c != 0 && remaining_ <= left)) {
            state_ = State::Value;
        } else {
            return Fail(kMalformed);
        }
        break;
    case State::Value:
        if (numberValue_) {
            Write(std::to_string(int64_t(c) - 1));
            remaining_ = 0;
        } else if (!suppressed_) {
            Escaped(c);
        }
        if (numberValue_ || --remaining_ == 0) {
            Write("\"");
            suppressed_ = false;
            state_ = State::Attribute;
        }
        break;
    case State::CustomTagLength:
    case State::CustomAttributeLength:
    case State::LinkLength:
        remaining_ = uint64_t(c) - 1;
        if (c < 2 || remaining_ > left) return Fail(kMalformed);
        if (state_ == State::CustomTagLength) {
            name_.clear();
            state_ = State::CustomTag;
        } else if (state_ == State::CustomAttributeLength) {
            out_ += ' ';
            state_ = State::CustomAttribute;
        } else {
            link_.clear();
            state_ = State::Link;
        }
        break;
    case State::CustomTag:
        name_ += char(c & 0x7F);
        KeepLongRoom(name_);
        if (--remaining_ == 0) {
            WriteLong(name_);
            state_ = State::Attribute;
        }
        break;
    case State::CustomAttribute:
        Escaped(c);
        if (--remaining_ == 0) {
            out_ += '=';
            state_ = State::ValueLength;
        }
        break;
    case State::Link:
        link_.append(reinterpret_cast<const char*>(bytes), size_t(length));
        KeepLongRoom(link_);
        if (--remaining_ == 0) {
            WriteLink();
            state_ = State::Attribute;
        }
        break;
    }
    return true;
}

int QivLit::DecodeLitMarkup(const uint8_t* start, const uint8_t* end, int table) {
    const size_t count = size_t(end - start);
    MarkupDecoder decoder(*this, table, count);
    for (size_t at = 0; at < count; at += kMarkupPiece) {
        Poll();
        if (!decoder.Feed(start + at, std::min(kMarkupPiece, count - at))) break;
    }
    return decoder.Finish();
}

int QivLit::ReadLitEntryBytes(const QivLitEntry& entry, int table) {
    if (entry.section == 0) {
        const uint8_t* start = entry.bytes.data();
        return DecodeLitMarkup(start, start + entry.bytes.size(), table);
    }
    LzxSection* section = UsableSection(entry.section);
    if (!section || entry.offset >= section->length) return kMalformed;
    const uint64_t count = std::min(entry.size, section->length - entry.offset);
    RefuseBeyondBudget(count);
    MarkupDecoder decoder(*this, table, count);
    for (uint64_t done = 0; done < count;) {
        const std::span<const uint8_t> slice = LzxSlice(*section, entry.offset + done, count - done);
        if (slice.empty()) return kMalformed;
        if (!decoder.Feed(slice.data(), slice.size())) break;
        done += slice.size();
    }
    return decoder.Finish();
}

// ---- the budget ---------------------------------------------------------------------------------

void QivLit::ChargeDecoded(uint64_t bytes) {
    if (engine_) engine_->budget.ChargeDecoded(bytes);
}

void QivLit::CheckRoomFor(uint64_t bytes) {
    if (engine_) engine_->budget.CheckRoomFor(bytes);
}

// A text the decoder builds (the work text, a link, a tag's name) grows by doubling, as a string
// does, but here, where the heap's room for the new buffer is checked first.
void QivLit::GrowText(std::string& text) {
    const size_t grown = std::max(2 * text.capacity(), text.size() + 4 * size_t(kWorkCheckStep));
    CheckRoomFor(grown);
    text.reserve(grown);
}

// While a text is fed as it decodes, what is decoded so far goes to the engine: a document's
// start (its name, its marker and its site's title) before its first piece.
void QivLit::FeedWork() {
    if (!feed_.on || work_.empty()) return;
    if (feed_.item && !feed_.started) StartDocument(*feed_.item, feed_.kind);
    feed_.started = true;
    engine_->AppendBytes(work_.data(), int(work_.size()));
    work_.clear();
}

// A range to be decoded that alone passes what is left of the allowance is refused before any
// window of it is decoded.
void QivLit::RefuseBeyondBudget(uint64_t bytes) const {
    if (engine_ && !engine_->budget.AllowsDecoded(bytes)) throw ImportBudgetExceeded();
}

// The work text is handed to the engine whole: it may not grow past what the engine would take.
void QivLit::CheckWorkRoom(uint64_t bytes) const {
    if (!engine_) return;
    engine_->budget.Poll();
    const ImportBudget& budget = engine_->budget;
    if (bytes > uint64_t(budget.Limit() - budget.Handed())) throw ImportBudgetExceeded();
}

void QivLit::Poll() {
    if (engine_) engine_->budget.Poll();
}

// ---- the package and the book -------------------------------------------------------------------

bool QivLit::LoadLitPackageFailed() {
    const QivLitEntry* meta = FindLitEntry(u"/meta");
    if (!meta) return true;
    work_ =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE package PUBLIC\n"
        "  \"+ISBN 0-9673008-1-9//DTD OEB 1.2 Package//EN\"\n"
        "  \"http://openebook.org/dtds/oeb-1.2/oebpkg12.dtd\">\n";
    // The package's text goes to the engine as it is decoded.
    engine_->Reset();
    feed_ = {true, nullptr, 0, false};
    const int read = ReadLitEntryBytes(*meta, kOpf);
    feed_ = {};
    if (read < 0) return true;
    engine_->AppendBytes(work_.data(), int(work_.size()));
    work_.clear();
    engine_->DecodeXmlChunks(engine_->spellCheck.FindCodepage(kUtf8Codepage));
    engine_->ExpandXmlTabs();
    engine_->ParsePackageXml();
    engine_->ClearChunks();
    BuildLitSpine();
    return false;
}

void QivLit::BuildLitSpine() {
    spine_.clear();
    for (QivImportOEB* node = engine_->firstNode; node; node = node->next) {
        Poll();
        if (node->kind != kNodeEntry || node->value != kEntrySpineItem) continue;
        const QivImportOEB* item = engine_->ResolveOebFallback(node);
        if (!item || item->text[0].IsEmpty()) continue;
        if (const QivLitManifest* found = FindItemById(item->text[0].View(), false)) spine_.push_back({found});
    }
}

// The first item in group order whose id is the one given (exactly, or without regard to case).
const QivLitManifest* QivLit::FindItemById(std::u16string_view id, bool exact) const {
    if (exact) {
        const auto before = [](const QivLitManifest* item, std::u16string_view key) { return item->id.View() < key; };
        const auto found = std::lower_bound(byId_.begin(), byId_.end(), id, before);
        return found != byId_.end() && (*found)->id.View() == id ? *found : nullptr;
    }
    const auto before = [](const QivLitManifest* item, std::u16string_view key) {
        return CompareNoCase(item->id.View(), key) < 0;
    };
    const auto found = std::lower_bound(byIdNoCase_.begin(), byIdNoCase_.end(), id, before);
    return found != byIdNoCase_.end() && SameNoCase((*found)->id.View(), id) ? *found : nullptr;
}

const QivLitManifest* QivLit::FindItemByFileName(std::u16string_view name) const {
    for (const auto& group : manifest_)
        for (const QivLitManifest& item : group)
            if (SameNoCase(item.fileName.View(), name)) return &item;
    return nullptr;
}

bool QivLit::EmitLitBookFailed() {
    // The items in the order they go in, each once: the spine may name a document (or the cover,
    // or the style sheet) any number of times.
    std::vector<const QivLitManifest*> items;
    std::set<const QivLitManifest*> listed;
    const auto add = [&](const QivLitManifest* item) {
        if (item && listed.insert(item).second) items.push_back(item);
    };
    const QivImportOEB* cover = engine_->FindOebEntry(kEntryGuideReference, QivWideString(u"other.ms-coverimage"));
    if (cover && !cover->text[2].IsEmpty()) add(FindItemByFileName(cover->text[2].View()));
    if (!manifest_[2].empty()) add(&manifest_[2].front());
    for (const QivLitSpine& entry : spine_) add(entry.item);
    // Items whose entries name one range of a section again would decode it again for each: what
    // they need together is asked of the budget before any of it is decoded.
    uint64_t needed = 0;
    for (const QivLitManifest* item : items) {
        Poll();
        needed += CompressedBytesOf(*item);
    }
    RefuseBeyondBudget(needed);
    for (const QivLitManifest* item : items) {
        Poll();
        if (EmitLitItemFailed(*item)) return true;
    }
    return false;
}

// The entry that holds the item: "/data/" id "/content" for a document, "/data/" id otherwise.
const QivLitEntry* QivLit::ItemEntry(const QivLitManifest& item) const {
    const std::u16string data = u"/data/" + item.id.ToWideString();
    return FindLitEntry(item.group <= 1 ? data + u"/content" : data);
}

// The bytes of a compressed section the item's entry lies in (none for a stored entry, or one
// that cannot be read).
uint64_t QivLit::CompressedBytesOf(const QivLitManifest& item) {
    const QivLitEntry* entry = ItemEntry(item);
    if (!entry || entry->section == 0 || item.group == 3) return 0;
    const LzxSection* section = UsableSection(entry->section);
    return section && entry->offset < section->length ? std::min(entry->size, section->length - entry->offset) : 0;
}

bool QivLit::EmitLitItemFailed(const QivLitManifest& item) {
    work_.clear();
    const QivLitEntry* entry = ItemEntry(item);
    if (!entry) return true;
    const int kind = QivImport::PictureKindFromMime(item.mediaType);
    if (item.group <= 2) {
        // A document's text goes to the engine as it is decoded: the book never holds it twice.
        if (kind == 12 || kind == 13) feed_ = {true, &item, kind, false};
        const int read = ReadLitEntryBytes(*entry, kHtml);
        const bool fed = feed_.started;
        feed_ = {};
        if (read < 0) return true;
        if (fed) {
            EndDocument();
            work_.clear();
            return false;
        }
    } else {
        if (!entry->loaded) return true;
        CheckRoomFor(entry->bytes.size());
        work_.assign(entry->bytes.begin(), entry->bytes.end());
    }
    if (kind == 0 || work_.empty()) return false;
    if (work_.size() > size_t(INT32_MAX)) return true;  // more than the engine takes in one piece
    switch (kind) {
    case 12:
    case 13: EmitDocument(item, kind); break;
    case 1:
    case 2:
    case 3:
    case 10: {
        if (item.fileName.IsEmpty()) return true;
        engine_->AppendPicture(uint8_t(kind), 2, item.fileName, reinterpret_cast<const uint8_t*>(work_.data()),
                               int64_t(work_.size()));
        break;
    }
    case 14: engine_->ParseStyleSheet(reinterpret_cast<const unsigned char*>(work_.data()), int(work_.size())); break;
    default: return true;
    }
    work_.clear();
    return false;
}

void QivLit::EmitDocument(const QivLitManifest& item, int kind) {
    StartDocument(item, kind);
    EndDocument();
}

void QivLit::EndDocument() {
    engine_->AppendBytes(work_.data(), int(work_.size()));
    engine_->AppendChunk(kChunkMarker, kItemDocumentEnd, 0, QivWideString());
}

void QivLit::StartDocument(const QivLitManifest& item, int kind) {
    engine_->AppendChunk(kChunkMarker, kItemDocumentName, 0, item.fileName);
    engine_->AppendMarker(kind == 12 ? 11 : 12);
    const QivImportOEB* site = engine_->FindOebEntry(kEntrySite, item.fileName);
    if (site && !site->text[1].IsEmpty()) {
        engine_->AppendMarker(15);
        engine_->AppendWideText(site->text[1]);
        engine_->AppendWideText(QivWideString(u"<br><br>"));
        engine_->AppendMarker(16);
    }
}
