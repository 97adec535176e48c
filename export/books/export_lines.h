#pragma once
// The lines of one formatted paragraph: each line holds its items (a text item has a column, a
// space item a number of spaces until alignment turns spaces into columns).

#include <cstdint>
#include <string>
#include <vector>

struct QivExportWordObject {
    int32_t Width = 0;   // characters of Text
    int32_t Spaces = 0;  // spaces of a space item; 0 for a text item
    int32_t Column = 0;
    std::u16string Text;
};

struct QivExportLineObject {
    std::vector<QivExportWordObject> Words;
    int32_t TextWidth = 0;
    int32_t SpaceWidth = 0;
    int64_t EndPosition = 0;  // compared with bookmark positions as a signed value

    int32_t WordCount() const { return int32_t(Words.size()); }
    // Spaces, then every item's text at its column; empty for a line without items.
    std::u16string GetText() const;
    void Clear();
};

struct QivExportParagObject {
    std::vector<QivExportLineObject> Lines;
    void Clear() { Lines.clear(); }
};
