// CHM files: opened (listing, compression metadata, page selection and loading) and fed to the
// engine within the budget of the input's size, as the import feeds them; a file either fails to
// open, is refused for its budget or its heap's ceiling, or gives its pages and pictures, in
// bounded memory: the heap itself, not only what the reader counts, grows no more than the
// input's size allows, and no more than the import's ceiling (set small) and a fixed slack
// whatever the file decodes to. Each file is read a second time with one allocation of its
// reading refused, as the import's ceiling refuses one (fuzz/refusal_support.h).

#include "fuzz/fuzz_support.h"
#include "fuzz/import_engine_once.h"
#include "fuzz/refusal_support.h"
#include "import/documents/qiv_chm.h"
#include "markup/import_engine.h"
#include "platform/heap_use.h"
#include "platform/native_path.h"

using namespace fuzzsupport;

namespace {

// The bytes of the pages and pictures the reader holds.
int64_t HeldBytes(const Qiv_CHM& chm) {
    int64_t held = 0;
    for (const auto& object : chm.Objects()) held += object->bytes.Size();
    return held;
}

// The most the heap may grow for one input: the reader's own buffers (an interval of at most
// 64 MiB, the window, a block's compressed bytes), its objects (a listing entry takes 4 bytes of
// the file at the least), and three times the budget (the pages and pictures held, the engine's
// copy of them, a page read for its links).
int64_t HeapAllowed(int64_t size, int64_t budget) {
    return (int64_t(80) << 20) + 64 * size + 3 * budget;
}

// Reads the file once; with a refusal made, the book must end refused.
void ReadChm(const std::string& path, size_t size, const PlannedRefusal* refusal) {
    QivImport& engine = *gEngine;
    engine.budget.SetCeiling(kImportCeiling);
    engine.budget.Start(int64_t(size));
    {
        const platform::HeapPeakWatch watch;
        {
            Qiv_CHM chm;
            try {
                if (!chm.ChmOpenArchiveFailed(QivWideString(platform::FromNativePath(path)), &engine)) {
                    Check(HeldBytes(chm) <= engine.budget.Limit(), "the loaded pages and pictures fit the budget");
                    chm.EmitChmPages();
                    chm.EmitChmPictures();
                    Check(uint64_t(chm.IntervalsDecoded()) <=
                              chm.IntervalCount() + chm.Pages().size() + chm.Objects().size(),
                          "pages and pictures load forward through the compressed section");
                }
            } catch (const ImportBudgetExceeded&) {
                // Refused, as the import refuses the book; what the reader held stays within its budget.
                Check(HeldBytes(chm) <= engine.budget.Limit(), "a refused file held no more than its budget");
            } catch (const ImportCeilingExceeded&) {
                // Refused: reading the file needed more memory than the ceiling.
            }
        }
        Check(watch.PeakGrowth() <= kImportCeiling + kCeilingSlack, "the heap grew no more than the import's ceiling");
        Check(watch.PeakGrowth() <= HeapAllowed(int64_t(size), engine.budget.Limit()),
              "the heap grew no more than the input's size allows");
    }
    Check(engine.budget.Decoded() <= engine.budget.Limit() && engine.budget.Handed() <= engine.budget.Limit(),
          "the bytes decoded and handed stay within the budget");
    Check(refusal == nullptr || !refusal->Made() || engine.budget.Refused(), "a refused allocation refuses the book");
    engine.budget.Clear();
    engine.Reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = ScratchFolder::Write("help.chm", {reinterpret_cast<const char*>(data), size});
    ReadTwice(data, size, [&](const PlannedRefusal* refusal) { ReadChm(path, size, refusal); });
    return 0;
}
