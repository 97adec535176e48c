// PalmDoc, Plucker and TCR books: the whole file goes through each of the three readers. A reader
// either fails or leaves the book in the engine. A TCR text is refused when it would be more than
// kTcrMostExpansion times its file; else the engine, decoding it as the import does (a step at a
// time, each step's items dropped), is handed exactly the bytes the codes name, a piece at a
// time: its chain never holds more than two pieces, nor the heap much more than that and the
// items of one step. Each reader runs within the import's ceiling, set small: the heap grows by
// no more than it and a fixed slack whatever the file decodes to, and a book that needs more is
// refused. Each file is read a second time with one allocation of its reading refused, as the
// import's ceiling refuses one (fuzz/refusal_support.h).

#include <cstring>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "fuzz/import_engine_once.h"
#include "fuzz/refusal_support.h"
#include "import/documents/palm_doc_reader.h"
#include "markup/import_engine.h"
#include "platform/heap_use.h"
#include "platform/native_path.h"

using namespace fuzzsupport;

namespace {

// The units one decoding step takes (the pipeline's step).
constexpr int kStepUnits = 1 << 16;

// The most the items of one step hold. A decoded unit makes at most one item (a zero byte or
// another control character, a tab, a blank between two letters: each is an item of its own) and
// puts at most one unit into the items' texts; a step stops at its limit once a run of up to the
// engine's character buffer has become an item. (The item pool and the text store take whole
// blocks, 4,096 items and 32,768 units: their last block is within the slack of the bound.)
constexpr int64_t kStepItemBytes =
    int64_t(kStepUnits + QivImport::kCharBufferSize) * int64_t(sizeof(QivImportItem) + sizeof(char16_t));

// The length of the text a TCR file's codes name; -1 when it is no TCR file (no signature, a
// dictionary cut short).
int64_t TcrTextLength(std::string_view file) {
    if (file.size() <= 9 || file.substr(0, 9) != "!!8-Bit!!")
        return -1;
    size_t lengths[256];
    size_t at = 9;
    for (size_t& length : lengths) {
        if (at >= file.size())
            return -1;
        length = uint8_t(file[at++]);
        if (at + length > file.size())
            return -1;
        at += length;
    }
    int64_t text = 0;
    for (; at < file.size(); ++at)
        text += int64_t(lengths[uint8_t(file[at])]);
    return text;
}

int64_t ChainBytes(const QivImport& engine) {
    int64_t bytes = 0;
    for (const QivImportBin* chunk = engine.firstChunk; chunk; chunk = chunk->next)
        bytes += chunk->kind == kChunkBytes ? chunk->used : 0;
    return bytes;
}

// Decodes the whole input a step at a time as the pipeline does; the bytes handed to the chain.
int64_t DecodeInSteps(QivImport& engine) {
    QivSpellCheckCodepage* codepage = engine.spellCheck.FindCodepage(1251);
    int64_t handed = 0;
    const QivImportBin* counted = nullptr;  // the last chunk whose bytes are counted
    for (int result = 0; result == 0;) {
        result = engine.DecodeChunks(codepage, kStepUnits);
        Check(ChainBytes(engine) <= 2 * (kTcrPieceBytes + 255), "the chain holds no more than two pieces");
        for (const QivImportBin* chunk = counted ? counted->next : engine.firstChunk; chunk; chunk = chunk->next) {
            handed += chunk->kind == kChunkBytes ? chunk->used : 0;
            counted = chunk;
        }
        engine.FreeDecodedChunks();
        if (!engine.firstChunk)
            counted = nullptr;
        engine.ClearDocument();
    }
    return handed;
}

// Reads the file through the three readers once; with a refusal made, the book it fell on
// must end refused.
void ReadOnce(std::string_view file, const QivWideString& wide, const PlannedRefusal* refusal) {
    QivImport& engine = *gEngine;  // every read resets it
    const size_t size = file.size();
    engine.budget.SetCeiling(kImportCeiling);
    bool refusedBook = false;
    for (bool (*read)(const QivWideString&, QivImport*) : {&PalmDocReadFailed, &PluckerReadFailed}) {
        engine.Reset();
        engine.budget.Start(int64_t(size));  // no count carried over from the inputs or readers before
        const platform::HeapPeakWatch heap;
        try {
            read(wide, &engine);
        } catch (const ImportBudgetExceeded&) {
        } catch (const ImportCeilingExceeded&) {
        }
        refusedBook = refusedBook || engine.budget.Refused();
        Check(heap.PeakGrowth() <= kImportCeiling + kCeilingSlack, "a book's heap grows within the import's ceiling");
    }
    engine.Reset();
    engine.budget.Start(int64_t(size));
    const int64_t text = TcrTextLength(file);
    const platform::HeapPeakWatch heap;
    bool refused = false;
    try {
        if (!TcrReadFailed(wide, &engine)) {
            const int64_t handed = DecodeInSteps(engine);
            Check(handed == text || engine.budget.Refused(), "a TCR book hands over the text its codes name");
            Check(heap.PeakGrowth() <= 4 * kTcrPieceBytes + kStepItemBytes + 8 * int64_t(size) + (int64_t(1) << 20),
                  "a TCR text never stands whole in memory");
        }
    } catch (const ImportBudgetExceeded&) {
        refused = true;
    } catch (const ImportCeilingExceeded&) {
        refused = true;  // a TCR text within its expansion never needs that much: the check below fails
    }
    refusedBook = refusedBook || engine.budget.Refused();
    if (!engine.budget.Refused())
        Check(refused == (text > int64_t(size) * kTcrMostExpansion), "a TCR text is refused past its expansion alone");
    Check(heap.PeakGrowth() <= kImportCeiling + kCeilingSlack, "a TCR book's heap grows within the import's ceiling");
    Check(refusal == nullptr || !refusal->Made() || refusedBook, "a refused allocation refuses the book");
    engine.Reset();
    engine.budget.Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const std::string path = ScratchFolder::Write("book.pdb", file);
    const QivWideString wide(platform::FromNativePath(path));
    ReadTwice(data, size, [&](const PlannedRefusal* refusal) { ReadOnce(file, wide, refusal); });
    return 0;
}
