#pragma once
// Qiv_CHM reads a CHM file (compiled HTML help): the header, the directory of listing chunks,
// the stored section and the LZX-compressed "MSCompressed" section, decoded one reset interval
// at a time. Opening picks the book's pages (by the table of contents, else by the links of the
// index or default page, then the other HTML pages by name, then the text files) and loads them;
// EmitChmPages and EmitChmPictures feed them and the pictures to the markup engine. Nothing is
// written to disk: object names stay names in memory.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/base/byte_buffer.h"
#include "common/files/cached_file.h"
#include "common/text/wide_string.h"
#include "import/documents/qiv_lzx.h"

class QivImport;

// One object of the directory.
struct Qiv_CHM_File {
    QivWideString name;
    uint32_t section = 0;  // 0 stored, otherwise compressed
    uint64_t offset = 0;
    uint64_t length = 0;
    QivMem bytes;  // loaded bytes of a page or picture (a page's until it is fed)
    bool loaded = false;
    bool inPages = false;  // seen by the page selection
    // The page or picture whose data this object's range lies in or overlaps: it is not one of
    // its own, and as a page's name it leads to that page.
    Qiv_CHM_File* takenBy = nullptr;
    std::vector<const Qiv_CHM_File*> otherNames;  // of a page: the page names taken by it
    bool plainText = false;
    int pictureKind = 0;
};

// A whole object's bytes being scanned for tags.
struct Qiv_CHM_Buf {
    std::vector<uint8_t> bytes;
    size_t cursor = 0;
};

class Qiv_CHM {
public:
    static constexpr uint64_t kMaxObjectBytes = uint64_t(1) << 30;    // a larger page is not loaded
    static constexpr uint64_t kMaxIntervalBytes = uint64_t(64) << 20;
    static constexpr uint32_t kMaxChunkSize = 1 << 20;
    static constexpr size_t kMaxTagUnits = 65536;  // of a tag's text, and of a reference's name in it

    Qiv_CHM() = default;
    Qiv_CHM(const Qiv_CHM&) = delete;
    Qiv_CHM& operator=(const Qiv_CHM&) = delete;

    // Opens, lists, checks the compression metadata, picks and loads the pages; true on failure.
    bool ChmOpenArchiveFailed(const QivWideString& path, QivImport* engine);
    // The object of that name, without regard to case; null when none.
    Qiv_CHM_File* FindChmFile(const QivWideString& name) const;
    // Copies up to count bytes from that position of the object; the number copied.
    uint64_t ChmReadObject(const Qiv_CHM_File& object, uint8_t* buffer, uint64_t count, uint64_t position);
    // What the interval holding that position of the compressed stream gives, at most count; 0 on failure.
    uint64_t ReadChmCompressed(uint8_t* buffer, uint64_t count, uint64_t position);
    // Decodes interval k into the interval buffer: its length, 0 on failure. An interval whose
    // decoding failed is not decoded again.
    uint64_t DecodeChmInterval(bool freshStart, uint64_t k);

    void EmitChmPages();
    void EmitChmPictures();

    // The page-selection steps, each usable alone.
    Qiv_CHM_File* FindChmContents();
    Qiv_CHM_File* FindChmSystemContents();
    void ReadChmSitemap(const Qiv_CHM_File& object);
    void WalkChmLinks(Qiv_CHM_File& object);
    // False when the object was seen before or its range lies in or overlaps a listed page's.
    bool AddChmPage(Qiv_CHM_File& object);
    // The text of the next tag (its first kMaxTagUnits units), references decoded; empty when
    // none is left.
    static std::u16string ReadChmTag(Qiv_CHM_Buf& buffer, QivImport* engine);

    const std::vector<std::unique_ptr<Qiv_CHM_File>>& Objects() const { return objects_; }
    const std::vector<Qiv_CHM_File*>& Pages() const { return pages_; }
    // Decoding passes over intervals since opening (each pass counts; the interval holding the
    // stream's last frame may take a second one, with that frame whole).
    int IntervalsDecoded() const { return intervalsDecoded_; }
    uint64_t IntervalCount() const {
        if (intervalBytes_ == 0) return 0;
        return uncompressedLength_ / intervalBytes_ + (uncompressedLength_ % intervalBytes_ != 0 ? 1 : 0);
    }

private:
    bool ReadHeadersFailed();
    void ReadListing();
    void ReadListingChunk(const std::vector<uint8_t>& chunk);
    bool ReadCompressionFailed();
    void SelectPages();
    void SelectPictures();
    void LoadPages();
    bool LoadObject(Qiv_CHM_File& object);
    void Hold(uint64_t bytes);
    bool InsideSection(const Qiv_CHM_File& object) const;
    bool IsReadable(const Qiv_CHM_File& object) const;
    Qiv_CHM_File* TakenBy(const Qiv_CHM_File& object) const;
    void Take(Qiv_CHM_File& object);
    std::vector<Qiv_CHM_File*> LinkedPages(const Qiv_CHM_File& page);
    bool ReadWholeObject(const Qiv_CHM_File& object, std::vector<uint8_t>& bytes);
    bool ReadWholeObject(const Qiv_CHM_File& object, QivMem& bytes);
    bool ReadObjectInto(const Qiv_CHM_File& object, uint8_t* buffer);
    bool DecodeIntervalFailed(uint64_t k, bool continuing);
    bool StartAtIntervalFailed(uint64_t k);
    uint64_t CompressedSpan(const Qiv_CHM_File& object) const;
    bool DecodeIntervalBlocksFailed(uint64_t k, bool cutLastBlock);
    bool ReadFileRange(uint64_t position, uint64_t count, uint8_t* buffer);
    Qiv_CHM_File* LinkedObject(const std::u16string& name) const;
    Qiv_CHM_File* ExistingPage(const std::u16string& name) const;

    QivImport* engine_ = nullptr;
    QivFile file_;
    uint64_t fileSize_ = 0;
    QivLZX lzx_;
    std::vector<std::unique_ptr<Qiv_CHM_File>> objects_;  // directory order
    std::vector<Qiv_CHM_File*> byName_;
    std::vector<Qiv_CHM_File*> byOffset_;
    std::vector<Qiv_CHM_File*> pages_;
    // The ranges of the pages and pictures, of the stored [0] and the compressed [1] section, by
    // their start; no two overlap.
    std::map<uint64_t, Qiv_CHM_File*> taken_[2];
    uint64_t held_ = 0;  // bytes of the loaded pages and pictures

    uint64_t directoryOffset_ = 0, directoryLength_ = 0, contentOffset_ = 0;
    uint32_t chunkSize_ = 0;
    int32_t firstChunk_ = -1;

    uint32_t blockCount_ = 0;
    uint64_t uncompressedLength_ = 0, compressedLength_ = 0, blockLength_ = 0;
    uint64_t resetInterval_ = 0, windowSize_ = 0, blocksPerInterval_ = 0, intervalBytes_ = 0;
    int windowExponent_ = 0;
    uint64_t contentBase_ = 0;  // file position of the compressed stream
    std::vector<uint64_t> blockTable_;
    std::vector<uint8_t> compressed_;
    std::vector<uint8_t> interval_;
    int64_t heldInterval_ = -1;
    uint64_t heldLength_ = 0;
    std::set<uint64_t> failedIntervals_;
    int intervalsDecoded_ = 0;
    bool contentsIsSitemap_ = false;
};
