#pragma once
// What the engine's source files share and no one else needs.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "markup/import_engine.h"
#include "platform/codepage_decoder.h"

// The decoding of the byte chunks: one converter for a run of byte chunks, so that characters cut
// between chunks and calls and the shift state of stateful code pages survive. What it decoded
// and the engine has not fed yet waits in units; a call that stopped at its limit goes on from
// there when the next call asks for the same code page at the same place.
struct QivImport::DecodeState {
    platform::CodePageDecoder decoder;
    int32_t codepage = 0;                 // the detector's number the converter is for
    bool opened = false;
    std::u16string units;                 // decoded, not yet fed
    std::vector<int> starts;              // per unit, its character's first byte in the chunk; -1 before
    size_t next = 0;                      // the next unit to feed
    int sliceBase = 0;                    // where the bytes of units began in the chunk
    QivImportBin* feedChunk = nullptr;    // the byte chunk the converter reads
    int32_t feedPosition = 0;             // its first byte not yet given to the converter
    bool resumable = false;               // the last call stopped at its limit here:
    QivImportBin* resumeChunk = nullptr;
    int32_t resumePosition = 0;
    // Per code page that gives one unit for each byte on its own, the unit FeedChar gets for
    // each byte; empty for other code pages.
    std::map<int32_t, std::u16string> byteUnits;

    void DropPending() {
        units.clear();
        starts.clear();
        next = 0;
    }
};

// What the scoring learnt of the words it met in one detection run: samples in every candidate
// code page hold mostly the same words, so each text is prepared and looked up in the
// dictionaries once. Per text: the units cut from its ends, its letters (0: nothing is left of
// it) and which dictionaries know it (bit i of the mask for the detector's dictionary i).
struct QivImport::WordAnswer {
    int32_t cut = 0;
    int32_t letters = 0;
    const uint64_t* known = nullptr;  // the mask
};

struct QivImport::WordMemo {
    // Enough for the distinct words of the samples of a long document; past it, and for texts
    // longer than any word of a language (undecodable input read as UTF-16 gives runs of
    // thousands of units), a word is looked up each time. A few megabytes at most.
    static constexpr size_t kMostWords = size_t(1) << 15;
    static constexpr int kLongestWord = 40;

    struct Entry {
        uint64_t hash = 0;
        uint32_t text = 0;    // its first unit in texts
        uint32_t length = 0;
        int32_t cut = 0;
        int32_t letters = 0;
        uint32_t mask = 0;    // its first mask word in masks
    };
    // Open addressing: entry index + 1 per slot, 0 for none; a power of two, at most half full.
    std::vector<uint32_t> slots;
    std::vector<Entry> entries;
    std::u16string texts;
    std::vector<uint64_t> masks;
    size_t maskWords = 0;         // per mask
    uint64_t generation = ~uint64_t(0);  // the detector's tasks it was learnt for
    std::vector<uint64_t> spare;  // the mask of a word that is not kept
    std::u16string prepared;      // the word being looked up, prepared
    // Per unit below QivSpellCheck::kCharTableSize, the first 64 dictionaries (bit i for the
    // detector's dictionary i) whose words can begin with it in their stored order: a word
    // whose first unit no list begins with is no list's, without reading the lists.
    std::vector<uint64_t> firstChars;
    uint64_t reversed = 0;  // of those, the lists stored back to front

    // Of the dictionaries among, those whose words can begin with the unit (as Contains reads it).
    uint64_t Begins(char16_t unit, uint64_t among) const {
        if (unit == 0x2018 || unit == 0x2019)
            unit = u'\'';
        return unit < firstChars.size() ? firstChars[unit] & among : among;
    }

    void Clear() {
        slots.assign(slots.empty() ? 1024 : slots.size(), 0);
        entries.clear();
        texts.clear();
        masks.clear();
    }
    // The slot of the text: its entry's, or the empty one where it would go.
    size_t Slot(std::u16string_view text, uint64_t hash) const {
        const size_t mask = slots.size() - 1;
        for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
            if (slots[i] == 0)
                return i;
            const Entry& e = entries[slots[i] - 1];
            if (e.hash == hash && e.length == text.size() &&
                std::u16string_view(texts).substr(e.text, e.length) == text)
                return i;
        }
    }
    void Add(size_t slot, std::u16string_view text, Entry entry) {
        entry.text = uint32_t(texts.size());
        entry.length = uint32_t(text.size());
        texts.append(text);
        entries.push_back(entry);
        slots[slot] = uint32_t(entries.size());
        if (entries.size() * 2 > slots.size())
            Rehash();
    }
    void Rehash() {
        slots.assign(slots.size() * 2, 0);
        const size_t mask = slots.size() - 1;
        for (size_t k = 0; k < entries.size(); ++k) {
            size_t i = size_t(entries[k].hash) & mask;
            while (slots[i] != 0)
                i = (i + 1) & mask;
            slots[i] = uint32_t(k + 1);
        }
    }
};

// A run of byte chunks decoded as DecodeChunks decodes it, slice by slice, into the units it
// feeds FeedChar, without items: a single-byte code page through its table, another through a
// converter of its own.
struct QivImport::ByteRun {
    const QivImportBin* chunk = nullptr;
    int32_t position = 0;
    const std::u16string* table = nullptr;  // null: the converter decodes
    platform::CodePageDecoder decoder;
    bool finished = false;                  // the converter's last units were given
    // The slice: its units, and per unit whether the decoding checks its limit before it (the
    // first unit of a character; not the units the end of the run completes).
    std::u16string units;
    std::vector<uint8_t> checked;
    std::u16string decoded;  // the converter's units of the slice
    std::vector<int> starts;
};

// Where the decoding stood before a sample of the code-page choice.
struct QivImport::SamplePoint {
    QivImportBin* chunk = nullptr;
    int32_t position = 0;
    bool chainDecoded = false;
    QivImportItem* lastItem = nullptr;
    QivImportItem* cursor = nullptr;
};

namespace importdetail {

// Flags of a line record (QivImportLine::flags): its shape from the line building, and what the
// heading decision finds on lone lines.
constexpr uint32_t kLineLetterFirst = 0x01;
constexpr uint32_t kLineEndsSentence = 0x02;  // a lone line with a word ending a sentence
constexpr uint32_t kLineDashFirst = 0x04;
constexpr uint32_t kLineDigitFirst = 0x10;
constexpr uint32_t kLineLowerFirst = 0x20;
constexpr uint32_t kLineVerse = 0x40;
constexpr uint32_t kLineSentenceEnd = 0x80;
constexpr uint32_t kLineKeyword0 = 0x100;  // << the keyword group (0 to 5)
constexpr uint32_t kLineNumber = 0x4000;   // a lone line with a number word

// The Windows code page of the detector's number: the Unicode forms -1 to -5 by their Windows
// numbers, others as they are.
unsigned PlatformCodePage(int32_t number);

// A blank of markup: any unit at or below U+0020.
inline bool IsBlank(char16_t unit) {
    return unit <= u' ';
}

inline bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
    return text.starts_with(prefix);
}

inline bool EndsWith(std::u16string_view text, std::u16string_view suffix) {
    return text.ends_with(suffix);
}

}  // namespace importdetail
