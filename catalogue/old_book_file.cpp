/*
 * Converts a book file of the old layout into a new container file and then erases the old one.
 * Header and offset tables are read and checked first, then the settings, whose digest also
 * decides how they are parsed. The text is re-encoded next, because the two index entries are
 * built from the positions its writer reaches. Nothing takes the new name until NewBookFile
 * commits, so a conversion that fails before then leaves the old file in place. Helpers report
 * failure by false or by an exception, and ConvertOldBookFile turns both into -1.
 */
#include "catalogue/old_book_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "book/text_atom.h"
#include "common/files/cached_file.h"
#include "common/files/file_system.h"
#include "common/files/format_constants.h"
#include "common/containers/option_container.h"
#include "common/containers/option_file.h"
#include "common/files/path_names.h"
#include "common/records/property_record.h"
#include "catalogue/new_book_file.h"
#include "platform/native_path.h"

namespace {

// Fifteen characters and the terminating zero fill the 16 bytes, and the comparison covers that
// zero too.
constexpr char kOldBookSignature[16] = "Lumivexaranthos";
constexpr int kDigestSize = 16;
constexpr uint32_t kBookmarkRecordId = 2048;
constexpr uint32_t kReadingPositionId = 25;

// Little-endian whatever the host's order or the pointer's alignment. Each byte is widened to
// unsigned before its shift, so a high top byte never shifts into a sign bit.
int32_t ReadI32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// The old file, its header and its two tables, read and checked; every offset the conversion
// uses lies inside the file.
struct OldBook {
    QivFile file;
    OldBookHeader header;
    // Only compared with paragraph ends, never used as a place to read from, so these offsets get
    // no range check.
    std::vector<int64_t> blocks;      // T1
    std::vector<int64_t> paragraphs;  // T2
};

// The header's chain, in 64 bits so that no count can wrap an offset.
bool HeaderIsSound(const OldBookHeader& h, int64_t fileSize) {
    const int64_t o1 = h.blockTable, n1 = h.blockCount, o2 = h.paragraphTable, n2 = h.paragraphCount;
    // With blockTable 1000, 3 blocks and 5 paragraph offsets, the paragraph table must start at
    // 1012 and the settings at 1012 + 20 + 16 = 1048. Two paragraph offsets are the least that
    // bound one segment.
    return h.headerSize == OldBookHeader::kSize && o1 > OldBookHeader::kSize && n1 >= 2 && n2 >= 2 &&
           o2 == o1 + 4 * n1 && int64_t(h.settings) == o2 + 4 * n2 + kDigestSize && h.settings <= fileSize;
}

// count 32-bit values from offset, read in pieces: no byte count is ever narrowed.
std::vector<int64_t> ReadTable(QivFile& file, int64_t offset, int32_t count) {
    std::vector<int64_t> values;
    values.reserve(size_t(std::max(count, 0)));
    uint8_t piece[4096];
    constexpr int32_t kPieceValues = int32_t(sizeof piece / 4);
    for (int32_t done = 0; done < count;) {
        // A piece holds 1024 values, so a table of 2500 is read as 1024, 1024 and 452.
        const int32_t n = std::min(count - done, kPieceValues);
        file.Read(piece, n * 4, offset + int64_t(done) * 4);
        for (int32_t k = 0; k < n; k++) values.push_back(ReadI32(piece + 4 * k));
        done += n;
    }
    return values;
}

// Opens and checks the old file; false when it is not an old book file we can read.
bool OpenOldBook(const QivWideString& path, OldBook& book) {
    const int handle = OpenExistingFile(path, false);
    if (handle < 0) return false;
    book.file.Attach(handle, 20, 5);
    if (book.file.Size() < OldBookHeader::kSize) return false;
    uint8_t raw[OldBookHeader::kSize];
    book.file.Read(raw, OldBookHeader::kSize, 0);
    if (std::memcmp(raw, kOldBookSignature, sizeof kOldBookSignature) != 0) return false;
    OldBookHeader& h = book.header;
    h.headerSize = ReadI32(raw + 16);
    h.blockTable = ReadI32(raw + 20);
    h.blockCount = ReadI32(raw + 24);
    h.paragraphTable = ReadI32(raw + 28);
    h.paragraphCount = ReadI32(raw + 32);
    h.settings = ReadI32(raw + 36);
    if (!HeaderIsSound(h, book.file.Size())) return false;
    book.blocks = ReadTable(book.file, h.blockTable, h.blockCount);
    book.paragraphs = ReadTable(book.file, h.paragraphTable, h.paragraphCount);
    // The text lies between the header and the head digest.
    const int64_t digestAt = int64_t(h.settings) - kDigestSize;
    // An offset equal to digestAt is allowed, since the last one is the end of a segment and not
    // the start of one.
    for (int64_t p : book.paragraphs)
        if (p < OldBookHeader::kSize || p > digestAt) return false;
    return true;
}

// The settings tree in the form its digests name, without bookmarks and at position 0.
bool ReadSettings(OldBook& book, QivOpt& settings) {
    QivFile& f = book.file;
    const int64_t r = book.header.settings, size = f.Size();
    bool older;
    // Digests of the settings up to the file's last 16 bytes are tried first, under each seed in
    // turn. Failing both, the digest standing just before the settings must match everything from
    // offset 0. The size test keeps the checked range from being negative.
    if (size - kDigestSize >= r && f.VerifyDigest(kDigestSize, 1, kOptionFileSeed, r, size - kDigestSize) == 0)
        older = false;
    else if (size - kDigestSize >= r &&
             f.VerifyDigest(kDigestSize, 1, kOptionFileSeedOlder, r, size - kDigestSize) == 0)
        older = true;
    else if (f.VerifyDigest(kDigestSize, 1, kOptionFileSeedOlder, 0, r - kDigestSize) == 0)
        older = true;
    else
        return false;
    try {
        if (older)
            ReadOldOptFromQivFile(&settings, &f, r);
        else
            ReadOptFromQivFile(&settings, &f, r);
    } catch (int) {
        return false;
    }
    delete settings.FindChild(kBookmarkRecordId);
    settings.SetChildInt(kReadingPositionId, 0);
    return true;
}

// Re-encodes the segments as text atoms; the new paragraph (B) and block (A) positions.
void ConvertText(OldBook& book, QivContainerOpenedFile* text, std::vector<int64_t>& paragraphs,
                 std::vector<int64_t>& blocks) {
    // A segment is a run of records. A byte b above 0 is followed by b two-byte units; a 0 is
    // followed by a count m, meaning m spaces, or a break when m is 0. So 02 41 00 42 00 00 03 00
    // 00 gives a text of two units, three spaces and a break.
    QivFile& f = book.file;
    TextAtomWriter writer{0, text};
    paragraphs = {0};
    blocks = {0};
    size_t cursor = 1;
    // The largest run, 255 units of two bytes.
    std::vector<uint8_t> run(510);
    for (size_t k = 0; k + 1 < book.paragraphs.size(); k++) {
        int64_t pos = book.paragraphs[k];
        const int64_t end = book.paragraphs[k + 1];
        while (pos < end) {
            const int b = f.ReadByteAt(pos++);
            if (b > 0) {
                // A record cut off by the segment's end is dropped with the rest of the segment,
                // but the paragraph is still closed below.
                if (pos + 2 * b > end) break;
                f.Read(run.data(), 2 * b, pos);
                pos += 2 * b;
                writer.Write(kAtomText, 0, b, run.data());
            } else {
                if (pos >= end) break;
                const int m = f.ReadByteAt(pos++);
                writer.Write(m > 0 ? kAtomSpaces : kAtomBreak, 0, m, nullptr);
            }
        }
        paragraphs.push_back(int64_t(writer.position));
        // A block starts at the first paragraph end that reaches its old offset, at most one per
        // paragraph. With blocks 100, 300 and paragraphs 100, 200, 320, the second block is set
        // after the second paragraph.
        if (cursor < book.blocks.size() && book.blocks[cursor] <= end) {
            blocks.push_back(int64_t(writer.position));
            cursor++;
        }
    }
}

// An index entry of 32-bit deltas; a delta outside 1..4294967295 fails the conversion.
void WriteDeltas(NewBookFile& out, const char16_t* name, int level, const std::vector<int64_t>& positions) {
    std::vector<uint8_t> bytes;
    // The first position is 0 and is not stored. Positions 0, 10, 300 become 10 and 290, the
    // latter as the bytes 22 01 00 00. A segment that wrote nothing repeats a position and so ends
    // the conversion here, before the entry is created.
    for (size_t k = 1; k < positions.size(); k++) {
        const int64_t d = positions[k] - positions[k - 1];
        if (d < 1 || d > int64_t(UINT32_MAX)) throw std::runtime_error("an old book's index does not advance");
        for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(uint64_t(d) >> (8 * i)));
    }
    QivContainerOpenedFile* entry = out.Entry(name, level);
    if (!bytes.empty()) entry->Write(bytes.data(), int64_t(bytes.size()), 0);
    out.Container().ReleaseOpenedFile(entry);
}

bool WriteNewBook(OldBook& book, QivOpt& settings, const QivWideString& newPath, const OldBookTarget& target) {
    try {
        NewBookFile out(newPath, target.cacheLimit, target.compressionLevel);
        const int level = target.compressionLevel;
        std::vector<int64_t> paragraphs, blocks;
        QivContainerOpenedFile* text = out.Entry(u"Text", level);
        try {
            ConvertText(book, text, paragraphs, blocks);
        } catch (...) {
            // The entry is released while its container still exists; out is destroyed as the
            // exception leaves the outer try block.
            out.Container().ReleaseOpenedFile(text);
            throw;
        }
        out.Container().ReleaseOpenedFile(text);
        WriteDeltas(out, u"Index", level, blocks);
        WriteDeltas(out, u"IndexRaw", level, paragraphs);
        QivContainerOpenedFile* options = out.Entry(u"Options", level);
        WriteOptToContainerFile(&settings, options, 0);
        out.Container().ReleaseOpenedFile(options);
        return out.Commit();
    } catch (...) {
        return false;
    }
}

}  // namespace

int64_t ConvertOldBookFile(const QivWideString& oldPath, QivWideString& newPath, const OldBookTarget& target) {
    QivOpt settings;
    {
        OldBook book;
        try {
            if (!OpenOldBook(oldPath, book) || !ReadSettings(book, settings)) return -1;
        } catch (const std::exception&) {
            return -1;
        }
        // Set before writing starts, so the caller's newPath is changed even when the writing then
        // fails.
        newPath = ReplaceExt(oldPath, u".ibk");
        if (!WriteNewBook(book, settings, newPath, target)) return -1;
    }  // the old file is closed here
    std::error_code error;
    const auto size = std::filesystem::file_size(platform::ToNativePath(newPath.View()), error);
    if (error) return -1;
    // Reached only once the new file is committed and its size is known; if the size cannot be
    // read, both files stay.
    EraseFile(oldPath);
    return int64_t(size);
}
