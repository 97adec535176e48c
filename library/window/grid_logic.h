#pragma once
// What the book grid decides without a screen: its columns, the cell texts, the shortening of a
// text too wide for its cell, and what a press on a row does to focus, selection and marks.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class LibraryOptions;
class QivLibrary;
class QivLibraryFile;

constexpr int32_t kMarkColumn = -1;

struct GridColumn {
    int32_t id;  // kMarkColumn or a column number 1 to 31
    int32_t width;
    std::u16string caption;
};

// The columns of sort set 0 to 2: the mark column first in persistent-selection mode (default
// row height + 4 wide), then the set's numbers 1 to 31 with their stored widths (the default
// width when none is stored or it is below 1); column 1 alone when the set names none.
// caption gives the text of a key ("Column_<n>").
std::vector<GridColumn> SetUpColumns(const LibraryOptions& options, int32_t sortSet, bool persistentSelection,
                                     int32_t defaultRowHeight,
                                     const std::function<std::u16string(const std::string&)>& caption);

// The key of a column's caption: "Column_" and its number.
std::string ColumnKey(int32_t column);

// Moves the column at from to the place of the column at to; the mark column stays first.
// False when nothing moved.
bool MoveColumn(std::vector<GridColumn>& columns, int from, int to);

// The carriage returns of text as ";" and its line feeds as blanks.
std::u16string FlattenLineBreaks(std::u16string_view text);
// Groups of three digits from the right separated by a blank.
std::u16string GroupDigits(std::string_view digits);
// The text a cell of the column shows for the book; texts of keys come from localised.
std::u16string CellText(const QivLibraryFile& book, int32_t column,
                        const std::function<std::u16string(const std::string&)>& localised);
bool IsRightAligned(int32_t column);

// A text that fits is kept; else characters are dropped from its end, keeping at least one,
// until it with "..." appended fits the usable width.
std::u16string ElideCellText(const std::u16string& text, int usableWidth,
                             const std::function<int(const std::u16string&)>& width);

enum class PressKind { Plain, Shift, Ctrl };

// A left press on the book at list position row (0-based) with the modifiers given; on the
// mark column's box only the mark toggles. True when focus or selection changed.
bool PressBookRow(QivLibrary& library, int32_t row, PressKind kind, bool onMarkBox);
