#include "library/window/book_search.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "common/text/char_tables.h"
#include "catalogue/catalogue_texts.h"
#include "catalogue/library_file.h"
#include "library/window/book_order.h"

namespace {

using Text = std::u16string_view;
using Criteria = LibrarySearchCriteria;

std::u16string UpperCased(Text text) {
    std::u16string upper(text);
    for (char16_t& unit : upper) unit = UpperMap[unit];
    return upper;
}

// A word without the punctuation at its ends («Дружок», межи, небе. give Дружок, межи, небе).
Text BareWord(Text word) {
    const auto punctuation = [](char16_t unit) { return (CharClassFlags[unit] & kCharPunct) != 0; };
    while (!word.empty() && punctuation(word.front())) word.remove_prefix(1);
    while (!word.empty() && punctuation(word.back())) word.remove_suffix(1);
    return word;
}

// The words of a normalised field as QivLibFindText::Parse cuts them: the whole text when exact,
// else the pieces between blanks without their stars (a piece of stars alone is dropped). With
// bareToo a word with punctuation at its ends is followed by its bare form, so a pattern finds
// it with or without that punctuation.
void SplitFieldWords(bool exact, bool bareToo, Text field, std::vector<Text>& words) {
    words.clear();
    if (exact) {
        words.push_back(field);
        return;
    }
    while (!field.empty()) {
        const size_t blank = field.find(u' ');
        Text word = field.substr(0, blank);
        field = blank == Text::npos ? Text() : field.substr(blank + 1);
        while (!word.empty() && word.front() == u'*') word.remove_prefix(1);
        while (!word.empty() && word.back() == u'*') word.remove_suffix(1);
        if (word.empty()) continue;
        words.push_back(word);
        const Text bare = bareToo ? BareWord(word) : word;
        if (!bare.empty() && bare.size() != word.size()) words.push_back(bare);
    }
}

// NormaliseSearchText into out, mapped to upper case when asked.
void NormaliseInto(Text text, bool upper, std::u16string& out) {
    out.clear();
    bool blank = false;
    for (const char16_t unit : text) {
        if (unit <= 0x20) {
            blank = !out.empty();
            continue;
        }
        if (blank) out.push_back(u' ');
        blank = false;
        out.push_back(upper ? UpperMap[unit] : unit);
    }
}

// The date rows' order: text order without ASCII case.
int CompareTextsNoCase(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CompareReadTimes(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return CompareTextsNoCase(a, b);
}

// A range row with its bounds over one field: the field must lie within the valid bounds; with
// none valid only an empty field passes.
bool RangeFailed(const Criteria::Range& range, std::string_view field, int (*compare)(std::string_view, std::string_view)) {
    if (!range.from.valid && !range.to.valid) return !field.empty();
    if (field.empty()) return true;
    if (range.from.valid && compare(field, range.from.text) < 0) return true;
    return range.to.valid && compare(field, range.to.text) > 0;
}

int CompareNumbers(std::string_view a, std::string_view b) { return CompareNumberTexts(a, b); }

bool NumberRangeFailed(const Criteria::NumberRange& range, int32_t value) {
    if (range.from.valid && range.from.value > value) return true;
    return range.to.valid && range.to.value < value;
}

// A field word against a pattern word by the pattern's stars: 1 before it, 2 after it.
bool WordMatches(Text field, Text word, uint8_t matchKind) {
    switch (matchKind) {
        case QivLibFindTextItem::kWhole: return field == word;
        case QivLibFindTextItem::kEnding: return field.size() >= word.size() && field.substr(field.size() - word.size()) == word;
        case QivLibFindTextItem::kBeginning: return field.substr(0, word.size()) == word;
        default: return field.find(word) != Text::npos;
    }
}

int32_t BookState(const QivLibraryFile& book) {
    if (book.unavailable) return 1;
    return book.suspicious ? 2 : 0;
}

}  // namespace

QivWideString NormaliseSearchText(std::u16string_view text) {
    std::u16string out;
    NormaliseInto(text, false, out);
    return QivWideString(out);
}

bool BookSearch::MatchWordExact(Text field, const QivLibFindTextItem& pattern, bool caseSensitive) {
    if (!caseSensitive) return WordMatches(UpperCased(field), UpperCased(pattern.text.View()), pattern.matchKind);
    return WordMatches(field, pattern.text.View(), pattern.matchKind);
}

bool BookSearch::MatchWordFuzzy(Text field, Text pattern, bool caseSensitive) {
    const QivWideString a = caseSensitive ? QivWideString(field) : QivWideString(UpperCased(field));
    const QivWideString b = caseSensitive ? QivWideString(pattern) : QivWideString(UpperCased(pattern));
    const int64_t needed = int64_t(pattern.size()) * criteria.fuzzyLevel / 100;
    return fuzzy_.TextSimilarity(a, b) >= needed;
}

void BookSearch::PreparePattern(Text pattern, bool exact, bool caseSensitive) {
    if (patternPrepared_ && exact == patternExact_ && caseSensitive == patternCase_ && pattern == patternSource_)
        return;
    patternSource_ = pattern;
    patternExact_ = exact;
    patternCase_ = caseSensitive;
    patternPrepared_ = true;
    // The case maps per unit: both sides mapped once make every comparison ordinal.
    std::u16string normal;
    NormaliseInto(pattern, !caseSensitive, normal);
    patternEmpty_ = normal.empty();
    QivLibFindText words;
    words.Parse(exact, QivWideString(normal));
    patternWords_.clear();
    for (const QivLibFindTextItem* word = words.first; word; word = word->next)
        patternWords_.push_back({word->text.ToWideString(), word->matchKind});
}

bool BookSearch::MatchSearchFieldFailed(bool exact, bool fuzzy, Text field, Text pattern, bool caseSensitive) {
    return FieldFailed(exact, fuzzy, field, pattern, caseSensitive, false);
}

bool BookSearch::FieldFailed(bool exact, bool fuzzy, Text field, Text pattern, bool caseSensitive, bool bareWordsToo) {
    PreparePattern(pattern, exact, caseSensitive);
    NormaliseInto(field, !caseSensitive, field_);
    if (field_.empty() || patternEmpty_) return field_.empty() != patternEmpty_;
    SplitFieldWords(exact, bareWordsToo, field_, fieldWords_);
    for (const PatternWord& word : patternWords_) {
        bool matched = false;
        for (const Text fieldWord : fieldWords_) {
            matched = fuzzy ? MatchWordFuzzy(fieldWord, word.text, true) : WordMatches(fieldWord, word.text, word.matchKind);
            if (matched) break;  // a later pair cannot unmatch the word
        }
        if (!matched) return true;
    }
    return false;
}

bool BookSearch::TextRowsFailed(const QivLibraryFile& book) {
    const auto rowFailed = [&](int row, Text field) {
        const Criteria::TextCriterion& c = criteria.texts[size_t(row)];
        if (!c.active) return false;
        const Text pattern = c.filled ? c.text.View() : Text();
        return MatchSearchFieldFailed(c.exact, c.fuzzy, field, pattern, c.caseSensitive);
    };
    if (rowFailed(Criteria::kFileName, book.sourceNames.View())) return true;
    if (rowFailed(Criteria::kBookFileName, book.path.View())) return true;
    if (rowFailed(Criteria::kAuthor, book.authors.View()) && rowFailed(Criteria::kAuthor, book.treeAuthors.View()))
        return true;
    if (rowFailed(Criteria::kTitle, book.title.View())) return true;
    if (rowFailed(Criteria::kCategory, book.categories.View())) return true;
    if (rowFailed(Criteria::kLanguage, book.language.View())) return true;
    if (rowFailed(Criteria::kComments, book.comments.View())) return true;
    if (rowFailed(Criteria::kCreatedBy, book.createdBy.View())) return true;
    if (rowFailed(Criteria::kSeries, book.fullSeries.View())) return true;
    return criteria.texts[Criteria::kCollection].active &&
           rowFailed(Criteria::kCollection, book.GetCollectionName().View());
}

bool BookSearch::RangeRowsFailed(const QivLibraryFile& book) const {
    const auto failed = [&](int row, std::string_view field, int (*compare)(std::string_view, std::string_view)) {
        const Criteria::Range& range = criteria.ranges[size_t(row)];
        return range.active && RangeFailed(range, field, compare);
    };
    if (failed(Criteria::kSourceDate, book.sourceDate, &CompareTextsNoCase)) return true;
    if (failed(Criteria::kDateAdded, book.dateAdded, &CompareTextsNoCase)) return true;
    if (failed(Criteria::kLastAccess, book.lastAccess, &CompareTextsNoCase)) return true;
    if (failed(Criteria::kLastRead, book.lastRead, &CompareTextsNoCase)) return true;
    if (failed(Criteria::kLastModified, book.lastModified, &CompareTextsNoCase)) return true;
    if (failed(Criteria::kReadTime, book.readingTime, &CompareReadTimes)) return true;
    if (failed(Criteria::kBookSize, book.sizeText, &CompareNumbers)) return true;
    if (failed(Criteria::kFileSize, book.sourceSize, &CompareNumbers)) return true;
    if (failed(Criteria::kLetters, book.letters, &CompareNumbers)) return true;
    if (criteria.ranges[Criteria::kRemainingTime].active &&
        failed(Criteria::kRemainingTime, book.GetRemainingTime(), &CompareNumbers))
        return true;
    if (NumberRangeFailed(criteria.percent, book.percentRead)) return true;
    if (NumberRangeFailed(criteria.compression, book.compression)) return true;
    return criteria.stateActive && BookState(book) != criteria.state;
}

bool BookSearch::AnyFieldFailed(const QivLibraryFile& book) {
    const Criteria::TextCriterion& c = criteria.texts[Criteria::kAnyField];
    if (!c.active) return false;
    const Text pattern = c.filled ? c.text.View() : Text();
    const auto passes = [&](Text field) { return !MatchSearchFieldFailed(c.exact, c.fuzzy, field, pattern, c.caseSensitive); };
    const Text fields[] = {book.authors.View(),  book.treeAuthors.View(), book.title.View(),
                           book.fullSeries.View(), book.categories.View(), book.sourceNames.View(),
                           book.comments.View(), book.path.View(),         book.language.View(),
                           book.createdBy.View()};
    for (const Text field : fields)
        if (passes(field)) return false;
    return !passes(book.GetCollectionName().View());
}

bool BookSearch::ContentFailed(QivLibraryFile& book) {
    const Criteria::TextCriterion& c = criteria.texts[Criteria::kContent];
    if (!c.filled) return false;
    if (book.searchHit == 0) {
        book.searchHit = SearchBookContentFailed(book, c.text.View(), c.exact, c.fuzzy, c.caseSensitive) ? 1 : 2;
        if (afterContentSearch) afterContentSearch(afterContentContext);
    }
    return book.searchHit == 1;
}

bool BookSearch::BookMatchesSearch(QivLibraryFile& book) {
    if (!criteria.confirmed) return false;
    if (criteria.amongMarked && !book.persistentSelection) return false;
    if (TextRowsFailed(book) || RangeRowsFailed(book) || AnyFieldFailed(book)) return false;
    return !ContentFailed(book);
}
