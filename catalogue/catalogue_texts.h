#pragma once
// Small pieces of the catalogue that the library window, its dialogs and the bulk operations
// share: the cleaning of texts typed into catalogue fields, a sortable list of texts, the words
// of a search phrase, and the list of the book grid's columns.
//
// The lists are intrusive: items are made with new, link themselves into their list and unlink
// themselves when deleted; the list deletes what is left when it is cleared or destroyed.
// Nothing here can fail on any input: empty input gives empty output and empty lists.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/primitives.h"
#include "common/records/property_record.h"
#include "common/text/wide_string.h"

// ---- cleaning of typed texts ------------------------------------------------------------------

// The text without the units at or below U+0020 at both ends, every '\' turned into '_'.
QivWideString TrimCatalogueText(const QivWideString& text);
// The lines trimmed, without '\', without empty lines and lines that repeat an earlier one
// without regard to case; each followed by CR LF, the blanks at the end removed.
QivWideString RemoveDuplicateLines(const QivWideString& text);
// A level path with single '\' between its levels and no blanks around them, no separator and
// no blank at its start; with stripTrailing no separator at its end either.
QivWideString NormaliseCataloguePath(const QivWideString& text, bool stripTrailing);
// Every line through NormaliseCataloguePath (trailing separators stripped), empty lines and
// lines that repeat an earlier one without regard to case dropped, joined as above.
QivWideString NormaliseCataloguePathLines(const QivWideString& text);

// ---- names at the start of a text -------------------------------------------------------------

// text begins with name (not empty), without regard to case, and the name ends there on a word's
// boundary: the text ends, or the name's last unit or the text's next one is no letter or digit.
// "John Smith" begins "John Smith, Tale" and "John Smith" but not "John Smithson".
bool BeginsWithWholeName(std::u16string_view text, std::u16string_view name);

// ---- a sortable list of texts -----------------------------------------------------------------

class QivLibraryText;

struct QivLibraryTextItem {
    // Appends the item to the list of all items and, when the text is not empty, to the list of
    // non-empty items; drops the list's index.
    QivLibraryTextItem(QivLibraryText* list, const QivWideString& text);
    // Unlinks the item from both lists and drops the list's index.
    ~QivLibraryTextItem();
    QivLibraryTextItem(const QivLibraryTextItem&) = delete;
    QivLibraryTextItem& operator=(const QivLibraryTextItem&) = delete;

    QivLibraryTextItem* next = nullptr;
    QivLibraryTextItem* previous = nullptr;
    QivLibraryTextItem* nextFilled = nullptr;
    QivLibraryTextItem* previousFilled = nullptr;
    QivLibraryText* owner;
    QivWideString text;
};

class QivLibraryText {
public:
    QivLibraryText() = default;
    ~QivLibraryText() { Clear(); }
    QivLibraryText(const QivLibraryText&) = delete;
    QivLibraryText& operator=(const QivLibraryText&) = delete;

    // Clears the list, then appends one item per child of record, in ID order, with the child's
    // value as text.
    void Fill(const QivOpt& record);
    // Drops the index; when there are non-empty items, indexes them in list order and sorts the
    // index (the compare closure gets QivLibraryTextItem pointers).
    void Sort(QivCompareFn compare, void* userData);
    void Clear();

    std::unique_ptr<QivSort> index;  // the non-empty items, sorted; null until built
    int32_t count = 0;               // non-empty items
    QivLibraryTextItem* first = nullptr;
    QivLibraryTextItem* last = nullptr;
    QivLibraryTextItem* firstFilled = nullptr;
    QivLibraryTextItem* lastFilled = nullptr;
};

// ---- the words of a search phrase ---------------------------------------------------------------

class QivLibFindText;

struct QivLibFindTextItem {
    // How a text word matches: the bits say that '*' stood before (1) or after (2) the word.
    enum MatchKind : uint8_t { kWhole = 0, kEnding = 1, kBeginning = 2, kContained = 3 };

    // Appends the word to the list.
    QivLibFindTextItem(QivLibFindText* list, const QivWideString& text, uint8_t matchKind);
    ~QivLibFindTextItem();
    QivLibFindTextItem(const QivLibFindTextItem&) = delete;
    QivLibFindTextItem& operator=(const QivLibFindTextItem&) = delete;

    QivLibFindTextItem* next = nullptr;
    QivLibFindTextItem* previous = nullptr;
    QivLibFindText* owner;
    QivWideString text;
    uint8_t matched = 0;  // set by the search when the word was found
    uint8_t matchKind;
};

class QivLibFindText {
public:
    QivLibFindText() = default;
    ~QivLibFindText() { Clear(); }
    QivLibFindText(const QivLibFindText&) = delete;
    QivLibFindText& operator=(const QivLibFindText&) = delete;

    // Exact: the whole phrase as one word that matches where it is contained. Otherwise the
    // pieces between blanks, each without its leading and trailing '*', which set the match kind.
    void Parse(bool exact, const QivWideString& phrase);
    void Clear();

    QivLibFindTextItem* first = nullptr;
    QivLibFindTextItem* last = nullptr;
};

// ---- the columns of the book grid -------------------------------------------------------------

class QivLibColumns;

struct QivLibColumnsItem {
    // Appends the column to the list, raises its count and drops its index.
    QivLibColumnsItem(QivLibColumns* list, int32_t column, int32_t width, const std::u16string& caption);
    // Unlinks the column, lowers the count and drops the index.
    ~QivLibColumnsItem();
    QivLibColumnsItem(const QivLibColumnsItem&) = delete;
    QivLibColumnsItem& operator=(const QivLibColumnsItem&) = delete;

    QivLibColumnsItem* next = nullptr;
    QivLibColumnsItem* previous = nullptr;
    QivLibColumns* owner;
    int32_t column;
    int32_t width;
    std::u16string caption;
};

class QivLibColumns {
public:
    QivLibColumns() = default;
    ~QivLibColumns() { Clear(); }
    QivLibColumns(const QivLibColumns&) = delete;
    QivLibColumns& operator=(const QivLibColumns&) = delete;

    // The index of the columns in list order.
    void BuildIndex();
    void Clear();

    std::unique_ptr<std::vector<QivLibColumnsItem*>> index;  // null until built
    int32_t count = 0;
    QivLibColumnsItem* first = nullptr;
    QivLibColumnsItem* last = nullptr;
};
