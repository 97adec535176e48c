#include "common/records/property_record.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "common/base/little_endian.h"

namespace {

// Bytes needed for a 32-bit number: 1 to 4 (0 takes 1).
int IdByteCount(uint32_t v) { return v <= 0xFF ? 1 : v <= 0xFFFF ? 2 : v <= 0xFFFFFF ? 3 : 4; }

// Reads n (1 to 4) bytes from the source as a little-endian number.
uint32_t ReadNumber(QivByteSource source, void* userData, int n) {
    uint8_t bytes[4];
    source(userData, bytes, uint32_t(n));
    return uint32_t(GetLE(bytes, n));
}

constexpr uint8_t kClose = 0xFF;
constexpr uint16_t kCloseOld = 0xFFFF;
constexpr unsigned kMaxInlineLength = 58;  // longer values store their length after the ID
constexpr unsigned kMaxLengthCode = 62;

// Copies up to n value bytes into out and zero-fills the rest.
void ReadPadded(const uint8_t* value, uint32_t length, void* out, uint32_t n) {
    const uint32_t copied = length < n ? length : n;
    if (copied)
        std::memcpy(out, value, copied);
    std::memset(static_cast<uint8_t*>(out) + copied, 0, n - copied);
}

int32_t IntOf(const uint8_t* value, uint32_t length) {
    uint8_t b[4];
    ReadPadded(value, length, b, 4);
    return int32_t(GetLE32(b));
}

uint64_t Word64Of(const uint8_t* value, uint32_t length) {
    uint8_t b[8];
    ReadPadded(value, length, b, 8);
    return GetLE64(b);
}

uint8_t BoolOf(const uint8_t* value, uint32_t length) { return length ? value[0] : 0; }

std::string AnsiOf(const uint8_t* value, uint32_t length) {
    return length ? std::string(reinterpret_cast<const char*>(value), length) : std::string();
}

void WideOf(const uint8_t* value, uint32_t length, std::u16string& text) {
    GetLE16Units(value, length / 2, text);
    if (length % 2)
        text.push_back(char16_t(value[length - 1]));
}

// ---- records kept in a block ----
// A block is checked whole before any record keeps it, so these walks need no bounds.

struct RawRecord {
    uint32_t id = 0;
    uint32_t length = 0;
    const uint8_t* value = nullptr;
    const uint8_t* children = nullptr;  // the first child's head, or the close
};

RawRecord ParseRaw(const uint8_t* p) {
    const uint8_t head = *p++;
    const int idBytes = (head >> 6) + 1;
    RawRecord r;
    r.id = uint32_t(GetLE(p, idBytes));
    p += idBytes;
    const unsigned code = head & 0x3F;
    if (code <= kMaxInlineLength) {
        r.length = code;
    } else {
        const int lengthBytes = int(code - kMaxInlineLength);
        r.length = uint32_t(GetLE(p, lengthBytes));
        p += lengthBytes;
    }
    r.value = p;
    r.children = p + r.length;
    return r;
}

// Past the close of the records from p, counting them into count when it is given.
const uint8_t* SkipRecords(const uint8_t* p, int32_t* count) {
    while (*p != kClose) {
        p = SkipRecords(ParseRaw(p).children, nullptr);
        if (count)
            ++*count;
    }
    return p + 1;
}

// Finds the record with this ID among the records from p (ascending IDs).
bool FindRaw(const uint8_t* p, uint32_t id, RawRecord& found) {
    while (*p != kClose) {
        const RawRecord r = ParseRaw(p);
        if (r.id >= id) {
            found = r;
            return r.id == id;
        }
        p = SkipRecords(r.children, nullptr);
    }
    return false;
}

// Checks the head and the value of the record at p against end and moves p to its children:
// false unless they are within end and written in the fewest ID and length bytes.
bool CheckHead(const uint8_t*& p, const uint8_t* end, RawRecord& r) {
    const uint8_t head = *p;
    const int idBytes = (head >> 6) + 1;
    const unsigned code = head & 0x3F;
    if (code > kMaxLengthCode)
        return false;
    const int lengthBytes = code <= kMaxInlineLength ? 0 : int(code - kMaxInlineLength);
    if (end - p < 1 + idBytes + lengthBytes)
        return false;
    r = ParseRaw(p);
    if (IdByteCount(r.id) != idBytes)
        return false;
    if (lengthBytes && (r.length <= kMaxInlineLength || IdByteCount(r.length) != lengthBytes))
        return false;
    if (end - r.value < int64_t(r.length))
        return false;
    p = r.children;
    return true;
}

// True when the records from p up to their close are within end, each written as WriteRecord
// writes it (fewest bytes, IDs rising within each parent) and no deeper than the readers take:
// such records read and write again byte for byte. Counts them and moves p past the close.
bool CheckRecords(const uint8_t*& p, const uint8_t* end, int depth, int32_t& count) {
    count = 0;
    uint32_t previous = 0;
    for (;;) {
        if (p >= end)
            return false;
        if (*p == kClose) {
            ++p;
            return true;
        }
        if (depth >= QivOpt::kMaxReadDepth)
            return false;
        RawRecord r;
        if (!CheckHead(p, end, r) || (count > 0 && r.id <= previous))
            return false;
        int32_t children = 0;
        if (!CheckRecords(p, end, depth + 1, children))
            return false;
        previous = r.id;
        ++count;
    }
}

// A child one level deeper than the readers take is damage. It is refused before it is made: the
// tree that damage leaves behind must write a form that reads back whole.
void RefuseChildBelow(int depth) {
    if (depth >= QivOpt::kMaxReadDepth)
        throw 1;
}

}  // namespace

// ---- structure ------------------------------------------------------------------------------

struct QivOpt::Trees {
    TBTree byId{0, &QivOpt::CompareIds, nullptr};
    std::unique_ptr<TBTree> index;
    // Children not made yet: their binary form in a shared block (never with an index).
    std::shared_ptr<const QivOptBlock> block;
    const uint8_t* kept = nullptr;
};

static_assert(sizeof(QivOpt) <= 56, "a record fits a heap block of 64 bytes");

QivOpt::QivOpt() = default;

QivOpt::QivOpt(QivOpt* parent, uint32_t id) : parent_(parent), id_(id) {}

QivOpt* QivOpt::QivOptChild(QivOpt* parent, uint32_t id) {
    parent->MakeKeptChildren();
    // All the child needs is made before the parent counts it: an allocation refused on the way
    // leaves the parent as it was.
    if (!parent->trees_)
        parent->trees_ = std::make_unique<Trees>();
    Trees& trees = *parent->trees_;
    std::unique_ptr<QivOpt> child(new QivOpt(nullptr, id));
    trees.byId.Insert(child.get());
    if (trees.index) {
        try {
            trees.index->Insert(child.get());
        } catch (...) {
            trees.byId.Remove(child.get());
            throw;
        }
    }
    child->parent_ = parent;
    ++parent->childCount_;
    return child.release();
}

QivOpt::~QivOpt() {
    if (parent_) {
        // While the parent has a value index, every child is in it.
        Trees& trees = *parent_->trees_;
        if (trees.index)
            trees.index->Remove(this);
        trees.byId.Remove(this);
        if (--parent_->childCount_ == 0 && !trees.index)
            parent_->trees_.reset();
        if (id_ < parent_->nextFreeId_)
            parent_->nextFreeId_ = id_;
    }
    DeleteChildren();
    FreeValue();
}

QivOpt* QivOpt::Root() {
    QivOpt* r = this;
    while (r->parent_)
        r = r->parent_;
    return r;
}

int QivOpt::CompareIds(void*, const void* a, const void* b) {
    return FromItem(a)->id_ < FromItem(b)->id_ ? -1 : 1;
}

bool QivOpt::HasKeptChildren() const { return childCount_ && trees_->kept; }

void QivOpt::KeepChildren(const std::shared_ptr<const QivOptBlock>& block, const uint8_t* first, int32_t count) {
    if (count == 0)
        return;
    if (!trees_)
        trees_ = std::make_unique<Trees>();
    trees_->block = block;
    trees_->kept = first;
    childCount_ = count;
    if (trees_->index)  // an index holds records
        MakeKeptChildren();
}

void QivOpt::MakeKeptChildren() const {
    if (!HasKeptChildren())
        return;
    auto* self = const_cast<QivOpt*>(this);
    const std::shared_ptr<const QivOptBlock> block = std::move(self->trees_->block);
    const uint8_t* p = std::exchange(self->trees_->kept, nullptr);
    self->childCount_ = 0;
    while (*p != kClose) {
        const RawRecord r = ParseRaw(p);
        QivOpt* child = QivOptChild(self, r.id);
        child->AssignValue(r.value, r.length);
        int32_t count = 0;
        p = SkipRecords(r.children, &count);
        child->KeepChildren(block, r.children, count);
    }
}

bool QivOpt::ChildValue(uint32_t id, ValueView& value) const {
    if (HasKeptChildren()) {
        RawRecord r;
        if (!FindRaw(trees_->kept, id, r))
            return false;
        value = {r.value, r.length};
        return true;
    }
    const QivOpt* c = FindChild(id);
    if (!c)
        return false;
    value = c->OwnValue();
    return true;
}

QivOpt* QivOpt::FindChild(uint32_t id) const {
    if (childCount_ == 0)
        return nullptr;
    if (trees_->kept) {
        RawRecord r;
        if (!FindRaw(trees_->kept, id, r))
            return nullptr;
        MakeKeptChildren();
    }
    QivOpt key;
    key.id_ = id;
    QivOpt* found = FromItem(trees_->byId.Find(&key));
    return found && found->id_ == id ? found : nullptr;
}

QivOpt* QivOpt::FindOrAddChild(uint32_t id) {
    // Children are mostly written in rising ID order: one above the last needs no search.
    if (childCount_ > 0 && !trees_->kept && FromItem(trees_->byId.Last())->id_ < id)
        return QivOptChild(this, id);
    QivOpt* child = FindChild(id);
    return child ? child : QivOptChild(this, id);
}

QivOpt* QivOpt::FirstChild() const {
    MakeKeptChildren();
    return childCount_ ? FromItem(trees_->byId.First()) : nullptr;
}

QivOpt* QivOpt::NextChild(const QivOpt* child) const {
    return childCount_ ? FromItem(trees_->byId.Next(const_cast<QivOpt*>(child))) : nullptr;
}

void QivOpt::VisitChildren(const std::function<void(const QivOpt& child)>& visit) const {
    if (!HasKeptChildren()) {
        for (const QivOpt* child = FirstChild(); child; child = NextChild(child))
            visit(*child);
        return;
    }
    const std::shared_ptr<const QivOptBlock> block = trees_->block;
    for (const uint8_t* p = trees_->kept; *p != kClose;) {
        const RawRecord r = ParseRaw(p);
        QivOpt child(nullptr, r.id);
        child.AssignValue(r.value, r.length);
        int32_t count = 0;
        p = SkipRecords(r.children, &count);
        child.KeepChildren(block, r.children, count);
        visit(child);
    }
}

TBTree* QivOpt::SecondaryIndex() const {
    return trees_ ? trees_->index.get() : nullptr;
}

void QivOpt::DeleteChildren() {
    if (childCount_ == 0)
        return;
    if (trees_->kept) {
        // As if made and deleted: the hint falls to the lowest ID, the first.
        const uint32_t first = ParseRaw(trees_->kept).id;
        if (first < nextFreeId_)
            nextFreeId_ = first;
        trees_.reset();
        childCount_ = 0;
        return;
    }
    // The children go together: their trees are freed whole instead of being rebalanced for
    // each child that leaves (a book list of 100,000 records spent a third of a second there),
    // each child deleted as the walk that frees the nodes meets it, which allocates nothing (a
    // destructor runs here).
    Trees& trees = *trees_;
    if (trees.index)
        trees.index->Clear();
    childCount_ = 0;
    trees.byId.ClearHanding(&QivOpt::DeleteChild, this);
    if (!trees.index)
        trees_.reset();
}

void QivOpt::DeleteChild(void* parent, TBTreeItem* item) {
    QivOpt* const child = FromItem(item);
    auto* const self = static_cast<QivOpt*>(parent);
    if (child->id_ < self->nextFreeId_)
        self->nextFreeId_ = child->id_;
    child->parent_ = nullptr;
    delete child;
}

void QivOpt::Clear() {
    DeleteChildren();
    AssignValue(nullptr, 0);
}

QivOpt* QivOpt::AddChild() {
    if (childCount_ == 0)
        return QivOptChild(this, 0);
    MakeKeptChildren();
    uint32_t id = nextFreeId_;
    QivOpt key;
    key.id_ = id;
    QivOpt* c = FromItem(trees_->byId.Find(&key));
    while (c && c->id_ == id) {
        ++id;
        // Every ID from the hint to the top is taken: carry on from the bottom.
        c = id == 0 ? FirstChild() : NextChild(c);
    }
    QivOpt* child = QivOptChild(this, id);
    nextFreeId_ = id + 1;
    return child;
}

void QivOpt::BuildSecondaryIndex(QivCompareFn compare, void* userData) {
    MakeKeptChildren();
    if (!trees_)
        trees_ = std::make_unique<Trees>();
    trees_->index = std::make_unique<TBTree>(1, compare, userData);
    // Sorted first, then built in one pass: a book list of 100,000 names inserted one by one
    // walked down the tree for each. Stable, as inserts keep equal children in ID order.
    std::vector<TBTreeItem*> children;
    children.reserve(size_t(childCount_));
    for (QivOpt* c = FirstChild(); c; c = NextChild(c))
        children.push_back(c);
    std::stable_sort(children.begin(), children.end(),
                     [&](const TBTreeItem* a, const TBTreeItem* b) { return compare(userData, a, b) < 0; });
    trees_->index->BuildFromSorted(children.data(), children.size());
}

namespace {
bool IsInside(const QivOpt* record, const QivOpt* ancestor) {
    for (const QivOpt* p = record->Parent(); p; p = p->Parent())
        if (p == ancestor)
            return true;
    return false;
}
}  // namespace

void QivOpt::CopyFrom(const QivOpt& other) {
    if (&other == this)
        return;
    // Clearing this record would delete other, or copying would walk into what it adds.
    if (IsInside(&other, this) || IsInside(this, &other)) {
        QivOpt copy;
        copy.CopyFrom(other);
        CopyFrom(copy);
        return;
    }
    DeleteChildren();
    AssignValue(other.Value(), other.length_);
    CopyChildrenFrom(other);
}

void QivOpt::TakeFrom(QivOpt& other) {
    if (&other == this)
        return;
    if (parent_ || other.parent_) {
        // A parent's value index would have to follow the values.
        CopyFrom(other);
        other.Clear();
        return;
    }
    Clear();
    trees_ = std::move(other.trees_);
    childCount_ = std::exchange(other.childCount_, 0);
    nextFreeId_ = std::exchange(other.nextFreeId_, 0);
    value_ = std::exchange(other.value_, ValueStorage{});  // a heap buffer changes hands
    length_ = std::exchange(other.length_, 0);
    if (!HasKeptChildren())
        for (QivOpt* c = FirstChild(); c; c = NextChild(c))
            c->parent_ = this;
}

void QivOpt::CopyChildrenFrom(const QivOpt& other) {
    // Kept children are copied as their bytes, not made, into a record that has none; a block of
    // their own lets a small copy outlive the large block they came from.
    if (other.HasKeptChildren() && childCount_ == 0 && !(trees_ && trees_->index)) {
        const uint8_t* first = other.trees_->kept;
        auto block = std::make_shared<QivOptBlock>();
        block->size = size_t(SkipRecords(first, nullptr) - first);
        block->bytes = std::make_unique_for_overwrite<uint8_t[]>(block->size);
        std::memcpy(block->bytes.get(), first, block->size);
        KeepChildren(block, block->bytes.get(), other.childCount_);
        return;
    }
    for (const QivOpt* c = other.FirstChild(); c; c = other.NextChild(c)) {
        QivOpt* mine = FindOrAddChild(c->id_);
        mine->AssignValue(c->Value(), c->length_);
        mine->CopyChildrenFrom(*c);
    }
}

// ---- value ----------------------------------------------------------------------------------

void QivOpt::FreeValue() {
    if (length_ > kInlineValue)
        delete[] value_.heap;
    value_.heap = nullptr;
    length_ = 0;
}

void QivOpt::ValueChanged() {
    if (parent_ && parent_->trees_->index)
        parent_->trees_->index->Reinsert(this);
}

void QivOpt::SetValueBuffer(std::unique_ptr<uint8_t[]> value, uint32_t count) {
    if (!value || count <= kInlineValue) {
        AssignValue(value.get(), value ? count : 0);
        return;
    }
    FreeValue();
    value_.heap = value.release();
    length_ = count;
    ValueChanged();
}

void QivOpt::AssignValue(const void* bytes, uint32_t count) {
    if (count > kInlineValue) {
        auto copy = std::make_unique_for_overwrite<uint8_t[]>(count);
        std::memcpy(copy.get(), bytes, count);
        SetValueBuffer(std::move(copy), count);
        return;
    }
    // The bytes may be this record's own.
    uint8_t small[kInlineValue];
    if (count)
        std::memcpy(small, bytes, count);
    FreeValue();
    if (count)
        std::memcpy(value_.bytes, small, count);
    length_ = count;
    ValueChanged();
}

int32_t QivOpt::GetInt() const { return IntOf(Value(), length_); }

uint8_t QivOpt::GetBool() const { return BoolOf(Value(), length_); }

double QivOpt::GetDouble() const { return std::bit_cast<double>(Word64Of(Value(), length_)); }

int64_t QivOpt::GetInt64() const { return int64_t(Word64Of(Value(), length_)); }

std::string QivOpt::GetTextAnsi() const { return AnsiOf(Value(), length_); }

std::u16string QivOpt::GetTextWide() const {
    std::u16string text;
    GetTextWide(text);
    return text;
}

void QivOpt::GetTextWide(std::u16string& text) const { WideOf(Value(), length_, text); }

QivWideString QivOpt::GetText() const { return QivWideString::FromWideString(GetTextWide()); }

void QivOpt::SetInt(int32_t value) {
    const uint32_t u = uint32_t(value);
    uint8_t b[4];
    PutLE32(b, u);
    AssignValue(b, u == 0 ? 0 : uint32_t(IdByteCount(u)));
}

void QivOpt::SetBool(uint8_t value) { AssignValue(&value, 1); }

void QivOpt::SetDouble(double value) {
    uint8_t b[8];
    PutLE64(b, std::bit_cast<uint64_t>(value));
    AssignValue(b, 8);
}

void QivOpt::SetInt64(int64_t value) {
    const uint64_t u = uint64_t(value);
    uint32_t n = 1;
    while (n < 8 && (u >> (8 * n)) != 0)
        ++n;
    uint8_t b[8];
    PutLE64(b, u);
    AssignValue(b, n);
}

void QivOpt::SetTextAnsi(const std::string& text) { AssignValue(text.data(), uint32_t(text.size())); }

// ---- children by ID -------------------------------------------------------------------------

int32_t QivOpt::GetChildInt(uint32_t id, int32_t defaultValue) const {
    ValueView v;
    return ChildValue(id, v) ? IntOf(v.bytes, v.length) : defaultValue;
}

int32_t QivOpt::GetChildColor(uint32_t id, int32_t defaultValue) const { return GetChildInt(id, defaultValue); }

uint8_t QivOpt::GetChildBool(uint32_t id, uint8_t defaultValue) const {
    ValueView v;
    return ChildValue(id, v) ? BoolOf(v.bytes, v.length) : defaultValue;
}

double QivOpt::GetChildDouble(uint32_t id, double defaultValue) const {
    ValueView v;
    return ChildValue(id, v) ? std::bit_cast<double>(Word64Of(v.bytes, v.length)) : defaultValue;
}

std::string QivOpt::GetChildTextAnsi(uint32_t id, const std::string& defaultValue) const {
    ValueView v;
    return ChildValue(id, v) ? AnsiOf(v.bytes, v.length) : defaultValue;
}

std::u16string QivOpt::GetChildTextWide(uint32_t id, const std::u16string& defaultValue) const {
    ValueView v;
    if (!ChildValue(id, v))
        return defaultValue;
    std::u16string text;
    WideOf(v.bytes, v.length, text);
    return text;
}

QivWideString QivOpt::GetChildText(uint32_t id, const QivWideString& defaultValue) const {
    ValueView v;
    if (!ChildValue(id, v))
        return defaultValue;
    thread_local std::u16string units;  // reused: a book list's records hold a million texts
    WideOf(v.bytes, v.length, units);
    return QivWideString::FromWideString(units);
}

QivOpt* QivOpt::SetChildInt(uint32_t id, int32_t value) {
    QivOpt* c = FindOrAddChild(id);
    c->SetInt(value);
    return c;
}

QivOpt* QivOpt::SetChildColor(uint32_t id, int32_t value) { return SetChildInt(id, value); }

QivOpt* QivOpt::SetChildBool(uint32_t id, uint8_t value) {
    QivOpt* c = FindOrAddChild(id);
    c->SetBool(value);
    return c;
}

QivOpt* QivOpt::SetChildDouble(uint32_t id, double value) {
    QivOpt* c = FindOrAddChild(id);
    c->SetDouble(value);
    return c;
}

QivOpt* QivOpt::SetChildInt64(uint32_t id, int64_t value) {
    QivOpt* c = FindOrAddChild(id);
    c->SetInt64(value);
    return c;
}

QivOpt* QivOpt::SetChildTextAnsi(uint32_t id, const std::string& text) {
    QivOpt* c = FindOrAddChild(id);
    c->SetTextAnsi(text);
    return c;
}

QivOpt* QivOpt::SetChildTextWide(uint32_t id, const std::u16string& text) {
    std::vector<uint8_t> bytes;
    AppendLE16Units(bytes, text);
    return SetChildBinary(id, bytes.data(), uint32_t(bytes.size()));
}

QivOpt* QivOpt::SetChildText(uint32_t id, const QivWideString& text) {
    return SetChildTextWide(id, text.ToWideString());
}

QivOpt* QivOpt::SetChildBinary(uint32_t id, const void* bytes, uint32_t count) {
    QivOpt* c = FindOrAddChild(id);
    c->AssignValue(bytes, count);
    return c;
}

// ---- binary form ----------------------------------------------------------------------------

void QivOpt::WriteBinary(QivByteSink sink, void* userData) {
    if (!parent_) {
        id_ = 0;
        AssignValue(nullptr, 0);
    }
    WriteRecord(sink, userData);
}

void QivOpt::WriteBinaryHead(QivByteSink sink, void* userData, uint32_t id, uint32_t valueLength) {
    uint8_t head[9];
    const int idBytes = IdByteCount(id);
    const int lengthBytes = valueLength <= kMaxInlineLength ? 0 : IdByteCount(valueLength);
    const unsigned lengthCode = lengthBytes ? kMaxInlineLength + unsigned(lengthBytes) : valueLength;
    head[0] = uint8_t((idBytes - 1) << 6 | lengthCode);
    PutLE(head + 1, id, idBytes);
    PutLE(head + 1 + idBytes, valueLength, lengthBytes);
    sink(userData, head, uint32_t(1 + idBytes + lengthBytes));
}

void QivOpt::WriteBinaryClose(QivByteSink sink, void* userData) {
    sink(userData, &kClose, 1);
}

void QivOpt::WriteRecord(QivByteSink sink, void* userData) const {
    WriteBinaryHead(sink, userData, id_, length_);
    if (length_)
        sink(userData, Value(), length_);
    if (HasKeptChildren()) {
        // Checked to be written as this writer writes them.
        const uint8_t* first = trees_->kept;
        const uint8_t* close = SkipRecords(first, nullptr) - 1;
        sink(userData, first, uint32_t(close - first));
    } else {
        for (const QivOpt* c = FirstChild(); c; c = NextChild(c))
            c->WriteRecord(sink, userData);
    }
    sink(userData, &kClose, 1);
}

void QivOpt::ReadValue(QivByteSource source, void* userData, uint32_t length) {
    if (length == 0) {
        AssignValue(nullptr, 0);
        return;
    }
    if (length <= kInlineValue) {
        uint8_t small[kInlineValue];
        source(userData, small, length);
        AssignValue(small, length);
        return;
    }
    // Checked against the medium before anything is allocated.
    if (source(userData, nullptr, length))
        throw 1;
    auto value = std::make_unique_for_overwrite<uint8_t[]>(length);
    source(userData, value.get(), length);
    SetValueBuffer(std::move(value), length);
}

void QivOpt::ReadBinary(QivByteSource source, void* userData) {
    Clear();
    uint8_t head;
    source(userData, &head, 1);
    ReadNumber(source, userData, (head >> 6) + 1);
    ReadBinaryBody(source, userData, head & 0x3F, 0);
}

void QivOpt::ReadBinaryBody(QivByteSource source, void* userData, unsigned lengthCode, int depth) {
    if (lengthCode > kMaxLengthCode)
        throw 1;
    const uint32_t length = lengthCode <= kMaxInlineLength
                                ? lengthCode
                                : ReadNumber(source, userData, int(lengthCode - kMaxInlineLength));
    ReadValue(source, userData, length);
    for (;;) {
        uint8_t head;
        source(userData, &head, 1);
        if (head == kClose)
            return;
        RefuseChildBelow(depth);
        QivOpt* child = FindOrAddChild(ReadNumber(source, userData, (head >> 6) + 1));
        child->ReadBinaryBody(source, userData, head & 0x3F, depth + 1);
    }
}

void QivOpt::ReadBinaryShared(const std::shared_ptr<const QivOptBlock>& block) {
    const uint8_t* p = block->bytes.get();
    const uint8_t* end = p + block->size;
    RawRecord root;
    int32_t count = 0;
    if (block->size > 0 && CheckHead(p, end, root)) {
        const uint8_t* children = p;
        if (CheckRecords(p, end, 0, count)) {
            Clear();
            AssignValue(root.value, root.length);
            KeepChildren(block, children, count);
            return;
        }
    }
    OptMemorySource source = OptMemoryOver(block->bytes.get(), int64_t(block->size));
    ReadBinary(&OptSourceMemory, &source);
}

void QivOpt::ReadBinaryOld(QivByteSource source, void* userData) {
    Clear();
    ReadNumber(source, userData, 2);
    ReadBinaryOldBody(source, userData, 0);
}

void QivOpt::ReadBinaryOldBody(QivByteSource source, void* userData, int depth) {
    ReadValue(source, userData, ReadNumber(source, userData, 2));
    for (;;) {
        const uint32_t id = ReadNumber(source, userData, 2);
        if (id == kCloseOld)
            return;
        RefuseChildBelow(depth);
        FindOrAddChild(id)->ReadBinaryOldBody(source, userData, depth + 1);
    }
}

// ---- memory ---------------------------------------------------------------------------------

bool OptSourceMemory(void* userData, void* buffer, uint32_t count) {
    auto* m = static_cast<OptMemorySource*>(userData);
    const bool pastEnd = ByteSourcePastEnd(buffer, m->offset, count, m->length);
    if (!buffer)
        return pastEnd;
    if (count)
        std::memcpy(buffer, m->data + m->offset, count);
    m->offset += count;
    return false;
}

void ReadOptFromMemory(QivOpt* opt, const void* buffer, int64_t length) {
    OptMemorySource source = OptMemoryOver(buffer, length);
    opt->ReadBinary(&OptSourceMemory, &source);
}
