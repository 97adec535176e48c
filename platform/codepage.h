#pragma once
// Windows code pages over ICU converters: the two conversion calls in the shape of
// Windows' MultiByteToWideChar and WideCharToMultiByte, and the fixed list of code pages the system knows.
//
// Undefined bytes come out as Windows gives them: in the Windows single-byte tables a byte
// without a character (0x98 of 1251, 0x81 of 1252, ...) decodes to the C1 control of the same
// value (U+0098, U+0081) and that control encodes back to the byte. Other bytes that a code
// page cannot decode give U+FFFD; characters that it cannot encode give its "?" after ICU's
// fallback mappings (the closest thing to Windows' best-fit) have been tried.

#include <cstdint>
#include <span>

namespace platform {

// The edition is the Russian one; these are the only places that say so.
constexpr unsigned kAnsiCodePage = 1251;
constexpr unsigned kOemCodePage = 866;
constexpr unsigned kMacCodePage = 10007;

// Code-page numbers that stand for the ones above, as the conversion calls take them.
constexpr unsigned CP_ACP = 0;
constexpr unsigned CP_OEMCP = 1;
constexpr unsigned CP_MACCP = 2;
constexpr unsigned CP_THREAD_ACP = 3;
constexpr unsigned CP_UTF7 = 65000;
constexpr unsigned CP_UTF8 = 65001;

struct CodePageInfo {
    unsigned codePage;     // the Windows number
    int maxCharSize;       // most bytes one character takes
    const char* name;      // display name, "1251  (ANSI - Cyrillic)"
    const char* converter; // ICU's name of the converter that does the work
};

// 0..3 become the code page they stand for; other numbers are returned as they are.
unsigned ResolveCodePage(unsigned codePage);

// The code pages installed on this system, in ascending order of number.
std::span<const CodePageInfo> SystemCodePages();

// True and the entry when the code page (after ResolveCodePage) is in the list.
bool GetCodePageInfo(unsigned codePage, CodePageInfo& info);
bool IsValidCodePage(unsigned codePage);

// Converts srcLen bytes (a negative length: up to and including the terminating zero) into at
// most dstCap UTF-16 units. Returns the number of units written; with dstCap 0 (or a null
// destination) the number of units needed. Returns 0 for an unknown code page, a null
// source or a destination that is too small, as Windows' call does.
int MultiByteToWideChar(unsigned codePage, const char* src, int srcLen, char16_t* dst, int dstCap);

// The reverse: srcLen UTF-16 units (negative: up to and including the terminating zero) into
// at most dstCap bytes; the same results.
int WideCharToMultiByte(unsigned codePage, const char16_t* src, int srcLen, char* dst, int dstCap);

}  // namespace platform
