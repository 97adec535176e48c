// LIT books: opened (header, directory, section names, manifest), the package decoded and parsed,
// the cover, style sheet and spine's documents decoded and fed to the engine; a file either fails
// at one of the three steps or gives its book, in bounded memory.

#include "fuzz/fuzz_support.h"
#include "fuzz/import_engine_once.h"
#include "import/documents/qiv_lit.h"
#include "markup/import_engine.h"
#include "platform/native_path.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QivImport& engine = *gEngine;
    const std::string path = ScratchFolder::Write("book.lit", {reinterpret_cast<const char*>(data), size});
    QivLit lit;
    if (!lit.OpenLitFileFailed(QivWideString(platform::FromNativePath(path)), &engine) && !lit.LoadLitPackageFailed()) {
        lit.EmitLitBookFailed();
        Check(size_t(lit.SectionsDecoded()) <= lit.Sections().size(), "each section's tables are read at most once");
    }
    engine.Reset();
    return 0;
}
