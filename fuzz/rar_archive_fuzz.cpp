// RAR archives: every member listed, extracted or skipped in turn (see archive_reader_fuzz.h).

#include "fuzz/archive_reader_fuzz.h"
#include "import/archives/qiv_rar.h"
#include "import/archives/rar_library_child.h"

namespace {

// libarchive reads in the RAR library helper of the build: the inputs reach it, and its answers
// are what the reader checks.
const bool kHelperChosen = (RarLibraryChild::SetDefaultProgram(QIV_RAR_HELPER), true);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::WalkArchiveReader<QivRar>(data, size, "archive.rar");
    return 0;
}
