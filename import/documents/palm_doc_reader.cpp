#include "import/documents/palm_doc_reader.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "common/files/cached_file.h"
#include "common/files/file_system.h"
#include "markup/import_engine.h"

namespace {

constexpr int kClusterExponent = 16;
constexpr int kPieceSize = 65536;  // the engine gets the text in pieces of this size
// Records are read whole; PalmDoc's are 4 KiB, Plucker's at most 64 KiB. A file's record can be
// as large as the file: the heap's room for it is asked before it is read.
constexpr int64_t kMaxRecordSize = int64_t(1) << 30;

struct PalmRecord {
    int64_t offset = 0;
    int64_t size = 0;
    uint32_t uniqueId = 0;
};

// The reader's file, closed on every path out.
class PalmFile {
public:
    PalmFile(const QivWideString& path, int clusters) {
        const int handle = OpenExistingFile(path, false);
        if (handle != -1)
            file.Attach(handle, kClusterExponent, clusters);
    }
    bool IsOpen() const { return file.IsAttached(); }
    int64_t Size() const { return file.Size(); }
    std::vector<uint8_t> ReadRange(int64_t offset, int64_t size) {
        std::vector<uint8_t> bytes(size_t(std::max<int64_t>(size, 0)));
        if (!bytes.empty())
            file.Read(bytes.data(), int(bytes.size()), offset);
        return bytes;
    }
    QivFile file;
};

uint16_t BigEndian16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t BigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The record table of a Palm database. False when the table does not fit in the file, when the
// offsets do not ascend inside it (a record would then start before the one before it, or run
// past the end of the file), or for a record past kMaxRecordSize.
bool ReadRecordTable(PalmFile& in, int minimumCount, std::vector<PalmRecord>& records) {
    const int64_t fileSize = in.Size();
    const int count = in.file.ReadU16BE(76);
    const int64_t tableEnd = 78 + int64_t(8) * count;
    if (count < minimumCount || tableEnd >= fileSize)
        return false;
    const std::vector<uint8_t> table = in.ReadRange(78, tableEnd - 78);
    records.assign(size_t(count), PalmRecord{});
    int64_t previous = tableEnd;
    for (int i = 0; i < count; ++i) {
        const uint8_t* entry = table.data() + 8 * i;
        const int64_t offset = BigEndian32(entry);
        if (offset < previous || offset > fileSize)
            return false;
        records[size_t(i)].offset = offset;
        records[size_t(i)].uniqueId = BigEndian32(entry + 4) & 0xFFFFFF;
        previous = offset;
    }
    for (int i = 0; i < count; ++i) {
        const int64_t end = i + 1 < count ? records[size_t(i) + 1].offset : fileSize;
        records[size_t(i)].size = end - records[size_t(i)].offset;
        if (records[size_t(i)].size > kMaxRecordSize)
            return false;
    }
    return true;
}

// The database name (up to 32 bytes before the first zero) becomes the document's name.
void SetDocumentName(PalmFile& in, QivImport* engine) {
    engine->documentName = QivWideString::FromAnsiString(in.file.ReadStringAt(32, 0));
}

void AppendInPieces(QivImport* engine, const uint8_t* bytes, size_t count) {
    for (size_t at = 0; at < count; at += kPieceSize)
        engine->AppendBytes(bytes + at, int(std::min<size_t>(kPieceSize, count - at)));
}

uint8_t LineFeedForReturn(uint8_t c) { return c == 0x0D ? 0x0A : c; }

// ---- PalmDoc ----------------------------------------------------------------------------------

// A copy pair of the PalmDoc method reaches back this far at most (its distance has 11 bits), and
// one input byte decodes to no more than this many bytes (a pair to ten).
constexpr size_t kPalmDocReach = 0x7FF;
constexpr size_t kPalmDocMostExpansion = 5;

// The text records that record 0 announces, decoded as its compression field says, handed to the
// engine a record at a time, so that the book never holds its whole text beside the engine's:
// only the text a copy pair can reach stays from one record to the next. False for an unknown
// compression (Mobipocket's Huffman method among them) and for encrypted books.
bool FeedPalmDocText(PalmFile& in, const std::vector<PalmRecord>& records, QivImport* engine) {
    const PalmRecord& header = records[0];
    if (header.size < 10)
        return false;
    const std::vector<uint8_t> head = in.ReadRange(header.offset, std::min<int64_t>(header.size, 16));
    const uint16_t compression = BigEndian16(head.data());
    const uint32_t textLength = BigEndian32(head.data() + 4);
    const size_t textRecords = std::min<size_t>(BigEndian16(head.data() + 8), records.size() - 1);
    // Mobipocket and the old DRM scheme keep the encryption type at offset 12 of a longer record 0.
    if (compression != 1 && compression != 2)
        return false;
    if (header.size > 16 && BigEndian16(head.data() + 12) != 0)
        return false;
    std::vector<uint8_t> out;  // the text a copy pair can reach, then the record's
    size_t left = textLength;  // bytes of text still to come
    for (size_t i = 1; i <= textRecords && left > 0; ++i) {
        engine->budget.Poll();
        engine->budget.CheckRoomFor(uint64_t(records[i].size));
        const std::vector<uint8_t> data = in.ReadRange(records[i].offset, records[i].size);
        const size_t before = out.size();
        const size_t most = std::min(left, data.size() * (compression == 2 ? kPalmDocMostExpansion : 1));
        engine->budget.CheckRoomFor(most);
        out.reserve(before + most);
        if (compression == 2) {
            PalmDocDecompress(data.data(), data.size(), out, before + left);
        } else {
            const size_t take = std::min(data.size(), left);
            std::transform(data.begin(), data.begin() + ptrdiff_t(take), std::back_inserter(out), LineFeedForReturn);
        }
        left -= out.size() - before;
        AppendInPieces(engine, out.data() + before, out.size() - before);
        if (out.size() > kPalmDocReach) out.erase(out.begin(), out.end() - ptrdiff_t(kPalmDocReach));
    }
    return true;
}

// ---- Plucker ------------------------------------------------------------------------------------

constexpr int kReservedNames = 5;

struct PluckerState {
    int style = 0;
    int alignment = 0;
};

struct PluckerBook {
    std::vector<PalmRecord> records;
    int version = 0;  // 1 PalmDoc method, 2 zlib
    std::array<int64_t, kReservedNames> reserved{-1, -1, -1, -1, -1};
};

bool ReadPluckerIndex(PalmFile& in, PluckerBook& book, QivImport* engine) {
    const PalmRecord& index = book.records[0];
    if (index.size < 6)
        return false;
    engine->budget.CheckRoomFor(uint64_t(index.size));
    const std::vector<uint8_t> bytes = in.ReadRange(index.offset, index.size);
    book.version = BigEndian16(bytes.data() + 2);
    if (BigEndian16(bytes.data()) != 1 || (book.version != 1 && book.version != 2))
        return false;
    const size_t entries = std::min<size_t>(BigEndian16(bytes.data() + 4), (bytes.size() - 6) / 4);
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t* entry = bytes.data() + 6 + 4 * i;
        const int name = BigEndian16(entry);
        if (name < kReservedNames)
            book.reserved[size_t(name)] = BigEndian16(entry + 2);
    }
    return true;
}

void AppendLineBreak(QivImport* engine) { engine->AppendAnsiText("\r\n"); }

// One function of the text walk: code f with its arguments.
void RunPluckerFunction(QivImport* engine, int f, const uint8_t* args, PluckerState& state) {
    switch (f) {
    case 0x38:
    case 0x22:
        AppendLineBreak(engine);
        break;
    case 0x83:
        engine->AppendWideChar(char16_t(args[0] | args[1] << 8));
        break;
    case 0x11: {
        if (state.style >= 1 && state.style <= 6)
            engine->AppendMarker(10);
        else if (state.style == 7)
            engine->AppendMarker(2);
        AppendLineBreak(engine);
        state.style = args[0];
        if (state.style >= 1 && state.style <= 6)
            engine->AppendMarker(9);
        else if (state.style == 7)
            engine->AppendMarker(1);
        break;
    }
    case 0x29:
        if (args[0] != state.alignment) {
            state.alignment = args[0];
            AppendLineBreak(engine);
        }
        break;
    case 0x40: engine->AppendMarker(3); break;
    case 0x48: engine->AppendMarker(4); break;
    case 0x60: engine->AppendMarker(5); break;
    case 0x68: engine->AppendMarker(6); break;
    case 0x70: engine->AppendMarker(7); break;
    case 0x78: engine->AppendMarker(8); break;
    default: break;
    }
}

void WalkPluckerText(QivImport* engine, const std::vector<uint8_t>& text, PluckerState& state) {
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != 0) {
            const size_t start = i;
            while (i < text.size() && text[i] != 0)
                ++i;
            engine->AppendBytes(text.data() + start, int(i - start));
            continue;
        }
        if (i + 1 >= text.size())
            return;
        const int f = text[i + 1];
        const size_t argCount = size_t(f & 7);
        if (i + 2 + argCount > text.size())
            return;
        RunPluckerFunction(engine, f, text.data() + i + 2, state);
        i += 2 + argCount;
    }
}

struct PluckerRecordHeader {
    int paragraphs = 0;
    size_t uncompressedSize = 0;
    int type = 0;
    int flags = 0;
};

PluckerRecordHeader ReadPluckerRecordHeader(PalmFile& in, const PalmRecord& record) {
    PluckerRecordHeader header;
    if (record.size < 8)
        return header;
    const std::vector<uint8_t> bytes = in.ReadRange(record.offset, 8);
    header.paragraphs = BigEndian16(bytes.data() + 2);
    header.uncompressedSize = BigEndian16(bytes.data() + 4);
    header.type = bytes[6];
    header.flags = bytes[7];
    return header;
}

// The text of one record. False when its paragraph table does not fit in it or zlib fails.
bool DecompressPluckerRecord(PalmFile& in, const PluckerBook& book, const PalmRecord& record,
                             const PluckerRecordHeader& header, std::vector<uint8_t>& text, QivImport* engine) {
    const int64_t dataStart = 8 + int64_t(4) * header.paragraphs;
    if (dataStart > record.size)
        return false;
    engine->budget.CheckRoomFor(uint64_t(record.size - dataStart));
    std::vector<uint8_t> data = in.ReadRange(record.offset + dataStart, record.size - dataStart);
    text.clear();
    if (header.type == 0) {
        text = std::move(data);  // type 0 records are stored as they stand
        return true;
    }
    if (book.version == 2) {
        text.resize(std::max<size_t>(header.uncompressedSize, 1));
        uLongf length = uLongf(text.size());
        if (uncompress(text.data(), &length, data.data(), uLong(data.size())) != Z_OK)
            return false;
        text.resize(length);
        return true;
    }
    PalmDocDecompress(data.data(), data.size(), text, header.uncompressedSize);
    return true;
}

// The next record after `after` with paragraphs and the same type, or -1.
int64_t FindContinuation(PalmFile& in, const PluckerBook& book, size_t after, int type) {
    for (size_t i = after + 1; i < book.records.size(); ++i) {
        const PluckerRecordHeader next = ReadPluckerRecordHeader(in, book.records[i]);
        if (next.paragraphs != 0 && next.type == type)
            return int64_t(i);
    }
    return -1;
}

bool ReadPluckerPages(PalmFile& in, const PluckerBook& book, size_t home, QivImport* engine) {
    PluckerState state;
    std::vector<uint8_t> text;
    for (int64_t current = int64_t(home); current >= 0;) {
        const PalmRecord& record = book.records[size_t(current)];
        const PluckerRecordHeader header = ReadPluckerRecordHeader(in, record);
        if (header.paragraphs == 0 || (header.type != 0 && header.type != 1))
            return true;
        if (!DecompressPluckerRecord(in, book, record, header, text, engine))
            return false;
        WalkPluckerText(engine, text, state);
        if ((header.flags & 1) == 0)
            return true;
        current = FindContinuation(in, book, size_t(current), header.type);
        if (current >= 0)
            AppendLineBreak(engine);
    }
    return true;
}

bool HasPluckerSignature(PalmFile& in) {
    const std::string signature = in.file.ReadStringAt(8, 60);
    return signature == "DataPlkr" && in.file.ReadU32BE(72) == 0;
}

}  // namespace

void PalmDocDecompress(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t limit) {
    size_t i = 0;
    while (i < size && out.size() < limit) {
        const uint8_t c = data[i++];
        if (c == 0 || (c >= 0x09 && c <= 0x7F)) {
            out.push_back(LineFeedForReturn(c));
        } else if (c <= 0x08) {
            const size_t take = std::min<size_t>({c, size - i, limit - out.size()});
            std::transform(data + i, data + i + take, std::back_inserter(out), LineFeedForReturn);
            i += c <= size - i ? c : size - i;
        } else if (c <= 0xBF) {
            if (i >= size)
                break;  // a copy pair cut by the end of the record
            const unsigned v = unsigned(c) << 8 | data[i++];
            const size_t distance = (v >> 3) & 0x7FF;
            const size_t length = (v & 7) + 3;
            // A distance of 0, or one reaching before the output, names nothing to copy.
            if (distance == 0 || distance > out.size())
                continue;
            for (size_t k = 0; k < length && out.size() < limit; ++k)
                out.push_back(out[out.size() - distance]);
        } else {
            out.push_back(' ');
            if (out.size() < limit)
                out.push_back(uint8_t(c & 0x7F));
        }
    }
}

bool PluckerReadFailed(const QivWideString& path, QivImport* engine) {
    engine->Reset();
    PalmFile in(path, 2);
    if (!in.IsOpen() || in.Size() < 78 || !HasPluckerSignature(in))
        return true;
    SetDocumentName(in, engine);
    PluckerBook book;
    if (!ReadRecordTable(in, 1, book.records) || !ReadPluckerIndex(in, book, engine) || book.reserved[0] < 0)
        return true;
    const auto home = std::find_if(book.records.begin(), book.records.end(), [&](const PalmRecord& r) {
        return int64_t(r.uniqueId) == book.reserved[0];
    });
    if (home == book.records.end())
        return true;
    return !ReadPluckerPages(in, book, size_t(home - book.records.begin()), engine);
}

bool PalmDocReadFailed(const QivWideString& path, QivImport* engine) {
    if (!PluckerReadFailed(path, engine))
        return false;
    engine->Reset();
    PalmFile in(path, 3);
    if (!in.IsOpen() || in.Size() < 78)
        return true;
    std::vector<PalmRecord> records;
    if (!ReadRecordTable(in, 2, records) || records[1].offset >= in.Size())
        return true;
    SetDocumentName(in, engine);
    return !FeedPalmDocText(in, records, engine);
}

// ---- TCR ----------------------------------------------------------------------------------------

namespace {

using TcrDictionary = std::array<std::string, 256>;

// Reads the 256 entries after the signature; the position after them, or -1 when the file ends
// inside them.
int64_t ReadTcrDictionary(PalmFile& in, TcrDictionary& dictionary) {
    const int64_t size = in.Size();
    int64_t at = 9;
    for (std::string& entry : dictionary) {
        if (at >= size)
            return -1;
        const int length = in.file.ReadByteAt(at++);
        if (at + length > size)
            return -1;
        entry.resize(size_t(length));
        in.file.Read(entry.data(), length, at);
        at += length;
    }
    return at;
}

// A TCR text decodes to up to 255 times its file: it reaches the engine a piece at a time, as
// the engine's decoding asks for it, each piece charged as decoded. The file stays open until
// the engine drops the source.
class TcrText : public QivImportSource {
public:
    TcrText(const QivWideString& path, const TcrDictionary& dictionary, int64_t textStart, int64_t length)
        : in_(path, 3), dictionary_(dictionary), at_(textStart), left_(length) {}

    bool AppendNextPiece(QivImport& engine) override {
        if (left_ <= 0 || !in_.IsOpen())
            return false;
        engine.budget.Poll();
        piece_.clear();
        while (int64_t(piece_.size()) < kTcrPieceBytes && left_ > 0) {
            if (next_ == codes_.size()) {
                codes_ = in_.ReadRange(at_, std::min<int64_t>(kPieceSize, in_.Size() - at_));
                at_ += int64_t(codes_.size());
                next_ = 0;
                if (codes_.empty())
                    break;  // the file changed since it was measured
            }
            const std::string& entry = dictionary_[codes_[next_++]];
            piece_.insert(piece_.end(), entry.begin(), entry.end());
            left_ -= int64_t(entry.size());
        }
        if (piece_.empty()) {
            left_ = 0;
            return false;
        }
        engine.budget.ChargeDecoded(piece_.size());
        QivMem bytes;
        bytes.Assign(piece_.data(), int64_t(piece_.size()));
        engine.AppendBytes(std::move(bytes));
        return true;
    }
    int64_t BytesLeft() const override { return left_; }

private:
    PalmFile in_;
    TcrDictionary dictionary_;
    int64_t at_;    // the file's next code not yet read
    int64_t left_;  // decoded bytes still to come
    std::vector<uint8_t> codes_;
    size_t next_ = 0;
    std::vector<uint8_t> piece_;
};

// The length of the text the codes from textStart on decode to.
int64_t TcrTextLength(PalmFile& in, const TcrDictionary& dictionary, int64_t textStart, QivImport* engine) {
    int64_t length = 0;
    for (int64_t at = textStart; at < in.Size();) {
        engine->budget.Poll();
        const std::vector<uint8_t> codes = in.ReadRange(at, std::min<int64_t>(kPieceSize, in.Size() - at));
        at += int64_t(codes.size());
        for (uint8_t code : codes)
            length += int64_t(dictionary[code].size());
    }
    return length;
}

}  // namespace

bool TcrReadFailed(const QivWideString& path, QivImport* engine) {
    engine->Reset();
    PalmFile in(path, 3);
    static constexpr char kSignature[] = "!!8-Bit!!";
    if (!in.IsOpen() || in.Size() <= 9 || in.file.ReadStringAt(9, 0) != kSignature)
        return true;
    TcrDictionary dictionary;
    const int64_t textStart = ReadTcrDictionary(in, dictionary);
    if (textStart < 0)
        return true;
    const int64_t length = TcrTextLength(in, dictionary, textStart, engine);
    // A text no TCR book expands to, or past the book's budget, is refused before any of it is
    // decoded.
    if (length > in.Size() * kTcrMostExpansion || !engine->budget.AllowsDecoded(uint64_t(length)))
        throw ImportBudgetExceeded();
    if (length > kTcrOutputLimit)
        return true;
    auto text = std::make_unique<TcrText>(path, dictionary, textStart, length);
    // The first piece now: the engine holds the start of the book as the other readers leave it.
    if (!text->AppendNextPiece(*engine))
        return false;
    engine->SetInputSource(std::move(text));
    return false;
}
