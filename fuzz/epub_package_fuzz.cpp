// ePub books: the input is split at each "\n--\n" into the container document, the package
// document, a document, a style sheet and a picture, which go into a ZIP archive (stored
// members, so that every byte reaches the reader) beside a correct "mimetype". The book is read,
// fed to the engine and decoded within the budget of a book of the input's size (a book past it
// is refused, as the import refuses it): every reading-order entry names a member the archive
// holds, no member is handed over twice however often the package names it, a member is unpacked
// only when the input names it, and what the reader decodes, holds and hands over stays within
// the budget, as does the heap's growth, which also stays within the import's ceiling (set small)
// and a fixed slack whatever the book decodes to: a book that needs more is refused. Each book is
// read a second time with one allocation of its reading refused, as the import's ceiling refuses
// one (fuzz/refusal_support.h).

#include <zlib.h>

#include <string>
#include <vector>

#include "common/text/wide_text.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/import_engine_once.h"
#include "fuzz/refusal_support.h"
#include "import/documents/epub_reader.h"
#include "markup/import_engine.h"
#include "platform/heap_use.h"
#include "platform/native_path.h"

using namespace fuzzsupport;

namespace {

void Put16(std::string& out, unsigned v) {
    out += char(v & 0xFF);
    out += char(v >> 8 & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A ZIP archive of stored members.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string archive;
    std::string directory;
    for (const auto& [name, data] : members) {
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
        const uint32_t offset = uint32_t(archive.size());
        archive += "PK\x03\x04";
        Put16(archive, 10), Put16(archive, 0), Put16(archive, 0), Put32(archive, 0);
        Put32(archive, crc), Put32(archive, uint32_t(data.size())), Put32(archive, uint32_t(data.size()));
        Put16(archive, unsigned(name.size())), Put16(archive, 0);
        archive += name + data;
        directory += "PK\x01\x02";
        Put16(directory, 20), Put16(directory, 10), Put16(directory, 0), Put16(directory, 0), Put32(directory, 0);
        Put32(directory, crc), Put32(directory, uint32_t(data.size())), Put32(directory, uint32_t(data.size()));
        Put16(directory, unsigned(name.size())), Put16(directory, 0), Put16(directory, 0), Put16(directory, 0);
        Put16(directory, 0), Put32(directory, 0), Put32(directory, offset);
        directory += name;
    }
    const uint32_t start = uint32_t(archive.size());
    archive += directory + "PK\x05\x06";
    Put16(archive, 0), Put16(archive, 0), Put16(archive, unsigned(members.size())), Put16(archive, unsigned(members.size()));
    Put32(archive, uint32_t(directory.size())), Put32(archive, start), Put16(archive, 0);
    return archive;
}

// The documents and pictures handed to the engine.
int HandedMembers(const QivImport& engine) {
    int members = 0;
    for (const QivImportBin* chunk = engine.firstChunk; chunk; chunk = chunk->next)
        members += chunk->kind == kChunkPicture || (chunk->kind == kChunkMarker && chunk->subKind == kItemDocumentName);
    return members;
}

// The text of a member as the reader reads a container or package document: decoded as UTF-8
// by the engine (bytes that are no UTF-8 and control characters dropped, tabs expanded), then
// its references and "%XX" escapes decoded, as they are in the text of a tag. The engine is
// left empty.
std::u16string DecodedAsPackage(QivImport& engine, const std::string& bytes) {
    engine.AppendBytes(bytes.data(), int(bytes.size()));
    engine.DecodeXmlChunks(engine.spellCheck.FindCodepage(-3));
    engine.ExpandXmlTabs();
    std::u16string text = engine.BuildNodeText(engine.firstNode, nullptr).ToWideString();
    engine.Reset();
    return text;
}

using Members = std::vector<std::pair<std::string, std::string>>;

// Whether the input names the member: its name part stands in the text of one of the archive's
// members (after "mimetype") as DecodedAsPackage decodes it, compared as the reader compares
// names (without regard to case). texts holds the texts decoded so far: each is decoded when it
// is first needed, so the container and package documents, which name the others, come first.
bool Named(QivImport& engine, const Members& members, std::vector<std::u16string>& texts, std::u16string_view member) {
    const std::u16string_view part = member.substr(member.rfind(u'/') + 1);
    for (size_t k = 1; k < members.size(); ++k) {
        if (texts.size() < k)
            texts.push_back(DecodedAsPackage(engine, members[k].second));
        const std::u16string& text = texts[k - 1];
        if (WideFindNoCase(text.data(), int(text.size()), part.data(), int(part.size()), 1) > 0)
            return true;
    }
    return false;
}

// Reads the book the archive at path holds, feeds it and decodes its documents; unpacked gets
// the names of the members it unpacked besides "mimetype" and the container document.
void ReadBook(const std::string& path, std::vector<std::u16string>& unpacked, QivImport& engine) {
    Qiv_ePub reader;
    if (EPubReadFailed(reader, QivWideString(platform::FromNativePath(path)), &engine))
        return;
    int64_t held = 0;
    for (const Qiv_ePub_File& member : reader.Members()) {
        held += member.data.Size();
        const std::u16string_view name = member.name.View();
        if (!member.data.IsEmpty() && name != u"mimetype" && name != u"META-INF/container.xml")
            unpacked.emplace_back(name);
    }
    Check(held <= engine.budget.Decoded(), "the members held were charged to the budget");
    for (const Qiv_ePub_File_Spine& entry : reader.ReadingOrder())
        Check(entry.member != nullptr && entry.kind != 0, "a reading-order entry names a member of a known kind");
    reader.FeedAll();
    Check(HandedMembers(engine) <= int(reader.Members().size()), "no member is handed over twice");
    QivSpellCheckCodepage* utf8 = engine.spellCheck.FindCodepage(-3);
    for (int documents = 0; documents < 16; ++documents) {
        const int result = engine.DecodeChunks(utf8, 0);
        engine.ParseMarkup();
        engine.ClearDocument();
        if (result != 2)
            break;
    }
}

// Reads the book once; with a refusal made, the book must end refused.
void ReadOnce(const std::string& book, const Members& members, size_t size, const PlannedRefusal* refusal) {
    QivImport& engine = *gEngine;  // every read resets it
    engine.budget.SetCeiling(kImportCeiling);
    engine.budget.Start(int64_t(size));
    int64_t grown = 0;
    std::vector<std::u16string> unpacked;
    {
        const platform::HeapPeakWatch heap;
        try {
            ReadBook(book, unpacked, engine);
        } catch (const ImportBudgetExceeded&) {
            // Refused: the book names more than its file holds.
        } catch (const ImportCeilingExceeded&) {
            // Refused: reading the book needed more memory than the ceiling.
        }
        grown = heap.PeakGrowth();
    }
    Check(engine.budget.Decoded() <= engine.budget.Limit() && engine.budget.Handed() <= engine.budget.Limit(),
          "the book stays within its budget");
    // The members held, the engine's copies of them, and the items their decoding makes.
    Check(grown <= 3 * engine.budget.Limit() + (int64_t(16) << 20), "the heap grows within the book's budget");
    Check(grown <= kImportCeiling + kCeilingSlack, "the heap grows within the import's ceiling");
    Check(refusal == nullptr || !refusal->Made() || engine.budget.Refused(), "a refused allocation refuses the book");
    engine.budget.Clear();
    // Nothing of this book is kept until the next one: an input that leaves memory allocated is
    // run a second time by the fuzzer's leak check.
    engine.Reset();
    std::vector<std::u16string> texts;
    for (const std::u16string& name : unpacked)
        Check(Named(engine, members, texts, name), "a member is unpacked only when the input names it");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    static const char* const kNames[] = {"META-INF/container.xml", "OEBPS/content.opf", "OEBPS/text.xhtml",
                                         "OEBPS/style.css", "OEBPS/picture.png"};
    Members members = {{"mimetype", "application/epub+zip"}};
    size_t at = 0;
    for (const char* name : kNames) {
        const size_t end = std::min(input.find("\n--\n", at), input.size());
        members.emplace_back(name, input.substr(at, end - at));
        at = std::min(end + 4, input.size());
    }
    const std::string book = ScratchFolder::Write("book.epub", StoredZip(members));
    ReadTwice(data, size, [&](const PlannedRefusal* refusal) { ReadOnce(book, members, size, refusal); });
    return 0;
}
