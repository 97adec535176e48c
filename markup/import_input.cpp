// The input chain: what the format readers append, and its decoding into items.

#include <algorithm>
#include <cstring>

#include "common/base/linked_list.h"
#include "markup/import_engine.h"
#include "markup/import_internal.h"
#include "platform/codepage.h"

namespace {

// Small appends go into chunks of this size; larger pieces are chunks of their own.
constexpr int kChunkSize = 4096;
// The converter is given at most this many bytes at a time, so that what waits to be fed stays
// small however large a chunk is.
constexpr int kDecodeSlice = 4096;

constexpr int kClassText = 0;
constexpr int kClassBlanks = 1;
constexpr int kClassLineEnd = 2;

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

// A code page the system lacks decodes every byte as an undecodable one.
void DecodeBytes(platform::CodePageDecoder& decoder, const uint8_t* bytes, int n, bool last, std::u16string& units,
                 std::vector<int>& starts) {
    if (decoder.IsOpen()) {
        decoder.Decode(reinterpret_cast<const char*>(bytes), n, last, units, starts);
        return;
    }
    for (int i = 0; i < n; ++i) {
        units.push_back(0);
        starts.push_back(i);
    }
}

// The unit FeedChar gets for one the converter gave: the em dash becomes a hyphen-minus, the
// Symbol font's private characters their Unicode ones; the soft hyphen and the byte-order mark
// are dropped, as U+0001, which FeedChar ignores.
char16_t FedUnit(char16_t unit) {
    if (unit == 0x00AD || unit == 0xFEFF)
        return 0x0001;
    return unit == 0x2014 ? u'-' : SymbolFontChar(unit);
}

}  // namespace

unsigned importdetail::PlatformCodePage(int32_t number) {
    switch (number) {
    case -1:
        return platform::CP_UTF16LE;
    case -2:
        return platform::CP_UTF16BE;
    case -3:
        return platform::CP_UTF8;
    case -4:
        return platform::CP_UTF32LE;
    case -5:
        return platform::CP_UTF32BE;
    default:
        return number < 0 ? 0xFFFFFFFFu : unsigned(number);
    }
}

// ---- chunks -------------------------------------------------------------------------------------

void QivImportBin::Shrink() {
    if (used >= capacity)
        return;
    if (kind == kChunkBytes || kind == kChunkPicture) {
        std::unique_ptr<uint8_t[]> exact;
        if (used > 0) {
            exact = std::make_unique<uint8_t[]>(size_t(used));
            std::memcpy(exact.get(), bytes.get(), size_t(used));
        }
        bytes = std::move(exact);
    } else if (HoldsUnits()) {
        std::unique_ptr<char16_t[]> exact;
        if (used > 0) {
            exact = std::make_unique<char16_t[]>(size_t(used));
            std::copy_n(units.get(), used, exact.get());
        }
        units = std::move(exact);
    } else {
        return;
    }
    capacity = std::max(used, 0);
    used = capacity;
}

void QivImportBin::Resize(int newCapacity) {
    const bool holdsBytes = kind == kChunkBytes || kind == kChunkPicture;
    if (!holdsBytes && !HoldsUnits())
        return;
    if (newCapacity < 1) {
        bytes.reset();
        units.reset();
        used = 0;
        capacity = 0;
        return;
    }
    const int keep = std::min(std::max(used, 0), std::min(capacity, newCapacity));
    if (holdsBytes) {
        auto fresh = std::make_unique<uint8_t[]>(size_t(newCapacity));  // zeroed
        if (keep > 0)
            std::memcpy(fresh.get(), bytes.get(), size_t(keep));
        bytes = std::move(fresh);
    } else {
        auto fresh = std::make_unique<char16_t[]>(size_t(newCapacity));
        if (keep > 0)
            std::copy_n(units.get(), keep, fresh.get());
        units = std::move(fresh);
    }
    capacity = newCapacity;
    used = std::min(used, capacity);
}

void QivImport::ShrinkLastChunk() {
    if (lastChunk)
        lastChunk->Shrink();
}

QivImportBin* QivImport::LinkChunk(uint8_t kind) {
    ShrinkLastChunk();
    auto* chunk = new QivImportBin;
    chunk->owner = this;
    chunk->kind = kind;
    LinkLast(firstChunk, lastChunk, chunk);
    return chunk;
}

QivImportBin* QivImport::AppendChunk(uint8_t kind, uint8_t subKind, int32_t value, const QivWideString& text) {
    QivImportBin* chunk = LinkChunk(kind);
    chunk->subKind = subKind;
    chunk->value = value;
    chunk->text = text;
    return chunk;
}

// The chunk a piece of count bytes or units goes into: a chunk of its own for a large piece,
// else the last chunk when it is of the kind and has room, else a new one of kChunkSize.
QivImportBin* QivImport::ChunkWithRoom(uint8_t kind, int count) {
    QivImportBin* chunk = lastChunk;
    if (count >= kChunkSize) {
        chunk = LinkChunk(kind);
        chunk->Resize(count);
    } else if (!chunk || chunk->kind != kind || chunk->capacity - chunk->used < count) {
        chunk = LinkChunk(kind);
        chunk->Resize(kChunkSize);
    }
    return chunk;
}

QivImportBin* QivImport::AppendPicture(uint8_t pictureKind, int32_t role, const QivWideString& name,
                                        const uint8_t* data, int64_t size) {
    if (size < 0 || size > INT32_MAX) size = 0;
    budget.ChargeHanded(uint64_t(size));
    budget.CheckRoomFor(uint64_t(size));
    QivImportBin* chunk = AppendChunk(kChunkPicture, pictureKind, role, name);
    chunk->Resize(int(size));
    if (size > 0) std::memcpy(chunk->bytes.get(), data, size_t(size));
    chunk->used = int32_t(size);
    return chunk;
}

void QivImport::AppendBytes(const void* data, int count) {
    if (count < 1 || !data)
        return;
    budget.ChargeHanded(uint64_t(count));
    budget.CheckRoomFor(uint64_t(count));
    QivImportBin* chunk = ChunkWithRoom(kChunkBytes, count);
    std::memcpy(chunk->bytes.get() + chunk->used, data, size_t(count));
    chunk->used += count;
}

void QivImport::AppendBytes(QivMem&& bytes) {
    const int64_t size = bytes.Size();
    if (size < 1)
        return;
    // The budget never reaches 2^31 bytes, so the buffer fits one chunk once it is allowed. It
    // is taken over, not copied: the heap holds it already.
    budget.ChargeHanded(uint64_t(size));
    QivImportBin* chunk = LinkChunk(kChunkBytes);
    chunk->bytes = bytes.Release();
    chunk->used = chunk->capacity = int32_t(size);
}

void QivImport::AppendWideChars(const char16_t* text, int count) {
    if (count < 1 || !text)
        return;
    budget.ChargeHanded(uint64_t(count) * 2);
    budget.CheckRoomFor(uint64_t(count) * 2);
    QivImportBin* chunk = ChunkWithRoom(kChunkWide, count);
    std::copy_n(text, count, chunk->units.get() + chunk->used);
    chunk->used += count;
}

void QivImport::AppendAnsiText(const std::string& text) {
    AppendBytes(text.data(), int(text.size()));
}

void QivImport::AppendWideText(const QivWideString& text) {
    AppendWideChars(text.CStr(), text.Length());
}

void QivImport::AppendByte(uint8_t byte) {
    AppendBytes(&byte, 1);
}

void QivImport::AppendWideChar(char16_t unit) {
    AppendWideChars(&unit, 1);
}

void QivImport::AppendMarker(int code) {
    AppendChunk(kChunkMarker, kItemMarker, code & 0xFF, QivWideString());
}

int QivImport::PeekLastWideChar(char16_t& unit) const {
    if (!lastChunk || lastChunk->kind != kChunkWide || lastChunk->used < 1)
        return 1;
    unit = lastChunk->units[size_t(lastChunk->used - 1)];
    return 0;
}

void QivImport::DropLastWideChar() {
    QivImportBin* chunk = lastChunk;
    if (!chunk || chunk->kind != kChunkWide || chunk->used < 1)
        return;
    if (--chunk->used > 0)
        return;
    if (currentChunk == chunk)
        currentChunk = chunk->next;
    Unlink(firstChunk, lastChunk, chunk);
    delete chunk;
}

int QivImport::CountDocuments() {
    ShrinkLastChunk();
    int count = 0;
    for (const QivImportBin* chunk = firstChunk; chunk; chunk = chunk->next)
        count += chunk->kind == kChunkMarker && chunk->subKind == kItemDocumentEnd;
    return count;
}

uint32_t QivImport::PeekFirstBytes() {
    ShrinkLastChunk();
    if (chainDecoded)
        return 0;
    const QivImportBin* chunk = currentChunk ? currentChunk : firstChunk;
    int position = currentChunk ? chunkPosition : 0;
    while (chunk && chunk->kind != kChunkBytes && chunk->kind != kChunkWide) {
        chunk = chunk->next;
        position = 0;
    }
    uint32_t value = 0;
    int got = 0;
    for (; chunk && chunk->kind == kChunkBytes && got < 4; chunk = chunk->next, position = 0)
        for (; position < chunk->used && got < 4; ++position, ++got)
            value |= uint32_t(chunk->bytes[size_t(position)]) << (8 * got);
    return value;
}

bool QivImport::PullInput() {
    if (!inputSource_)
        return false;
    const QivImportBin* last = lastChunk;
    if (inputSource_->AppendNextPiece(*this) && lastChunk != last)
        return true;
    inputSource_.reset();  // used up
    return false;
}

void QivImport::FreeDecodedChunks() {
    while (firstChunk && firstChunk != currentChunk) {
        QivImportBin* chunk = firstChunk;
        if (decode_->feedChunk == chunk)
            decode_->feedChunk = nullptr;
        Unlink(firstChunk, lastChunk, chunk);
        delete chunk;
    }
}

// ---- characters into items ----------------------------------------------------------------------

// A raw item, or a raw package node in package mode.
void QivImport::EmitRaw(uint8_t kind, int32_t value, const char16_t* text, int length) {
    budget.Step();
    if (packageDepth > 0) {
        QivImportOEB* node = AppendNode(kind);
        node->value = value;
        if (length > 0)
            node->text[0] = QivWideString(std::u16string_view(text, size_t(length)));
        return;
    }
    QivImportItem* item = AppendItem(kind);
    item->value = value;
    if (length > 0)
        item->text = MakeText(std::u16string_view(text, size_t(length)));
}

// Every character that goes into an item counts against the decoding limit, not only those of
// text runs: a sample of undecodable input or of line ends stops at its limit too, instead of
// decoding the whole document.
void QivImport::FlushChars() {
    if (charClass == kClassLineEnd) {
        EmitRaw(kItemLineEnd, 0, nullptr, 0);
    } else if (charClass == kClassBlanks) {
        EmitRaw(kItemBlanks, charCount, nullptr, 0);
    } else if (charCount > 0) {
        EmitRaw(kItemText, 0, charBuffer.get(), charCount);
    }
    decodedUnits += charCount;
    charCount = 0;
    charClass = kClassText;
}

void QivImport::AddChar(char16_t unit) {
    if (!charBuffer)
        charBuffer = std::make_unique<char16_t[]>(kCharBufferSize);
    // A full buffer becomes an item; a surrogate pair is not cut between two.
    if (charCount >= kCharBufferSize || (IsHighSurrogate(unit) && charCount >= kCharBufferSize - 1))
        FlushChars();
    charBuffer[size_t(charCount++)] = unit;
}

void QivImport::FeedChar(char16_t unit) {
    if (unit == 0 || (unit >= 0x80 && unit <= 0x9F)) {
        FlushChars();
        EmitRaw(kItemControl, unit, nullptr, 0);
        ++decodedUnits;
    } else if (unit == u' ') {
        if (charClass != kClassBlanks)
            FlushChars();
        charClass = kClassBlanks;
        AddChar(unit);
    } else if (unit == u'\t') {
        FlushChars();
        EmitRaw(kItemTab, 0, nullptr, 0);
        ++decodedUnits;
    } else if (unit == u'\r' || unit == u'\n') {
        const bool crlf = unit == u'\n' && charClass == kClassLineEnd && charCount > 0 && charBuffer[0] == u'\r';
        FlushChars();
        if (!crlf) {
            charClass = kClassLineEnd;
            AddChar(unit);
        }
    } else if (unit < 0x20) {
        // Other controls are ignored.
    } else if (unit == u'<') {
        FlushChars();
        AddChar(unit);
    } else {
        if (charClass != kClassText)
            FlushChars();
        AddChar(unit);
        if (unit == u'>')
            FlushChars();
    }
}

void QivImport::FeedDecoded(char16_t unit) {
    FeedChar(FedUnit(unit));
}

const std::u16string& QivImport::SingleByteUnits(const QivSpellCheckCodepage* codepage) {
    std::map<int32_t, std::u16string>& tables = decode_->byteUnits;
    if (const auto it = tables.find(codepage->number); it != tables.end())
        return it->second;
    std::u16string& table = tables[codepage->number];
    if (codepage->maxCharLength != 1 || codepage->number < 0)
        return table;
    // The converter's own byte table: each byte one unit on its own, never half a surrogate pair
    // (AddChar keeps pairs whole).
    const platform::CodePageDecoder decoder(importdetail::PlatformCodePage(codepage->number));
    const char16_t* units = decoder.ByteTable();
    if (!units)
        return table;
    for (int i = 0; i < 256; ++i)
        if (units[i] >= 0xD800 && units[i] <= 0xDFFF)
            return table;
    table.resize(256);
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = FedUnit(units[i]);
    return table;
}

// ---- decoding the chain ---------------------------------------------------------------------------

void QivImport::ForgetDecoderState() {
    DecodeState& d = *decode_;
    d.DropPending();
    d.feedChunk = nullptr;
    d.resumable = false;
}

// Whether the call goes on where the last one stopped at its limit; else the converter starts
// afresh at the decoding position.
bool QivImport::ResumeDecoding(int32_t codepage) {
    DecodeState& d = *decode_;
    const bool resume = d.resumable && d.opened && d.codepage == codepage && d.resumeChunk == currentChunk &&
                        d.resumePosition == chunkPosition;
    d.resumable = false;
    if (resume)
        return true;
    ForgetDecoderState();
    if (!d.opened || d.codepage != codepage) {
        d.decoder = platform::CodePageDecoder(importdetail::PlatformCodePage(codepage));
        d.codepage = codepage;
        d.opened = true;
    } else {
        d.decoder.Reset();
    }
    return false;
}

void QivImport::StopAtLimit() {
    DecodeState& d = *decode_;
    d.resumable = true;
    d.resumeChunk = currentChunk;
    d.resumePosition = chunkPosition;
}

// Feeds the current byte chunk from the decoding position: 0 when the limit stopped it, 1 when
// the converter has had all of it.
int QivImport::DecodeByteChunk(int limit) {
    DecodeState& d = *decode_;
    QivImportBin* chunk = currentChunk;
    if (d.feedChunk != chunk) {
        d.feedChunk = chunk;
        d.feedPosition = chunkPosition;
        d.DropPending();
    }
    if (const char16_t* table = d.decoder.ByteTable(); table && d.next >= d.units.size())
        return DecodeSingleBytes(table, limit);
    for (;;) {
        if (d.next >= d.units.size()) {
            d.DropPending();
            if (d.feedPosition >= chunk->used)
                return 1;
            const int n = std::min(kDecodeSlice, chunk->used - d.feedPosition);
            d.sliceBase = d.feedPosition;
            DecodeBytes(d.decoder, chunk->bytes.get() + d.feedPosition, n, false, d.units, d.starts);
            d.feedPosition += n;
            continue;
        }
        // One character: the units that share a start.
        size_t end = d.next + 1;
        while (end < d.units.size() && d.starts[end] == d.starts[d.next])
            ++end;
        if (limit > 0 && decodedUnits >= limit) {
            chunkPosition = d.sliceBase + std::max(d.starts[d.next], 0);
            StopAtLimit();
            return 0;
        }
        for (size_t i = d.next; i < end; ++i)
            FeedDecoded(d.units[i]);
        d.next = end;
    }
}

// The run of byte chunks from the decoding position to the end of the chain, for a plain-text
// sample scored without items. False when another kind of chunk follows or characters wait in
// the buffer.
bool QivImport::OpenByteRun(ByteRun& run, const QivSpellCheckCodepage* codepage) {
    run.chunk = currentChunk ? currentChunk : firstChunk;
    run.position = currentChunk ? chunkPosition : 0;
    if (chainDecoded || charCount > 0)
        return false;
    for (const QivImportBin* c = run.chunk; c; c = c->next)
        if (c->kind != kChunkBytes)
            return false;
    const std::u16string& table = SingleByteUnits(codepage);
    run.table = table.empty() ? nullptr : &table;
    if (!run.table)
        run.decoder = platform::CodePageDecoder(importdetail::PlatformCodePage(codepage->number));
    return true;
}

// The next slice of the run as DecodeByteChunk and FinishByteRun feed it; false at the end.
bool QivImport::NextRunSlice(ByteRun& run) {
    run.units.clear();
    run.checked.clear();
    while (run.chunk && run.position >= run.chunk->used) {
        if (!run.chunk->next)
            PullInput();
        run.chunk = run.chunk->next;
        run.position = 0;
    }
    if (!run.chunk) {
        if (run.table || run.finished)
            return false;
        run.finished = true;
        run.decoded.clear();
        run.starts.clear();
        DecodeBytes(run.decoder, nullptr, 0, true, run.decoded, run.starts);
        for (const char16_t unit : run.decoded)
            run.units += FedUnit(unit);
        run.checked.assign(run.units.size(), 0);
        return !run.units.empty();
    }
    const int n = std::min(kDecodeSlice, run.chunk->used - run.position);
    const uint8_t* bytes = run.chunk->bytes.get() + run.position;
    run.position += n;
    if (run.table) {
        run.units.resize(size_t(n));
        for (int i = 0; i < n; ++i)
            run.units[size_t(i)] = (*run.table)[bytes[i]];
        run.checked.assign(size_t(n), 1);
        return true;
    }
    run.decoded.clear();
    run.starts.clear();
    DecodeBytes(run.decoder, bytes, n, false, run.decoded, run.starts);
    for (size_t i = 0; i < run.decoded.size(); ++i) {
        run.units += FedUnit(run.decoded[i]);
        run.checked.push_back(i == 0 || run.starts[i] != run.starts[i - 1]);
    }
    return true;
}

// DecodeByteChunk for a single-byte code page: each byte one character, looked up in the table,
// with no converter call and no pending units.
int QivImport::DecodeSingleBytes(const char16_t* table, int limit) {
    DecodeState& d = *decode_;
    const QivImportBin* chunk = currentChunk;
    const uint8_t* bytes = chunk->bytes.get();
    for (; d.feedPosition < chunk->used; ++d.feedPosition) {
        if (limit > 0 && decodedUnits >= limit) {
            chunkPosition = d.feedPosition;
            StopAtLimit();
            return 0;
        }
        FeedDecoded(table[bytes[d.feedPosition]]);
    }
    return 1;
}

// The end of a run of byte chunks: a character cut there is undecodable.
void QivImport::FinishByteRun() {
    DecodeState& d = *decode_;
    d.DropPending();
    d.feedChunk = nullptr;
    DecodeBytes(d.decoder, nullptr, 0, true, d.units, d.starts);
    for (char16_t unit : d.units)
        FeedDecoded(unit);
    d.DropPending();
}

int QivImport::DecodeWideChunk(int limit) {
    const QivImportBin* chunk = currentChunk;
    for (; chunkPosition < chunk->used; ++chunkPosition) {
        if (limit > 0 && decodedUnits >= limit) {
            StopAtLimit();
            return 0;
        }
        FeedChar(chunk->units[size_t(chunkPosition)]);
    }
    return 1;
}

// A marker becomes an item; a document end ends the call: 2 when more follows, else 1.
int QivImport::DecodeMarkerChunk() {
    const QivImportBin* chunk = currentChunk;
    FlushChars();
    QivImportItem* item = AppendItem(chunk->subKind);
    item->value = chunk->value;
    item->text = chunk->text;
    if (chunk->subKind != kItemDocumentEnd)
        return 0;
    currentChunk = chunk->next;
    chunkPosition = 0;
    if (currentChunk)
        return 2;
    chainDecoded = true;
    return 1;
}

void QivImport::DecodePictureChunk() {
    const QivImportBin* chunk = currentChunk;
    if (chunk->value != 1 && chunk->value != 2)
        return;
    FlushChars();
    QivImportImage* image = FindImage(chunk->text, false);
    if (!image) {
        image = AddImage(chunk->text, false);
        image->kind = chunk->subKind;
    }
    if (image->bytes.IsEmpty() && chunk->used > 0 && chunk->used <= pictureLimit) {
        budget.CheckRoomFor(uint64_t(chunk->used));  // a copy beside the chunk's
        image->bytes.Assign(chunk->bytes.get(), chunk->used);
    }
    if (chunk->value == 2)
        AppendItem(kItemPicture)->image = image;
}

int QivImport::DecodeChunks(QivSpellCheckCodepage* codepage, int limit) {
    ShrinkLastChunk();
    const int32_t number = codepage ? codepage->number : 0;
    decodeCodepage = number;
    decodeMaxCharLength = codepage ? codepage->maxCharLength : 1;
    decodedUnits = 0;
    if (chainDecoded)
        return 1;
    if (!firstChunk)
        PullInput();
    if (!currentChunk) {
        currentChunk = firstChunk;
        chunkPosition = 0;
    }
    ResumeDecoding(number);
    while (QivImportBin* chunk = currentChunk) {
        switch (chunk->kind) {
        case kChunkBytes:
            if (DecodeByteChunk(limit) == 0)
                return 0;
            if (!chunk->next)
                PullInput();
            if (!chunk->next || chunk->next->kind != kChunkBytes)
                FinishByteRun();
            break;
        case kChunkWide:
            if (DecodeWideChunk(limit) == 0)
                return 0;
            break;
        case kChunkMarker:
            if (const int result = DecodeMarkerChunk())
                return result;
            break;
        case kChunkPicture:
            DecodePictureChunk();
            break;
        default:
            break;
        }
        if (!chunk->next)
            PullInput();
        currentChunk = chunk->next;
        chunkPosition = 0;
    }
    FlushChars();
    chainDecoded = true;
    return 1;
}

void QivImport::DecodeXmlChunks(QivSpellCheckCodepage* codepage) {
    ShrinkLastChunk();
    ClearDocument();
    QivImportOEBMode packageMode(this);
    platform::CodePageDecoder decoder(importdetail::PlatformCodePage(codepage ? codepage->number : 0));
    std::u16string units;
    std::vector<int> starts;
    for (const QivImportBin* chunk = firstChunk; chunk; chunk = chunk->next) {
        if (chunk->kind == kChunkBytes) {
            // Slice by slice, so that the decoded units of a large chunk never stand whole in
            // memory beside the items made of them.
            const bool runEnds = !chunk->next || chunk->next->kind != kChunkBytes;
            int position = 0;
            do {
                const int n = std::min(kDecodeSlice, chunk->used - position);
                const bool last = runEnds && position + n >= chunk->used;
                units.clear();
                starts.clear();
                DecodeBytes(decoder, chunk->bytes.get() + position, n, last, units, starts);
                for (char16_t unit : units)
                    FeedDecoded(unit);
                position += n;
            } while (position < chunk->used);
        } else if (chunk->kind == kChunkWide) {
            for (int i = 0; i < chunk->used; ++i)
                FeedChar(chunk->units[size_t(i)]);
        } else if (chunk->kind == kChunkPackageMarker) {
            FlushChars();
            QivImportOEB* node = AppendNode(chunk->subKind);
            node->value = chunk->value;
            node->text[0] = chunk->text;
        }
    }
    FlushChars();
}
