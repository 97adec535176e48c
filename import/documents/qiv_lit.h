#pragma once
// QivLit reads a LIT book: a small container of named entries in sections, whose compressed
// sections are LZX streams. Opening reads the header, the directory, the section names and the
// manifest, loads the stored (section 0) entries and closes the file; everything after works in
// memory. The package ("/meta") and the documents are binary markup, which DecodeLitMarkup turns
// back into OPF or HTML text; LoadLitPackageFailed has the markup engine parse the package, and
// EmitLitBookFailed feeds the cover, the style sheet and the spine's documents to the engine.
// Nothing is written to disk: entry and item names stay names in memory.
//
// A small file can name one piece of data many times (a document again and again in the spine,
// one range of a section under many entries). Every window decoded is charged to the engine's
// budget (ImportBudget), which throws ImportBudgetExceeded past the book's allowance; the reader
// lets that pass, as it lets the poll's cancel pass. An entry of a compressed section is decoded
// window by window into the markup decoder, so no more than a window of it is held at a time,
// and the text of the package and of a document goes to the engine as it is decoded, so that the
// book never holds it twice.
// Sections whose names resolve to the same storage are one section, and one decoder with one
// window serves every section: the sections are read one at a time. Ids are looked up through
// an index of the manifest, and every loop over the file's lists polls the budget, through which
// Cancel reaches the reader.

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/wide_string.h"
#include "import/documents/qiv_lzx.h"

class QivImport;

struct QivLitPiece {
    uint64_t offset = 0;
    uint64_t size = 0;
};

// One directory entry; only stored entries with a name of two bytes or more have loaded bytes.
struct QivLitEntry {
    QivWideString name;
    uint64_t section = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    std::vector<uint8_t> bytes;
    bool loaded = false;
};

struct QivLitSection {
    QivWideString name;
};

// A manifest item of one of the four groups: 0 and 1 documents, 2 the style sheet, 3 stored parts.
struct QivLitManifest {
    int group = 0;
    QivWideString id;
    QivWideString fileName;  // the source name's last part, unsafe characters as "_"
    QivWideString mediaType;
};

struct QivLitSpine {
    const QivLitManifest* item = nullptr;  // owned by the reader's manifest
};

class QivLit {
public:
    static constexpr uint64_t kMaxSectionBytes = uint64_t(1) << 30;  // the import reads no larger file
    static constexpr int kMaxNesting = 100;
    static constexpr int kHtml = 0, kOpf = 1;  // table choice of the markup decoder
    static constexpr int kMalformed = -1, kTooDeep = -2;
    static constexpr std::string_view kLzxIdentifier = "{0A9007C6-4076-11D3-8789-0000F8105754}";

    QivLit() = default;
    QivLit(const QivLit&) = delete;
    QivLit& operator=(const QivLit&) = delete;

    // Reads the file's header, directory, section names and manifest; true on failure. The file
    // is open only during the call.
    bool OpenLitFileFailed(const QivWideString& path, QivImport* engine);
    // The first entry of that name without regard to case; null when none.
    const QivLitEntry* FindLitEntry(std::u16string_view name) const;
    // The entry's bytes inside its section (section 0: its loaded bytes), or as much of them as
    // the section holds, in one buffer; true when they cannot be read. Of a compressed section
    // only the windows that hold the entry are decoded.
    bool ReadLitSectionFailed(const QivLitEntry& entry, std::vector<uint8_t>& out);
    // Whole LZX-compressed content of U bytes into out; true on failure.
    bool DecodeLitSectionLzxFailed(std::span<const uint8_t> control, std::span<const uint8_t> content,
                                   const QivWideString& sectionName, std::vector<uint8_t>& out);

    // Appends the entry's decoded markup to the work text; bytes read, or kMalformed / kTooDeep.
    // A compressed entry is decoded a window at a time.
    int ReadLitEntryBytes(const QivLitEntry& entry, int table);
    // Appends the text of the markup from start to end; bytes read, or kMalformed / kTooDeep.
    int DecodeLitMarkup(const uint8_t* start, const uint8_t* end, int table);

    bool LoadLitPackageFailed();
    void BuildLitSpine();
    // The cover, the style sheet and the spine's documents; an item the book has already given
    // is not given again, however often the spine names it. Items whose compressed entries
    // together pass the book's budget are refused before any of them is decoded.
    bool EmitLitBookFailed();
    bool EmitLitItemFailed(const QivLitManifest& item);

    const std::vector<QivLitEntry>& Entries() const { return entries_; }
    const std::vector<QivLitSection>& Sections() const { return sections_; }
    const std::array<std::vector<QivLitManifest>, 4>& Manifest() const { return manifest_; }
    const std::vector<QivLitSpine>& Spine() const { return spine_; }
    const std::string& Work() const { return work_; }
    void ClearWork() { work_.clear(); }
    // Storages of compressed sections whose tables were read since opening (each once, however
    // many sections name it).
    int SectionsDecoded() const { return sectionsDecoded_; }
    // LZX windows decoded since opening (each decode counts).
    int WindowsDecoded() const { return windowsDecoded_; }
    // A compressed section was refused for stating more bytes than its compressed data can hold
    // (or than the import reads).
    bool SectionTooLarge() const { return sectionTooLarge_; }
    // The most decoded section bytes held at once since opening: windows, and ranges read whole.
    uint64_t MostDecodedBytesHeld() const { return mostHeld_; }

private:
    // A compressed section's storage as it is read: its LZX stream restarts at the start of every
    // window, and each window is decoded from its reset point when an entry needs it.
    struct LzxSection {
        bool usable = false;
        uint64_t stream = 0;  // tells this stream's window in the reader's hold from another's
        int windowBits = 0;
        uint64_t length = 0;                // U
        std::span<const uint8_t> content;   // the compressed stream: the stored entry's bytes, or stacked
        std::vector<uint8_t> stacked;       // the output of the transforms before the last
        std::vector<uint64_t> resetPoints;  // offset in the content of each window's start
        std::set<uint64_t> failedWindows;   // decoded once and failed: not tried again
    };
    class Reader;
    class MarkupDecoder;

    void Clear();
    bool ReadHeadersFailed(Reader& file);
    bool ReadDirectoryFailed(Reader& file);
    bool ReadDirectoryChunkFailed(Reader& file, const uint8_t* chunk);
    bool ReadSectionNamesFailed();
    bool ReadManifestFailed();
    void IndexManifest();
    bool SetUpSectionFailed(const QivWideString& name, const QivLitEntry& content, LzxSection& section);
    bool SetUpLzxFailed(std::span<const uint8_t> control, const QivWideString& sectionName, LzxSection& section);
    LzxSection* UsableSection(uint64_t number);
    bool ReadLzxFailed(LzxSection& section, uint64_t position, uint64_t count, std::vector<uint8_t>& out);
    std::span<const uint8_t> LzxSlice(LzxSection& section, uint64_t position, uint64_t count);
    const std::vector<uint8_t>* LzxWindow(LzxSection& section, uint64_t window);
    bool DecodeLzxWindowFailed(LzxSection& section, uint64_t window, bool continuing);
    // A manifest id has at most 255 characters (its count is one byte), each one or two units.
    static constexpr size_t kMostIdUnits = 2 * 255;
    const QivLitManifest* FindItemById(std::u16string_view id, bool exact) const;
    const QivLitManifest* FindItemByFileName(std::u16string_view name) const;
    const QivLitEntry* ItemEntry(const QivLitManifest& item) const;
    uint64_t CompressedBytesOf(const QivLitManifest& item);
    void EmitDocument(const QivLitManifest& item, int kind);
    // A document's start: its name, its marker, its site's title.
    void StartDocument(const QivLitManifest& item, int kind);
    // A document's end: the work text left, then its end marker.
    void EndDocument();
    void FeedWork();
    void GrowText(std::string& text);
    // The book's budget, where the reader feeds an engine (a bare decode has none).
    void ChargeDecoded(uint64_t bytes);
    void CheckRoomFor(uint64_t bytes);
    void RefuseBeyondBudget(uint64_t bytes) const;
    void CheckWorkRoom(uint64_t bytes) const;
    void Poll();
    void NoteHeld(uint64_t bytes) { mostHeld_ = std::max(mostHeld_, bytes); }

    QivImport* engine_ = nullptr;
    QivWideString path_;
    uint64_t fileSize_ = 0;
    uint32_t headerLength_ = 0, secondaryLength_ = 0, pieceCount_ = 0;
    uint64_t contentStart_ = 0;
    uint64_t contentOffset_ = 0;  // B: base of the stored entries' offsets
    uint32_t directoryChunkSize_ = 0, directoryCheck_ = 0, indexChunkSize_ = 0, indexCheck_ = 0;
    std::vector<QivLitPiece> pieces_;
    std::vector<QivLitEntry> entries_;
    std::vector<QivLitSection> sections_;
    std::map<const QivLitEntry*, LzxSection> storages_;  // by the storage's "Content" entry
    uint64_t streams_ = 0;                               // LZX streams this reader has set up
    // The one decoder and the window it decoded last, of which stream.
    std::unique_ptr<QivLZX> lzx_;
    std::vector<uint8_t> held_;
    uint64_t heldStream_ = 0;
    int64_t heldWindow_ = -1;
    std::array<std::vector<QivLitManifest>, 4> manifest_;
    std::vector<QivLitSpine> spine_;
    std::vector<const QivLitEntry*> byName_;  // stable by name without case, for FindLitEntry
    // The manifest's items in group order, stable by id and by id without case.
    std::vector<const QivLitManifest*> byId_, byIdNoCase_;
    uint64_t loadedBytes_ = 0;
    std::string work_;
    // While on, the work text goes to the engine as it is decoded: the package's (no item), or a
    // document's, whose start goes before its first piece.
    struct Feed {
        bool on = false;
        const QivLitManifest* item = nullptr;
        int kind = 0;
        bool started = false;
    };
    Feed feed_;
    bool textStarted_ = false;  // a non-blank came since the last element boundary
    int sectionsDecoded_ = 0;
    int windowsDecoded_ = 0;
    bool sectionTooLarge_ = false;
    uint64_t mostHeld_ = 0;
};
