#pragma once
// Paragraph indexes and the picture list of a book.
//
// A paragraph index lists the text positions at which the paragraphs (or sections) of the
// "Text" entry begin, ending with the end of the text: n paragraphs give n + 1 entries and
// paragraph p covers [entry p, entry p + 1). Positions never decrease along the list.
//
// The stored form of an index ("Index", "IndexRaw") is one unsigned 32-bit little-endian byte
// length per paragraph; loading it sums the lengths from 0.

#include <cstdint>
#include <memory>

#include "common/base/byte_buffer.h"
#include "common/text/wide_string.h"

class QivContainerOpenedFile;
class QivParagInfo;

class QivParagInfoObject {
public:
    // Appends the entry to the owner's list, counts it and drops the owner's index array.
    QivParagInfoObject(QivParagInfo* owner, uint64_t position);
    // Unlinks the entry from its owner.
    ~QivParagInfoObject();
    QivParagInfoObject(const QivParagInfoObject&) = delete;
    QivParagInfoObject& operator=(const QivParagInfoObject&) = delete;

    QivParagInfoObject* next = nullptr;
    QivParagInfoObject* previous = nullptr;
    QivParagInfo* owner;
    uint64_t position;
};

class QivParagInfo {
public:
    QivParagInfo() = default;
    ~QivParagInfo() { Clear(); }
    QivParagInfo(const QivParagInfo&) = delete;
    QivParagInfo& operator=(const QivParagInfo&) = delete;

    // Deletes every entry, the last first, and frees the index array.
    void Clear();
    // Fills the index array in list order (callers call it only while it is missing).
    void BuildIndex();
    // Entry i through the index array (built when missing); null outside 0..count - 1.
    QivParagInfoObject* Entry(int i);
    // The number of the last entry at or below position, among entries 0 to count - 2 (the
    // end-of-text entry is never the answer). Callers make sure that count is at least 2.
    int Find(uint64_t position);
    // The paragraph that holds position: -1 for an index without paragraphs, 0 before the
    // first entry, count - 1 at or after the end of the text.
    int Locate(uint64_t position);
    // Appends an entry at position.
    QivParagInfoObject* Add(uint64_t position) { return new QivParagInfoObject(this, position); }

    bool HasIndexArray() const { return index != nullptr; }

    std::unique_ptr<QivParagInfoObject*[]> index;  // null until built; dropped on every change
    QivParagInfoObject* first = nullptr;
    QivParagInfoObject* last = nullptr;
    int32_t count = 0;
};

// Loads the stored form of an index (size / 4 whole values; a remainder is ignored) as 0 and
// the running sums. Refuses, leaving the list empty, an index that cannot describe a text of
// textLength bytes: more values than bytes (every paragraph holds at least one byte) or lengths
// that add up past the end of the text. Returns true when the index was loaded.
bool LoadParagIndexFromBytes(QivParagInfo& list, const void* bytes, int64_t size, uint64_t textLength);
// The same from an opened index entry, read in pieces.
bool LoadParagIndex(QivParagInfo& list, QivContainerOpenedFile* entry, uint64_t textLength);

class QivImageList;

// One picture of the open book. Picture number k of the text is the k-th object in list order.
class QivImageListObject {
public:
    // Appends the picture to the owner's list and drops the owner's index array.
    explicit QivImageListObject(QivImageList* owner);
    ~QivImageListObject();
    QivImageListObject(const QivImageListObject&) = delete;
    QivImageListObject& operator=(const QivImageListObject&) = delete;

    QivImageListObject* next = nullptr;
    QivImageListObject* previous = nullptr;
    QivImageList* owner;
    int32_t width = 0;   // 16-bit values
    int32_t height = 0;
    uint8_t kind = 0;
    uint64_t offset = ~uint64_t(0);  // of the picture's bytes in "Images"; all bits set until known
    uint32_t size = 0;
    QivWideString name;
    QivMem picture;  // empty until the drawing code loads the picture
};

class QivImageList {
public:
    QivImageList() = default;
    ~QivImageList() { Clear(); }
    QivImageList(const QivImageList&) = delete;
    QivImageList& operator=(const QivImageList&) = delete;

    // Deletes every picture, the last first, and frees the index array.
    void Clear();
    // Builds the index array anew in list order (none for an empty list).
    void BuildIndex();
    // Picture k through the index array (built when missing); null outside 0..count - 1.
    QivImageListObject* Entry(int k);

    int32_t count = 0;
    std::unique_ptr<QivImageListObject*[]> index;
    QivImageListObject* first = nullptr;
    QivImageListObject* last = nullptr;
};
