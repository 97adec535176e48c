/*
 * Encodes a list of atoms into the bytes the atom writer gives for them, and turns such bytes into
 * tagged text through the atom reader. A test builds its list with the factories of Atom, then
 * either compares the encoded bytes with a parser's result or hands them to Load.
 */
#pragma once
// Paragraph atoms written and read in memory, for the tag language's tests.

#include "book/text_atom.h"
#include "common/base/chunk_stream.h"
#include "editing/tag_language.h"

#include <cstdint>
#include <string>
#include <vector>

namespace booksedit {

// kind decides which of the other fields Encode passes to the writer.
struct Atom {
    int32_t kind;
    int32_t value = 0;        // style code or block type
    std::u16string text;      // a text run
    int32_t count = 0;        // spaces
    std::vector<uint8_t> block;

    static Atom Text(std::u16string t) { return {kAtomText, 0, std::move(t), 0, {}}; }
    static Atom Spaces(int32_t n) { return {kAtomSpaces, 0, {}, n, {}}; }
    static Atom Break() { return {kAtomBreak, 0, {}, 0, {}}; }
    static Atom Style(int32_t code) { return {kAtomStyle, code, {}, 0, {}}; }
    static Atom Block(int32_t type, std::vector<uint8_t> bytes) { return {kAtomBlock, type, {}, 0, std::move(bytes)}; }
};

inline std::vector<uint8_t> Encode(const std::vector<Atom>& atoms) {
    QivStream stream(4096);
    QivTextAtomWritePatch writer{&stream};
    for (const Atom& a : atoms) {
        switch (a.kind) {
        // The length counts UTF-16 units, so "a<b>" passes 4; a block's length below counts bytes.
        case kAtomText: writer.Write(kAtomText, 0, int32_t(a.text.size()), a.text.data()); break;
        case kAtomSpaces: writer.Write(kAtomSpaces, 0, a.count, nullptr); break;
        case kAtomBlock: writer.Write(kAtomBlock, a.value, int32_t(a.block.size()), a.block.data()); break;
        default: writer.Write(a.kind, a.value, 0, nullptr); break;
        }
    }
    // The stream ends with this call, so its whole content is copied out from offset 0.
    std::vector<uint8_t> bytes(size_t(stream.Size()));
    stream.ReadAt(bytes.data(), 0, stream.Size());
    return bytes;
}

// The atoms as tagged text, read from memory (the "Text" of one paragraph).
inline TaggedParagraph Load(const std::vector<uint8_t>& bytes, uint64_t selectionStart = kPositionUnset,
                            uint64_t selectionEnd = kPositionUnset) {
    QivTextAtomRead reader;
    // The reader holds a bare pointer, so bytes must stay alive until the conversion below
    // returns.
    reader.memoryText = bytes.data();
    reader.memoryTextSize = bytes.size();
    reader.Start(0, bytes.size());
    return AtomsToTaggedText(reader, selectionStart, selectionEnd);
}

}  // namespace booksedit
