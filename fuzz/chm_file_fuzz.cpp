// CHM files: opened (listing, compression metadata, page selection and loading) and fed to the
// engine; a file either fails to open or gives its pages and pictures, in bounded memory.

#include "fuzz/fuzz_support.h"
#include "fuzz/import_engine_once.h"
#include "import/documents/qiv_chm.h"
#include "markup/import_engine.h"
#include "platform/native_path.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QivImport& engine = *gEngine;
    const std::string path = ScratchFolder::Write("help.chm", {reinterpret_cast<const char*>(data), size});
    Qiv_CHM chm;
    if (!chm.ChmOpenArchiveFailed(QivWideString(platform::FromNativePath(path)), &engine)) {
        chm.EmitChmPages();
        chm.EmitChmPictures();
        Check(uint64_t(chm.IntervalsDecoded()) <= chm.IntervalCount() + chm.Pages().size() + chm.Objects().size(),
              "pages and pictures load forward through the compressed section");
    }
    engine.Reset();
    return 0;
}
