// The tiny option store's serialised form, as the export hands it between threads: reading
// never passes the input's end, and what was read serialises to its announced size and reads
// back to the same items.

#include "common/records/opt_tiny.h"
#include "fuzz/fuzz_support.h"

#include <vector>

using namespace fuzzsupport;

namespace {

bool SameItems(const QivOptTiny& a, const QivOptTiny& b) {
    if (a.Count() != b.Count())
        return false;
    for (int i = 0; i < a.Count(); ++i) {
        const QivOptTinyItem &x = a.items[size_t(i)], &y = b.items[size_t(i)];
        if (x.id != y.id || x.second != y.second || x.Size() != y.Size() ||
            (x.Size() > 0 && std::memcmp(x.Bytes(), y.Bytes(), size_t(x.Size())) != 0))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QivOptTiny read;
    read.Deserialize(data, int64_t(size));
    const int64_t n = read.SerializedSize();
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    Check(read.Serialize(bytes.data()) == bytes.data() + n, "serialising writes the announced size");
    QivOptTiny again;
    again.Deserialize(bytes.data(), n);
    Check(SameItems(read, again), "serialised items read back the same");
    return 0;
}
