#include "platform/codepage_decoder.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include "platform/codepage.h"

namespace platform {

namespace {

// One U+0000 per sequence the code page cannot decode, cut sequences included.
void WriteZero(const void*, UConverterToUnicodeArgs* args, const char*, int32_t, UConverterCallbackReason reason,
               UErrorCode* err) {
    if (reason > UCNV_IRREGULAR)
        return;
    static const UChar kZero = 0;
    *err = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &kZero, 1, 0, err);
}

const char* UnicodeConverterName(unsigned codePage) {
    switch (codePage) {
    case CP_UTF16LE:
        return "UTF-16LE";
    case CP_UTF16BE:
        return "UTF-16BE";
    case CP_UTF32LE:
        return "UTF-32LE";
    case CP_UTF32BE:
        return "UTF-32BE";
    default:
        return nullptr;
    }
}

}  // namespace

void CodePageDecoder::Closer::operator()(UConverter* converter) const {
    ucnv_close(converter);
}

CodePageDecoder::CodePageDecoder(unsigned codePage) : codePage_(ResolveCodePage(codePage)) {
    const char* name = UnicodeConverterName(codePage_);
    CodePageInfo info{};
    if (!name && GetCodePageInfo(codePage_, info))
        name = info.converter;
    if (!name)
        return;
    UErrorCode err = U_ZERO_ERROR;
    converter_.reset(ucnv_open(name, &err));
    if (U_FAILURE(err)) {
        converter_.reset();
        return;
    }
    ucnv_setToUCallBack(converter_.get(), WriteZero, nullptr, nullptr, nullptr, &err);
    // The same table lookups as MultiByteToWideChar makes (codepage.cpp): fallbacks for the
    // Windows code pages, none for the Unicode forms.
    if (!UnicodeConverterName(codePage_) && codePage_ != CP_UTF7 && codePage_ != CP_UTF8)
        ucnv_setFallback(converter_.get(), true);
    const UConverterType type = ucnv_getType(converter_.get());
    if ((type == UCNV_SBCS || type == UCNV_LATIN_1 || type == UCNV_US_ASCII) && ucnv_getMaxCharSize(converter_.get()) == 1)
        MakeByteTable();
}

// Each byte value through the converter on its own; no table when one gives other than one unit.
void CodePageDecoder::MakeByteTable() {
    auto table = std::make_unique<char16_t[]>(256);
    for (int value = 0; value < 256; ++value) {
        const char byte = char(value);
        const char* source = &byte;
        UChar out[4];
        UChar* target = out;
        UErrorCode err = U_ZERO_ERROR;
        ucnv_resetToUnicode(converter_.get());
        ucnv_toUnicode(converter_.get(), &target, out + 4, &source, &byte + 1, nullptr, true, &err);
        if (U_FAILURE(err) || target - out != 1) {
            ucnv_resetToUnicode(converter_.get());
            return;
        }
        table[value] = char16_t(out[0]);
    }
    ucnv_resetToUnicode(converter_.get());
    byteTable_ = std::move(table);
}

CodePageDecoder::~CodePageDecoder() = default;

void CodePageDecoder::Reset() {
    if (converter_)
        ucnv_resetToUnicode(converter_.get());
}

void CodePageDecoder::Decode(const char* bytes, int n, bool last, std::u16string& units, std::vector<int>& starts) {
    if (!converter_ || n < 0)
        return;
    if (byteTable_) {
        // One unit per byte, starting at it.
        const size_t at = units.size();
        units.resize(at + size_t(n));
        starts.resize(at + size_t(n));
        for (int i = 0; i < n; ++i) {
            units[at + size_t(i)] = byteTable_[uint8_t(bytes[i])];
            starts[at + size_t(i)] = i;
        }
        return;
    }
    static const char kNothing = 0;
    if (!bytes)
        bytes = &kNothing;
    constexpr int kStep = 1024;
    UChar buffer[kStep];
    int32_t offsets[kStep];
    const char* source = bytes;
    const char* sourceEnd = bytes + n;
    bool firstRound = true;
    int lastStart = -1;
    for (;;) {
        UChar* target = buffer;
        UErrorCode err = U_ZERO_ERROR;
        const char* before = source;
        ucnv_toUnicode(converter_.get(), &target, buffer + kStep, &source, sourceEnd, offsets, last, &err);
        const int produced = int(target - buffer);
        units.append(reinterpret_cast<const char16_t*>(buffer), size_t(produced));
        // Offsets count from the source of this round. -1 in a later round is the rest of a
        // character that the full buffer cut off in the round before.
        const int base = int(before - bytes);
        for (int i = 0; i < produced; ++i) {
            lastStart = offsets[i] >= 0 ? offsets[i] + base : (firstRound ? -1 : lastStart);
            starts.push_back(lastStart);
        }
        if (err != U_BUFFER_OVERFLOW_ERROR)
            break;
        firstRound = false;
    }
}

}  // namespace platform
