// Property records in the older form (16-bit IDs and lengths, children closed by 0xFFFF), as
// old configuration files hold them: damage throws the integer 1 and leaves what was read;
// whatever was read must go through the binary form unchanged.

#include "common/records/property_record.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/opt_dump.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QivOpt read;
    OptMemorySource source = OptMemoryOver(data, int64_t(size));
    try {
        read.ReadBinaryOld(&OptSourceMemory, &source);
    } catch (int) {
    }
    CheckWritesBack(read);
    return 0;
}
