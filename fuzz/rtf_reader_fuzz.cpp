// RTF documents through the RTF reader into the markup engine. Input: the document; "{\rtf" is
// put in front when it does not begin with it, so that every input reaches the parser. Besides
// not crashing, the chain the reader built must hold: linked both ways, every picture within
// the engine's picture limit and its own buffer, and it must decode. The reading runs under a
// book's budget, as in the import, and each document is read a second time with one allocation of
// it refused, as the import's ceiling refuses one (fuzz/refusal_support.h): the refusal reaches
// the caller and leaves the chain whole.

#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/import_engine_once.h"
#include "fuzz/refusal_support.h"
#include "import/documents/rtf_reader.h"
#include "markup/import_engine.h"

using namespace fuzzsupport;

namespace {

void CheckChain(const QivImport& engine) {
    const QivImportBin* previous = nullptr;
    for (const QivImportBin* chunk = engine.firstChunk; chunk; chunk = chunk->next) {
        Check(chunk->previous == previous, "chunks are linked both ways");
        previous = chunk;
        Check(chunk->used >= 0 && chunk->used <= chunk->capacity, "a chunk uses no more than it holds");
        if (chunk->kind == kChunkPicture)
            Check(chunk->used <= engine.pictureLimit, "a picture stays within the picture limit");
    }
    Check(engine.lastChunk == previous, "the last chunk ends the chain");
}

// Reads the document once; with a refusal made, the reading ends refused.
void ReadOnce(const std::string& document, size_t size, const PlannedRefusal* refusal) {
    QivImport& engine = *gEngine;  // every read resets it
    engine.pictureLimit = 1 << 16;  // small, so that fuzzing reaches the limit
    ReadAsABook(engine.budget, size, refusal, [&] {
        QivRtf reader;
        Check(!reader.OpenMemory(document.data(), int64_t(document.size())), "a document that begins with {\\rtf opens");
        RtfParse(reader, engine);
        reader.Close();
        CheckChain(engine);
        engine.AppendChunk(kChunkMarker, kItemDocumentEnd, 0, QivWideString());
        engine.DecodeChunks(engine.spellCheck.FindCodepage(1251), 0);
    });
    CheckChain(engine);
    engine.Reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string document(reinterpret_cast<const char*>(data), size);
    if (document.compare(0, 5, "{\\rtf") != 0)
        document.insert(0, "{\\rtf");
    ReadTwice(data, size, [&](const PlannedRefusal* refusal) { ReadOnce(document, size, refusal); });
    return 0;
}
