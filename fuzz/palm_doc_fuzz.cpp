// PalmDoc, Plucker and TCR books: the whole file goes through each of the three readers. A reader
// either fails or leaves the book in the engine; a TCR book never decodes past its limit.

#include "fuzz/fuzz_support.h"
#include "fuzz/import_engine_once.h"
#include "import/documents/palm_doc_reader.h"
#include "markup/import_engine.h"
#include "platform/native_path.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QivImport& engine = *gEngine;  // every read resets it
    const std::string path = ScratchFolder::Write("book.pdb", {reinterpret_cast<const char*>(data), size});
    const QivWideString wide(platform::FromNativePath(path));
    PalmDocReadFailed(wide, &engine);
    PluckerReadFailed(wide, &engine);
    if (!TcrReadFailed(wide, &engine)) {
        int64_t held = 0;
        for (const QivImportBin* chunk = engine.firstChunk; chunk; chunk = chunk->next)
            held += chunk->used;
        Check(held <= kTcrOutputLimit, "a TCR text stays within its limit");
    }
    return 0;
}
