/*
 * Encodes and decodes the variable-length atoms of the book text. One encoder serves both writers
 * through an emit callback, which either writes at a container position or appends to a memory
 * stream. One decoder likewise reads from memory or an opened entry through AtomInput and checks
 * lengths against a bound. On top of it, Next walks the paragraphs: it locates the paragraph, sets
 * its end, reads atoms up to there and moves to the next index entry. An edited paragraph is read
 * from its patch bytes, during which the position is a patch position.
 */
#include "book/text_atom.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "book/parag_info.h"
#include "common/base/chunk_stream.h"
#include "common/containers/container.h"
#include "common/base/little_endian.h"
#include "common/records/property_record.h"

namespace {

constexpr int32_t kMaxPiece = 127;
// The largest length the 27-bit field of the widest block header can hold.
constexpr int32_t kMaxBlockLength = 0x7FFFFFF;
constexpr uint8_t kContinuation = 255;
constexpr uint8_t kSpacesLong = 251;
constexpr uint8_t kBlock8 = 254;
constexpr uint8_t kBlock16 = 253;
constexpr uint8_t kBlock32 = 252;

// ---- encoding -----------------------------------------------------------------------------

using EmitFn = void (*)(void* target, const void* bytes, int64_t n);

void EmitByte(EmitFn emit, void* target, uint8_t b) { emit(target, &b, 1); }

void EncodeText(EmitFn emit, void* target, int32_t count, const char16_t* units) {
    // Text of 300 units is stored as pieces of 127, 127 and 46, with a 255 byte before the second
    // and third so that the reader joins them into one run.
    for (int32_t done = 0; done < count;) {
        const int32_t piece = std::min(count - done, kMaxPiece);
        if (done > 0) EmitByte(emit, target, kContinuation);
        EmitByte(emit, target, uint8_t(piece));
        uint8_t bytes[2 * kMaxPiece];
        PutLE16Units(bytes, std::u16string_view(units + done, size_t(piece)));
        emit(target, bytes, int64_t(piece) * 2);
        done += piece;
    }
}

void EncodeSpaces(EmitFn emit, void* target, int32_t count) {
    // One byte covers 1 to 11 spaces (240 to 250); the two-byte form covers 12 to 267, as its
    // second byte stores the count less 12. So 270 spaces become 251, 255 and then 242 for the
    // last 3.
    while (count >= 12) {
        const int32_t piece = std::min(count, 267);
        const uint8_t bytes[2] = {kSpacesLong, uint8_t(piece - 12)};
        emit(target, bytes, 2);
        count -= piece;
    }
    if (count > 0) EmitByte(emit, target, uint8_t(239 + count));
}

void EncodeBlock(EmitFn emit, void* target, uint32_t type, uint32_t length, const void* data) {
    uint8_t head[5];
    int n;
    // The smallest header that fits the length is used. The caller has limited type to 31, so
    // length and type together just fill the field: 7 + 31 * 8 = 255. Type 1 with length 3 gives
    // the bytes 254 and 11.
    if (length <= 7) {
        head[0] = kBlock8;
        head[1] = uint8_t(length + type * 8);
        n = 2;
    } else if (length <= 2047) {
        head[0] = kBlock16;
        PutLE16(head + 1, uint16_t(length + type * 2048));
        n = 3;
    } else {
        head[0] = kBlock32;
        PutLE32(head + 1, length + type * 0x8000000u);
        n = 5;
    }
    emit(target, head, n);
    if (length > 0) emit(target, data, length);
}

// The range checks run before anything is emitted, so a rejected atom leaves no partial bytes in
// the target.
void Encode(EmitFn emit, void* target, int32_t kind, int32_t value, int32_t count, const void* data) {
    switch (kind) {
    case kAtomText:
        if (count >= 1) EncodeText(emit, target, count, static_cast<const char16_t*>(data));
        break;
    case kAtomSpaces:
        if (count >= 1) EncodeSpaces(emit, target, count);
        break;
    case kAtomBreak:
        EmitByte(emit, target, 0);
        break;
    case kAtomStyle:
        if (value >= 0 && value <= kStyleMaxCode) EmitByte(emit, target, uint8_t(128 + value));
        break;
    case kAtomBlock:
        if (value >= 0 && value <= 31 && count >= 0 && count <= kMaxBlockLength)
            EncodeBlock(emit, target, uint32_t(value), uint32_t(count), data);
        break;
    default:
        break;
    }
}

void EmitToEntry(void* target, const void* bytes, int64_t n) {
    auto* w = static_cast<TextAtomWriter*>(target);
    w->stream->Write(bytes, n, int64_t(w->position));
    w->position += uint64_t(n);
}

void EmitToStream(void* target, const void* bytes, int64_t n) {
    static_cast<QivStream*>(target)->Append(bytes, int(n));
}

// ---- decoding -----------------------------------------------------------------------------

// The bytes one atom may be read from: memory or an opened entry, up to bound.
struct AtomInput {
    const uint8_t* memory = nullptr;
    QivContainerOpenedFile* file = nullptr;
    uint64_t bound = 0;

    // Memory takes precedence over the file; neither form checks p, so callers compare it with
    // bound first.
    uint8_t Byte(uint64_t p) const { return memory ? memory[p] : file->ReadByte(int64_t(p)); }
    void Read(void* dst, uint64_t n, uint64_t p) const {
        if (memory)
            std::memcpy(dst, memory + p, size_t(n));
        else
            file->Read(dst, int64_t(n), int64_t(p));
    }
};

// Appends the n units at p; the stream form shows a non-breaking hyphen as '-', the patch
// form keeps only the units before the first zero.
void ReadPiece(const AtomInput& in, uint64_t& p, int n, bool patch, std::u16string& out) {
    // Holds the longest piece, so n must not exceed kMaxPiece; DecodeText is called with a lead
    // byte of at most 127 and checks continuation lengths itself.
    uint8_t bytes[2 * kMaxPiece];
    in.Read(bytes, uint64_t(2 * n), p);
    p += uint64_t(2 * n);
    for (int i = 0; i < n; i++) {
        char16_t u = char16_t(GetLE16(bytes + 2 * i));
        if (patch) {
            // p has already passed the whole piece, so a zero unit drops just the rest of this
            // piece and decoding goes on at the next one.
            if (u == 0) break;
        } else if (u == u'\u2011') {
            u = u'-';
        }
        out.push_back(u);
    }
}

int32_t DecodeText(QivTextAtomRead& r, const AtomInput& in, uint64_t& p, int n, bool patch) {
    // A truncated first piece ends the walk, whereas a bad continuation further down ends just the
    // run and the units read so far are still returned.
    if (p + uint64_t(2 * n) > in.bound) return kAtomEnd;
    std::u16string run;
    ReadPiece(in, p, n, patch, run);
    while (p < in.bound && in.Byte(p) == kContinuation) {
        p++;
        if (p >= in.bound) break;
        const int m = in.Byte(p);
        if (m < 1 || m > kMaxPiece || p + 1 + uint64_t(2 * m) > in.bound) break;
        p++;
        ReadPiece(in, p, m, patch, run);
    }
    // Built by length: a stored zero unit stays part of the text.
    r.text = QivWideString();
    r.text.SetLength(int(run.size()));
    std::copy(run.begin(), run.end(), r.text.Data());
    return kAtomText;
}

int32_t DecodeSpaces(QivTextAtomRead& r, const AtomInput& in, uint64_t& p, uint8_t lead) {
    int64_t sum;
    if (lead == kSpacesLong) {
        if (p >= in.bound) return kAtomEnd;
        sum = in.Byte(p++) + 12;
    } else {
        sum = lead - 239;
    }
    // Adjacent space atoms merge into one count, so the pieces 251, 255 and 242 come back as a
    // single atom of 270 spaces.
    while (p < in.bound) {
        const uint8_t b = in.Byte(p);
        if (b < 240 || b > kSpacesLong) break;
        int64_t add;
        if (b == kSpacesLong) {
            // A 251 without its count byte is left unread; the next call meets it as a lead byte
            // and reports the end.
            if (p + 1 >= in.bound) break;
            add = in.Byte(p + 1) + 12;
        } else {
            add = b - 239;
        }
        if (sum + add > INT32_MAX) break;  // the rest comes as the next spaces atom
        p += b == kSpacesLong ? 2 : 1;
        sum += add;
    }
    r.count = int32_t(sum);
    return kAtomSpaces;
}

int32_t DecodeBlock(QivTextAtomRead& r, const AtomInput& in, uint64_t& p, uint8_t lead) {
    const int field = lead == kBlock8 ? 1 : lead == kBlock16 ? 2 : 4;
    // An empty block may be the last atom: its length field then ends at the bound.
    if (p + uint64_t(field) > in.bound) return kAtomEnd;
    // Zero filling lets the 1, 2 and 4 byte fields all be read as one 32-bit number.
    uint8_t raw[4] = {};
    in.Read(raw, uint64_t(field), p);
    const uint32_t x = GetLE32(raw);
    uint32_t length;
    uint32_t type;
    if (field == 1) {
        length = x & 7;
        type = x >> 3;
    } else if (field == 2) {
        length = x & 0x7FF;
        type = x >> 11;
    } else {
        length = x & 0x7FFFFFF;
        type = x >> 27;
    }
    // The length is checked against what the paragraph holds before anything is allocated.
    if (p + uint64_t(field) + length > in.bound) return kAtomEnd;
    p += uint64_t(field);
    r.value = int32_t(type);
    r.count = int32_t(length);
    if (length == 0) {
        r.block.Clear();
    } else {
        r.block.Allocate(length);
        in.Read(r.block.Data(), length, p);
        p += length;
    }
    return kAtomBlock;
}

int32_t DecodeAtom(QivTextAtomRead& r, const AtomInput& in, uint64_t& p, bool patch) {
    // Reads without a check, so the caller must have made sure that p is below the bound.
    const uint8_t lead = in.Byte(p++);
    if (lead == 0) return kAtomBreak;
    if (lead <= kMaxPiece) return DecodeText(r, in, p, lead, patch);
    if (lead < 240) {
        r.value = lead - 128;
        return kAtomStyle;
    }
    if (lead <= kSpacesLong) return DecodeSpaces(r, in, p, lead);
    // A continuation byte is valid only after a text piece, where DecodeText consumes it.
    if (lead == kContinuation) return kAtomEnd;
    return DecodeBlock(r, in, p, lead);
}

bool SameKind(uint64_t a, uint64_t b) { return IsPatchPosition(a) == IsPatchPosition(b); }

}  // namespace

uint32_t BlockNumber(const QivMem& block) {
    return uint32_t(GetLE(block.Data(), int(std::min<int64_t>(block.Size(), 4))));
}

int EncodeBlockNumber(uint32_t number, uint8_t out[4]) {
    // Zero still takes one byte, so the block is never empty.
    int n = 1;
    if (number >= 0x100) n = 2;
    if (number >= 0x10000) n = 3;
    if (number >= 0x1000000) n = 4;
    PutLE(out, number, n);
    return n;
}

void TextAtomWriter::Write(int32_t kind, int32_t value, int32_t count, const void* data) {
    Encode(EmitToEntry, this, kind, value, count, data);
}

void QivTextAtomWritePatch::Write(int32_t kind, int32_t value, int32_t count, const void* data) {
    Encode(EmitToStream, stream, kind, value, count, data);
}

// ---- reader -------------------------------------------------------------------------------

void QivTextAtomRead::Start(uint64_t start, uint64_t limitPosition) {
    patchBytes = nullptr;
    patchCount = 0;
    paragraphEnd = kPositionUnset;
    // Makes the following Next call locate the paragraph again from the new position.
    paragraphNumber = -1;
    nextEntry = nullptr;
    position = start;
    atomStart = start;
    limit = limitPosition;
    kind = 0;
    value = 0;
    count = 0;
    block.Clear();
    text = QivWideString();
}

int32_t QivTextAtomRead::ReadStreamAtom() {
    AtomInput in;
    uint64_t size;
    if (stream) {
        in.file = stream;
        // A negative size would turn into a huge bound when cast to unsigned, so it counts as
        // empty.
        size = uint64_t(std::max<int64_t>(stream->Size(), 0));
    } else {
        in.memory = memoryText;
        size = memoryText ? memoryTextSize : 0;
    }
    in.bound = std::min(paragraphEnd, size);
    if (IsPatchPosition(position) || position >= in.bound) return kind = kAtomEnd;
    uint64_t p = position;
    kind = DecodeAtom(*this, in, p, false);
    position = p;
    return kind;
}

int32_t QivTextAtomRead::ReadPatchAtom() {
    AtomInput in;
    in.memory = patchBytes;
    in.bound = patchCount;
    uint64_t p = PatchOffset(position);
    if (!patchBytes || p >= in.bound) return kind = kAtomEnd;
    kind = DecodeAtom(*this, in, p, true);
    // The paragraph number is put back beside the new byte offset, so the result can be stored and
    // resumed later.
    position = MakePatchPosition(uint32_t(PatchParagraph(position)), uint32_t(p));
    return kind;
}

void QivTextAtomRead::Locate() {
    if (IsPatchPosition(position)) {
        paragraphNumber = PatchParagraph(position);
    } else {
        // A walk from 0 begins at the first indexed paragraph, skipping any bytes before it.
        if (position == 0 && paragraphs->first) position = paragraphs->first->position;
        paragraphNumber = paragraphs->Locate(position);
    }
    // A stored patch position may name any paragraph up to 0x7FFFFFFF; one past the index has
    // no next entry, and the walk ends.
    nextEntry = paragraphNumber < paragraphs->count ? paragraphs->Entry(paragraphNumber + 1) : nullptr;
}

bool QivTextAtomRead::EnterParagraph(bool patchesWanted) {
    // A paragraph ends where the next entry begins, so without a next entry there is nothing to
    // read.
    if (!nextEntry) return false;
    if (SameKind(position, limit) && position >= limit) return false;
    QivOpt* patch = nullptr;
    if (patchesWanted && patches && paragraphNumber >= 0) patch = patches->FindChild(uint32_t(paragraphNumber));
    if (patch) {
        patchBytes = patch->Value();
        patchCount = patch->ValueLength();
        paragraphEnd = MakePatchPosition(uint32_t(paragraphNumber), patchCount);
        // A position already inside this paragraph's patch is kept, which lets a walk resume
        // there; otherwise reading starts at offset 0. A patch of length 0 makes start and end
        // equal, so the paragraph yields no atoms.
        if (!IsPatchPosition(position) || PatchParagraph(position) != paragraphNumber)
            position = MakePatchPosition(uint32_t(paragraphNumber), 0);
    } else {
        // A patch position whose patch is not read stands for its paragraph's start.
        if (IsPatchPosition(position)) position = nextEntry->previous ? nextEntry->previous->position : 0;
        paragraphEnd = nextEntry->position;
    }
    // The limit can shorten a paragraph only when both are of the same kind, since patch and
    // ordinary positions have no common order.
    if (SameKind(paragraphEnd, limit) && limit < paragraphEnd) paragraphEnd = limit;
    return true;
}

int32_t QivTextAtomRead::Next(bool patchesWanted) {
    if (!paragraphs) {
        paragraphNumber = -2;
        // Without an index the whole range up to the limit acts as one paragraph, and patches are
        // not consulted.
        paragraphEnd = limit;
        if (IsPatchPosition(position) || position >= limit) return kind = kAtomEnd;
        atomStart = position;
        return ReadStreamAtom();
    }
    if (paragraphNumber == -1) Locate();
    for (;;) {
        // The unset end marks a paragraph not yet entered, so the patch lookup happens once per
        // paragraph and not for each atom.
        if (paragraphEnd == kPositionUnset && !EnterParagraph(patchesWanted)) return kind = kAtomEnd;
        if (SameKind(position, paragraphEnd) && position < paragraphEnd) {
            atomStart = position;
            return IsPatchPosition(position) ? ReadPatchAtom() : ReadStreamAtom();
        }
        paragraphEnd = kPositionUnset;
        if (!nextEntry) return kind = kAtomEnd;
        // The walk returns to an ordinary position even after a patched paragraph; the next pass
        // switches to patch bytes again if the new paragraph has any.
        position = nextEntry->position;
        paragraphNumber++;
        nextEntry = nextEntry->next;
    }
}
