#pragma once
// QivOpt, the program's universal record: a tree of numbered properties, each with a raw byte
// value and children kept in ascending order of their IDs. Configuration, catalogue records,
// per-book settings, profiles and keyboard tables are such trees.
//
// Values are plain bytes; the accessors give them meaning:
//   integers and colours: little-endian in the fewest bytes (0 takes none; negatives take 4);
//   64-bit integers: the fewest bytes, at least one; a byte (flag): one byte; double: 8 bytes;
//   8-bit text: its bytes; UTF-16 text: UTF-16LE units; no terminators.
// Readers zero-pad a short value.
//
// Records come from the shared tree pool and belong to one thread at a time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/records/balanced_tree.h"
#include "common/text/wide_string.h"

// A byte sink writes count bytes. A byte source reads exactly count bytes into buffer or throws
// the integer 1; asked with a null buffer it reads nothing and answers whether count more bytes
// would pass the end of its medium (true) or not.
using QivByteSink = void (*)(void* userData, const void* bytes, uint32_t count);
using QivByteSource = bool (*)(void* userData, void* buffer, uint32_t count);

// The end check of a byte source whose medium ends at `end` and is read at `position`: true when
// count more bytes would pass the end, the answer to a null buffer; with a buffer such a read
// throws the integer 1.
inline bool ByteSourcePastEnd(const void* buffer, int64_t position, uint32_t count, int64_t end) {
    // 64-bit sums: a position near the top of a 32-bit range cannot wrap.
    const bool pastEnd = position + int64_t(count) > end;
    if (pastEnd && buffer)
        throw 1;
    return pastEnd;
}

// The binary form of a tree read whole into memory, shared by the records read from it until
// each of them has made its children.
struct QivOptBlock {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
};

class QivOpt : public TBTreeItem {
public:
    // Records nested deeper than this in a stored form are taken as damage.
    static constexpr int kMaxReadDepth = 256;

    // An empty root.
    QivOpt();
    // Leaves the parent (its value index, its child tree and its count), lowers the parent's
    // next free ID to this ID when below it, and deletes the subtree.
    ~QivOpt();
    QivOpt(const QivOpt&) = delete;
    QivOpt& operator=(const QivOpt&) = delete;

    // A new child of parent with the given ID, inserted into the parent's child tree and value
    // index. The parent must not have a child with that ID (FindOrAddChild finds or creates).
    static QivOpt* QivOptChild(QivOpt* parent, uint32_t id);

    // ---- structure ----
    QivOpt* Parent() const { return parent_; }
    QivOpt* Root();
    uint32_t Id() const { return id_; }
    int32_t ChildCount() const { return childCount_; }
    uint32_t NextFreeId() const { return nextFreeId_; }
    // Null when the value is empty.
    const uint8_t* Value() const { return length_ == 0 ? nullptr : length_ <= kInlineValue ? value_.bytes : value_.heap; }
    uint32_t ValueLength() const { return length_; }

    QivOpt* FindChild(uint32_t id) const;
    QivOpt* FindOrAddChild(uint32_t id);
    // The children in ascending ID order; null after the last.
    QivOpt* FirstChild() const;
    QivOpt* NextChild(const QivOpt* child) const;
    // Calls visit with every child in ascending ID order, leaving children that are not made yet
    // in the stored form: each of those is read into a record of its own that lives for the call
    // only (with no parent, and its own children still kept). A load walks a list of 100,000
    // books this way instead of making a record of each. Visit must not change this record.
    void VisitChildren(const std::function<void(const QivOpt& child)>& visit) const;

    // Deletes all children and the value.
    void Clear();
    // A new child with the lowest free ID at or above the next free ID; the hint then moves
    // past it. A record without children gives its first child ID 0 and leaves the hint.
    QivOpt* AddChild();
    // -1 when a's ID is below b's (unsigned), else 1; never 0.
    static int CompareIds(void* userData, const void* a, const void* b);
    // Replaces the value index with a new one over every child, ordered by compare. Setters keep
    // a child's place in it when its value changes.
    void BuildSecondaryIndex(QivCompareFn compare, void* userData);
    TBTree* SecondaryIndex() const;
    // The record an item of a child tree or value index stands for.
    static QivOpt* FromItem(const void* item) {
        return static_cast<QivOpt*>(static_cast<TBTreeItem*>(const_cast<void*>(item)));
    }
    // Replaces this record's value and children with copies of other's (IDs kept).
    void CopyFrom(const QivOpt& other);
    // Replaces this record's value and children with other's own, leaving other empty: between
    // two roots nothing is copied (others are copied, then cleared).
    void TakeFrom(QivOpt& other);

    // ---- the record's own value ----
    int32_t GetInt() const;
    int32_t GetColor() const { return GetInt(); }
    uint8_t GetBool() const;
    double GetDouble() const;
    int64_t GetInt64() const;
    std::string GetTextAnsi() const;
    // (length + 1) / 2 units; an odd last byte gives a unit whose high byte is 0.
    std::u16string GetTextWide() const;
    // The same into a buffer the caller reuses.
    void GetTextWide(std::u16string& text) const;
    QivWideString GetText() const;

    void SetInt(int32_t value);
    void SetColor(int32_t value) { SetInt(value); }
    void SetBool(uint8_t value);
    void SetDouble(double value);
    void SetInt64(int64_t value);
    void SetTextAnsi(const std::string& text);

    // ---- children by ID: getters give the default only when the child is missing ----
    int32_t GetChildInt(uint32_t id, int32_t defaultValue) const;
    int32_t GetChildColor(uint32_t id, int32_t defaultValue) const;
    uint8_t GetChildBool(uint32_t id, uint8_t defaultValue) const;
    double GetChildDouble(uint32_t id, double defaultValue) const;
    std::string GetChildTextAnsi(uint32_t id, const std::string& defaultValue) const;
    std::u16string GetChildTextWide(uint32_t id, const std::u16string& defaultValue) const;
    QivWideString GetChildText(uint32_t id, const QivWideString& defaultValue) const;

    // Setters find or create the child, store the value and return the child.
    QivOpt* SetChildInt(uint32_t id, int32_t value);
    QivOpt* SetChildColor(uint32_t id, int32_t value);
    QivOpt* SetChildBool(uint32_t id, uint8_t value);
    QivOpt* SetChildDouble(uint32_t id, double value);
    QivOpt* SetChildInt64(uint32_t id, int64_t value);
    QivOpt* SetChildTextAnsi(uint32_t id, const std::string& text);
    QivOpt* SetChildTextWide(uint32_t id, const std::u16string& text);
    QivOpt* SetChildText(uint32_t id, const QivWideString& text);
    QivOpt* SetChildBinary(uint32_t id, const void* bytes, uint32_t count);

    // ---- stored forms ----
    // The record and its subtree in the binary form. A root is written with ID 0 and its value
    // deleted first.
    void WriteBinary(QivByteSink sink, void* userData);
    // The pieces of a record in the binary form, for one whose children were written before:
    // the head (its ID and the length of the value that follows it), then the value, the
    // children's binary forms and the close. Written so, the record reads as WriteBinary's.
    static void WriteBinaryHead(QivByteSink sink, void* userData, uint32_t id, uint32_t valueLength);
    static void WriteBinaryClose(QivByteSink sink, void* userData);
    // Clears the record and reads a tree in the binary form (the root's stored ID is ignored).
    // Throws the integer 1 when the medium ends early or the data is not a record; the tree then
    // holds what was read before.
    void ReadBinary(QivByteSource source, void* userData);
    // The same for the older form: 16-bit ID, 16-bit length, value, children, 0xFFFF.
    void ReadBinaryOld(QivByteSource source, void* userData);
    // As ReadBinary from the block's start. A block written as WriteBinary writes is checked
    // whole, then kept: each record makes its children when they are first walked, found or
    // changed, the GetChild getters read values straight from the block, and children never made
    // are written back as they were read. A book list of 100,000 books is so read without two
    // million records. Any other block is read as ReadBinary reads it.
    void ReadBinaryShared(const std::shared_ptr<const QivOptBlock>& block);

private:
    QivOpt(QivOpt* parent, uint32_t id);
    static QivOpt MakeKey(uint32_t id);

    struct ValueView {
        const uint8_t* bytes = nullptr;
        uint32_t length = 0;
    };
    ValueView OwnValue() const { return {Value(), length_}; }
    // The value of the child with this ID; false when there is no such child. Makes no children.
    bool ChildValue(uint32_t id, ValueView& value) const;
    // Children kept in a shared block, first is their first head.
    void KeepChildren(const std::shared_ptr<const QivOptBlock>& block, const uint8_t* first, int32_t count);
    // Makes the children kept in the block: their contents were there already, so a const record
    // may make them.
    void MakeKeptChildren() const;
    bool HasKeptChildren() const;

    void AssignValue(const void* bytes, uint32_t count);
    void SetValueBuffer(std::unique_ptr<uint8_t[]> value, uint32_t count);
    void FreeValue();
    void ValueChanged();
    void DeleteChildren();
    // Deletes a child as its parent's tree is freed; the parent is the user data.
    static void DeleteChild(void* parent, TBTreeItem* item);
    void CopyChildrenFrom(const QivOpt& other);

    void WriteRecord(QivByteSink sink, void* userData) const;
    void ReadBinaryBody(QivByteSource source, void* userData, unsigned lengthCode, int depth);
    void ReadBinaryOldBody(QivByteSource source, void* userData, int depth);
    void ReadValue(QivByteSource source, void* userData, uint32_t length);

    QivOpt* parent_ = nullptr;
    // The child tree (slot 0, by ID) and the value index (slot 1, the caller's order; null until
    // built), made with the first child or the index: with one pointer for both a record takes
    // 56 bytes, and a heap block of 64 instead of 80.
    struct Trees;
    std::unique_ptr<Trees> trees_;
    uint32_t id_ = 0;
    int32_t childCount_ = 0;
    uint32_t nextFreeId_ = 0;
    uint32_t length_ = 0;
    // Values of up to 8 bytes (numbers, flags, dates) are kept in the record itself: a book list
    // of 100,000 books holds two million records, most of them numbers.
    static constexpr uint32_t kInlineValue = 8;
    union ValueStorage {
        uint8_t* heap = nullptr;  // owned, when length_ is above kInlineValue
        uint8_t bytes[kInlineValue];
    };
    ValueStorage value_{};
};

// ---- adaptors over memory -------------------------------------------------------------------

struct OptMemorySource {
    const uint8_t* data = nullptr;
    int64_t length = 0;
    int64_t offset = 0;
};
// A source over length bytes from buffer; none for a null buffer or a length below 1.
inline OptMemorySource OptMemoryOver(const void* buffer, int64_t length) {
    return {static_cast<const uint8_t*>(buffer), buffer && length > 0 ? length : 0};
}
// Fails when offset + count exceeds the length.
bool OptSourceMemory(void* userData, void* buffer, uint32_t count);
// Reads the binary form from offset 0 of the buffer; throws the integer 1 on damage.
void ReadOptFromMemory(QivOpt* opt, const void* buffer, int64_t length);
