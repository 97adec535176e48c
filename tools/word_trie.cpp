#include "tools/word_trie.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <stdexcept>

#include "common/base/little_endian.h"

namespace {

// Bytes of a node's entry count.
int64_t CountBytes(uint32_t count) {
    return count <= 128 ? 1 : count <= 16512 ? 2 : 3;
}

int ValueBits(int entryWidth) {
    return entryWidth >= 4 ? 31 : 8 * entryWidth - 1;
}

// The largest child offset an entry of that width holds.
int64_t LargestOffset(int entryWidth) {
    return (int64_t(1) << (ValueBits(entryWidth) - 1)) - 1;
}

size_t CommonPrefix(const std::u16string& a, const std::u16string& b) {
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

void SortUnique(std::vector<std::u16string>& words) {
    std::erase_if(words, [](const std::u16string& w) { return w.empty(); });
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
}

// Common prefix lengths of neighbours in a sorted list: shared[i] for words i - 1 and i.
std::vector<uint32_t> NeighbourPrefixes(const std::vector<std::u16string>& sorted) {
    std::vector<uint32_t> shared(sorted.size(), 0);
    for (size_t i = 1; i < sorted.size(); ++i)
        shared[i] = uint32_t(CommonPrefix(sorted[i - 1], sorted[i]));
    return shared;
}

// The words of a list that the record holds: all, or those whose rank is below the count.
struct Selection {
    const std::vector<uint32_t>* rank = nullptr;
    size_t count = 0;
    bool Has(size_t i) const { return !rank || (*rank)[i] < count; }
};

// What the size of a trie depends on: its characters (one entry each) and the bytes of its
// nodes' counts. The record of entry width w takes 1 + countBytes + characters * (2 + w).
struct TrieShape {
    int64_t characters = 0;
    int64_t countBytes = 0;
    int64_t RecordSize(int entryWidth) const { return 1 + countBytes + characters * (2 + entryWidth); }
    // The smallest width whose offsets reach across the trie.
    int EntryWidth() const {
        for (int width = 2; width < 4; ++width)
            if (RecordSize(width) - 1 <= LargestOffset(width))
                return width;
        return 4;
    }
};

// The shape of the trie of the selected words, walking the sorted list once. Two kept words
// share the shortest neighbour prefix between them. Along the current word's path, children[d]
// counts the characters of the node at depth d so far.
TrieShape ShapeOfSelection(const std::vector<std::u16string>& sorted, const std::vector<uint32_t>& neighbours,
                           const Selection& keep) {
    TrieShape shape;
    std::vector<uint32_t> children;
    bool first = true;
    uint32_t run = UINT32_MAX;
    for (size_t i = 0; i < sorted.size(); ++i) {
        run = std::min(run, neighbours[i]);
        if (!keep.Has(i))
            continue;
        const size_t length = sorted[i].size();
        const size_t shared = first ? 0 : run;
        while (children.size() > shared + 1) {
            shape.countBytes += CountBytes(children.back());
            children.pop_back();
        }
        if (children.size() == shared + 1)
            ++children[shared];
        while (children.size() < length)
            children.push_back(1);
        shape.characters += int64_t(length - shared);
        first = false;
        run = UINT32_MAX;
    }
    for (uint32_t count : children)
        shape.countBytes += CountBytes(count);
    return shape;
}

// Writes the trie of sorted, unique words depth first.
class TrieWriter {
public:
    TrieWriter(const std::vector<std::u16string>& words, int entryWidth, std::vector<uint8_t>& out)
        : words_(words), width_(entryWidth), out_(out) {}

    // The node of the words [low, high), which share their first `depth` units and are longer.
    void WriteNode(size_t low, size_t high, size_t depth);

private:
    struct Branch {
        char16_t unit;
        size_t low;
        size_t high;
    };

    void PutCount(uint32_t count);
    void PutEntry(size_t at, int64_t offset, bool isWord);

    const std::vector<std::u16string>& words_;
    int width_;
    std::vector<uint8_t>& out_;
};

void TrieWriter::PutCount(uint32_t count) {
    if (count <= 128) {
        out_.push_back(uint8_t(count - 1));
    } else if (count <= 16512) {
        const uint32_t v = count - 129;
        out_.push_back(uint8_t(0x80 | v >> 8));
        out_.push_back(uint8_t(v));
    } else {
        const uint32_t v = count - 16513;
        out_.push_back(uint8_t(0xC0 | v >> 16));
        out_.push_back(uint8_t(v >> 8));
        out_.push_back(uint8_t(v));
    }
}

void TrieWriter::PutEntry(size_t at, int64_t offset, bool isWord) {
    if (offset < 0 || offset > LargestOffset(width_))
        throw std::length_error("a child offset does not fit the entry width");
    const int bits = ValueBits(width_);
    const uint64_t value = uint64_t(offset + (int64_t(1) << (bits - 1))) | uint64_t(isWord) << bits;
    for (int k = 0; k < width_; ++k)
        out_[at + size_t(k)] = uint8_t(value >> (8 * k));
}

void TrieWriter::WriteNode(size_t low, size_t high, size_t depth) {
    std::vector<Branch> branches;
    for (size_t i = low; i < high; ++i) {
        const char16_t unit = words_[i][depth];
        if (branches.empty() || branches.back().unit != unit)
            branches.push_back({unit, i, i});
        branches.back().high = i + 1;
    }
    const size_t node = out_.size();
    PutCount(uint32_t(branches.size()));
    for (const Branch& b : branches) {
        AppendLE16(out_, uint16_t(b.unit));
    }
    const size_t entries = out_.size();
    out_.resize(entries + branches.size() * size_t(width_));
    for (size_t k = 0; k < branches.size(); ++k) {
        const Branch& b = branches[k];
        // A word that ends here sorts first among the words of its branch.
        const bool isWord = words_[b.low].size() == depth + 1;
        const size_t childLow = b.low + (isWord ? 1 : 0);
        int64_t offset = 0;
        if (childLow < b.high) {
            offset = int64_t(out_.size() - node);
            WriteNode(childLow, b.high, depth + 1);
        }
        PutEntry(entries + k * size_t(width_), offset, isWord);
    }
}

}  // namespace

int64_t PackedDictionarySize(const std::vector<std::u16string>& sortedWords, int entryWidth) {
    return ShapeOfSelection(sortedWords, NeighbourPrefixes(sortedWords), {}).RecordSize(entryWidth);
}

int DictionaryEntryWidth(const std::vector<std::u16string>& sortedWords) {
    return ShapeOfSelection(sortedWords, NeighbourPrefixes(sortedWords), {}).EntryWidth();
}

std::vector<uint8_t> PackDictionary(std::vector<std::u16string> words, bool reversed) {
    if (reversed)
        for (std::u16string& word : words)
            std::reverse(word.begin(), word.end());
    SortUnique(words);
    const int width = DictionaryEntryWidth(words);
    std::vector<uint8_t> out;
    out.reserve(size_t(PackedDictionarySize(words, width)));
    out.push_back(uint8_t((reversed ? 0x80 : 0) | (width - 2) << 4));
    if (!words.empty())
        TrieWriter(words, width, out).WriteNode(0, words.size(), 0);
    return out;
}

std::vector<std::u16string> ThinWords(std::vector<std::u16string> words, int64_t limit) {
    SortUnique(words);
    const std::vector<uint32_t> neighbours = NeighbourPrefixes(words);
    const TrieShape whole = ShapeOfSelection(words, neighbours, {});
    if (whole.RecordSize(whole.EntryWidth()) <= limit)
        return words;
    // Rank of each word in the order of keeping: by length, then by code unit.
    std::vector<uint32_t> order(words.size());
    std::iota(order.begin(), order.end(), uint32_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&words](uint32_t a, uint32_t b) { return words[a].size() < words[b].size(); });
    std::vector<uint32_t> rank(words.size());
    for (size_t r = 0; r < order.size(); ++r)
        rank[order[r]] = uint32_t(r);
    // The most words, first by rank, whose record fits: the size grows with the count.
    size_t fits = 0;
    size_t tooMany = words.size();
    while (tooMany - fits > 1) {
        const size_t middle = fits + (tooMany - fits) / 2;
        const TrieShape shape = ShapeOfSelection(words, neighbours, Selection{&rank, middle});
        if (shape.RecordSize(shape.EntryWidth()) <= limit)
            fits = middle;
        else
            tooMany = middle;
    }
    std::vector<std::u16string> kept;
    kept.reserve(fits);
    for (size_t i = 0; i < words.size(); ++i)
        if (rank[i] < fits)
            kept.push_back(std::move(words[i]));
    return kept;
}
