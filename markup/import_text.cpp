// QivImportText: item texts as counted slices of shared blocks.

#include "markup/import_text.h"

#include <algorithm>
#include <new>

// Header and units share one allocation: a capacity of 10 takes sizeof(Block) plus 20 bytes. The
// caller or the first slice must then take a reference.
QivImportText::Block* QivImportText::Block::New(int capacity) {
    void* memory = ::operator new(sizeof(Block) + size_t(capacity) * sizeof(char16_t));
    auto* block = new (memory) Block;
    block->capacity = capacity;
    return block;
}

// Accepts null. The destructor is called by hand because the memory came from the raw operator
// new.
void QivImportText::Block::Release(Block* block) noexcept {
    if (block && --block->refs == 0) {
        block->~Block();
        ::operator delete(block);
    }
}

// An empty slice holds no block, so it keeps no memory alive.
QivImportText::QivImportText(Block* block, int32_t offset, int32_t length) noexcept
    : block_(length > 0 ? block : nullptr), offset_(length > 0 ? offset : 0), length_(length > 0 ? length : 0) {
    if (block_)
        ++block_->refs;
}

QivImportText::QivImportText(const QivImportText& other) noexcept
    : block_(other.block_), offset_(other.offset_), length_(other.length_) {
    if (block_)
        ++block_->refs;
}

QivImportText& QivImportText::operator=(const QivImportText& other) noexcept {
    if (other.block_)
        ++other.block_->refs;  // first: other may be a slice of this text's block
    Block::Release(block_);
    block_ = other.block_;
    offset_ = other.offset_;
    length_ = other.length_;
    return *this;
}

// The reference moves along with the pointer, so the count stays unchanged.
QivImportText::QivImportText(QivImportText&& other) noexcept
    : block_(other.block_), offset_(other.offset_), length_(other.length_) {
    other.block_ = nullptr;
    other.offset_ = other.length_ = 0;
}

QivImportText& QivImportText::operator=(QivImportText&& other) noexcept {
    if (this != &other) {
        Block::Release(block_);
        block_ = other.block_;
        offset_ = other.offset_;
        length_ = other.length_;
        other.block_ = nullptr;
        other.offset_ = other.length_ = 0;
    }
    return *this;
}

// Copies into a block of exactly n units, owned through the temporary that is then moved in.
QivImportText& QivImportText::operator=(const QivWideString& text) {
    const int n = text.Length();
    Block* block = n > 0 ? Block::New(n) : nullptr;
    if (block) {
        std::copy_n(text.CStr(), n, block->Units());
        block->used = n;
    }
    *this = QivImportText(block, 0, n);
    return *this;
}

// Out-of-range arguments are clamped: for length 5, Slice(3, 10) gives the last 2 units and
// Slice(9, 1) an empty text.
QivImportText QivImportText::Slice(int start, int count) const {
    start = std::clamp(start, 0, length_);
    count = std::clamp(count, 0, length_ - start);
    return QivImportText(block_, offset_ + start, count);
}

QivImportText QivImportTextStore::Put(std::u16string_view units) {
    const int n = int(units.size());
    if (n == 0)
        return {};
    // Units left in the old block stay unused. A text longer than kBlockUnits gets a block of its
    // own size.
    if (!open_ || open_->capacity - open_->used < n) {
        Close();
        open_ = QivImportText::Block::New(std::max(n, kBlockUnits));
        open_->refs = 1;  // the store's own
    }
    const int32_t offset = open_->used;
    std::copy_n(units.data(), n, open_->Units() + offset);
    open_->used += n;
    return QivImportText(open_, offset, n);
}

// Drops the store's reference alone; slices already handed out keep the block alive.
void QivImportTextStore::Close() noexcept {
    QivImportText::Block::Release(open_);
    open_ = nullptr;
}
