// Author and title of a book guessed from its first paragraphs: known author names at the
// start of a paragraph, letter-spaced names, a two-word name in capitals, and other books that
// start with the same name line; the scoring that picks the title beside a found author line.
//
// Every text compared here comes from imported books or other people's indexes: every walk
// stays inside its text, and an empty index, an empty preview or a paragraph of any units
// leaves the book as it was.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/char_tables.h"
#include "common/text/wide_text.h"
#include "common/threads/progress.h"
#include "catalogue/catalogue_texts.h"
#include "catalogue/library_file.h"

namespace {

constexpr std::u16string_view kLineBreak = u"\r\n";

// Class bits of a preview paragraph for the capital-letter detection.
enum ClassBits : uint32_t {
    kNotTwoWords = 1,
    kCaseless = 2,
    kFirstCapitalised = 4,
    kFirstCapitals = 8,
    kSecondCapitalised = 16,
    kSecondCapitals = 32,
};
constexpr uint32_t kGivenNameSurnameInCapitals = kFirstCapitalised | kSecondCapitals;  // 36
constexpr uint32_t kTwoCapitalisedWords = kFirstCapitalised | kSecondCapitalised;     // 20
constexpr int32_t kFewestCapitalsParagraphs = 4;

bool IsSeparator(char16_t unit) {
    switch (unit) {
        case u' ': case u'.': case u';': case u':': case u'-': case u'/': case u'\\': case u',': return true;
        default: return false;
    }
}

bool HasCase(char16_t unit) { return UpperMap[unit] != LowerMap[unit]; }

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
    return WideCompareNoCase(a.data(), int(a.size()), b.data(), int(b.size())) == 0;
}

// text begins with name (not empty), without regard to case.
bool BeginsWith(std::u16string_view text, std::u16string_view name) {
    return WideStartsWithNoCase(text.data(), int(text.size()), name.data(), int(name.size())) != 0;
}

int32_t CommonPrefix(std::u16string_view a, std::u16string_view b) {
    return WideCommonPrefixNoCase(a.data(), int(a.size()), b.data(), int(b.size()));
}

// The lower form with the first unit and every unit after a caseless one in upper case.
std::u16string Capitalised(std::u16string_view text) {
    std::u16string out(text.size(), u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        out[i] = i == 0 || !HasCase(text[i - 1]) ? UpperMap[text[i]] : LowerMap[text[i]];
    return out;
}

std::u16string Upper(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& unit : out) unit = UpperMap[unit];
    return out;
}

uint32_t ClassBitsOf(std::u16string_view text) {
    uint32_t bits = 0;
    if (std::count(text.begin(), text.end(), u' ') != 1) bits |= kNotTwoWords;
    for (char16_t unit : text)
        if (unit != u' ' && !HasCase(unit)) bits |= kCaseless;
    if (bits != 0) return bits;
    const size_t blank = text.find(u' ');
    const std::u16string capitalised = Capitalised(text);
    const std::u16string upper = Upper(text);
    // The first word less its last unit: its last letter may be a one-letter initial's.
    const size_t firstPart = blank == 0 ? 0 : blank - 1;
    const std::u16string_view view = text;
    if (view.substr(0, firstPart) == std::u16string_view(capitalised).substr(0, firstPart)) bits |= kFirstCapitalised;
    if (view.substr(0, firstPart) == std::u16string_view(upper).substr(0, firstPart)) bits |= kFirstCapitals;
    if (view.substr(blank) == std::u16string_view(capitalised).substr(blank)) bits |= kSecondCapitalised;
    if (view.substr(blank) == std::u16string_view(upper).substr(blank)) bits |= kSecondCapitals;
    return bits;
}

// The author lines with author inserted as the first, the whole trimmed.
QivWideString WithFirstAuthor(const QivWideString& author, const QivWideString& authors) {
    return StrTrim(QivWideString(std::u16string(author.View()) + std::u16string(kLineBreak) +
                                 std::u16string(authors.View())));
}

bool EmptyBetween(const QivLibraryTextItem* earlier, const QivLibraryTextItem* later) {
    return earlier->next != later;
}

bool EmptyAfter(const QivLibraryTextItem* item) { return item->next && item->next->text.IsEmpty(); }
bool EmptyBefore(const QivLibraryTextItem* item) { return item->previous && item->previous->text.IsEmpty(); }

bool IsAllUpper(const QivWideString& text) { return Upper(text.View()) == text.View(); }

int CompareTextItems(void*, const void* a, const void* b) {
    const QivWideString& x = static_cast<const QivLibraryTextItem*>(a)->text;
    const QivWideString& y = static_cast<const QivLibraryTextItem*>(b)->text;
    return WideCompareNoCase(x.CStr(), x.Length(), y.CStr(), y.Length());
}

const QivLibraryTextItem* SortedAt(const QivLibraryText& list, size_t i) {
    return static_cast<const QivLibraryTextItem*>(list.index->entries[i]);
}

// The end of the run of texts equal to the one at start.
size_t RunEnd(const QivLibraryText& list, size_t start) {
    size_t end = start + 1;
    while (end < list.index->entries.size() &&
           EqualNoCase(SortedAt(list, end)->text.View(), SortedAt(list, start)->text.View()))
        ++end;
    return end;
}

// The two name-index entries a lookup of text tries: its lower bound (the last entry when
// there is none) and the entry before it.
struct Neighbours {
    QivLibraryIndexItem* at = nullptr;
    QivLibraryIndexItem* before = nullptr;
};

Neighbours AuthorNeighbours(QivLibraryIndex& index, const QivWideString& text) {
    Neighbours n;
    n.at = index.LowerBound(text);
    if (!n.at) n.at = index.Last();
    if (n.at) n.before = index.Prev(n.at);
    return n;
}

// The name of the two entries around text that text begins with, or empty; endsAtWord(name) says
// whether the name ends on a word's boundary in the text, so that "John Smith" is not found in
// "John Smithson".
template <class EndsAtWord>
QivWideString LeadingName(QivLibraryIndex& index, const QivWideString& text, EndsAtWord endsAtWord) {
    const Neighbours n = AuthorNeighbours(index, text);
    for (const QivLibraryIndexItem* entry : {n.at, n.before})
        if (entry && BeginsWith(text.View(), entry->name.View()) && endsAtWord(entry->name)) return entry->name;
    return QivWideString();
}

// In letter-spaced text the words stand apart by two blanks or more. The name spelt by the first
// letters of text (its units other than blanks, as many as the name has) ends on a word's boundary
// when the text ends there, goes on with two blanks, or goes on with no letter or digit.
bool SpacedNameEndsAtWord(std::u16string_view text, std::u16string_view name) {
    size_t letters = size_t(std::count_if(name.begin(), name.end(), [](char16_t unit) { return unit != u' '; }));
    size_t at = 0;
    for (; at < text.size() && letters > 0; ++at)
        if (text[at] != u' ') --letters;
    size_t blanks = 0;
    while (at < text.size() && text[at] == u' ') ++at, ++blanks;
    return at == text.size() || blanks >= 2 || !IsLetterOrDigit(text[at]);
}

bool Contains(const std::vector<QivWideString>& names, const QivWideString& name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const QivWideString& known) { return EqualNoCase(known.View(), name.View()); });
}

}  // namespace

// ---- the pure rules ---------------------------------------------------------------------------

bool QivLibraryFile::IsNotNameLine(const QivWideString& text) {
    const std::u16string_view view = text.View();
    size_t wordStart = 0;
    int blanks = 0, dots = 0;
    for (size_t i = 1; i < view.size(); ++i) {
        const char16_t unit = view[i];
        if (unit >= u'A') continue;
        if (i - wordStart == 1) {
            if (unit != u'.') return true;  // one letter must be an initial with its dot
            dots++;
        } else {
            if (unit != u' ') return true;
            blanks++;
        }
        wordStart = i + 1;
    }
    if (blanks > 4) return true;
    if (blanks > 0) return false;
    return dots < 1 || dots > 2;
}

bool QivLibraryFile::LooksLikeTitle(const QivWideString& text) {
    const QivWideString trimmed = StrTrim(text);
    const std::u16string_view view = trimmed.View();
    if (view.size() < 3) return false;
    size_t letters = 0, run = 0;
    for (size_t i = 0; i < view.size(); ++i) {
        run = i > 0 && view[i] == view[i - 1] ? run + 1 : 1;
        if (run >= 5) return false;
        if (HasCase(view[i])) letters++;
    }
    return 3 * letters >= view.size();
}

bool QivLibraryFile::IsAuthorTitlePair(const QivLibraryTextItem& a, const QivLibraryTextItem& b) {
    if (IsNotNameLine(a.text) || !a.nextFilled || !b.nextFilled) return false;
    if (EqualNoCase(a.nextFilled->text.View(), b.nextFilled->text.View())) return false;
    return LooksLikeTitle(a.nextFilled->text) && LooksLikeTitle(b.nextFilled->text);
}

// ---- lookups in the author name index ---------------------------------------------------------

QivWideString QivLibraryFile::FindLeadingAuthor(const QivWideString& text) {
    if (unavailable || suspicious || !authors.IsEmpty() || !title.IsEmpty() ||
        CollectionKind() != QivLibraryCollection::kOwnLibrary)
        return QivWideString();
    return LeadingName(library->authorNameIndex, text, [&](const QivWideString& name) {
        return BeginsWithWholeName(text.View(), name.View());
    });
}

int32_t QivLibraryFile::AuthorPrefixLength(const QivWideString& text) {
    const Neighbours n = AuthorNeighbours(library->authorNameIndex, text);
    if (!n.at) return 0;
    if (BeginsWith(text.View(), n.at->name.View())) return n.at->name.Length();
    const int32_t atLength = CommonPrefix(text.View(), n.at->name.View());
    return n.before ? std::max(atLength, CommonPrefix(text.View(), n.before->name.View())) : atLength;
}

QivWideString QivLibraryFile::FindSpacedAuthor(const QivWideString& text) {
    if (unavailable || suspicious || !authors.IsEmpty() || !title.IsEmpty() ||
        CollectionKind() != QivLibraryCollection::kOwnLibrary)
        return QivWideString();
    const std::u16string_view view = text.View();
    for (size_t i = 1; i < view.size(); ++i)
        if (view[i] != u' ' && view[i - 1] != u' ') return QivWideString();
    std::u16string joined;
    for (char16_t unit : view)
        if (unit != u' ') joined += unit;
    int32_t best = AuthorPrefixLength(QivWideString(joined));
    // A blank goes back in wherever it lengthens the match with a known name.
    for (size_t k = 2; k < joined.size(); ++k) {
        std::u16string candidate = joined.substr(0, k - 1) + u' ' + joined.substr(k - 1);
        const int32_t length = AuthorPrefixLength(QivWideString(candidate));
        if (length > best) {
            joined = std::move(candidate);
            best = length;
            ++k;
        }
    }
    return LeadingName(library->authorNameIndex, QivWideString(joined),
                       [&](const QivWideString& name) { return SpacedNameEndsAtWord(view, name.View()); });
}

// ---- setting author and title -----------------------------------------------------------------

int QivLibraryFile::SetFromAuthorTitleText(const QivWideString& text) {
    const std::u16string_view view = text.View();
    const size_t dot = view.find(u". ");
    if (dot == view.npos) return 1;
    const QivWideString author = StrTrim(QivWideString(view.substr(0, dot)));
    const QivWideString bookTitle = StrTrim(QivWideString(view.substr(dot + 2)));
    if (author.IsEmpty() || bookTitle.Length() < 3) return 1;
    SetTitle(bookTitle);
    SetAuthors(author);
    PutSurnamesFirst();
    RenameIfChanged();
    return 0;
}

void QivLibraryFile::ApplyAuthorName(QivWideString author, QivWideString key) {
    if (unavailable || suspicious || CollectionKind() != QivLibraryCollection::kOwnLibrary) return;
    if (!title.IsEmpty()) {
        author = StrTrim(author);
        if (author.IsEmpty()) return;
        SetAuthors(WithFirstAuthor(author, authors));
        PutSurnamesFirst();
        RenameIfChanged();
        return;
    }
    if (LoadPreview() || !cacheEntry) return;
    QivLibraryText paragraphs;
    paragraphs.Fill(*cacheEntry->previewRecord);

    // Scores the neighbours of the paragraph p that holds the author: the title is the one that
    // stands apart by empty paragraphs, at the book's start, or in capitals.
    const auto scoreNeighbours = [&](const QivLibraryTextItem* p, QivWideString& found) {
        const auto titleLike = [&](const QivLibraryTextItem* item) {
            return !FindAuthorNameEntry(item->text) && LooksLikeTitle(item->text);
        };
        int scoreNext = 0, scorePrevious = 0;
        const QivLibraryTextItem* x = p->nextFilled;
        const QivLibraryTextItem* y = p->previousFilled;
        if (x && titleLike(x)) {
            scoreNext = EmptyBetween(p, x) ? 2 : 1;
            if (EmptyAfter(x)) scoreNext += 2;
            if (IsAllUpper(x->text)) scoreNext += 2;
        }
        if (y && titleLike(y)) {
            scorePrevious = EmptyBetween(y, p) ? 2 : 1;
            if (y == paragraphs.firstFilled)
                scorePrevious += 3;
            else if (EmptyBefore(y))
                scorePrevious += 2;
            if (IsAllUpper(y->text)) scorePrevious += 2;
        }
        if (scorePrevious < scoreNext && scoreNext > 0)
            found = x->text;
        else if (scorePrevious > 0)
            found = y->text;
    };

    QivWideString found;
    const std::u16string_view k = key.View();
    for (const QivLibraryTextItem* p = paragraphs.firstFilled; p && found.IsEmpty() && !k.empty(); p = p->nextFilled) {
        const std::u16string_view text = p->text.View();
        if (EqualNoCase(text, k)) {
            scoreNeighbours(p, found);
            continue;
        }
        // The key must end on a word's boundary: "John Smithson" does not begin with "John Smith".
        if (text.size() <= k.size() || !BeginsWithWholeName(text, k)) continue;
        // The rest after the key: further known names join the authors, the rest is the title.
        std::u16string_view rest = text.substr(k.size());
        while (true) {
            while (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
            if (rest.empty()) {
                scoreNeighbours(p, found);
                break;
            }
            const QivWideString name = FindLeadingAuthor(QivWideString(rest));
            if (name.IsEmpty()) {
                found = QivWideString(rest);
                break;
            }
            author = RemoveDuplicateLines(
                QivWideString(std::u16string(author.View()) + std::u16string(kLineBreak) + std::u16string(name.View())));
            if (size_t(name.Length()) < rest.size()) {
                rest.remove_prefix(size_t(name.Length()));
                if (!LooksLikeTitle(QivWideString(rest))) rest = {};
            } else {
                rest = {};
            }
        }
    }
    if (found.IsEmpty()) return;
    author = StrTrim(author);
    if (!author.IsEmpty()) SetAuthors(WithFirstAuthor(author, authors));
    SetTitle(found);
    PutSurnamesFirst();
    RenameIfChanged();
}

bool QivLibraryFile::DetectByCapitals() {
    if (unavailable || suspicious || PreviewCount() < kFewestCapitalsParagraphs ||
        CollectionKind() != QivLibraryCollection::kOwnLibrary)
        return false;
    for (const auto& item : previewItems)
        if (!item) return false;
    int with36 = 0, with20 = 0;
    QivLibraryFullItem* first36 = nullptr;
    QivLibraryFullItem* first20 = nullptr;
    for (const auto& item : previewItems) {
        item->classBits = ClassBitsOf(item->text.View());
        if (item->classBits == kGivenNameSurnameInCapitals && with36++ == 0) first36 = item.get();
        if (item->classBits == kTwoCapitalisedWords && with20++ == 0) first20 = item.get();
    }
    QivLibraryFullItem* chosen = with36 == 1 ? first36 : with20 == 1 ? first20 : nullptr;
    if (!chosen) return false;
    const QivWideString name = chosen->text;  // the items may be made anew by the setters
    ApplyAuthorName(name, name);
    PropagateAuthorName();
    return true;
}

void QivLibraryFile::MatchBooksByPreview(QivLibraryFile& other) {
    if (unavailable || suspicious || other.unavailable || other.suspicious ||
        CollectionKind() != QivLibraryCollection::kOwnLibrary)
        return;
    if (LoadPreview() || other.LoadPreview()) return;
    // The second load may have pushed the first book's entry out of a full cache.
    if (!cacheEntry || !other.cacheEntry) return;
    QivLibraryText mine, theirs;
    mine.Fill(*cacheEntry->previewRecord);
    theirs.Fill(*other.cacheEntry->previewRecord);
    mine.Sort(&CompareTextItems, nullptr);
    theirs.Sort(&CompareTextItems, nullptr);
    if (!mine.index || !theirs.index) return;

    const auto setFrom = [](QivLibraryFile& book, const QivLibraryTextItem& line) {
        const QivWideString author = line.text, bookTitle = line.nextFilled->text;
        book.SetAuthors(author);
        book.SetTitle(bookTitle);
        book.PutSurnamesFirst();
        book.RenameIfChanged();
    };
    size_t i = 0, j = 0;
    while (i < mine.index->entries.size() && j < theirs.index->entries.size()) {
        const QivLibraryTextItem* a = SortedAt(mine, i);
        const QivLibraryTextItem* b = SortedAt(theirs, j);
        const int order = CompareTextItems(nullptr, a, b);
        if (order < 0) {
            ++i;
            continue;
        }
        if (order > 0) {
            ++j;
            continue;
        }
        const size_t endA = RunEnd(mine, i), endB = RunEnd(theirs, j);
        bool passed = false;
        if (!IsNotNameLine(a->text)) {
            for (size_t x = i; x < endA; ++x)
                for (size_t y = j; y < endB; ++y) {
                    const QivLibraryTextItem& pa = *SortedAt(mine, x);
                    const QivLibraryTextItem& pb = *SortedAt(theirs, y);
                    if (!IsAuthorTitlePair(pa, pb)) continue;
                    setFrom(*this, pa);
                    setFrom(other, pb);
                    passed = true;
                }
        }
        if (passed) return;
        i = endA;
        j = endB;
    }
}

void QivLibraryFile::DetectAuthorTitle(platform::Form* owner, const std::u16string& caption) {
    if (unavailable || suspicious || CollectionKind() == QivLibraryCollection::kMountedIndex) return;
    std::vector<QivWideString> paragraphs;
    for (const auto& item : previewItems)
        if (item) paragraphs.push_back(item->text);
    if (paragraphs.empty()) return;
    QivProgress progress(owner, 2 * PreviewCount(), caption);
    int position = 0;

    std::vector<QivWideString> leading, spaced, spacedParagraphs;
    bool found = false;
    for (const QivWideString& paragraph : paragraphs) {
        const QivWideString name = FindLeadingAuthor(paragraph);
        if (!name.IsEmpty()) {
            found = true;
            if (!Contains(leading, name)) leading.push_back(name);
        } else if (found) {
            break;  // the names stand together at the start
        }
        const QivWideString spacedName = FindSpacedAuthor(paragraph);
        if (!spacedName.IsEmpty()) {
            found = true;
            if (!Contains(spaced, spacedName)) {
                spaced.push_back(spacedName);
                spacedParagraphs.push_back(paragraph);
            }
        }
        progress.Step(++position);
    }
    for (size_t i = leading.size(); i-- > 0;) ApplyAuthorName(leading[i], leading[i]);
    for (size_t i = spaced.size(); i-- > 0;) ApplyAuthorName(spaced[i], spacedParagraphs[i]);
    if (!authors.IsEmpty() || DetectByCapitals()) return;

    // Other books that start with the same paragraph may tell the name line from the title.
    library->previewTreeChanged = 0;
    for (const QivWideString& paragraph : paragraphs) {
        library->previewKey.text = paragraph;
        for (auto* entry = static_cast<QivLibraryFullItem*>(library->previewTree.Find(&library->previewKey));
             entry && EqualNoCase(entry->text.View(), paragraph.View());
             entry = static_cast<QivLibraryFullItem*>(library->previewTree.Next(entry))) {
            if (entry->book == this) continue;
            MatchBooksByPreview(*entry->book);
            if (library->previewTreeChanged) return;
        }
        progress.Step(++position);
    }
}
