#include "book/parag_info.h"

#include <algorithm>
#include <vector>

#include "common/containers/container.h"
#include "common/base/linked_list.h"
#include "common/base/little_endian.h"

// ---- paragraph index ----------------------------------------------------------------------

QivParagInfoObject::QivParagInfoObject(QivParagInfo* owner, uint64_t position) : owner(owner), position(position) {
    LinkLast(owner->first, owner->last, this);
    owner->count++;
    owner->index.reset();
}

QivParagInfoObject::~QivParagInfoObject() {
    Unlink(owner->first, owner->last, this);
    owner->count--;
    owner->index.reset();
}

void QivParagInfo::Clear() {
    while (last) delete last;
    index.reset();
}

void QivParagInfo::BuildIndex() {
    index.reset(new QivParagInfoObject*[size_t(std::max(count, 1))]);
    int i = 0;
    for (QivParagInfoObject* e = first; e; e = e->next) index[i++] = e;
}

QivParagInfoObject* QivParagInfo::Entry(int i) {
    if (i < 0 || i >= count) return nullptr;
    if (!index) BuildIndex();
    return index[i];
}

int QivParagInfo::Find(uint64_t position) {
    if (!index) BuildIndex();
    const int64_t p = int64_t(position);
    int lo = 0;
    int hi = count - 1;
    for (;;) {
        const int mid = (lo + hi) >> 1;
        if (mid == lo) return lo;
        if (p < int64_t(index[mid]->position))
            hi = mid;
        else
            lo = mid;
    }
}

int QivParagInfo::Locate(uint64_t position) {
    if (count < 2) return -1;
    const int64_t p = int64_t(position);
    if (p < int64_t(first->position)) return 0;
    if (p >= int64_t(last->position)) return count - 1;
    if (count == 2) return 0;
    return Find(position);
}

// ---- loading the stored form ----------------------------------------------------------------

namespace {

// Appends the running sums of n little-endian values; false when the sum passes textLength.
bool AppendLengths(QivParagInfo& list, const uint8_t* bytes, int64_t n, uint64_t& sum, uint64_t textLength) {
    for (int64_t i = 0; i < n; i++) {
        sum += GetLE32(bytes + 4 * i);
        if (sum > textLength) return false;
        list.Add(sum);
    }
    return true;
}

bool Refuse(QivParagInfo& list) {
    list.Clear();
    return false;
}

}  // namespace

bool LoadParagIndexFromBytes(QivParagInfo& list, const void* bytes, int64_t size, uint64_t textLength) {
    list.Clear();
    const int64_t values = std::max<int64_t>(size, 0) / 4;
    if (uint64_t(values) > textLength) return Refuse(list);
    list.Add(0);
    uint64_t sum = 0;
    if (!AppendLengths(list, static_cast<const uint8_t*>(bytes), values, sum, textLength)) return Refuse(list);
    return true;
}

bool LoadParagIndex(QivParagInfo& list, QivContainerOpenedFile* entry, uint64_t textLength) {
    constexpr int64_t kPiece = 65536;  // a multiple of 4
    list.Clear();
    const int64_t values = std::max<int64_t>(entry->Size(), 0) / 4;
    if (uint64_t(values) > textLength) return Refuse(list);
    list.Add(0);
    std::vector<uint8_t> piece(size_t(std::min(values * 4, kPiece)));
    uint64_t sum = 0;
    for (int64_t done = 0; done < values * 4;) {
        const int64_t n = std::min(values * 4 - done, kPiece);
        entry->Read(piece.data(), n, done);
        if (!AppendLengths(list, piece.data(), n / 4, sum, textLength)) return Refuse(list);
        done += n;
    }
    return true;
}

// ---- picture list ---------------------------------------------------------------------------

QivImageListObject::QivImageListObject(QivImageList* owner) : owner(owner) {
    LinkLast(owner->first, owner->last, this);
    owner->count++;
    owner->index.reset();
}

QivImageListObject::~QivImageListObject() {
    Unlink(owner->first, owner->last, this);
    owner->count--;
    owner->index.reset();
}

void QivImageList::Clear() {
    while (last) delete last;
    index.reset();
}

void QivImageList::BuildIndex() {
    index.reset();
    if (count < 1) return;
    index.reset(new QivImageListObject*[size_t(count)]);
    int i = 0;
    for (QivImageListObject* e = first; e; e = e->next) index[i++] = e;
}

QivImageListObject* QivImageList::Entry(int k) {
    if (k < 0 || k >= count) return nullptr;
    if (!index) BuildIndex();
    return index[k];
}
