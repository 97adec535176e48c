// The cleaning of typed catalogue texts, the sortable text list, the words of a search phrase
// and the column list.

#include "catalogue/catalogue_texts.h"

#include <string_view>

#include "common/base/linked_list.h"
#include "common/text/char_tables.h"
#include "common/text/wide_text.h"

namespace {

using View = std::u16string_view;

// Marks the levels of a category path. The path functions keep it between levels, while
// TrimCatalogueText replaces it and RemoveDuplicateLines drops it.
constexpr char16_t kSeparator = u'\\';
constexpr View kLineBreak = u"\r\n";

// Covers tab, CR and LF as well as the blank, but not wider spaces such as U+00A0.
bool IsSpaceOrControl(char16_t unit) { return unit <= 0x20; }

// The result points into the caller's text and must not outlive it. A text of blanks only gives an
// empty view.
View TrimView(View text) {
    while (!text.empty() && IsSpaceOrControl(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpaceOrControl(text.back())) text.remove_suffix(1);
    return text;
}

// Lengths are passed along because a view need not end in a zero.
bool EqualNoCase(View a, View b) { return WideCompareNoCase(a.data(), int(a.size()), b.data(), int(b.size())) == 0; }

// The lines, each followed by CR LF, with the blanks and controls at the end removed.
QivWideString JoinLines(const std::vector<std::u16string>& lines) {
    // Every line gets a break, and the loop at the end takes the last one off again, together with
    // any blanks that end the last line.
    std::u16string out;
    for (const std::u16string& line : lines) {
        out += line;
        out += kLineBreak;
    }
    while (!out.empty() && IsSpaceOrControl(out.back())) out.pop_back();
    return QivWideString(out);
}

// Adds line unless it is empty or repeats a taken line without regard to case.
void TakeUnique(std::vector<std::u16string>& taken, std::u16string line) {
    // Checked before the comparison, so an empty line never enters the list. Among equal lines the
    // first spelling stays: "Poetry" followed by "POETRY" leaves "Poetry".
    if (line.empty()) return;
    for (const std::u16string& t : taken)
        if (EqualNoCase(t, line)) return;
    taken.push_back(std::move(line));
}

// Removes, one at a time from the left, the first unit of every occurrence of pair (or the
// second, when dropSecond), until none is left.
void CollapsePairs(std::u16string& text, View pair, bool dropSecond) {
    // The search resumes one unit before the removal, since the removal can form a new pair there.
    // In "a", two blanks, "\b", the pair is found at 2 and, after the erase, again at 1, which
    // leaves "a\b". The test for 0 keeps the unsigned position from wrapping.
    for (size_t at = text.find(pair); at != std::u16string::npos; at = text.find(pair, at == 0 ? 0 : at - 1))
        text.erase(at + (dropSecond ? 1 : 0), 1);
}

}  // namespace

// ---- cleaning ---------------------------------------------------------------------------------

QivWideString TrimCatalogueText(const QivWideString& text) {
    // Only blanks and controls are trimmed, so a '\' at either end stays and becomes '_'.
    std::u16string out(TrimView(text.View()));
    for (char16_t& unit : out)
        if (unit == kSeparator) unit = u'_';
    return QivWideString(out);
}

QivWideString RemoveDuplicateLines(const QivWideString& text) {
    std::vector<std::u16string> taken;
    for (View line : WideSplitLines(text.View())) {
        std::u16string cleaned;
        for (char16_t unit : TrimView(line))
            if (unit != kSeparator) cleaned += unit;
        // Lines are compared after cleaning, so "A\B" and "ab" count as the same line and "AB"
        // stays.
        TakeUnique(taken, std::move(cleaned));
    }
    return JoinLines(taken);
}

QivWideString NormaliseCataloguePath(const QivWideString& text, bool stripTrailing) {
    View view = text.View();
    while (!view.empty() && (IsSpaceOrControl(view.front()) || view.front() == kSeparator)) view.remove_prefix(1);
    while (!view.empty() && (IsSpaceOrControl(view.back()) || (stripTrailing && view.back() == kSeparator)))
        view.remove_suffix(1);
    std::u16string out(view);
    CollapsePairs(out, u" \\", false);
    CollapsePairs(out, u"\\ ", true);
    CollapsePairs(out, u"\\\\", false);
    return QivWideString(out);
}

QivWideString NormaliseCataloguePathLines(const QivWideString& text) {
    std::vector<std::u16string> kept;
    for (View line : WideSplitLines(text.View()))
        TakeUnique(kept, NormaliseCataloguePath(QivWideString(line), true).ToWideString());
    return JoinLines(kept);
}

// ---- names at the start of a text -------------------------------------------------------------

bool BeginsWithWholeName(View text, View name) {
    if (name.empty() || !WideStartsWithNoCase(text.data(), int(text.size()), name.data(), int(name.size())))
        return false;
    // The size test comes first and keeps text[name.size()] inside the text. A name that ends in a
    // sign needs no boundary after it: "C++" begins "C++11".
    return text.size() == name.size() || !IsLetterOrDigit(name.back()) || !IsLetterOrDigit(text[name.size()]);
}

// ---- QivLibraryText -----------------------------------------------------------------------------

QivLibraryTextItem::QivLibraryTextItem(QivLibraryText* list, const QivWideString& text) : owner(list), text(text) {
    // Every item joins this list; only items with text join the second one, and only those are
    // counted.
    LinkLast(owner->first, owner->last, this);
    if (!text.IsEmpty()) {
        LinkLastVia<&QivLibraryTextItem::nextFilled, &QivLibraryTextItem::previousFilled>(owner->firstFilled,
                                                                                       owner->lastFilled, this);
        owner->count++;
    }
    owner->index.reset();
}

QivLibraryTextItem::~QivLibraryTextItem() {
    Unlink(owner->first, owner->last, this);
    // Repeats the constructor's test, so an item's text must not change between empty and
    // non-empty while the item is linked; otherwise the filled list and the count would no longer
    // match.
    if (!text.IsEmpty()) {
        UnlinkVia<&QivLibraryTextItem::nextFilled, &QivLibraryTextItem::previousFilled>(owner->firstFilled,
                                                                                     owner->lastFilled, this);
        owner->count--;
    }
    // The index holds plain pointers to items, so it must not survive the deletion of one.
    owner->index.reset();
}

// The new items need no other holder, as each links itself into the list. Children with empty text
// become items too, but stay out of the count and the index.
void QivLibraryText::Fill(const QivOpt& record) {
    Clear();
    for (const QivOpt* child = record.FirstChild(); child; child = record.NextChild(child))
        new QivLibraryTextItem(this, QivWideString(child->GetTextWide()));
}

void QivLibraryText::Sort(QivCompareFn compare, void* userData) {
    // Dropped before the count is tested, so a list without filled items ends with a null index,
    // which callers must expect.
    index.reset();
    if (count <= 0) return;
    auto sorted = std::make_unique<QivSort>();
    sorted->entries.reserve(size_t(count));
    // Only the pointers are sorted; the linked lists keep their order.
    for (QivLibraryTextItem* item = firstFilled; item; item = item->nextFilled) sorted->entries.push_back(item);
    MergeSortPointers(*sorted, compare, userData);
    index = std::move(sorted);
}

// Each delete unlinks the item and so moves last to the one before it, which is what ends the
// loop.
void QivLibraryText::Clear() {
    while (last) delete last;
    index.reset();
}

// ---- QivLibFindText -----------------------------------------------------------------------------

QivLibFindTextItem::QivLibFindTextItem(QivLibFindText* list, const QivWideString& text, uint8_t matchKind)
    : owner(list), text(text), matchKind(matchKind) {
    LinkLast(owner->first, owner->last, this);
}

QivLibFindTextItem::~QivLibFindTextItem() { Unlink(owner->first, owner->last, this); }

void QivLibFindText::Parse(bool exact, const QivWideString& phrase) {
    Clear();
    if (phrase.IsEmpty()) return;
    if (exact) {
        // Blanks and '*' in an exact phrase stay part of the text to be found.
        new QivLibFindTextItem(this, phrase, QivLibFindTextItem::kContained);
        return;
    }
    View rest = phrase.View();
    while (!rest.empty()) {
        const size_t blank = rest.find(u' ');
        View piece = rest.substr(0, blank);
        // Two blanks in a row give an empty piece, which the test at the end of the loop skips.
        // Only U+0020 separates words.
        rest = blank == View::npos ? View() : rest.substr(blank + 1);
        uint8_t kind = QivLibFindTextItem::kWhole;
        // Several '*' count like one. "*war" gives kind 1, "war*" gives 2, and "*war*" sets both
        // bits, which equals kContained. A piece of nothing but '*' is emptied here and adds no
        // word.
        if (!piece.empty() && piece.front() == u'*') kind |= QivLibFindTextItem::kEnding;
        while (!piece.empty() && piece.front() == u'*') piece.remove_prefix(1);
        if (!piece.empty() && piece.back() == u'*') kind |= QivLibFindTextItem::kBeginning;
        while (!piece.empty() && piece.back() == u'*') piece.remove_suffix(1);
        if (!piece.empty()) new QivLibFindTextItem(this, QivWideString(piece), kind);
    }
}

void QivLibFindText::Clear() {
    while (last) delete last;
}

// ---- QivLibColumns ------------------------------------------------------------------------------

QivLibColumnsItem::QivLibColumnsItem(QivLibColumns* list, int32_t column, int32_t width, const std::u16string& caption)
    : owner(list), column(column), width(width), caption(caption) {
    LinkLast(owner->first, owner->last, this);
    // Counts all columns, so BuildIndex can reserve exactly this many entries.
    owner->count++;
    owner->index.reset();
}

QivLibColumnsItem::~QivLibColumnsItem() {
    Unlink(owner->first, owner->last, this);
    owner->count--;
    owner->index.reset();
}

// The index is a snapshot: adding or deleting a column drops it, and it has to be built again
// before use. An empty list gives an empty index, not a null one.
void QivLibColumns::BuildIndex() {
    auto built = std::make_unique<std::vector<QivLibColumnsItem*>>();
    built->reserve(size_t(count));
    for (QivLibColumnsItem* item = first; item; item = item->next) built->push_back(item);
    index = std::move(built);
}

void QivLibColumns::Clear() {
    while (last) delete last;
    // Needed for a list without columns, where no item's destructor runs to drop an empty index
    // built earlier.
    index.reset();
}
