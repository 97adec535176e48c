#pragma once
// Books in memory for the export tests: atoms written as the book engine writes them, the raw
// paragraph index made from the breaks and the block index from the marked block ends.

#include <cstdint>
#include <string>
#include <vector>

#include "book/text_atom.h"
#include "common/base/chunk_stream.h"
#include "export/books/book_export.h"

namespace exportfixture {

class MemoryBook {
public:
    MemoryBook() { writer_.stream = &stream_; }

    MemoryBook& Text(const std::u16string& t) { return Atom(kAtomText, 0, int32_t(t.size()), t.data()); }
    MemoryBook& Spaces(int32_t n) { return Atom(kAtomSpaces, 0, n, nullptr); }
    MemoryBook& Style(int32_t code) { return Atom(kAtomStyle, code, 0, nullptr); }
    // A link target block (number 1).
    MemoryBook& Link() { return Atom(kAtomBlock, kBlockLink, 1, "\x01"); }
    // A paragraph break; the raw paragraph ends after it.
    MemoryBook& Break() {
        Atom(kAtomBreak, 0, 0, nullptr);
        rawEnds_.push_back(uint64_t(stream_.Size()));
        return *this;
    }
    // The block ("Index" entry) ends after the last break.
    MemoryBook& EndBlock() {
        blockEnds_.push_back(uint64_t(stream_.Size()));
        return *this;
    }
    // A paragraph of text runs and its break, as one block of its own.
    MemoryBook& Paragraph(const std::u16string& t) { return Text(t).Break().EndBlock(); }

    uint64_t Size() const { return uint64_t(stream_.Size()); }

    // Points the exporter at the book (which must outlive it) with indexes made from the marks.
    void Load(BookExport& e) {
        bytes_.resize(size_t(stream_.Size()));
        if (!bytes_.empty()) stream_.ReadAt(bytes_.data(), 0, stream_.Size());
        e.MemoryText = bytes_.data();
        e.TextFile = nullptr;
        e.TextSize = bytes_.size();
        e.TextPosition = 0;
        e.IndexRawList.Clear();
        e.IndexRawList.Add(0);
        for (uint64_t end : rawEnds_) e.IndexRawList.Add(end);
        e.IndexList.Clear();
        e.IndexList.Add(0);
        for (uint64_t end : blockEnds_) e.IndexList.Add(end);
    }

private:
    MemoryBook& Atom(int32_t kind, int32_t value, int32_t count, const void* data) {
        writer_.Write(kind, value, count, data);
        return *this;
    }

    QivStream stream_{4096};
    QivTextAtomWritePatch writer_;
    std::vector<uint64_t> rawEnds_;
    std::vector<uint64_t> blockEnds_;
    std::vector<uint8_t> bytes_;
};

// The text of every paragraph as the writers walk them, line ends shown as "|".
inline std::u16string Body(BookExport& e) {
    std::u16string text;
    int32_t lines = 0;
    for (int32_t i = 0; i < e.ParagraphCount(); ++i) {
        e.FormatRange(i);
        e.BuildParagraphText(lines, text);
    }
    std::u16string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, u"\r\n") == 0) {
            shown += u'|';
            ++i;
        } else {
            shown += text[i];
        }
    }
    return shown;
}

}  // namespace exportfixture
