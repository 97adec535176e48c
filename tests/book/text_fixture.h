/*
 * TextBuilder turns atoms into bytes through the real writer; Over, ReadAll and Capture run the
 * real reader over such bytes and turn what it reports into Atom values. T, S, Br, St and B make
 * the expected atoms with unused fields left empty, so a whole walk is checked by comparing two
 * vectors. A paragraph has to be ended with Break, because only Break notes the end that Index
 * lists later.
 */
#pragma once
// Building text streams in memory and reading them back atom by atom, for the book tests.

#include <cstdint>
#include <string>
#include <vector>

#include "book/parag_info.h"
#include "book/text_atom.h"
#include "common/base/chunk_stream.h"

namespace text_fixture {

inline std::vector<uint8_t> StreamBytes(const QivStream& s) {
    std::vector<uint8_t> out(size_t(s.Size()));
    if (!out.empty()) s.ReadAt(out.data(), 0, s.Size());
    return out;
}

// Writes atoms into memory and notes where each stored paragraph ends.
class TextBuilder {
public:
    // The writer holds the address of this builder's own stream, so pass a builder by reference
    // and do not copy it.
    TextBuilder() { writer_.stream = &stream_; }

    TextBuilder& Text(const std::u16string& t) { return Atom(kAtomText, 0, int32_t(t.size()), t.data()); }
    TextBuilder& Spaces(int32_t n) { return Atom(kAtomSpaces, 0, n, nullptr); }
    TextBuilder& Style(int32_t code) { return Atom(kAtomStyle, code, 0, nullptr); }
    TextBuilder& Block(int32_t type, const std::vector<uint8_t>& bytes) {
        return Atom(kAtomBlock, type, int32_t(bytes.size()), bytes.data());
    }
    TextBuilder& Number(int32_t type, uint32_t number) {
        uint8_t b[4];
        const int n = EncodeBlockNumber(number, b);
        return Block(type, std::vector<uint8_t>(b, b + n));
    }
    // A break written through Atom stores the same byte but notes no paragraph end.
    TextBuilder& Break() {
        Atom(kAtomBreak, 0, 0, nullptr);
        ends_.push_back(uint64_t(stream_.Size()));
        return *this;
    }
    TextBuilder& Atom(int32_t kind, int32_t value, int32_t count, const void* data) {
        writer_.Write(kind, value, count, data);
        return *this;
    }

    std::vector<uint8_t> Bytes() const { return StreamBytes(stream_); }
    // 0 and the end of every paragraph.
    void Index(QivParagInfo& list) const {
        list.Clear();
        list.Add(0);
        for (uint64_t e : ends_) list.Add(e);
    }
    const std::vector<uint64_t>& Ends() const { return ends_; }

private:
    QivStream stream_{4096};
    QivTextAtomWritePatch writer_;
    std::vector<uint64_t> ends_;
};

// One atom as the reader reported it.
struct Atom {
    int32_t kind = 0;
    int32_t value = 0;
    int32_t count = 0;
    std::u16string text;
    std::vector<uint8_t> block;
    uint64_t start = 0;

    // start is left out, so expected atoms need no position; tests that care about it compare it
    // separately.
    bool operator==(const Atom& o) const {
        return kind == o.kind && value == o.value && count == o.count && text == o.text && block == o.block;
    }
};

inline Atom T(const std::u16string& t) { return {kAtomText, 0, 0, t, {}, 0}; }
inline Atom S(int32_t n) { return {kAtomSpaces, 0, n, {}, {}, 0}; }
inline Atom Br() { return {kAtomBreak, 0, 0, {}, {}, 0}; }
inline Atom St(int32_t code) { return {kAtomStyle, code, 0, {}, {}, 0}; }
inline Atom B(int32_t type, const std::vector<uint8_t>& bytes) {
    return {kAtomBlock, type, int32_t(bytes.size()), {}, bytes, 0};
}

// Takes only the fields that belong to the kind, since the others may hold values of an earlier
// atom and would spoil the comparison. Text and block are copied because the next step of the
// reader changes them.
inline Atom Capture(const QivTextAtomRead& r, int32_t kind) {
    Atom a;
    a.kind = kind;
    a.start = r.atomStart;
    if (kind == kAtomText) a.text = std::u16string(r.text.View());
    if (kind == kAtomStyle) a.value = r.value;
    if (kind == kAtomSpaces) a.count = r.count;
    if (kind == kAtomBlock) {
        a.value = r.value;
        a.count = r.count;
        a.block.assign(r.block.Data(), r.block.Data() + r.block.Size());
    }
    return a;
}

// Every atom up to the end (at most maxAtoms).
inline std::vector<Atom> ReadAll(QivTextAtomRead& r, bool patches, int maxAtoms = 100000) {
    std::vector<Atom> out;
    for (int i = 0; i < maxAtoms; i++) {
        const int32_t kind = r.Next(patches);
        if (kind == kAtomEnd) break;
        out.push_back(Capture(r, kind));
    }
    return out;
}

// A reader over bytes in memory, from start to limit.
inline void Over(QivTextAtomRead& r, const std::vector<uint8_t>& bytes, QivParagInfo* index, QivOpt* patches,
                 uint64_t start, uint64_t limit) {
    // The reader points into bytes, so the vector must outlive the reads. Everything is set before
    // Start, and a reader can be passed here again for another walk.
    r.memoryText = bytes.data();
    r.memoryTextSize = bytes.size();
    r.paragraphs = index;
    r.patches = patches;
    r.Start(start, limit);
}

}  // namespace text_fixture
