// The setters of the four fields the catalogue's trees are built from, with the cleaning rules
// for texts that arrive from imported metadata, the user and the bulk operations, and the
// estimate of the reading time left.

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/text/char_tables.h"
#include "common/text/text_utils.h"
#include "common/text/wide_text.h"
#include "catalogue/library_file.h"

namespace {

constexpr char16_t kBlank = u' ';
constexpr std::u16string_view kLineBreak = u"\r\n";

bool IsSpaceOrControl(char16_t unit) { return unit <= 0x20; }

// A letter that has case: its upper and lower forms differ.
bool HasCase(char16_t unit) { return UpperMap[unit] != LowerMap[unit]; }

void TrimEnds(std::u16string& text) {
    size_t start = 0;
    while (start < text.size() && IsSpaceOrControl(text[start])) ++start;
    text.erase(0, start);
    while (!text.empty() && IsSpaceOrControl(text.back())) text.pop_back();
}

void TrimRight(std::u16string& text) {
    while (!text.empty() && IsSpaceOrControl(text.back())) text.pop_back();
}

// Letters set apart by blanks ("J o h n") are joined: from every run of blanks its first one
// goes, so that a double blank between words stays as one.
void JoinLetterSpacing(std::u16string& text) {
    size_t joined = 0;
    for (size_t i = 1; i < text.size(); ++i)
        if (text[i] != kBlank && text[i - 1] != kBlank) ++joined;
    if (text.size() <= 6 || joined * 12 >= text.size()) return;
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] != kBlank || (i > 0 && text[i - 1] == kBlank)) out += text[i];
    text = std::move(out);
}

// True when the text is quoted with q in one of the two forms ("x" or "x".); strips the quotes
// when the text holds exactly two of them.
bool StripQuotedForm(std::u16string& text, char16_t q) {
    const size_t n = text.size();
    if (n <= 2 || text[0] != q) return false;
    const bool plain = text[n - 1] == q;
    const bool withPeriod = text[n - 1] == u'.' && text[n - 2] == q;
    if (!plain && !withPeriod) return false;
    if (std::count(text.begin(), text.end(), q) == 2) text = text.substr(1, n - (plain ? 2 : 3));
    return true;
}

void StripQuotes(std::u16string& text) {
    if (!StripQuotedForm(text, u'"')) StripQuotedForm(text, u'\'');
}

// The period of an abbreviation is kept ("J. Smith J."); one after a word of two cased letters
// or after a digit goes.
void DropTrailingPeriod(std::u16string& text) {
    const size_t n = text.size();
    if (n <= 2 || text[n - 1] != u'.') return;
    const bool afterWord = HasCase(text[n - 2]) && HasCase(text[n - 3]);
    const bool afterDigit = text[n - 2] >= u'0' && text[n - 2] <= u'9';
    if (afterWord || afterDigit) text.pop_back();
}

// A '&' marks the word directly after it; any other '&' goes.
void DropLooseMarks(std::u16string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] != u'&' || (i + 1 < text.size() && IsLetterOrDigit(text[i + 1]))) out += text[i];
    text = std::move(out);
}

QivWideString CleanAuthors(const QivWideString& text) {
    std::u16string out;
    for (std::u16string_view view : WideSplitLines(text.View())) {
        std::u16string line(view);
        TrimEnds(line);
        JoinLetterSpacing(line);
        StripQuotes(line);
        DropTrailingPeriod(line);
        DropLooseMarks(line);
        out += line;
        out += kLineBreak;
    }
    TrimRight(out);
    return QivWideString(out);
}

QivWideString CleanTitle(const QivWideString& text) {
    std::u16string title(text.View());
    StripQuotes(title);
    JoinLetterSpacing(title);
    DropTrailingPeriod(title);
    return QivWideString(title);
}

// The authors without the lines whose key recurs further down: of repeated authors the last
// one stays.
QivWideString WithoutRepeatedAuthors(const QivWideString& authors, const QivWideString& keys) {
    if (authors.View().find_first_of(u"\r\n") == std::u16string_view::npos) return authors;  // one author
    const std::vector<std::u16string_view> lines = WideSplitLines(authors.View());
    const std::vector<std::u16string_view> keyLines = WideSplitLines(keys.View());
    std::vector<bool> kept(lines.size(), true);
    std::unordered_set<std::u16string_view> later;
    for (size_t i = std::min(lines.size(), keyLines.size()); i-- > 0;) {
        if (keyLines[i].empty()) continue;
        kept[i] = later.insert(keyLines[i]).second;
    }
    std::u16string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!kept[i]) continue;
        out += lines[i];
        out += kLineBreak;
    }
    TrimRight(out);
    return QivWideString(out);
}

}  // namespace

void QivLibraryFile::SetAuthors(const QivWideString& text) {
    const QivWideString cleaned = CleanAuthors(text);
    if (unavailable || cleaned == authors) return;
    RaiseBusy();
    RemoveNameEntries();
    authors = cleaned;
    DeriveAuthorForms();
    const QivWideString unique = WithoutRepeatedAuthors(authors, keyAuthors);
    if (unique.Length() < authors.Length()) {
        authors = unique;
        DeriveAuthorForms();
    }
    if (!authors.IsEmpty()) {
        SetPreviewIndexed(false);
        suspicious = 0;
    }
    AddNameEntries();
    StampChange();
    BuildPreviewItems();
    LowerBusy();
}

void QivLibraryFile::SetTitle(const QivWideString& text) {
    if (unavailable) return;
    const QivWideString cleaned = CleanTitle(text);
    if (cleaned == title) return;
    title = cleaned;
    if (!title.IsEmpty()) {
        SetPreviewIndexed(false);
        suspicious = 0;
    }
    StampChange();
    BuildPreviewItems();
}

void QivLibraryFile::SetSeries(const QivWideString& text) {
    if (unavailable || text == fullSeries) return;
    RaiseBusy();
    RemoveNameEntries();
    fullSeries = text;
    SplitSeries();
    AddNameEntries();
    StampChange();
    LowerBusy();
}

void QivLibraryFile::SetCategory(const QivWideString& text) {
    if (unavailable || text == categories) return;
    RaiseBusy();
    RemoveCategoryEntries();
    categories = text;
    AddCategoryEntries();
    StampChange();
    LowerBusy();
}

std::string QivLibraryFile::GetRemainingTime() const {
    const int32_t speed = library ? library->readingSpeed : 0;
    int64_t count = 0;
    if (letters.empty() || speed <= 0 || !ParseDecimalInt64(letters, count) || count <= 0) return std::string();
    // Percent read is clamped: the record may hold any value until it is written back.
    const int32_t left = 100 - std::clamp(percentRead, 0, 100);
    const double seconds = double(count) * left * 0.01 / speed;
    // Rounded to whole minutes before the split, so that 59.5 minutes read 1:00, not 0:60.
    const int64_t minutes = int64_t(std::floor((seconds + 30) / 60));
    const std::string tail = std::to_string(minutes % 60);
    return std::to_string(minutes / 60) + ":" + (tail.size() < 2 ? "0" : "") + tail;
}
