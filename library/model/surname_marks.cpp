// Surname marks put into author lines: from the surnames the library knows, from another book's
// marked lines, and spread with a book's author to the books whose first paragraphs begin with
// it.
//
// Author lines come from imported books and other people's indexes: every walk stays inside its
// line, and an empty index leaves the lines as they were.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/char_tables.h"
#include "common/text/wide_text.h"
#include "library/model/catalogue_texts.h"
#include "library/model/library_file.h"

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
    const std::vector<std::u16string> marked = SplitLines(authors);
    std::vector<std::u16string> theirs = SplitLines(other.authors);
    bool replaced = false;
    for (size_t n = 0; n < marked.size() && n < theirs.size(); ++n) {
        if (marked[n].find(kMark) == marked[n].npos) continue;
        const std::u16string plain = WideRemoveChar(marked[n], kMark);
        if (plain.empty() || !EqualNoCase(plain, theirs[n])) continue;
        theirs[n] = marked[n];
        replaced = true;
    }
    if (!replaced) return;
    other.SetAuthors(QivWideString(JoinLines(theirs)));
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

    // Books that name one of this book's marked authors without marks take the marks.
    const std::vector<std::u16string> stored = SplitLines(authors);
    const std::vector<std::u16string> display = SplitLines(displayAuthors);
    for (size_t n = 0; n < stored.size() && n < display.size(); ++n) {
        if (stored[n].find(kMark) == stored[n].npos) continue;
        const QivWideString line(display[n]);
        QivLibraryIndexItem* at = library->authorTailIndex.LowerBound(line);
        if (!at) continue;
        QivLibraryIndexItem* before = library->authorTailIndex.Prev(at);
        if (!EqualNoCase(at->name.View(), line.View()) && !(before && EqualNoCase(before->name.View(), line.View())))
            continue;
        for (QivLibraryFile* book = library->firstBook; book; book = book->next)
            if (book->allAuthorsMarked == 0 && ContainsAsWhole(book->authors.View(), line.View())) CopySurnameMarks(*book);
    }
    for (const std::u16string& surname : SplitLines(surnames)) {
        if (surname.empty()) continue;
        QivLibraryIndexItem* at = library->authorTailIndex.LowerBound(QivWideString(surname));
        if (!at) continue;
        QivLibraryIndexItem* before = library->authorTailIndex.Prev(at);
        if (!StartsAtBlank(at->name.View(), surname) && !(before && StartsAtBlank(before->name.View(), surname)))
            continue;
        for (QivLibraryFile* book = library->firstBook; book; book = book->next) {
            if (book->allAuthorsMarked != 0 || !ContainsNoCase(book->authors.View(), surname)) continue;
            CopySurnameMarks(*book);
            book->PutSurnamesFirst();
        }
    }
}
