#pragma once
// Whether one book satisfies the criteria of the search dialog: the textual rows by words,
// stars, exact phrases or likeness, the range rows, the book's state, and words inside the
// book's own text. Results named ...Failed are true when the book does NOT match.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/fuzzy.h"
#include "common/text/wide_string.h"
#include "library/window/search_criteria.h"

class QivContainerOpenedFile;
class QivLibraryFile;
class QivOpt;
class QivParagInfo;
struct QivLibFindTextItem;

// The text as the search compares it: units at or below U+0020 separate; leading separators are
// dropped, each run after a kept unit becomes one blank, and trailing blanks go.
QivWideString NormaliseSearchText(std::u16string_view text);

// The plain text of [start, end) of a book's "Text" entry: every text run followed by one blank,
// without the tab the book writer puts before a block's first run; edited paragraphs read from
// their replacement. Damaged data ends the text early.
std::u16string GetSpanText(QivContainerOpenedFile* text, QivParagInfo* paragraphs, QivOpt* patches, uint64_t start,
                           uint64_t end);

class BookSearch {
public:
    explicit BookSearch(const LibrarySearchCriteria& criteria) : criteria(criteria) {}

    // True when the book satisfies every criterion in force; false for every book while the
    // dialog was not confirmed. May open the book to search its text (once per search: the
    // book's search mark remembers the answer until the marks are cleared).
    bool BookMatchesSearch(QivLibraryFile& book);

    // True when the field FAILS the pattern. Both are normalised here. Without exact every word
    // of the pattern must match some word of the field, in any order.
    bool MatchSearchFieldFailed(bool exact, bool fuzzy, std::u16string_view field, std::u16string_view pattern,
                                bool caseSensitive);
    // One field word against one pattern word by the pattern's stars.
    static bool MatchWordExact(std::u16string_view field, const QivLibFindTextItem& pattern, bool caseSensitive);
    // One field word against one pattern word by likeness at the fuzzy level.
    bool MatchWordFuzzy(std::u16string_view field, std::u16string_view pattern, bool caseSensitive);

    // True when the book's text holds no block that satisfies the pattern; the text's words are
    // also taken without the punctuation at their ends. True also for books of
    // outside indexes and book lists, and books that cannot be opened. A book file without one
    // of its text entries is marked unavailable. Raises what the container raises on damaged
    // blocks.
    bool SearchBookContentFailed(QivLibraryFile& book, std::u16string_view pattern, bool exact, bool fuzzy,
                                 bool caseSensitive);

    const LibrarySearchCriteria& criteria;
    // Runs once after each book's content search (the window processes pending messages there).
    void (*afterContentSearch)(void* context) = nullptr;
    void* afterContentContext = nullptr;
    // Book files opened for their text since this object was made.
    int64_t booksOpened = 0;

private:
    bool TextRowsFailed(const QivLibraryFile& book);
    bool RangeRowsFailed(const QivLibraryFile& book) const;
    bool AnyFieldFailed(const QivLibraryFile& book);
    bool ContentFailed(QivLibraryFile& book);
    bool SearchBookContentSpansFailed(QivLibraryFile& book, std::u16string_view pattern, bool exact, bool fuzzy,
                                      bool caseSensitive);
    // MatchSearchFieldFailed; with bareWordsToo each word of the field is also compared without
    // the punctuation at its ends (the book's text, where words end in commas and stops).
    bool FieldFailed(bool exact, bool fuzzy, std::u16string_view field, std::u16string_view pattern, bool caseSensitive,
                     bool bareWordsToo);

    // The pattern of the last call taken apart (most calls repeat it for book after book), and
    // the field's text and words, in buffers kept from call to call.
    struct PatternWord {
        std::u16string text;
        uint8_t matchKind;
    };
    void PreparePattern(std::u16string_view pattern, bool exact, bool caseSensitive);
    std::u16string patternSource_;
    bool patternExact_ = false;
    bool patternCase_ = false;
    bool patternPrepared_ = false;
    bool patternEmpty_ = true;
    std::vector<PatternWord> patternWords_;
    std::u16string field_;
    std::vector<std::u16string_view> fieldWords_;
    QivFuzzy fuzzy_;
};
