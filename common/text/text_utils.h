#pragma once
// Small text operations that several subsystems share: time and number formatting for the
// catalogue, OEM to ANSI conversion of names read from archives, and UTF-8 and byte-order-mark
// decoding of imported text. None keeps state.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/text/wide_string.h"
#include "platform/date_time.h"

// ---- formatting (8-bit results) -----------------------------------------------------------

// The seconds rounded down, as hours ":" minutes ":" seconds with minutes and seconds in two
// digits (0:05:07, 27:00:00). Negative and non-finite values count as 0.
std::string SecondsToHms(double seconds);
// A date and time as the catalogue keeps them: "yyyy-mm-dd  hh:nn:ss" (two blanks, 24-hour
// clock).
std::string CatalogueDateText(const SYSTEMTIME& st);
// The current local date and time in that form; empty when the system cannot say.
std::string CatalogueDateTextNow();
// The decimal text with "0" put in front until it is at least width characters long; a sign
// counts as a character and stays behind the zeros (-5 in width 4 gives 00-5).
std::string IntToStrZeroPadded(int value, int width);
// A decimal number in 64 bits: an optional "-" and digits, nothing else. False (value untouched)
// for any other text, an empty one, or a number beyond 64 bits.
bool ParseDecimalInt64(std::string_view text, int64_t& value);
// The text trimmed of blanks and control characters, cut from the right into groups of three
// characters joined by single blanks (1234567 gives 1 234 567); every character counts.
std::string GroupDigits(const std::string& text);

// ---- code pages ---------------------------------------------------------------------------

// The text converted from the OEM code page to the ANSI one; unchanged when that fails.
std::string OemToAnsiText(const std::string& text);

// ---- UTF-8 --------------------------------------------------------------------------------

// Decodes one UTF-8 sequence of up to 6 bytes from at most n bytes. The lead byte's count of
// leading 1 bits gives the length (0: one byte); a lead byte with exactly one (a continuation
// byte) or with 7 or 8 is invalid, and every following byte must be a continuation byte.
// Returns the length, or -1 with code 0xFFFFFFFF when n is 0, the sequence is invalid or it is
// longer than n. Overlong forms and surrogate values are not rejected.
int DecodeUtf8Char(const unsigned char* p, unsigned n, unsigned& code);
// Writes the standard form of code in 1 to 6 bytes; returns the length, or -1 when room is too
// small or the code has its top bit set.
int EncodeUtf8Char(unsigned char* buf, unsigned room, unsigned code);
// Decodes sequence after sequence; of each code only the low 16 bits stay, and codes whose low
// 16 bits are 0 or U+FEFF are dropped. An invalid or cut sequence gives one U+FFFD and the
// decoding goes on after it.
QivWideString DecodeUtf8Text(const void* bytes, int n);

// Text by its byte-order mark: UTF-32LE (FF FE 00 00), UTF-16LE (FF FE), UTF-16BE (FE FF),
// UTF-8 (EF BB BF), UTF-32BE (00 00 FE FF); fewer than 4 bytes or no mark: the ANSI code page.
// UTF-32 keeps the low 16 bits of each value; an odd trailing byte or a partial 32-bit group is
// ignored; the result ends at its first zero unit.
QivWideString TextToWideByBom(const void* bytes, unsigned n);
