// CHM files: opened (listing, compression metadata, page selection and loading) and fed to the
// engine within the budget of the input's size, as the import feeds them; a file either fails to
// open, is refused for its budget, or gives its pages and pictures, in bounded memory.

#include "fuzz/fuzz_support.h"
#include "fuzz/import_engine_once.h"
#include "import/documents/qiv_chm.h"
#include "markup/import_engine.h"
#include "platform/native_path.h"

using namespace fuzzsupport;

namespace {

// The bytes of the pages and pictures the reader holds.
int64_t HeldBytes(const Qiv_CHM& chm) {
    int64_t held = 0;
    for (const auto& object : chm.Objects()) held += int64_t(object->bytes.size());
    return held;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QivImport& engine = *gEngine;
    const std::string path = ScratchFolder::Write("help.chm", {reinterpret_cast<const char*>(data), size});
    engine.budget.Start(int64_t(size));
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
        }
    }
    Check(engine.budget.Decoded() <= engine.budget.Limit() && engine.budget.Handed() <= engine.budget.Limit(),
          "the bytes decoded and handed stay within the budget");
    engine.budget.Clear();
    engine.Reset();
    return 0;
}
