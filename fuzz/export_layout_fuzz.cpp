// The book export's layout engine on outside text: a book's atoms (damaged ones included) at
// random settings. Input: width byte (16 + value; 255 unlimited), flags byte (bit 0 reformat text,
// bit 1 reformat spaces, bit 2 remove hyphens, bit 3 left alignment, bit 4 no first-line mark),
// indent byte (modulo 16), then the atoms of one paragraph range. Every paragraph gives at least
// one line, the items of a line stand in ascending columns without overlapping, and no line is
// wider than the width unless the width is unlimited.

#include "export/books/book_export.h"
#include "fuzz/fuzz_support.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    ExportSettings settings;
    settings.UnlimitedWidth = data[0] == 255;
    settings.LineWidth = 16 + data[0];
    settings.ReformatText = data[1] & 1;
    settings.ReformatSpaces = (data[1] >> 1) & 1;
    settings.RemoveHyphens = (data[1] >> 2) & 1;
    settings.Alignment = (data[1] >> 3) & 1;
    settings.FirstLineIndent = data[2] % 16;
    BookExport e(settings);
    e.MemoryText = data + 3;
    e.TextSize = size - 3;
    e.IndexRawList.Add(0);
    e.IndexRawList.Add(e.TextSize);
    e.NoFirstLineMark = (data[1] >> 4) & 1;
    e.FormatParagraph(0, e.TextSize);
    Check(!e.Lines.Lines.empty(), "a paragraph gives at least one line");
    for (const QivExportLineObject& line : e.Lines.Lines) {
        int64_t end = 0;
        for (const QivExportWordObject& item : line.Words) {
            Check(item.Spaces == 0, "only text items are left");
            Check(item.Column >= end, "items stand in ascending columns without overlapping");
            Check(item.Width == int32_t(item.Text.size()), "an item is as wide as its text");
            end = int64_t(item.Column) + item.Width;
        }
        Check(settings.UnlimitedWidth || end <= settings.LineWidth, "no line is wider than the width");
        Check(line.GetText().size() == size_t(end), "a line's text ends with its last item");
    }
    int32_t lines = 0;
    std::u16string text;
    e.BuildParagraphText(lines, text);
    return 0;
}
