#include "library/window/grid_logic.h"

#include <algorithm>

#include "common/text/text_conversions.h"
#include "common/text/wide_string.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"

std::vector<GridColumn> SetUpColumns(const LibraryOptions& options, int32_t sortSet, bool persistentSelection,
                                     int32_t defaultRowHeight,
                                     const std::function<std::u16string(const std::string&)>& caption) {
    std::vector<GridColumn> columns;
    if (persistentSelection) columns.push_back({kMarkColumn, defaultRowHeight + 4, std::u16string()});
    const int set = sortSet + 1;
    for (int32_t number : options.GridColumns(set))
        columns.push_back({number, options.ColumnWidth(set, number), caption(ColumnKey(number))});
    return columns;
}

std::string ColumnKey(int32_t column) { return "Column_" + std::to_string(column); }

bool MoveColumn(std::vector<GridColumn>& columns, int from, int to) {
    const int count = int(columns.size());
    if (from == to || from < 0 || from >= count || to < 0 || to >= count) return false;
    if (columns[size_t(from)].id == kMarkColumn || columns[size_t(to)].id == kMarkColumn) return false;
    const GridColumn moved = columns[size_t(from)];
    columns.erase(columns.begin() + from);
    columns.insert(columns.begin() + to, moved);
    return true;
}

std::u16string FlattenLineBreaks(std::u16string_view text) {
    std::u16string flat(text);
    for (char16_t& unit : flat) {
        if (unit == u'\r') unit = u';';
        else if (unit == u'\n') unit = u' ';
    }
    return flat;
}

std::u16string GroupDigits(std::string_view digits) {
    std::u16string grouped;
    for (size_t i = 0; i < digits.size(); i++) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += u' ';
        grouped += char16_t(static_cast<unsigned char>(digits[i]));
    }
    return grouped;
}

namespace {

std::u16string FileNamePart(const QivWideString& path) {
    const std::u16string_view view = path.View();
    const size_t slash = view.find_last_of(u"/\\");
    return std::u16string(slash == view.npos ? view : view.substr(slash + 1));
}

}  // namespace

bool IsRightAligned(int32_t column) {
    return column == 16 || (column >= 20 && column <= 24) || column == 26;
}

std::u16string CellText(const QivLibraryFile& book, int32_t column,
                        const std::function<std::u16string(const std::string&)>& localised) {
    switch (column) {
        case 1: return book.sourceNames.ToWideString();
        case 2: return FileNamePart(book.path);
        case 3: return FlattenLineBreaks(book.displayAuthors.View());
        case 4: return book.title.ToWideString();
        case 5: return FlattenLineBreaks(book.categories.View());
        case 6: return book.language.ToWideString();
        case 7: return FlattenLineBreaks(book.comments.View());
        case 8: return FlattenLineBreaks(book.createdBy.View());
        case 9: return book.fullSeries.ToWideString();
        case 10: return AnsiToWide(book.sourceDate);
        case 11: return AnsiToWide(book.dateAdded);
        case 12: return AnsiToWide(book.lastAccess);
        case 14: return AnsiToWide(book.lastRead);
        case 15: return AnsiToWide(book.lastModified);
        case 16: return AnsiToWide(book.readingTime);
        case 20: return GroupDigits(book.sizeText);
        case 21: return GroupDigits(book.sourceSize);
        case 22: return GroupDigits(book.letters);
        case 23: return AnsiToWide(std::to_string(book.percentRead) + "%");
        case 24: return AnsiToWide(std::to_string(book.compression));
        case 25:
            if (book.unavailable) return localised("FileCorrupted");
            return book.suspicious ? localised("FileNotBook") : std::u16string();
        case 26: return AnsiToWide(book.GetRemainingTime());
        case 27: return book.GetCollectionName().ToWideString();
        case 28: return book.sourceStored >= 1 ? localised("FileOriginal") : std::u16string();
        default: return std::u16string();
    }
}

std::u16string ElideCellText(const std::u16string& text, int usableWidth,
                             const std::function<int(const std::u16string&)>& width) {
    if (text.empty() || width(text) <= usableWidth) return text;
    size_t kept = text.size();
    std::u16string shortened = text + u"...";
    while (kept > 1 && width(shortened) > usableWidth) {
        kept--;
        shortened = text.substr(0, kept) + u"...";
    }
    return shortened;
}

namespace {

QivLibraryFile* BookAt(QivLibrary& library, int32_t row) {
    library.BuildViewIndex();
    if (row < 0 || size_t(row) >= library.viewIndex.size()) return nullptr;
    return library.viewIndex[size_t(row)];
}

void Select(QivLibraryFile* book, bool on) { book->selected = on && book->displayed ? 1 : 0; }

}  // namespace

bool PressBookRow(QivLibrary& library, int32_t row, PressKind kind, bool onMarkBox) {
    QivLibraryFile* pressed = BookAt(library, row);
    if (!pressed) return false;
    if (onMarkBox) {
        pressed->persistentSelection = pressed->persistentSelection ? 0 : 1;
        return false;
    }
    switch (kind) {
        case PressKind::Shift:
            if (library.focusedBook) {
                const int32_t from = std::min(library.focusedBook->viewPosition, row);
                const int32_t to = std::max(library.focusedBook->viewPosition, row);
                for (int32_t i = std::max(from, 0); i <= to; i++) Select(library.viewIndex[size_t(i)], true);
            }
            break;
        case PressKind::Ctrl: Select(pressed, !pressed->selected); break;
        case PressKind::Plain:
            library.ClearViewSelection();
            Select(pressed, true);
            break;
    }
    library.focusedBook = pressed;
    return true;
}
