// LZH archives: every member listed, extracted or skipped in turn (see archive_reader_fuzz.h).

#include "fuzz/archive_reader_fuzz.h"
#include "import/archives/qiv_lzh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::WalkArchiveReader<QivLZH>(data, size, "archive.lzh");
    return 0;
}
