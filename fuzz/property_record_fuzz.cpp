// Property records in the binary form (configuration, catalogue records, per-book settings):
// damage throws the integer 1 and leaves what was read; whatever was read must write and read
// back to the same tree.

#include "common/records/property_record.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/opt_dump.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QivOpt read;
    try {
        ReadOptFromMemory(&read, data, int64_t(size));
    } catch (int) {
    }
    CheckWritesBack(read);
    return 0;
}
