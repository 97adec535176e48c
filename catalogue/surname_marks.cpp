// Surname marks put into author lines: from the surnames the library knows, from another book's
// marked lines, and spread with a book's author to the books whose first paragraphs begin with
// it.
//
// Author lines come from imported books and other people's indexes: every walk stays inside its
// line, and an empty index leaves the lines as they were.

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/char_tables.h"
#include "common/text/wide_text.h"
#include "catalogue/catalogue_texts.h"
#include "catalogue/library_file.h"

namespace {

constexpr char16_t kMark = u'&';
constexpr std::u16string_view kLineBreak = u"\r\n";

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
    return WideCompareNoCase(a.data(), int(a.size()), b.data(), int(b.size())) == 0;
}

bool BeginsWith(std::u16string_view text, std::u16string_view name) {
    return WideStartsWithNoCase(text.data(), int(text.size()), name.data(), int(name.size())) != 0;
}

bool IsLetter(char16_t unit) { return (CharClassFlags[unit] & kCharLetter) != 0; }

// name starts text: text begins with it and ends there or goes on with a blank.
bool StartsAtBlank(std::u16string_view text, std::u16string_view name) {
    return BeginsWith(text, name) && (text.size() == name.size() || text[name.size()] == u' ');
}

// The entry's name begins with word and ends there or goes on with a unit that is no letter.
bool BeginsAtLetterBoundary(std::u16string_view entryName, std::u16string_view word) {
    return BeginsWith(entryName, word) && (entryName.size() == word.size() || !IsLetter(entryName[word.size()]));
}

// The lower-bound entry of text (the last entry when there is none) and the one before it.
struct Around {
    QivLibraryIndexItem* at = nullptr;
    QivLibraryIndexItem* before = nullptr;
};

Around EntriesAround(QivLibraryIndex& index, const QivWideString& text) {
    Around around;
    around.at = index.LowerBound(text);
    if (!around.at) around.at = index.Last();
    if (around.at) around.before = index.Prev(around.at);
    return around;
}

// The surname of the index that starts text, unless a joint author's name begins with it.
QivLibraryIndexItem* SurnameStarting(QivLibrary& library, std::u16string_view text) {
    const Around around = EntriesAround(library.surnameIndex, QivWideString(text));
    QivLibraryIndexItem* surname = nullptr;
    if (around.at && StartsAtBlank(text, around.at->name.View()))
        surname = around.at;
    else if (around.before && StartsAtBlank(text, around.before->name.View()))
        surname = around.before;
    if (!surname) return nullptr;
    QivLibraryIndexItem* joint = library.markedAuthorTailIndex.LowerBound(surname->name);
    if (!joint) joint = library.markedAuthorTailIndex.Last();
    if (joint && StartsAtBlank(joint->name.View(), surname->name.View())) return nullptr;
    return surname;
}

// A joint author's name (the tail of a marked line) begins with word.
bool JointTailBeginsWith(QivLibraryIndex& jointTails, std::u16string_view word) {
    const Around around = EntriesAround(jointTails, QivWideString(word));
    return (around.at && BeginsAtLetterBoundary(around.at->name.View(), word)) ||
           (around.before && BeginsAtLetterBoundary(around.before->name.View(), word));
}

// Exactly one blank, every other unit a letter.
bool IsTwoWordsOfLetters(std::u16string_view line) {
    int blanks = 0;
    for (char16_t unit : line) {
        if (unit == u' ')
            blanks++;
        else if (!IsLetter(unit))
            return false;
    }
    return blanks == 1;
}

// An unmarked author line with its surname marked; changed tells whether it was.
std::u16string MarkLine(QivLibrary& library, std::u16string_view line, bool& changed) {
    std::u16string out;
    bool taken = false;
    size_t i = 0;
    bool firstWord = true;
    while (i < line.size()) {
        while (i < line.size() && line[i] == u' ') ++i;
        if (i >= line.size()) break;
        if (!firstWord) out += u' ';
        firstWord = false;
        const std::u16string_view rest = line.substr(i);
        if (const QivLibraryIndexItem* surname = SurnameStarting(library, rest)) {
            // Every word the surname covers gets its mark.
            const std::u16string_view covered = rest.substr(0, size_t(surname->name.Length()));
            bool wordStart = true;
            for (char16_t unit : covered) {
                if (unit == u' ') {
                    if (!wordStart) out += u' ';
                    wordStart = true;
                    continue;
                }
                if (wordStart) out += kMark;
                wordStart = false;
                out += unit;
            }
            changed = taken = true;
            i += covered.size() + 1;
            continue;
        }
        const size_t end = std::min(line.find(u' ', i), line.size());
        out += line.substr(i, end - i);
        i = end;
    }
    if (taken || !IsTwoWordsOfLetters(line)) return out;
    // A two-word name whose one word is known as a joint author's given name: the other one is
    // the surname.
    const size_t blank = line.find(u' ');
    const std::u16string_view first = line.substr(0, blank), second = line.substr(blank + 1);
    const bool firstKnown = JointTailBeginsWith(library.markedAuthorTailIndex, first);
    const bool secondKnown = JointTailBeginsWith(library.markedAuthorTailIndex, second);
    if (firstKnown == secondKnown) return out;
    changed = true;
    if (firstKnown) return std::u16string(first) + u" &" + std::u16string(second);
    return u"&" + std::u16string(first) + u" " + std::u16string(second);
}

std::u16string JoinLines(const std::vector<std::u16string>& lines) {
    std::u16string out;
    for (const std::u16string& line : lines) {
        out += line;
        out += kLineBreak;
    }
    return out;
}

std::vector<std::u16string> SplitLines(const QivWideString& text) {
    std::vector<std::u16string> lines;
    for (std::u16string_view line : WideSplitLines(text.View())) lines.emplace_back(line);
    return lines;
}

// text holds word (without regard to case) with a unit up to U+0020, or its start or end, on
// both sides.
bool ContainsAsWhole(std::u16string_view text, std::u16string_view word) {
    if (word.empty()) return false;
    for (int at = WideFindNoCase(text.data(), int(text.size()), word.data(), int(word.size()), 1); at > 0;
         at = WideFindNoCase(text.data(), int(text.size()), word.data(), int(word.size()), at + 1)) {
        const size_t start = size_t(at - 1), end = start + word.size();
        if ((start == 0 || text[start - 1] <= u' ') && (end == text.size() || text[end] <= u' ')) return true;
    }
    return false;
}

bool ContainsNoCase(std::u16string_view text, std::u16string_view word) {
    return !word.empty() && WideFindNoCase(text.data(), int(text.size()), word.data(), int(word.size()), 1) > 0;
}

// A marked line that, without its marks, is not empty and equals line (without regard to case).
bool EqualWithoutMarks(std::u16string_view marked, std::u16string_view line) {
    if (marked.find(kMark) == marked.npos) return false;
    size_t at = 0;
    for (char16_t unit : marked) {
        if (unit == kMark) continue;
        if (at == line.size() || UpperMap[unit] != UpperMap[line[at]]) return false;
        at++;
    }
    return at == line.size() && at > 0;
}

// The walks of PropagateAuthorName over the library's books, one for each marked line and each
// surname of the book, each taking the books that fit its test in library order. A walk over
// the whole list reads every book's authors from memory scattered over the catalogue: at
// 100,000 books one took longer than the marks it led to. So the list is walked once, when the
// first walk is due, and each test taken then for every book; a walk visits the books that
// fitted its test then, and those that any walk has changed since. A book's fit depends on its
// authors alone, which change only when a walk gives it marks, so it visits the same books in
// the same order as a walk down the whole list would.
class LibraryWalks {
public:
    LibraryWalks(QivLibrary& library, const std::vector<std::u16string>& lines, const std::vector<std::u16string>& surnames)
        : library_(library), lines_(lines), surnames_(surnames) {}

    // Walk number n (the lines first, then the surnames): visit(book) for each book that fitted
    // its test or was changed since, in library order; visit tests the book again and says
    // whether it may have changed it.
    void Walk(size_t n, const auto& visit) {
        if (fitting_.empty()) TakeTests();
        const std::vector<uint32_t>& fitting = fitting_[n];
        const std::vector<uint32_t> changed = changed_;  // the books changed before this walk
        std::vector<uint32_t> changedNow;
        size_t f = 0, c = 0;
        while (f < fitting.size() || c < changed.size()) {
            uint32_t at;
            if (c == changed.size() || (f < fitting.size() && fitting[f] <= changed[c])) {
                at = fitting[f++];
                if (c < changed.size() && changed[c] == at) c++;
            } else {
                at = changed[c++];
            }
            if (visit(*books_[at])) changedNow.push_back(at);
        }
        Merge(changedNow);
    }

private:
    void TakeTests() {
        fitting_.resize(lines_.size() + surnames_.size());
        for (QivLibraryFile* book = library_.firstBook; book; book = book->next) {
            const uint32_t at = uint32_t(books_.size());
            books_.push_back(book);
            if (book->allAuthorsMarked != 0) continue;
            const std::u16string_view authors = book->authors.View();
            for (size_t n = 0; n < lines_.size(); n++)
                if (ContainsAsWhole(authors, lines_[n])) fitting_[n].push_back(at);
            for (size_t n = 0; n < surnames_.size(); n++)
                if (ContainsNoCase(authors, surnames_[n])) fitting_[lines_.size() + n].push_back(at);
        }
    }

    void Merge(const std::vector<uint32_t>& more) {
        if (more.empty()) return;
        std::vector<uint32_t> merged;
        merged.reserve(changed_.size() + more.size());
        std::set_union(changed_.begin(), changed_.end(), more.begin(), more.end(), std::back_inserter(merged));
        changed_.swap(merged);
    }

    QivLibrary& library_;
    const std::vector<std::u16string>& lines_;
    const std::vector<std::u16string>& surnames_;
    std::vector<QivLibraryFile*> books_;           // in library order
    std::vector<std::vector<uint32_t>> fitting_;   // per walk, the books that fitted its test at the start
    std::vector<uint32_t> changed_;                // books a walk has given marks, in library order
};

}  // namespace

void QivLibraryFile::PutSurnamesFirst() {
    if (authors.IsEmpty() || allAuthorsMarked == 1) return;
    bool changed = false;
    std::vector<std::u16string> lines;
    for (std::u16string_view line : WideSplitLines(authors.View()))
        lines.push_back(line.find(kMark) != line.npos ? std::u16string(line) : MarkLine(*library, line, changed));
    if (!changed) return;
    SetAuthors(QivWideString(JoinLines(lines)));
    RenameIfChanged();
}

void QivLibraryFile::CopySurnameMarks(QivLibraryFile& other) {
    const std::vector<std::u16string_view> marked = WideSplitLines(authors.View());
    const std::vector<std::u16string_view> theirs = WideSplitLines(other.authors.View());
    std::vector<std::u16string> lines;  // the other book's lines once one is replaced
    for (size_t n = 0; n < marked.size() && n < theirs.size(); ++n) {
        if (!EqualWithoutMarks(marked[n], theirs[n])) continue;
        if (lines.empty()) lines.assign(theirs.begin(), theirs.end());
        lines[n] = marked[n];
    }
    if (lines.empty()) return;
    other.SetAuthors(QivWideString(JoinLines(lines)));
    other.RenameIfChanged();
}

void QivLibraryFile::PropagateAuthorName() {
    if (displayAuthors.IsEmpty()) return;
    // Books without authors whose preview begins with name get it. The preview tree is ordered
    // without regard to case, so those paragraphs stand together from name's place on: the walk
    // ends at the first that does not begin with it. Each book that gets an author leaves the
    // tree, which sends the walk back to the start.
    const auto giveName = [this](const QivWideString& name) {
        // Each round but the last takes a book out of the tree; the bound holds on any input.
        for (int32_t round = 0; round <= library->bookCount; ++round) {
            library->previewTreeChanged = 0;
            library->previewKey.text = name;
            for (auto* entry = static_cast<QivLibraryFullItem*>(library->previewTree.Find(&library->previewKey));
                 entry; entry = static_cast<QivLibraryFullItem*>(library->previewTree.Next(entry))) {
                if (WideCommonPrefixNoCase(entry->text.CStr(), entry->text.Length(), name.CStr(), name.Length()) <
                    name.Length())
                    break;
                // A longer word that merely starts with the name ("John Smithson") is another name.
                if (entry->book == this || !BeginsWithWholeName(entry->text.View(), name.View())) continue;
                entry->book->ApplyAuthorName(name, name);
                if (library->previewTreeChanged) break;
            }
            if (!library->previewTreeChanged) return;
        }
    };
    giveName(QivWideString(displayAuthors));
    if (!(treeAuthors == authors)) {
        if (treeAuthors.IsEmpty()) return;
        giveName(QivWideString(treeAuthors));
    }

    // Books that name one of this book's marked authors without marks take the marks; then the
    // books that hold one of its surnames anywhere take them and have their surnames put first.
    const std::vector<std::u16string> stored = SplitLines(authors);
    const std::vector<std::u16string> display = SplitLines(displayAuthors);
    std::vector<std::u16string> lines;
    for (size_t n = 0; n < stored.size() && n < display.size(); ++n)
        if (stored[n].find(kMark) != stored[n].npos) lines.push_back(display[n]);
    std::vector<std::u16string> surnameLines;
    for (const std::u16string& surname : SplitLines(surnames))
        if (!surname.empty()) surnameLines.push_back(surname);
    LibraryWalks walks(*library, lines, surnameLines);

    for (size_t n = 0; n < lines.size(); ++n) {
        const QivWideString line(lines[n]);
        QivLibraryIndexItem* at = library->authorTailIndex.LowerBound(line);
        if (!at) continue;
        QivLibraryIndexItem* before = library->authorTailIndex.Prev(at);
        if (!EqualNoCase(at->name.View(), line.View()) && !(before && EqualNoCase(before->name.View(), line.View())))
            continue;
        walks.Walk(n, [&](QivLibraryFile& book) {
            if (book.allAuthorsMarked != 0 || !ContainsAsWhole(book.authors.View(), line.View())) return false;
            CopySurnameMarks(book);
            return true;
        });
    }
    for (size_t n = 0; n < surnameLines.size(); ++n) {
        const std::u16string& surname = surnameLines[n];
        QivLibraryIndexItem* at = library->authorTailIndex.LowerBound(QivWideString(surname));
        if (!at) continue;
        QivLibraryIndexItem* before = library->authorTailIndex.Prev(at);
        if (!StartsAtBlank(at->name.View(), surname) && !(before && StartsAtBlank(before->name.View(), surname)))
            continue;
        walks.Walk(lines.size() + n, [&](QivLibraryFile& book) {
            if (book.allAuthorsMarked != 0 || !ContainsNoCase(book.authors.View(), surname)) return false;
            CopySurnameMarks(book);
            book.PutSurnamesFirst();
            return true;
        });
    }
}
