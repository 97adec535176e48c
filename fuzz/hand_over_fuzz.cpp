// The message a second start of the program hands to the running one: the payload. The path it
// carries is the payload's UTF-16LE units up to the first zero unit, never more.

#include "app/instance.h"
#include "fuzz/fuzz_support.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QivMem payload;
    payload.Assign(data, int64_t(size));
    const QivWideString path = HandOverPath(payload);
    const std::u16string_view units = path.View();
    Check(units.size() <= size / 2, "the path is no longer than the payload's units");
    for (size_t i = 0; i < units.size(); ++i) {
        Check(units[i] != 0, "the path stops at the first zero unit");
        Check(units[i] == char16_t(data[2 * i] | data[2 * i + 1] << 8), "the path is the payload's units");
    }
    return 0;
}
