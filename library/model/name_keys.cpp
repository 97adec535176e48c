// The keys a book contributes to the six name indexes, the walks that enter and take them out,
// the lookups that map a book to its tree entries, and the name-format switch.
//
// Keys are built from the book's current fields. A removal walks the keys built from the same
// fields as the add that entered them, so the fields of an indexed book change only between a
// removal and the next add; the author tree's keys also depend on the letter level in lookups,
// which changes only while every book is out of the indexes.

#include <string>
#include <string_view>
#include <vector>

#include "common/text/wide_text.h"
#include "library/model/library_file.h"

namespace {

// Texts of the author tree and the categories separate their levels by TAB.
constexpr char16_t kLevelSeparator = u'\t';

// The keys of one walk. Their texts lie in one buffer, and the level prefixes of a key share
// its text: a book's walk costs a few allocations, not one per key.
class IndexKeys {
public:
    struct Key {
        QivLibraryIndex* index;
        size_t start, length;
        int32_t value;
        bool marked;  // counts a surname mark: the author's own level of a marked line
    };

    IndexKeys() {
        // Room for the keys of most books at once.
        text_.reserve(256);
        keys_.reserve(24);
    }

    // Every level prefix of key (the text before each separator) and key itself, shortest
    // first, with their levels from 1.
    void AddLevels(QivLibraryIndex& index, std::u16string_view key, int32_t markedLevel) {
        const size_t start = text_.size();
        text_ += key;
        int32_t level = 1;
        for (size_t i = 0; i < key.size(); ++i) {
            if (key[i] != kLevelSeparator) continue;
            keys_.push_back({&index, start, i, level, level == markedLevel});
            level++;
        }
        keys_.push_back({&index, start, key.size(), level, level == markedLevel});
    }
    void Add(QivLibraryIndex& index, std::u16string_view key, int32_t value) {
        keys_.push_back({&index, text_.size(), key.size(), value, false});
        text_ += key;
    }

    const std::vector<Key>& Keys() const { return keys_; }
    std::u16string_view Text(const Key& key) const { return std::u16string_view(text_).substr(key.start, key.length); }

private:
    std::u16string text_;
    std::vector<Key> keys_;
};

bool HasMark(std::u16string_view line) { return line.find(u'&') != line.npos; }

std::u16string LevelsOf(std::u16string_view path) {
    std::u16string out(path);
    for (char16_t& c : out)
        if (c == u'\\') c = kLevelSeparator;
    return out;
}

// An author tree key: the tree-author line, then its series levels when the book has authors
// and a series path; under a first-letter group when the letter level is on.
std::u16string AuthorTreeKey(const QivLibraryFile& book, std::u16string_view treeLine, bool letterLevel) {
    std::u16string key(treeLine);
    if (!book.authors.IsEmpty() && !book.seriesPath.IsEmpty()) {
        key += kLevelSeparator;
        key += LevelsOf(book.seriesPath.View());
    }
    if (!letterLevel) return key;
    std::u16string group = u" ";
    if (!key.empty()) group += key[0];
    group += u" ";
    group += kLevelSeparator;
    return group + key;
}

// For every word of the line (a run of non-blanks at its start or after a blank) that does not
// begin with '&': the rest of the line from that word on.
void AddWordTails(IndexKeys& keys, QivLibraryIndex& index, std::u16string_view line) {
    for (size_t i = 0; i < line.size(); ++i) {
        const bool wordStart = line[i] != u' ' && (i == 0 || line[i - 1] == u' ');
        if (wordStart && line[i] != u'&') keys.Add(index, line.substr(i), 0);
    }
}

void AddNonEmptyLines(IndexKeys& keys, QivLibraryIndex& index, const QivWideString& text, int32_t value) {
    for (std::u16string_view line : WideSplitLines(text.View()))
        if (!line.empty()) keys.Add(index, line, value);
}

IndexKeys NameKeys(QivLibraryFile& book) {
    QivLibrary& library = *book.library;
    const bool letterLevel = library.letterLevelInLookups == 1;
    IndexKeys keys;
    const std::vector<std::u16string_view> stored = WideSplitLines(book.authors.View());
    const std::vector<std::u16string_view> tree = WideSplitLines(book.treeAuthors.View());
    for (size_t i = 0; i < tree.size(); ++i) {
        const bool marked = i < stored.size() && HasMark(stored[i]);
        keys.AddLevels(library.authorTreeIndex, AuthorTreeKey(book, tree[i], letterLevel),
                       marked ? (letterLevel ? 2 : 1) : 0);
    }
    for (std::u16string_view line : WideSplitLines(book.keyAuthors.View()))
        keys.Add(library.authorNameIndex, line, 0);
    if (book.authors.View() != book.keyAuthors.View()) {
        AddNonEmptyLines(keys, library.authorNameIndex, book.displayAuthors, 1);
        AddNonEmptyLines(keys, library.authorNameIndex, book.authors, 2);
    }
    AddNonEmptyLines(keys, library.surnameIndex, book.surnames, 0);
    for (std::u16string_view line : stored)
        if (HasMark(line)) AddWordTails(keys, library.markedAuthorTailIndex, line);
    for (std::u16string_view line : stored)
        if (!HasMark(line)) AddWordTails(keys, library.authorTailIndex, line);
    return keys;
}

IndexKeys CategoryKeys(QivLibraryFile& book) {
    IndexKeys keys;
    for (std::u16string_view line : WideSplitLines(book.categories.View()))
        keys.AddLevels(book.library->categoryIndex, LevelsOf(line), 0);
    return keys;
}

void EnterKeys(const IndexKeys& keys) {
    for (const IndexKeys::Key& key : keys.Keys()) {
        QivLibraryIndexItem* entry = key.index->Find(keys.Text(key));
        if (entry)
            entry->count++;
        else
            entry = new QivLibraryIndexItem(key.index, QivWideString(keys.Text(key)), key.value);
        if (key.marked) entry->markedCount++;
    }
}

// The keys in reverse: the levels of a line from the whole key down to the shortest prefix.
void LeaveKeys(const IndexKeys& keys) {
    for (auto key = keys.Keys().rbegin(); key != keys.Keys().rend(); ++key) {
        QivLibraryIndexItem* entry = key->index->Find(keys.Text(*key));
        if (!entry) continue;
        if (key->marked && entry->markedCount > 0) entry->markedCount--;
        if (--entry->count < 1) key->index->DeleteEntry(entry);
    }
}

// The walk of the tree lookups: for every key, its levels from the whole key down; entries
// without a tree node are passed over, and so is the letter group (level 1) when asked.
QivLibraryIndexItem* FindShownEntry(QivLibraryIndex& index, const std::vector<std::u16string>& keys, bool skipFirstLevel,
                                    void* node) {
    bool passed = false;
    for (const std::u16string& key : keys) {
        std::vector<size_t> ends;
        for (size_t i = 0; i < key.size(); ++i)
            if (key[i] == kLevelSeparator) ends.push_back(i);
        ends.push_back(key.size());
        for (size_t level = ends.size(); level >= 1; --level) {
            QivLibraryIndexItem* entry = index.Find(std::u16string_view(key).substr(0, ends[level - 1]));
            if (!entry || (skipFirstLevel && level == 1) || !entry->treeNode) continue;
            if (!node || passed) return entry;
            if (entry->treeNode == node) passed = true;
        }
    }
    return nullptr;
}

// Enters or takes out the keys of one walk; the book's mark for the walk says whether they are
// in. An unavailable book stands in no index.
void UpdateEntries(QivLibraryFile& book, uint8_t& present, bool add, IndexKeys (*keysOf)(QivLibraryFile&)) {
    if (present == uint8_t(add) || (add && book.unavailable)) return;
    book.library->RaiseBusy();
    present = uint8_t(add);
    if (add)
        EnterKeys(keysOf(book));
    else
        LeaveKeys(keysOf(book));
    book.library->LowerBusy();
}

}  // namespace

void QivLibraryFile::AddNameEntries() { UpdateEntries(*this, nameEntriesPresent, true, NameKeys); }
void QivLibraryFile::RemoveNameEntries() { UpdateEntries(*this, nameEntriesPresent, false, NameKeys); }
void QivLibraryFile::AddCategoryEntries() { UpdateEntries(*this, categoryEntriesPresent, true, CategoryKeys); }
void QivLibraryFile::RemoveCategoryEntries() { UpdateEntries(*this, categoryEntriesPresent, false, CategoryKeys); }

QivLibraryIndexItem* QivLibraryFile::FindAuthorSeriesEntry(void* node) {
    if (!nameEntriesPresent) return nullptr;
    const bool letterLevel = library->letterLevelInLookups == 1;
    std::vector<std::u16string> keys;
    for (std::u16string_view line : WideSplitLines(treeAuthors.View()))
        keys.push_back(AuthorTreeKey(*this, line, letterLevel));
    return FindShownEntry(library->authorTreeIndex, keys, letterLevel, node);
}

QivLibraryIndexItem* QivLibraryFile::FindCategoryEntry(void* node) {
    if (!categoryEntriesPresent) return nullptr;
    std::vector<std::u16string> keys;
    for (std::u16string_view line : WideSplitLines(categories.View())) keys.push_back(LevelsOf(line));
    return FindShownEntry(library->categoryIndex, keys, false, node);
}

QivLibraryIndexItem* QivLibraryFile::FindAuthorTreeEntry(const QivWideString& name) {
    return library->authorTreeIndex.Find(name.View());
}

QivLibraryIndexItem* QivLibraryFile::FindAuthorNameEntry(const QivWideString& name) {
    return library->authorNameIndex.Find(name.View());
}

QivLibraryIndexItem* QivLibraryFile::FindSurnameEntry(const QivWideString& name) {
    return library->surnameIndex.Find(name.View());
}

QivLibraryIndexItem* QivLibraryFile::FindJointTailEntry(const QivWideString& name) {
    return library->markedAuthorTailIndex.Find(name.View());
}

QivLibraryIndexItem* QivLibraryFile::FindAuthorTailEntry(const QivWideString& name) {
    return library->authorTailIndex.Find(name.View());
}

void QivLibrary::SetNameFormat(int32_t newLetterLevel, int32_t newNameFormat) {
    if (newLetterLevel == letterLevel && newNameFormat == nameFormat) return;
    RaiseBusy();
    const int32_t oldNameFormat = nameFormat;
    letterLevel = newLetterLevel;
    nameFormat = newNameFormat;
    // Every book leaves every index, which leaves them empty: emptied at once, without a walk.
    for (QivLibraryIndex* index : Indexes()) index->RemoveAll();
    for (QivLibraryFile* book = firstBook; book; book = book->next) book->nameEntriesPresent = book->categoryEntriesPresent = 0;
    letterLevelInLookups = letterLevel;
    if (nameFormat != oldNameFormat)
        for (QivLibraryFile* book = firstBook; book; book = book->next) book->DeriveAuthorForms();
    {
        QivLibraryIndexHold hold(*this);
        for (QivLibraryFile* book = firstBook; book; book = book->next) {
            book->AddNameEntries();
            book->AddCategoryEntries();
        }
    }
    LowerBusy();
}
