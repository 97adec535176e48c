#pragma once
// A code-page decoder that keeps its state between calls, for text that arrives in pieces.
//
// MultiByteToWideChar converts each call on its own: a character cut between two calls, and the
// shift state of the stateful code pages (ISO-2022, HZ, ISCII, UTF-7), would be lost. This
// decoder holds both until the next call, so a text decodes alike however it is cut. It opens
// the same converters as codepage.h, so a single-byte page gives MultiByteToWideChar's units;
// every sequence a code page cannot decode gives one U+0000 instead of U+FFFD, so callers can
// tell damage from a U+FFFD the text really holds.

#include <memory>
#include <string>
#include <vector>

struct UConverter;

namespace platform {

// Windows numbers of the Unicode forms that the decoder takes beside the code pages of
// SystemCodePages().
constexpr unsigned CP_UTF16LE = 1200;
constexpr unsigned CP_UTF16BE = 1201;
constexpr unsigned CP_UTF32LE = 12000;
constexpr unsigned CP_UTF32BE = 12001;

class CodePageDecoder {
public:
    // No converter: Decode gives nothing.
    CodePageDecoder() = default;
    // A decoder of that code page (0 to 3 stand for the ANSI, OEM and Macintosh pages); none
    // when the system lacks it.
    explicit CodePageDecoder(unsigned codePage);
    CodePageDecoder(CodePageDecoder&&) noexcept = default;
    CodePageDecoder& operator=(CodePageDecoder&&) noexcept = default;
    ~CodePageDecoder();

    bool IsOpen() const { return converter_ != nullptr; }
    unsigned CodePage() const { return codePage_; }
    // Forgets a cut character and the shift state.
    void Reset();

    // Decodes n bytes that follow those of the earlier calls. Appends to units every character
    // the bytes complete and to starts, per unit, the offset in bytes of its character's first
    // byte, or -1 when that byte came in an earlier call (all units of a character share one
    // start). With last set, the bytes of an unfinished character give U+0000 and the state
    // restarts.
    void Decode(const char* bytes, int n, bool last, std::u16string& units, std::vector<int>& starts);

    // For a single-byte code page without state, the unit of each byte value (the converter's
    // own answer, U+0000 for a byte it cannot decode): such a page needs no converter call per
    // piece. Null for every other code page.
    const char16_t* ByteTable() const { return byteTable_.get(); }

private:
    void MakeByteTable();

    struct Closer {
        void operator()(UConverter* converter) const;
    };
    std::unique_ptr<UConverter, Closer> converter_;
    std::unique_ptr<char16_t[]> byteTable_;
    unsigned codePage_ = 0;
};

}  // namespace platform
