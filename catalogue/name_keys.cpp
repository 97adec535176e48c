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
#include "catalogue/library_file.h"

namespace {

// Texts of the author tree and the categories separate their levels by TAB.
constexpr char16_t kLevelSeparator = u'\t';

// The lines of a text as WideSplitLines cuts them, one at a time: the walks of a load take the
// lines of 100,000 books and keep none.
class Lines {
public:
    explicit Lines(std::u16string_view text) : text_(text) {}
    bool Next(std::u16string_view& line) {
        if (at_ >= text_.size()) return false;
        size_t end = at_;
        while (end < text_.size() && text_[end] != u'\r' && text_[end] != u'\n') ++end;
        line = text_.substr(at_, end - at_);
        if (end + 1 < text_.size() && text_[end] == u'\r' && text_[end + 1] == u'\n') ++end;
        at_ = end + 1;
        return true;
    }

private:
    std::u16string_view text_;
    size_t at_ = 0;
};

// The keys of one walk. Their texts lie in one buffer, and the level prefixes of a key share
// its text.
class IndexKeys {
public:
    struct Key {
        QivLibraryIndex* index;
        size_t start, length;
        uint64_t hash;
        int32_t value;
        bool marked;  // counts a surname mark: the author's own level of a marked line
    };

    void Clear() {
        text_.clear();
        keys_.clear();
    }
    // A key is made by appending its text from Begin() on, then AddLevels.
    size_t Begin() const { return text_.size(); }
    std::u16string& Text() { return text_; }
    // Every level prefix of the key from start to the end of the text (the text before each
    // separator) and the key itself, shortest first, with their levels from 1.
    void AddLevels(QivLibraryIndex& index, size_t start, int32_t markedLevel) {
        int32_t level = 1;
        for (size_t i = start; i < text_.size(); ++i) {
            if (text_[i] != kLevelSeparator) continue;
            keys_.push_back({&index, start, i - start, 0, level, level == markedLevel});
            level++;
        }
        keys_.push_back({&index, start, text_.size() - start, 0, level, level == markedLevel});
    }
    void Add(QivLibraryIndex& index, std::u16string_view key, int32_t value) {
        keys_.push_back({&index, text_.size(), key.size(), 0, value, false});
        text_ += key;
    }
    // Hashes every key and asks for its first slot: the lookups that follow find most of their
    // slots in the cache.
    void Hash() {
        for (Key& key : keys_) {
            key.hash = QivLibraryIndex::NameHash(Text(key));
            key.index->Prefetch(key.hash);
        }
    }

    const std::vector<Key>& Keys() const { return keys_; }
    std::u16string_view Text(const Key& key) const { return std::u16string_view(text_).substr(key.start, key.length); }

private:
    std::u16string text_;
    std::vector<Key> keys_;
};

// The key buffer of the walks: one per thread serves them all, so that a load does not make and
// free buffers for every book. A walk begun inside another (an index closure that edits a book)
// takes a buffer of its own.
// A catalogue destroyed after its thread's own objects (a static one, at program exit) finds the
// shared buffer gone and takes a buffer of its own.
class WalkKeys {
public:
    WalkKeys() : shared_(!sharedBusy_ && !sharedGone_) {
        if (shared_) sharedBusy_ = true;
        Get().Clear();
    }
    ~WalkKeys() {
        if (shared_) sharedBusy_ = false;
    }
    WalkKeys(const WalkKeys&) = delete;
    WalkKeys& operator=(const WalkKeys&) = delete;
    IndexKeys& Get() { return shared_ ? Shared() : own_; }

private:
    struct SharedKeys {
        IndexKeys keys;
        ~SharedKeys() { sharedGone_ = true; }
    };
    static IndexKeys& Shared() {
        static thread_local SharedKeys shared;
        return shared.keys;
    }
    static inline thread_local bool sharedBusy_ = false;
    static inline thread_local bool sharedGone_ = false;
    bool shared_;
    IndexKeys own_;
};

bool HasMark(std::u16string_view line) { return line.find(u'&') != line.npos; }

void AppendLevels(std::u16string& out, std::u16string_view path) {
    for (char16_t c : path) out += c == u'\\' ? kLevelSeparator : c;
}

// An author tree key: the tree-author line, then its series levels when the book has authors
// and a series path; under a first-letter group when the letter level is on.
void AppendAuthorTreeKey(std::u16string& out, const QivLibraryFile& book, std::u16string_view treeLine,
                         bool letterLevel) {
    const bool series = !book.authors.IsEmpty() && !book.seriesPath.IsEmpty();
    if (letterLevel) {
        out += u' ';
        if (!treeLine.empty())
            out += treeLine[0];
        else if (series)
            out += kLevelSeparator;
        out += u' ';
        out += kLevelSeparator;
    }
    out += treeLine;
    if (series) {
        out += kLevelSeparator;
        AppendLevels(out, book.seriesPath.View());
    }
}

std::u16string AuthorTreeKey(const QivLibraryFile& book, std::u16string_view treeLine, bool letterLevel) {
    std::u16string key;
    AppendAuthorTreeKey(key, book, treeLine, letterLevel);
    return key;
}

std::u16string LevelsOf(std::u16string_view path) {
    std::u16string out;
    AppendLevels(out, path);
    return out;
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
    Lines lines(text.View());
    for (std::u16string_view line; lines.Next(line);)
        if (!line.empty()) keys.Add(index, line, value);
}

void NameKeys(QivLibraryFile& book, IndexKeys& keys) {
    QivLibrary& library = *book.library;
    const bool letterLevel = library.letterLevelInLookups == 1;
    Lines stored(book.authors.View()), tree(book.treeAuthors.View());
    std::u16string_view line, storedLine;
    while (tree.Next(line)) {
        const bool marked = stored.Next(storedLine) && HasMark(storedLine);
        const size_t start = keys.Begin();
        AppendAuthorTreeKey(keys.Text(), book, line, letterLevel);
        keys.AddLevels(library.authorTreeIndex, start, marked ? (letterLevel ? 2 : 1) : 0);
    }
    Lines keyLines(book.keyAuthors.View());
    while (keyLines.Next(line)) keys.Add(library.authorNameIndex, line, 0);
    if (book.authors.View() != book.keyAuthors.View()) {
        AddNonEmptyLines(keys, library.authorNameIndex, book.displayAuthors, 1);
        AddNonEmptyLines(keys, library.authorNameIndex, book.authors, 2);
    }
    AddNonEmptyLines(keys, library.surnameIndex, book.surnames, 0);
    Lines marks(book.authors.View());
    while (marks.Next(line))
        if (HasMark(line)) AddWordTails(keys, library.markedAuthorTailIndex, line);
    Lines tails(book.authors.View());
    while (tails.Next(line))
        if (!HasMark(line)) AddWordTails(keys, library.authorTailIndex, line);
}

void CategoryKeys(QivLibraryFile& book, IndexKeys& keys) {
    Lines lines(book.categories.View());
    for (std::u16string_view line; lines.Next(line);) {
        const size_t start = keys.Begin();
        AppendLevels(keys.Text(), line);
        keys.AddLevels(book.library->categoryIndex, start, 0);
    }
}

void EnterKeys(const IndexKeys& keys) {
    for (const IndexKeys::Key& key : keys.Keys()) {
        QivLibraryIndexItem* entry = key.index->FindHashed(keys.Text(key), key.hash);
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
        QivLibraryIndexItem* entry = key->index->FindHashed(keys.Text(*key), key->hash);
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
void UpdateEntries(QivLibraryFile& book, uint8_t& present, bool add, void (*keysOf)(QivLibraryFile&, IndexKeys&)) {
    if (present == uint8_t(add) || (add && book.unavailable)) return;
    book.library->RaiseBusy();
    present = uint8_t(add);
    WalkKeys walk;
    keysOf(book, walk.Get());
    walk.Get().Hash();
    if (add)
        EnterKeys(walk.Get());
    else
        LeaveKeys(walk.Get());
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
