#pragma once
// The code-page list of the main window: UTF-8 first, then the Cyrillic code pages that the
// system knows, with the selection of the ANSI code page or of a stored choice.

#include "common/records/shared_lists.h"

// The stored choice of a configuration that holds none.
inline constexpr int32_t kNoStoredCodePage = -65536;

// Fills list (emptied first) and selects: the UTF-8 entry, then the ANSI code page's entry,
// then the first entry equal to storedCodePage, each when there is one.
void BuildCodepageList(QivCodepage& list, int32_t storedCodePage);
