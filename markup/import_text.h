#pragma once
// QivImportText, the text of an import item, and QivImportTextStore, where the engine puts the
// texts it makes.
//
// A decoded document is millions of short texts (one per word). Each is a slice of a shared,
// counted block of units: the engine's store fills one block after another, so making an item's
// text costs a copy into the open block and no allocation of its own. A block lives as long as
// a text refers to it (or the store still fills it), whatever happens to the engine's other
// items. A text assigned from a string (a tag handler's, a test's) gets a block of its own.
//
// The counts are not atomic: the texts belong to the engine's thread, like the engine.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/text/wide_string.h"

class QivImportText {
public:
    // A run of units with its count of texts (and of the store, while it fills it).
    struct Block {
        int32_t refs = 0;
        int32_t capacity = 0;
        int32_t used = 0;
        char16_t* Units() { return reinterpret_cast<char16_t*>(this + 1); }
        // A new block with room for capacity units and no reference yet.
        static Block* New(int capacity);
        static void Release(Block* block) noexcept;
    };

    QivImportText() noexcept = default;
    // Refers to length units at offset of the block.
    QivImportText(Block* block, int32_t offset, int32_t length) noexcept;
    QivImportText(const QivImportText& other) noexcept;
    QivImportText& operator=(const QivImportText& other) noexcept;
    QivImportText(QivImportText&& other) noexcept;
    QivImportText& operator=(QivImportText&& other) noexcept;
    ~QivImportText() { Block::Release(block_); }

    // A copy of the string in a block of its own (no block for an empty one).
    QivImportText& operator=(const QivWideString& text);
    QivImportText& operator=(const char16_t* text) { return *this = QivWideString(text); }

    int Length() const { return length_; }
    bool IsEmpty() const { return length_ == 0; }
    std::u16string_view View() const { return {Data(), size_t(length_)}; }
    char16_t operator[](int i) const { return Data()[i]; }
    QivWideString ToString() const { return length_ ? QivWideString(View()) : QivWideString(); }
    std::u16string ToWideString() const { return std::u16string(View()); }
    friend bool operator==(const QivImportText& a, const QivWideString& b) { return a.View() == b.View(); }
    // The units from start on (count of them at most) as a slice of the same block.
    QivImportText Slice(int start, int count) const;

private:
    const char16_t* Data() const { return block_ ? block_->Units() + offset_ : u""; }

    Block* block_ = nullptr;
    int32_t offset_ = 0;
    int32_t length_ = 0;
};

// The engine's open block: texts are copied in one after another; a full block is left to the
// texts that refer to it and a new one opened.
class QivImportTextStore {
public:
    QivImportTextStore() = default;
    QivImportTextStore(const QivImportTextStore&) = delete;
    QivImportTextStore& operator=(const QivImportTextStore&) = delete;
    ~QivImportTextStore() { Close(); }

    // A text holding a copy of the units (no block for none).
    QivImportText Put(std::u16string_view units);
    // Leaves the open block to its texts (freed with the last of them).
    void Close() noexcept;

private:
    // Units of a block the store opens; a longer text gets a block of its length.
    static constexpr int kBlockUnits = 32768;
    QivImportText::Block* open_ = nullptr;
};
