// UTF-8 and byte-order-mark decoding of imported text and of names from the system: any bytes
// decode; a decoded character encodes and decodes back to itself, and a name decoded from the
// system survives the way back to it.

#include "common/text/text_utils.h"
#include "common/text/wide_string.h"
#include "fuzz/fuzz_support.h"
#include "platform/codepage.h"
#include "platform/native_path.h"

#include <algorithm>

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DecodeUtf8Text(data, int(size));
    TextToWideByBom(data, unsigned(size));
    QivWideString::FromCodePage(data, int(size), platform::CP_UTF8);

    for (size_t at = 0; at < size;) {
        unsigned code = 0;
        const int length = DecodeUtf8Char(data + at, unsigned(size - at), code);
        if (length < 1) {
            ++at;
            continue;
        }
        unsigned char again[6];
        const int written = EncodeUtf8Char(again, sizeof again, code);
        Check(written >= 1 && written <= length, "a decoded character encodes in no more bytes");
        unsigned back = 0;
        Check(DecodeUtf8Char(again, unsigned(written), back) == written && back == code,
              "an encoded character decodes back to itself");
        at += size_t(length);
    }

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::u16string name = platform::FromNativePath(bytes);
    std::u16string back = platform::FromNativePath(platform::ToNativePath(name));
    std::replace(name.begin(), name.end(), u'\\', u'/');
    Check(back == name, "a name from the system survives the way back to it");
    return 0;
}
