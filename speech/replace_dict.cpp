#include "common/files/cached_file.h"
#include "common/text/char_tables.h"
#include "common/files/file_system.h"
#include "common/base/linked_list.h"
#include "common/base/little_endian.h"
#include "common/text/wide_text.h"
#include "speech/replace.h"

#include <algorithm>
#include <string>

namespace {

// A line is cut to this many units; the rest of it is ignored.
constexpr size_t kLineUnits = 16384;
// The loader reads the file through the cache in blocks of this many bytes (even).
constexpr int kBlockBytes = 32768;
// Three clusters of 64 KB.
constexpr int kClusterExponent = 16;
constexpr int kClusterCount = 3;

int CompareFolded(void*, const void* a, const void* b) {
    const QivWideString& x = static_cast<const QivReplaceListItem*>(a)->text;
    const QivWideString& y = static_cast<const QivReplaceListItem*>(b)->text;
    return WideCompareNoCase(x.CStr(), x.Length(), y.CStr(), y.Length());
}

int CompareExact(void*, const void* a, const void* b) {
    const QivWideString& x = static_cast<const QivReplaceListItem*>(a)->text;
    const QivWideString& y = static_cast<const QivReplaceListItem*>(b)->text;
    return WideCompare(x.CStr(), x.Length(), y.CStr(), y.Length());
}

// The bisection's comparison: an index entry against the text at a character.
int CompareRuleWithText(void* list, const void* rule, const void* c) {
    return QivReplaceDict::CompareRule(static_cast<const QivReplaceListItem*>(rule), static_cast<const QivReplaceSymb*>(c),
                                       static_cast<const QivReplaceList*>(list)->folded);
}

// Removes the rule's text from c on and puts the pronunciation in its place, under c's position.
QivReplaceSymb* Replace(QivReplaceSymb* c, const QivReplaceListItem& rule) {
    QivReplace* owner = c->owner;
    const int64_t position = c->position;
    QivReplaceSymb* after = c;
    for (int k = rule.MatchLength(); k > 0 && after != nullptr; --k) {
        QivReplaceSymb* gone = after;
        after = after->next;
        delete gone;
    }
    for (char16_t unit : rule.pronunciation.View())
        new QivReplaceSymb(owner, unit, position, after);
    return after;
}

// Hands every line of the file after its byte-order mark to ParseLine: a line is a run of units
// at or above U+0020, cut to its first kLineUnits; a last odd byte is never read.
void ParseLines(QivFile& file, QivReplaceDict& dict) {
    const int64_t end = 2 + ((file.Size() - 2) & ~int64_t(1));
    std::u16string line;
    std::vector<uint8_t> block(kBlockBytes);
    for (int64_t at = 2; at < end; at += kBlockBytes) {
        const int n = int(std::min<int64_t>(kBlockBytes, end - at));
        file.Read(block.data(), n, at);
        for (int i = 0; i < n; i += 2) {
            const char16_t unit = char16_t(GetLE16(block.data() + i));
            if (unit >= 0x20) {
                if (line.size() < kLineUnits)
                    line += unit;
            } else if (!line.empty()) {
                dict.ParseLine(line);
                line.clear();
            }
        }
    }
    if (!line.empty())
        dict.ParseLine(line);
}

}  // namespace

// ---- rules and their lists --------------------------------------------------------------------

QivReplaceListItem::QivReplaceListItem(QivReplaceList* owner_) : owner(owner_) {
    LinkLast(owner->first, owner->last, this);
    ++owner->count;
    owner->DropIndex();
}

QivReplaceListItem::~QivReplaceListItem() {
    Unlink(owner->first, owner->last, this);
    --owner->count;
    owner->DropIndex();
}

bool QivReplaceListItem::IsPrefix() const {
    const int n = text.Length();
    return n > 0 && text[n - 1] == u'*';
}

int QivReplaceListItem::MatchLength() const {
    return text.Length() - (IsPrefix() ? 1 : 0);
}

void QivReplaceList::Clear() {
    while (first != nullptr)
        delete first;
    DropIndex();
}

void QivReplaceList::DropIndex() {
    if (index.entries.empty())
        return;
    index.entries = {};
    trie.Clear();
}

void QivReplaceList::BuildIndex() {
    DropIndex();
    if (count == 0)
        return;
    index.entries.reserve(size_t(count));
    for (QivReplaceListItem* rule = first; rule != nullptr; rule = rule->next)
        index.entries.push_back(rule);
    MergeSortPointers(index, folded ? CompareFolded : CompareExact, nullptr);
    trie.Build(index, folded);
}

// ---- the dictionary ---------------------------------------------------------------------------

QivReplaceDict::QivReplaceDict(QivReplace* owner_) : owner(owner_) {
    LinkLast(owner->firstDict, owner->lastDict, this);
}

QivReplaceDict::~QivReplaceDict() {
    Unlink(owner->firstDict, owner->lastDict, this);
}

QivReplaceListItem* QivReplaceDict::ParseLine(std::u16string_view line) {
    indexStale = 1;
    // The separator is the first "=" that is not one of a pair; a pair in the text is one "=".
    std::u16string text;
    size_t separator = std::u16string_view::npos;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != u'=') {
            text += line[i];
        } else if (i + 1 < line.size() && line[i + 1] == u'=') {
            text += u'=';
            ++i;
        } else {
            separator = i;
            break;
        }
    }
    if (separator == std::u16string_view::npos || text.empty())
        return nullptr;
    // Leading marks: "$" exact, then "*" anywhere; doubled, each stands for itself.
    std::u16string_view rest = text;
    bool exactRule = false;
    bool anywhereRule = false;
    if (rest[0] == u'$') {
        if (rest.size() == 1)
            return nullptr;
        exactRule = rest[1] != u'$';
        rest.remove_prefix(1);
    }
    if (rest[0] == u'*') {
        if (rest.size() == 1)
            return nullptr;
        anywhereRule = rest[1] != u'*';
        rest.remove_prefix(1);
    }
    QivReplaceList& list = exactRule ? (anywhereRule ? exactAnywhere : exact) : (anywhereRule ? anywhere : plain);
    auto* rule = new QivReplaceListItem(&list);
    rule->text = QivWideString(rest);
    rule->pronunciation = QivWideString(line.substr(separator + 1));
    return rule;
}

void QivReplaceDict::LoadFile() {
    if (loadPending != 0) {
        ReadDictionaryFile();
        loadPending = 0;
    }
    BuildIndexes();
}

void QivReplaceDict::ReadDictionaryFile() {
    loadFailure = QivDictLoadFailure::None;
    const int handle = OpenExistingFile(path, false);
    if (handle == platform::kInvalidHandle) {
        loadFailure = QivDictLoadFailure::NoFile;
        return;
    }
    QivReplaceList* lists[] = {&plain, &anywhere, &exact, &exactAnywhere};
    QivReplaceListItem* lastBefore[] = {plain.last, anywhere.last, exact.last, exactAnywhere.last};
    try {
        QivFile file;
        file.Attach(handle, kClusterExponent, kClusterCount);
        if (file.ReadU16At(0) != 0xFEFF) {
            loadFailure = QivDictLoadFailure::NoByteOrderMark;
            return;
        }
        ParseLines(file, *this);
    } catch (const QivFileError&) {
        // Nothing half read stays: the rules this load added go again.
        for (size_t i = 0; i < std::size(lists); ++i) {
            while (lists[i]->last != lastBefore[i])
                delete lists[i]->last;
        }
        loadFailure = QivDictLoadFailure::ReadError;
    }
}

void QivReplaceDict::BuildIndexes() {
    for (QivReplaceList* list : {&plain, &anywhere, &exact, &exactAnywhere}) {
        if (!list->HasIndex())
            list->BuildIndex();
    }
    indexStale = 0;
}

int QivReplaceDict::CompareRule(const QivReplaceListItem* rule, const QivReplaceSymb* c, bool folded) {
    const char16_t* t = rule->text.CStr();
    const int n = rule->MatchLength();
    for (int i = 0; i < n; ++i, c = c->next) {
        if (c == nullptr)
            return 1;
        char16_t a = t[i];
        char16_t b = c->unit;
        if (folded) {
            a = UpperMap[a];
            b = UpperMap[b];
        }
        if (a != b)
            return a < b ? -1 : 1;
    }
    if (rule->IsPrefix() || c == nullptr)
        return 0;
    // The rule only begins a longer word.
    return IsLetterOrDigit(c->unit) ? -1 : 0;
}

QivReplaceSymb* QivReplaceDict::ReplaceAt(QivReplaceSymb* c, QivReplaceList& list) {
    const int count = list.index.Count();
    if (count == 0)
        return c;
    // The trie knows every rule that matches here; most characters have none.
    const int firstMatch = list.trie.FirstMatch(c);
    if (firstMatch < 0)
        return c;
    // The bisection's candidate wins where it matches. The comparison is not ordered over the
    // index (a rule that a letter follows sorts below its text, a final "*" before longer texts),
    // so where it does not, the first matching rule in index order applies.
    const QivReplaceListItem* rule = list.IndexItem(firstMatch);
    const int candidate = SearchSortedPointers(list.index, c, CompareRuleWithText, &list);
    if (candidate >= 0 && candidate < count) {
        const QivReplaceListItem* found = list.IndexItem(candidate);
        if (found->MatchLength() > 0 && CompareRule(found, c, list.folded) == 0)
            rule = found;
    }
    return Replace(c, *rule);
}

void QivReplaceDict::Apply() {
    QivReplaceSymb* c = owner->firstSymb;
    while (c != nullptr) {
        while (c != nullptr && c->IsMarker())
            c = c->next;
        if (c == nullptr)
            return;
        const int64_t run = c->position;
        bool atRunStart = true;
        while (c != nullptr && c->position == run) {
            QivReplaceSymb* after = c;
            if (atRunStart) {
                atRunStart = false;
                after = ReplaceAt(c, exact);
                if (after == c)
                    after = ReplaceAt(c, plain);
                if (after != c) {
                    c = after;
                    continue;
                }
            }
            after = ReplaceAt(c, exactAnywhere);
            if (after == c)
                after = ReplaceAt(c, anywhere);
            c = after != c ? after : c->next;
        }
    }
}
