#pragma once
// What the engine's source files share and no one else needs.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "import/markup/import_engine.h"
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

    struct Hash {
        using is_transparent = void;
        size_t operator()(std::u16string_view text) const { return std::hash<std::u16string_view>{}(text); }
    };
    struct Entry {
        int32_t cut = 0;
        int32_t letters = 0;
        size_t mask = 0;  // the first mask word in masks
    };
    std::unordered_map<std::u16string, Entry, Hash, std::equal_to<>> entries;
    std::vector<uint64_t> masks;
    size_t maskWords = 0;         // per mask
    uint64_t generation = ~uint64_t(0);  // the detector's tasks it was learnt for
    std::vector<uint64_t> spare;  // the mask of a word past kMostWords

    void Clear() {
        entries.clear();
        masks.clear();
    }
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

inline bool StartsWith(const QivWideString& text, std::u16string_view prefix) {
    return text.View().starts_with(prefix);
}

inline bool EndsWith(const QivWideString& text, std::u16string_view suffix) {
    return text.View().ends_with(suffix);
}

}  // namespace importdetail
