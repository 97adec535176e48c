// LIT books: opened (header, directory, section names, manifest), the package decoded and parsed,
// the cover, style sheet and spine's documents decoded and fed to the engine; a file either fails
// at one of the three steps, is refused by the book's budget or its heap's ceiling (set small:
// the heap's growth stays within it and a fixed slack whatever the file decodes to), or gives
// its book, in bounded
// memory: no more decoded or handed than the budget of its size allows, and no more than two
// windows of a section held at once besides the whole output of a stacked transform, which the
// budget bounds. The heap itself (every allocation seen under the sanitizers) grows by no more
// than a few windows and a multiple of what the file, the decoding and the handing account for:
// the markup engine keeps a package of short elements as records some twenty to thirty times the
// size of its text, and nothing else may hold more (a decoder's window for each section that
// names one storage would). Each file is read a second time with one allocation of its reading
// refused, as the import's ceiling refuses one (fuzz/refusal_support.h).

#include "fuzz/fuzz_support.h"
#include "fuzz/import_engine_once.h"
#include "fuzz/refusal_support.h"
#include "import/documents/qiv_lit.h"
#include "markup/import_engine.h"
#include "platform/heap_use.h"
#include "platform/native_path.h"

using namespace fuzzsupport;

namespace {

constexpr int64_t kFixedHeap = int64_t(16) << 20;  // decoder, windows, the file's cache
constexpr int64_t kHeapPerByte = 64;

// Reads the book once; with a refusal made, the book must end refused.
void ReadLit(const std::string& path, size_t size, const PlannedRefusal* refusal) {
    QivImport& engine = *gEngine;
    engine.budget.SetCeiling(kImportCeiling);
    engine.budget.Start(int64_t(size));
    const platform::HeapPeakWatch heap;
    uint64_t mostHeld = 0;
    {
        QivLit lit;
        try {
            if (!lit.OpenLitFileFailed(QivWideString(platform::FromNativePath(path)), &engine) &&
                !lit.LoadLitPackageFailed()) {
                lit.EmitLitBookFailed();
                Check(size_t(lit.SectionsDecoded()) <= lit.Sections().size(),
                      "each section's tables are read at most once");
            }
        } catch (const ImportBudgetExceeded&) {
            // Refused: the book names more than its file can hold.
        } catch (const ImportCeilingExceeded&) {
            // Refused: reading the book needed more memory than the ceiling.
        }
        const ImportBudget& budget = engine.budget;
        Check(budget.Decoded() <= budget.Limit() && budget.Handed() <= budget.Limit(),
              "the book stays within its budget");
        Check(lit.MostDecodedBytesHeld() <= 2 * (uint64_t(1) << QivLZX::kMaxWindowBits) + uint64_t(budget.Limit()),
              "the reader holds two windows at most besides a transform's output within the budget");
        mostHeld = lit.MostDecodedBytesHeld();
    }
    const ImportBudget& budget = engine.budget;
    const int64_t accounted = int64_t(size) + budget.Decoded() + budget.Handed();
    // A transform's output is sized once for the length its section states, within the budget,
    // however early its stream fails.
    Check(heap.PeakGrowth() <= kFixedHeap + kHeapPerByte * accounted + int64_t(mostHeld),
          "the heap grows by no more than the file, its decoding and its handing account for");
    Check(heap.PeakGrowth() <= kImportCeiling + kCeilingSlack, "the heap grows by no more than the import's ceiling");
    Check(refusal == nullptr || !refusal->Made() || budget.Refused(), "a refused allocation refuses the book");
    engine.Reset();
    engine.budget.Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = ScratchFolder::Write("book.lit", {reinterpret_cast<const char*>(data), size});
    ReadTwice(data, size, [&](const PlannedRefusal* refusal) { ReadLit(path, size, refusal); });
    return 0;
}
