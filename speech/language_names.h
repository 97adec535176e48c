#pragma once
// The two small functions used when speech voices are listed: a hexadecimal number read from a
// voice's "Language" attribute, and the English name of a Windows language identifier.

#include "common/text/wide_string.h"

#include <cstdint>

// The value of the first run of hexadecimal digits anywhere in the text, read most significant
// digit first (digits beyond the eighth shift the earlier ones out); 0 without a digit.
// "409;9" gives 0x409.
uint32_t HexNumberOfText(const QivWideString& text);

// The English name of the language identifier ("Russian" for 0x0419); empty when the table has
// no row for it.
QivWideString LanguageNameOfId(uint32_t id);
