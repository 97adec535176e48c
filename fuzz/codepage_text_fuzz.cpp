// Code-page conversion of outside text (imported books, archive names, old settings). The first
// byte picks a code page of the system's list (its value modulo the list's length) and the
// direction (top bit set: UTF-16 to bytes); the rest is the text, UTF-16LE when encoding. A
// caller that sizes its buffer by the size query and then converts must get exactly that many
// units, the same ones a larger buffer gets; one unit less must not do.

#include "fuzz/fuzz_support.h"
#include "platform/codepage.h"

#include <string>
#include <vector>

using namespace fuzzsupport;

namespace {

// Query, then convert into exactly that room, one unit less, and more room.
template <class In, class Out>
void CheckSizes(int (*convert)(unsigned, const In*, int, Out*, int), unsigned codePage, const In* src, int n) {
    const int needed = convert(codePage, src, n, nullptr, 0);
    Check(needed >= 0, "the size query is not negative");
    if (needed == 0)
        return;
    std::vector<Out> exact(static_cast<size_t>(needed)), roomy(static_cast<size_t>(needed) + 16);
    Check(convert(codePage, src, n, exact.data(), needed) == needed, "the size query's room takes the conversion");
    Check(convert(codePage, src, n, roomy.data(), needed + 16) == needed, "more room gives as many units");
    Check(std::equal(exact.begin(), exact.end(), roomy.begin()), "more room gives the same units");
    if (needed > 1) {
        std::vector<Out> fewer(static_cast<size_t>(needed) - 1);
        Check(convert(codePage, src, n, fewer.data(), needed - 1) == 0, "less room than the query says fails");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const auto pages = platform::SystemCodePages();
    const unsigned codePage = pages[data[0] % pages.size()].codePage;
    const int n = int(std::min<size_t>(size - 1, 1 << 20));
    if (data[0] & 0x80) {
        std::u16string units(size_t(n / 2), u'\0');
        std::memcpy(units.data(), data + 1, units.size() * 2);
        CheckSizes(&platform::WideCharToMultiByte, codePage, units.data(), int(units.size()));
    } else {
        CheckSizes(&platform::MultiByteToWideChar, codePage, reinterpret_cast<const char*>(data + 1), n);
    }
    return 0;
}
