// The book text stream: text atoms walked along a stored paragraph index, with the edited
// paragraphs of a patch record, from any start to any limit. The walk ends, reads nothing
// outside the bytes it was given and never reports more than they hold.
//
// Input: a flags byte (bit 0: patches wanted; bits 1-2: the limit: the text's end, far past
// it, 37 bytes after the start, or the patch position of the patched paragraph's successor;
// bit 3: no index), a count byte (index values, modulo 32) and that many 32-bit paragraph
// lengths, the patched paragraph's number and its length (one byte each) and its atoms, then
// the text. The last 8 bytes are the start position.

#include "book/parag_info.h"
#include "book/text_atom.h"
#include "common/records/property_record.h"
#include "fuzz/fuzz_support.h"

using namespace fuzzsupport;

namespace {

struct Layout {
    uint8_t flags = 0;
    std::string_view index, patch, text;
    uint32_t patchedParagraph = 0;
    uint64_t start = 0;
};

Layout Split(const uint8_t* data, size_t size) {
    Layout l;
    if (size >= 8) {
        Input tail(data + size - 8, 8);
        l.start = tail.U64();
        size -= 8;
    }
    Input in(data, size);
    l.flags = in.Byte();
    l.index = in.Take(4 * size_t(in.Byte() % 32));
    l.patchedParagraph = in.Byte();
    l.patch = in.Take(in.Byte());
    l.text = in.Rest();
    return l;
}

uint64_t Limit(const Layout& l) {
    switch ((l.flags >> 1) & 3) {
    case 0:
        return l.text.size();
    case 1:
        return ~uint64_t(0) >> 1;
    case 2:
        return l.start + 37;
    default:
        return MakePatchPosition(l.patchedParagraph + 1, 0);
    }
}

void Walk(const Layout& l, QivParagInfo* index, QivOpt* patches, bool patchesWanted) {
    QivTextAtomRead r;
    r.memoryText = reinterpret_cast<const uint8_t*>(l.text.data());
    r.memoryTextSize = l.text.size();
    r.paragraphs = index;
    r.patches = patches;
    r.Start(l.start, Limit(l));
    const uint64_t most = l.text.size() + l.patch.size();
    for (int32_t kind; (kind = r.Next(patchesWanted)) != kAtomEnd;) {
        Check(kind >= kAtomText && kind <= kAtomBlock, "the walk reports a known atom");
        Check(uint64_t(r.block.Size()) <= most, "a block holds no more than the bytes");
        Check(uint64_t(r.text.Length()) * 2 <= most, "a text run holds no more than the bytes");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Layout l = Split(data, size);
    QivParagInfo index;
    LoadParagIndexFromBytes(index, l.index.data(), int64_t(l.index.size()), l.text.size());
    QivOpt patches;
    patches.SetChildBinary(l.patchedParagraph, l.patch.data(), uint32_t(l.patch.size()));
    QivParagInfo* usedIndex = (l.flags & 8) ? nullptr : &index;
    Walk(l, usedIndex, &patches, (l.flags & 1) != 0);
    Walk(l, usedIndex, &patches, (l.flags & 1) == 0);
    return 0;
}
