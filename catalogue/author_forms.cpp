// The forms derived from a book's author lines and the split of its full series.
//
// A '&' written directly before a word marks that word as (part of) the surname. From the
// stored lines come the display form (marks left out), the tree form (by the library's name
// format), the surnames (marked words in capitals, one line per marked author) and the key form
// (marked words in capitals first, then the other words capitalised).

#include <string>
#include <string_view>

#include "common/text/char_tables.h"
#include "common/text/wide_text.h"
#include "catalogue/library_file.h"

namespace {

// Name formats: how the tree shows a marked author line.
constexpr int32_t kFormatCapitalSurnameComma = 1;  // "SMITH, John" (0 without the comma)
constexpr int32_t kFormatNameSurnameComma = 3;     // "Smith, John" (2 without the comma)
constexpr int32_t kFormatCapitalised = 4;          // the display form capitalised (5: unchanged)

bool IsLineBreak(char16_t unit) { return unit < 0x20; }

struct AuthorOutputs {
    std::u16string tree;
    std::u16string surnames;
    std::u16string key;
};

// Capitalised: upper case unless the character before it in the output is a letter or digit.
void AppendCapitalised(std::u16string& out, char16_t unit) {
    const bool afterWord = !out.empty() && IsLetterOrDigit(out.back());
    out += afterWord ? LowerMap[unit] : UpperMap[unit];
}

void AppendUpper(std::u16string& out, std::u16string_view word) {
    for (char16_t unit : word) out += UpperMap[unit];
}

// A marked word as formats 2 and 3 show it: upper case at its start and after any character
// that is no letter or digit (a hyphenated name), lower case elsewhere.
void AppendNameCapitalised(std::u16string& out, std::u16string_view word) {
    for (size_t i = 0; i < word.size(); ++i)
        out += i == 0 || !IsLetterOrDigit(word[i - 1]) ? UpperMap[word[i]] : LowerMap[word[i]];
}

void TrimBlanksFrom(std::u16string& text, size_t lineStart) {
    while (text.size() > lineStart && text.back() == u' ') text.pop_back();
}

// One author line that carries a mark: its marked words first, then its other words.
void DeriveMarkedLine(std::u16string_view line, int32_t format, AuthorOutputs& out) {
    const size_t treeStart = out.tree.size();
    const size_t keyStart = out.key.size();
    const size_t surnameStart = out.surnames.size();
    bool wroteMarked = false;
    for (size_t at = line.find(u'&'); at != line.npos; at = line.find(u'&', at + 1)) {
        size_t end = line.find(u' ', at + 1);
        if (end == line.npos) end = line.size();
        const std::u16string_view word = line.substr(at + 1, end - at - 1);
        if (wroteMarked) {
            out.tree += u' ';
            out.key += u' ';
            out.surnames += u' ';
        }
        AppendUpper(out.key, word);
        AppendUpper(out.surnames, word);
        if (format <= kFormatCapitalSurnameComma)
            AppendUpper(out.tree, word);
        else
            AppendNameCapitalised(out.tree, word);
        wroteMarked = true;
    }
    TrimBlanksFrom(out.surnames, surnameStart);
    out.surnames += u'\n';
    if (format == kFormatCapitalSurnameComma || format == kFormatNameSurnameComma) out.tree += u',';

    bool wroteOther = false;
    for (size_t i = 0; i < line.size();) {
        const bool wordStart = line[i] != u' ' && (i == 0 || line[i - 1] == u' ');
        if (wordStart && line[i] == u'&') {  // a marked word and the blanks after it
            while (i < line.size() && line[i] != u' ') ++i;
            while (i < line.size() && line[i] == u' ') ++i;
            continue;
        }
        if (!wroteOther && line[i] == u' ') {  // blanks before the first other word
            ++i;
            continue;
        }
        if (!wroteOther && wroteMarked) {
            out.tree += u' ';
            out.key += u' ';
        }
        wroteOther = true;
        AppendCapitalised(out.tree, line[i]);
        AppendCapitalised(out.key, line[i]);
        ++i;
    }
    TrimBlanksFrom(out.tree, treeStart);
    TrimBlanksFrom(out.key, keyStart);
    if (out.tree.size() > treeStart && out.tree.back() == u',') out.tree.pop_back();
}

}  // namespace

void QivLibraryFile::DeriveAuthorForms() {
    const std::u16string_view stored = authors.View();
    if (stored.find(u'&') == stored.npos) {
        allAuthorsMarked = 0;
        treeAuthors = displayAuthors = authors;
        keyAuthors = StrCapitalizeWords(authors);
        surnames = QivWideString();
        return;
    }
    allAuthorsMarked = 1;
    AuthorOutputs out;
    for (size_t pos = 0; pos < stored.size();) {
        size_t end = pos;
        while (end < stored.size() && !IsLineBreak(stored[end])) ++end;
        const std::u16string_view line = stored.substr(pos, end - pos);
        if (line.find(u'&') == line.npos) {
            out.tree += line;
            out.key += line;
            allAuthorsMarked = 0;
        } else {
            DeriveMarkedLine(line, library->nameFormat, out);
        }
        size_t breakEnd = end;
        while (breakEnd < stored.size() && IsLineBreak(stored[breakEnd])) ++breakEnd;
        out.tree += stored.substr(end, breakEnd - end);
        out.key += stored.substr(end, breakEnd - end);
        pos = breakEnd;
    }
    surnames = QivWideString(out.surnames);
    keyAuthors = QivWideString(out.key);
    displayAuthors = StrRemoveChar(authors, u'&');
    if (library->nameFormat < kFormatCapitalised)
        treeAuthors = QivWideString(out.tree);
    else if (library->nameFormat == kFormatCapitalised)
        treeAuthors = StrCapitalizeWords(displayAuthors);
    else
        treeAuthors = displayAuthors;
}

void QivLibraryFile::SplitSeries() {
    const int length = fullSeries.Length();
    const int slash = WideFindCharBack(fullSeries.CStr(), length, u'\\', 0);
    if (slash == 0) {
        seriesPath = QivWideString();
        lastSeriesLevel = fullSeries;
    } else {
        seriesPath = fullSeries.SubString(0, slash - 1);
        lastSeriesLevel = fullSeries.SubString(slash, length - slash);
    }
    seriesNumber = lastSeriesLevel.ToInt(0);
    numberFlag = lastSeriesLevel.ToInt(1) == seriesNumber ? 1 : 0;
}
