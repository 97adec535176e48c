#include "platform/codepage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace platform {

namespace {

// The Windows code pages that ICU converts, with the converter whose table is that code page
// (the windows-125x ones already carry Windows' C1 round trip for undefined bytes).
constexpr CodePageInfo kCodePages[] = {
    {37, 1, "37    (IBM EBCDIC - U.S./Canada)", "ibm-37_P100-1995"},
    {437, 1, "437   (OEM - United States)", "ibm-437_P100-1995"},
    {500, 1, "500   (IBM EBCDIC - International)", "ibm-500_P100-1995"},
    {720, 1, "720   (Arabic - Transparent ASMO)", "ibm-720_P100-1997"},
    {737, 1, "737   (OEM - Greek 437G)", "ibm-737_P100-1997"},
    {775, 1, "775   (OEM - Baltic)", "ibm-775_P100-1996"},
    {850, 1, "850   (OEM - Multilingual Latin I)", "ibm-850_P100-1995"},
    {852, 1, "852   (OEM - Latin II)", "ibm-852_P100-1995"},
    {855, 1, "855   (OEM - Cyrillic)", "ibm-855_P100-1995"},
    {857, 1, "857   (OEM - Turkish)", "ibm-857_P100-1995"},
    {858, 1, "858   (OEM - Multilingual Latin I + Euro)", "ibm-858_P100-1997"},
    {860, 1, "860   (OEM - Portuguese)", "ibm-860_P100-1995"},
    {861, 1, "861   (OEM - Icelandic)", "ibm-861_P100-1995"},
    {862, 1, "862   (OEM - Hebrew)", "ibm-862_P100-1995"},
    {863, 1, "863   (OEM - Canadian French)", "ibm-863_P100-1995"},
    {864, 1, "864   (OEM - Arabic)", "ibm-864_X110-1999"},
    {865, 1, "865   (OEM - Nordic)", "ibm-865_P100-1995"},
    {866, 1, "866   (OEM - Russian)", "ibm-866_P100-1995"},
    {869, 1, "869   (OEM - Modern Greek)", "ibm-869_P100-1995"},
    {870, 1, "870   (IBM EBCDIC - Multilingual/ROECE (Latin-2))", "ibm-870_P100-1995"},
    {874, 1, "874   (ANSI/OEM - Thai)", "windows-874-2000"},
    {875, 1, "875   (IBM EBCDIC - Modern Greek)", "ibm-875_P100-1995"},
    {932, 2, "932   (ANSI/OEM - Japanese Shift-JIS)", "ibm-943_P15A-2003"},
    {936, 2, "936   (ANSI/OEM - Simplified Chinese GBK)", "windows-936-2000"},
    {949, 2, "949   (ANSI/OEM - Korean)", "windows-949-2000"},
    {950, 2, "950   (ANSI/OEM - Traditional Chinese Big5)", "windows-950-2000"},
    {1026, 1, "1026  (IBM EBCDIC - Turkish (Latin-5))", "ibm-1026_P100-1995"},
    {1047, 1, "1047  (IBM EBCDIC - Latin-1/Open System)", "ibm-1047_P100-1995"},
    {1140, 1, "1140  (IBM EBCDIC - U.S./Canada (37 + Euro))", "ibm-1140_P100-1997"},
    {1141, 1, "1141  (IBM EBCDIC - Germany (20273 + Euro))", "ibm-1141_P100-1997"},
    {1142, 1, "1142  (IBM EBCDIC - Denmark/Norway (20277 + Euro))", "ibm-1142_P100-1997"},
    {1143, 1, "1143  (IBM EBCDIC - Finland/Sweden (20278 + Euro))", "ibm-1143_P100-1997"},
    {1144, 1, "1144  (IBM EBCDIC - Italy (20280 + Euro))", "ibm-1144_P100-1997"},
    {1145, 1, "1145  (IBM EBCDIC - Latin America/Spain (20284 + Euro))", "ibm-1145_P100-1997"},
    {1146, 1, "1146  (IBM EBCDIC - United Kingdom (20285 + Euro))", "ibm-1146_P100-1997"},
    {1147, 1, "1147  (IBM EBCDIC - France (20297 + Euro))", "ibm-1147_P100-1997"},
    {1148, 1, "1148  (IBM EBCDIC - International (500 + Euro))", "ibm-1148_P100-1997"},
    {1149, 1, "1149  (IBM EBCDIC - Icelandic (20871 + Euro))", "ibm-1149_P100-1997"},
    {1250, 1, "1250  (ANSI - Central Europe)", "ibm-5346_P100-1998"},
    {1251, 1, "1251  (ANSI - Cyrillic)", "ibm-5347_P100-1998"},
    {1252, 1, "1252  (ANSI - Latin I)", "ibm-5348_P100-1997"},
    {1253, 1, "1253  (ANSI - Greek)", "ibm-5349_P100-1998"},
    {1254, 1, "1254  (ANSI - Turkish)", "ibm-5350_P100-1998"},
    {1255, 1, "1255  (ANSI - Hebrew)", "ibm-9447_P100-2002"},
    {1256, 1, "1256  (ANSI - Arabic)", "ibm-9448_X100-2005"},
    {1257, 1, "1257  (ANSI - Baltic)", "ibm-9449_P100-2002"},
    {1258, 1, "1258  (ANSI/OEM - Viet Nam)", "ibm-5354_P100-1998"},
    {10000, 1, "10000 (MAC - Roman)", "macos-0_2-10.2"},
    {10006, 1, "10006 (MAC - Greek I)", "macos-6_2-10.4"},
    {10007, 1, "10007 (MAC - Cyrillic)", "macos-7_3-10.2"},
    {10029, 1, "10029 (MAC - Latin II)", "macos-29-10.2"},
    {10081, 1, "10081 (MAC - Turkish)", "macos-35-10.2"},
    {20127, 1, "20127 (US-ASCII)", "US-ASCII"},
    {20273, 1, "20273 (IBM EBCDIC - Germany)", "ibm-273_P100-1995"},
    {20277, 1, "20277 (IBM EBCDIC - Denmark/Norway)", "ibm-277_P100-1995"},
    {20278, 1, "20278 (IBM EBCDIC - Finland/Sweden)", "ibm-278_P100-1995"},
    {20280, 1, "20280 (IBM EBCDIC - Italy)", "ibm-280_P100-1995"},
    {20284, 1, "20284 (IBM EBCDIC - Latin America/Spain)", "ibm-284_P100-1995"},
    {20285, 1, "20285 (IBM EBCDIC - United Kingdom)", "ibm-285_P100-1995"},
    {20290, 1, "20290 (IBM EBCDIC - Japanese Katakana Extended)", "ibm-290_P100-1995"},
    {20297, 1, "20297 (IBM EBCDIC - France)", "ibm-297_P100-1995"},
    {20420, 1, "20420 (IBM EBCDIC - Arabic)", "ibm-420_X120-1999"},
    {20424, 1, "20424 (IBM EBCDIC - Hebrew)", "ibm-424_P100-1995"},
    {20838, 1, "20838 (IBM EBCDIC - Thai)", "ibm-838_P100-1995"},
    {20866, 1, "20866 (Russian - KOI8)", "ibm-878_P100-1996"},
    {20871, 1, "20871 (IBM EBCDIC - Icelandic)", "ibm-871_P100-1995"},
    {20936, 2, "20936 (Simplified Chinese GB2312)", "ibm-1383_P110-1999"},
    {21025, 1, "21025 (IBM EBCDIC - Cyrillic (Serbian, Bulgarian))", "ibm-1025_P100-1995"},
    {21866, 1, "21866 (Ukrainian - KOI8-U)", "ibm-1168_P100-2002"},
    {28591, 1, "28591 (ISO 8859-1 Latin I)", "ISO-8859-1"},
    {28592, 1, "28592 (ISO 8859-2 Central Europe)", "ibm-912_P100-1995"},
    {28593, 1, "28593 (ISO 8859-3 Latin 3)", "ibm-913_P100-2000"},
    {28594, 1, "28594 (ISO 8859-4 Baltic)", "ibm-914_P100-1995"},
    {28595, 1, "28595 (ISO 8859-5 Cyrillic)", "ibm-915_P100-1995"},
    {28596, 1, "28596 (ISO 8859-6 Arabic)", "ibm-1089_P100-1995"},
    {28597, 1, "28597 (ISO 8859-7 Greek)", "ibm-9005_X110-2007"},
    {28598, 1, "28598 (ISO 8859-8 Hebrew: Visual Ordering)", "ibm-5012_P100-1999"},
    {28599, 1, "28599 (ISO 8859-9 Latin 5)", "ibm-920_P100-1995"},
    {28603, 1, "28603 (ISO 8859-13 Latin 7)", "ibm-921_P100-1995"},
    {28605, 1, "28605 (ISO 8859-15 Latin 9)", "ibm-923_P100-1998"},
    {38598, 1, "38598 (ISO 8859-8 Hebrew: Logical Ordering)", "ibm-5012_P100-1999"},
    {50220, 5, "50220 (ISO-2022 Japanese with no halfwidth Katakana)", "ISO_2022,locale=ja,version=0"},
    {50225, 5, "50225 (ISO-2022 Korean)", "ISO_2022,locale=ko,version=0"},
    {50227, 5, "50227 (ISO-2022 Simplified Chinese)", "ISO_2022,locale=zh,version=0"},
    {51932, 3, "51932 (EUC-Japanese)", "euc-jp-2007"},
    {51949, 2, "51949 (EUC-Korean)", "ibm-970_P110_P110-2006_U2"},
    {52936, 5, "52936 (HZ-GB2312 Simplified Chinese)", "HZ"},
    {54936, 4, "54936 (GB18030 Simplified Chinese)", "gb18030"},
    {57002, 4, "57002 (ISCII - Devanagari)", "ISCII,version=0"},
    {57003, 4, "57003 (ISCII - Bengali)", "ISCII,version=1"},
    {57004, 4, "57004 (ISCII - Tamil)", "ISCII,version=5"},
    {57005, 4, "57005 (ISCII - Telugu)", "ISCII,version=6"},
    {57006, 4, "57006 (ISCII - Assamese)", "ISCII,version=1"},
    {57007, 4, "57007 (ISCII - Oriya)", "ISCII,version=4"},
    {57008, 4, "57008 (ISCII - Kannada)", "ISCII,version=7"},
    {57009, 4, "57009 (ISCII - Malayalam)", "ISCII,version=8"},
    {57010, 4, "57010 (ISCII - Gujarati)", "ISCII,version=3"},
    {57011, 4, "57011 (ISCII - Punjabi (Gurmukhi))", "ISCII,version=2"},
    {65000, 5, "65000 (UTF-7)", "UTF-7"},
    {65001, 4, "65001 (UTF-8)", "UTF-8"},
};

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// One replacement character per sequence the code page cannot decode (ICU would give U+001A
// for the IBM tables, a control character that Windows never produces).
void ReplaceUndecodable(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                        UConverterCallbackReason reason, UErrorCode* err) {
    if (reason > UCNV_IRREGULAR)
        return;
    static const UChar kReplacement = 0xFFFD;
    *err = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, err);
}

bool IsUnicodePage(unsigned codePage) {
    return codePage == CP_UTF7 || codePage == CP_UTF8;
}

// Stateful converters (ISO-2022, HZ, ISCII) keep ICU's own substitution: their "?" may need
// shift sequences around it.
bool TakesPlainSubstitution(UConverter* cnv) {
    switch (ucnv_getType(cnv)) {
    case UCNV_SBCS:
    case UCNV_DBCS:
    case UCNV_MBCS:
    case UCNV_LATIN_1:
    case UCNV_US_ASCII:
        return true;
    default:
        return false;
    }
}

// Windows writes the code page's own "?" for a character it cannot encode.
void UseQuestionMark(UConverter* cnv) {
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    const UChar question = u'?';
    char bytes[8];
    int n = ucnv_fromUChars(cnv, bytes, sizeof bytes, &question, 1, &err);
    if (U_SUCCESS(err) && n >= 1 && n <= 4) {
        err = U_ZERO_ERROR;
        ucnv_setSubstChars(cnv, bytes, int8_t(n), &err);
    }
    err = U_ZERO_ERROR;
    ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &err);
}

ConverterPtr OpenConverter(const CodePageInfo& info) {
    UErrorCode err = U_ZERO_ERROR;
    ConverterPtr cnv(ucnv_open(info.converter, &err));
    if (U_FAILURE(err))
        return nullptr;
    ucnv_setToUCallBack(cnv.get(), ReplaceUndecodable, nullptr, nullptr, nullptr, &err);
    if (!IsUnicodePage(info.codePage)) {
        ucnv_setFallback(cnv.get(), true);
        if (TakesPlainSubstitution(cnv.get()))
            UseQuestionMark(cnv.get());
    }
    return cnv;
}

const CodePageInfo* FindCodePage(unsigned codePage) {
    codePage = ResolveCodePage(codePage);
    auto it = std::lower_bound(std::begin(kCodePages), std::end(kCodePages), codePage,
                               [](const CodePageInfo& e, unsigned cp) { return e.codePage < cp; });
    if (it == std::end(kCodePages) || it->codePage != codePage)
        return nullptr;
    return &*it;
}

// ICU converters are not shared between threads; each thread keeps the ones it used.
UConverter* ConverterFor(unsigned codePage) {
    struct Cached {
        unsigned codePage;
        ConverterPtr cnv;
    };
    thread_local std::vector<Cached> cache;
    const CodePageInfo* info = FindCodePage(codePage);
    if (!info)
        return nullptr;
    for (auto& c : cache)
        if (c.codePage == info->codePage)
            return c.cnv.get();
    ConverterPtr cnv = OpenConverter(*info);
    if (!cnv)
        return nullptr;
    cache.push_back({info->codePage, std::move(cnv)});
    return cache.back().cnv.get();
}

// Table and UTF-8 converters turn each piece of input into output as they go, so ICU's size
// query and a conversion into exactly that room agree. The stateful ones (ISO-2022, HZ, ISCII,
// UTF-7) may hold input back until the end: ICU's size query, which converts in pieces of its
// own, can then count other units than one conversion in one piece (ISCII), and a room that
// the units fill exactly reports an overflow while an escape sequence is still unread
// (ISO-2022). For them both the query and the conversion are one conversion in one piece.
bool ConvertsAsItGoes(UConverter* cnv) {
    return TakesPlainSubstitution(cnv) || ucnv_getType(cnv) == UCNV_UTF8;
}

template <class In, class Out>
using StreamFn = void (*)(UConverter*, Out**, const Out*, const In**, const In*, int32_t*, UBool, UErrorCode*);

// The whole conversion into out, in one piece (a room too small is grown and the conversion
// begun again); false when ICU fails or the result would not fit an int.
template <class In, class Out>
bool ConvertInOnePiece(UConverter* cnv, const In* src, int srcLen, std::vector<Out>& out, StreamFn<In, Out> stream) {
    for (size_t room = size_t(srcLen) + 16; room <= size_t(INT_MAX); room *= 2) {
        out.resize(room);
        ucnv_reset(cnv);
        Out* target = out.data();
        const In* source = src;
        UErrorCode err = U_ZERO_ERROR;
        stream(cnv, &target, out.data() + room, &source, src + srcLen, nullptr, true, &err);
        if (err == U_BUFFER_OVERFLOW_ERROR)
            continue;
        if (U_FAILURE(err))
            return false;
        out.resize(size_t(target - out.data()));
        return true;
    }
    return false;
}

// ICU stops with an overflow as soon as the room is full and input is left, even when that input
// gives no units: a character the code page drops (U+2069 and the other default-ignorable ones
// have no "?"). The conversion goes on into a spare room: the room was enough when nothing more
// comes out.
template <class In, class Out>
bool RestGivesNothing(UConverter* cnv, const In* in, const In* end, StreamFn<In, Out> stream) {
    Out spare[16];
    for (;;) {
        Out* target = spare;
        UErrorCode err = U_ZERO_ERROR;
        stream(cnv, &target, spare + 16, &in, end, nullptr, true, &err);
        if (target != spare || (U_FAILURE(err) && err != U_BUFFER_OVERFLOW_ERROR))
            return false;
        if (err != U_BUFFER_OVERFLOW_ERROR)
            return true;
    }
}

template <class In, class Out>
int ConvertStateful(UConverter* cnv, const In* src, int srcLen, Out* dst, int dstCap, StreamFn<In, Out> stream) {
    std::vector<Out> whole;
    if (!ConvertInOnePiece(cnv, src, srcLen, whole, stream))
        return 0;
    const int n = int(whole.size());
    if (!dst || dstCap == 0)
        return n;
    if (n > dstCap)
        return 0;
    std::copy(whole.begin(), whole.end(), dst);
    return n;
}

// Both directions run alike: only the unit types and ICU's calls for the direction differ.
// measure gives the length a conversion needs; stream converts into a buffer of fixed size.
template <class In, class Out>
int Convert(unsigned codePage, const In* src, int srcLen, Out* dst, int dstCap,
            int32_t (*measure)(UConverter*, Out*, int32_t, const In*, int32_t, UErrorCode*),
            StreamFn<In, Out> stream) {
    if (!src || dstCap < 0)
        return 0;
    if (srcLen < 0)
        srcLen = int(std::char_traits<In>::length(src)) + 1;
    if (srcLen == 0)
        return 0;
    UConverter* cnv = ConverterFor(codePage);
    if (!cnv)
        return 0;
    if (!ConvertsAsItGoes(cnv))
        return ConvertStateful(cnv, src, srcLen, dst, dstCap, stream);
    UErrorCode err = U_ZERO_ERROR;
    if (!dst || dstCap == 0) {
        int needed = measure(cnv, nullptr, 0, src, srcLen, &err);
        return (U_SUCCESS(err) || err == U_BUFFER_OVERFLOW_ERROR) ? needed : 0;
    }
    // The streaming call writes no terminating zero behind the units, as Windows' call writes none.
    ucnv_reset(cnv);
    Out* out = dst;
    const In* in = src;
    stream(cnv, &out, dst + dstCap, &in, src + srcLen, nullptr, true, &err);
    if (err == U_BUFFER_OVERFLOW_ERROR && out == dst + dstCap && RestGivesNothing(cnv, in, src + srcLen, stream))
        err = U_ZERO_ERROR;
    if (U_FAILURE(err))
        return 0;
    return int(out - dst);
}

}  // namespace

unsigned ResolveCodePage(unsigned codePage) {
    switch (codePage) {
    case CP_ACP:
    case CP_THREAD_ACP:
        return kAnsiCodePage;
    case CP_OEMCP:
        return kOemCodePage;
    case CP_MACCP:
        return kMacCodePage;
    default:
        return codePage;
    }
}

std::span<const CodePageInfo> SystemCodePages() {
    return kCodePages;
}

bool GetCodePageInfo(unsigned codePage, CodePageInfo& info) {
    const CodePageInfo* found = FindCodePage(codePage);
    if (!found)
        return false;
    info = *found;
    return true;
}

bool IsValidCodePage(unsigned codePage) {
    return FindCodePage(codePage) != nullptr;
}

int MultiByteToWideChar(unsigned codePage, const char* src, int srcLen, char16_t* dst, int dstCap) {
    return Convert(codePage, src, srcLen, dst, dstCap, &ucnv_toUChars, &ucnv_toUnicode);
}

int WideCharToMultiByte(unsigned codePage, const char16_t* src, int srcLen, char* dst, int dstCap) {
    return Convert(codePage, src, srcLen, dst, dstCap, &ucnv_fromUChars, &ucnv_fromUnicode);
}

}  // namespace platform
