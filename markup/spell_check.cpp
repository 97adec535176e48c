/*
 * Pairs dictionaries with code pages to find a text's encoding and language, and looks words up in
 * packed character trees. The detector's constructor lists the code pages; dictionaries are added
 * next and given their code pages and keywords, and PrepareTasks then builds a task per candidate
 * code page. Once the tasks carry scores, BestTask and BestDictionary pick the highest. Tasks
 * point at code page entries and dictionaries, so a change to either list deletes the tasks.
 * SetCodepages does not, so it must run before PrepareTasks to have an effect.
 */
#include "markup/spell_check.h"

#include <limits>
#include <set>
#include <string>
#include <utility>

#include "common/text/char_tables.h"
#include "common/base/linked_list.h"
#include "common/base/little_endian.h"
#include "common/text/wide_text.h"

// ---- character table ------------------------------------------------------------------------------

namespace {

// Both ends belong to the range.
struct UnitRange {
    char16_t first;
    char16_t last;
};

// ASCII punctuation and digits, Latin-1 signs, typographic and mathematical signs.
constexpr UnitRange kSeparators[] = {
    {0x0021, 0x0040}, {0x005B, 0x005F}, {0x007B, 0x007E}, {0x00A1, 0x00AC}, {0x00AE, 0x00B3},
    {0x00B5, 0x00BF}, {0x00D7, 0x00D7}, {0x00F7, 0x00F7}, {0x2017, 0x2017}, {0x201C, 0x201E},
    {0x2020, 0x2022}, {0x2026, 0x2026}, {0x2030, 0x2030}, {0x2039, 0x203A}, {0x203C, 0x203C},
    {0x203E, 0x203E}, {0x2044, 0x2044}, {0x207F, 0x207F}, {0x20A3, 0x20A4}, {0x20A7, 0x20A7},
    {0x20AA, 0x20AC}, {0x2105, 0x2105}, {0x2113, 0x2113}, {0x2116, 0x2116}, {0x2122, 0x2122},
    {0x2126, 0x2126}, {0x212E, 0x212E}, {0x2153, 0x2154}, {0x215B, 0x215E}, {0x2190, 0x2195},
    {0x21A8, 0x21A8}, {0x2202, 0x2202}, {0x2206, 0x2206}, {0x220F, 0x220F}, {0x2211, 0x2212},
    {0x2215, 0x2215}, {0x2219, 0x221A}, {0x221E, 0x221F}, {0x2229, 0x2229}, {0x222B, 0x222B},
    {0x2248, 0x2248}, {0x2260, 0x2261}, {0x2264, 0x2265}, {0x2302, 0x2302}, {0x2310, 0x2310},
    {0x2320, 0x2321}};

// The replacements are ASCII characters above 31 (39 and 45), because the word methods take a
// table value above 31 as a character to put in the unit's place.
struct LookAlike {
    char16_t unit;
    uint8_t replacement;
};

constexpr LookAlike kLookAlikes[] = {
    {0x0060, '\''}, {0x00B4, '\''}, {0x2018, '\''}, {0x2019, '\''}, {0x201A, '\''}, {0x201B, '\''},
    {0x2032, '\''}, {0x2033, '\''}, {0x2013, '-'},  {0x2014, '-'},  {0x2015, '-'}};

// Runs at compile time, so a listed unit beyond the table's size stops the build. Units in neither
// list stay 0. The lists share no unit at present; one put in both would end as a look-alike,
// since that loop runs last.
constexpr std::array<uint8_t, QivSpellCheck::kCharTableSize> BuildCharTable() {
    std::array<uint8_t, QivSpellCheck::kCharTableSize> table{};
    for (const UnitRange& range : kSeparators)
        for (unsigned unit = range.first; unit <= range.last; ++unit)
            table[unit] = QivSpellCheck::kSeparator;
    for (const LookAlike& lookAlike : kLookAlikes)
        table[lookAlike.unit] = lookAlike.replacement;
    return table;
}

constexpr std::array<uint8_t, QivSpellCheck::kCharTableSize> kCharTable = BuildCharTable();

}  // namespace

const std::array<uint8_t, QivSpellCheck::kCharTableSize>& QivSpellCheck::CharTable() {
    return kCharTable;
}

// ---- detector ---------------------------------------------------------------------------------------

QivSpellCheck::QivSpellCheck() : QivSpellCheck(platform::SystemCodePages()) {}

QivSpellCheck::QivSpellCheck(std::span<const platform::CodePageInfo> systemCodePages) {
    for (const platform::CodePageInfo& info : systemCodePages)
        if (info.codePage >= 16 && info.codePage <= 65535)
            AddCodepage(int32_t(info.codePage), info.maxCharSize, info.name);
    defaultCodepage = FindCodepage(int(platform::kAnsiCodePage));
    if (!defaultCodepage)
        defaultCodepage = AddStandIn(0, platform::kAnsiCodePage);
    if (!FindCodepage(int(platform::kOemCodePage)))
        AddStandIn(1, platform::kOemCodePage);
    if (!FindCodepage(int(platform::kMacCodePage)))
        AddStandIn(2, platform::kMacCodePage);
    // A negative number marks a Unicode form. PrepareTasks relies on the sign to pair these
    // entries with the whole list of dictionaries.
    AddCodepage(-1, 2, "      (Unicode)");
    AddCodepage(-2, 2, "      (Unicode Big Endian)");
    AddCodepage(-3, 4, "      (UTF-8)");
    AddCodepage(-4, 4, "      (UTF-32)");
    QivSpellCheckCodepage* utf32BigEndian = AddCodepage(-5, 4, "      (UTF-32 Big Endian)");
    if (!defaultCodepage)
        defaultCodepage = utf32BigEndian;
}

QivSpellCheck::~QivSpellCheck() {
    // The order matters: tasks point at dictionaries and code pages, and dictionary records point
    // at code pages. Deleting a dictionary also calls Unlink, whose DeleteTasks walks the code
    // page list, so that list must go last.
    DeleteTasks();
    while (firstDict)
        delete firstDict;  // takes itself out of the list
    while (QivSpellCheckCodepage* entry = firstCodepage) {
        ::Unlink(firstCodepage, lastCodepage, entry);
        delete entry;
    }
}

QivSpellCheckCodepage* QivSpellCheck::AddCodepage(int32_t number, int32_t maxCharLength, const std::string& name) {
    DeleteTasks();
    auto* entry = new QivSpellCheckCodepage;
    entry->owner = this;
    entry->number = number;
    entry->maxCharLength = maxCharLength;
    entry->name = name;
    LinkLast(firstCodepage, lastCodepage, entry);
    return entry;
}

// The entry gets the small number given, not codePage, while its name and character length come
// from the platform. Null when the platform cannot describe the page.
QivSpellCheckCodepage* QivSpellCheck::AddStandIn(int32_t number, unsigned codePage) {
    platform::CodePageInfo info{};
    if (!platform::GetCodePageInfo(codePage, info))
        return nullptr;
    return AddCodepage(number, info.maxCharSize, info.name);
}

QivSpellCheckCodepage* QivSpellCheck::FindCodepage(int number) const {
    for (QivSpellCheckCodepage* entry = firstCodepage; entry; entry = entry->next)
        if (entry->number == number)
            return entry;
    return nullptr;
}

// ---- dictionaries -----------------------------------------------------------------------------------

QivSpellCheckDict* QivSpellCheck::AddDictionary(const uint8_t* bytes, int length) {
    // The low four bits of the first byte must be 0, and at least one byte of word list must
    // follow it.
    if (!bytes || length < 2 || (bytes[0] & 0x0F) != 0)
        return nullptr;
    auto copy = std::make_shared<const std::vector<uint8_t>>(bytes, bytes + length);
    // The span stays valid when copy is moved on the next line: the move hands over the pointer,
    // while the vector stays where it is.
    const std::span<const uint8_t> record(*copy);
    return AddDictionary(record, std::move(copy));
}

// Takes the record without copying it, so its bytes must stay in place for as long as keeper is
// held.
QivSpellCheckDict* QivSpellCheck::AddDictionary(std::span<const uint8_t> record, std::shared_ptr<const void> keeper) {
    if (record.size() < 2 || (record[0] & 0x0F) != 0)
        return nullptr;
    DeleteTasks();
    // The constructor splits the first byte: bits 4 and 5 plus 2 give the entry width, 2 to 5
    // bytes, and bit 7 says that words are stored back to front. 0x90 means width 3, reversed.
    // Offsets in the word list count from the byte after it.
    auto* dictionary = new QivSpellCheckDict(this, record, std::move(keeper));
    LinkLast(firstDict, lastDict, dictionary);
    return dictionary;
}

// Called from the dictionary's destructor. Tasks and lastFound may still point at the dictionary,
// so both are dropped here; the object itself is not deleted.
void QivSpellCheck::Unlink(QivSpellCheckDict* dictionary) {
    DeleteTasks();
    if (lastFound == dictionary)
        lastFound = nullptr;
    ::Unlink(firstDict, lastDict, dictionary);
}

QivSpellCheckDict* QivSpellCheck::FindDictionary(const QivWideString& name) {
    // The wanted name is trimmed, the stored one is not. An empty name is refused, as it would
    // match a dictionary whose language was not set.
    const QivWideString wanted = StrTrim(name);
    if (wanted.IsEmpty())
        return nullptr;
    const auto matches = [&wanted](const QivSpellCheckDict* d) {
        return WideCompareNoCase(d->language.CStr(), d->language.Length(), wanted.CStr(), wanted.Length()) == 0;
    };
    if (lastFound && matches(lastFound))
        return lastFound;
    for (QivSpellCheckDict* d = firstDict; d; d = d->next)
        if (matches(d))
            return lastFound = d;
    return nullptr;
}

// Compares paths, with neither side trimmed; an empty path finds the first dictionary without one.
QivSpellCheckDict* QivSpellCheck::FindDictionaryByName(const QivWideString& path) const {
    for (QivSpellCheckDict* d = firstDict; d; d = d->next)
        if (WideCompareNoCase(d->path.CStr(), d->path.Length(), path.CStr(), path.Length()) == 0)
            return d;
    return nullptr;
}

// ---- words ------------------------------------------------------------------------------------------

QivWideString QivSpellCheck::NormalizeWord(const QivWideString& text) {
    QivWideString out = text;
    // Replaces unit for unit, so length and positions stay the same: U+2019 becomes an apostrophe
    // and U+2014 a hyphen.
    for (int i = 0; i < out.Length(); ++i)
        if (out[i] < kCharTableSize && kCharTable[out[i]] > 31)
            out[i] = kCharTable[out[i]];
    return out;
}

QivWideString QivSpellCheck::PrepareWord(const QivWideString& text, int& cut) {
    std::u16string word;
    PrepareWord(text.View(), word, cut);
    return QivWideString(std::u16string_view(word));
}

// word is resized before text is read, so text must not view word's own storage. cut receives the
// number of units dropped from both ends together: with 7 units and one refused at each end, first
// is 1, last is 6 and cut is 2. Units refused by IsWordChar inside the word stay.
void QivSpellCheck::PrepareWord(std::u16string_view text, std::u16string& word, int& cut) {
    // NormalizeWord and StrUpperCase in one pass.
    const int n = int(text.size());
    int first = 0;
    int last = n;
    word.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        char16_t unit = text[size_t(i)];
        if (unit < kCharTableSize && kCharTable[unit] > 31)
            unit = kCharTable[unit];
        word[size_t(i)] = UpperMap[unit];
    }
    // Without any word character first reaches n, the second loop stops at once, cut is n and word
    // ends up empty.
    while (first < last && !IsWordChar(word[size_t(first)]))
        ++first;
    while (last > first && !IsWordChar(word[size_t(last - 1)]))
        --last;
    cut = n - (last - first);
    // The tail goes first: last counts from the untrimmed start, and erasing the front would shift
    // it.
    word.resize(size_t(last));
    word.erase(0, size_t(first));
}

// ---- tasks ------------------------------------------------------------------------------------------

QivSpellCheckTask::~QivSpellCheckTask() {
    while (QivSpellCheckTaskDict* taskDict = firstDict) {
        Unlink(firstDict, lastDict, taskDict);
        delete taskDict;
    }
}

QivSpellCheckTaskDict* QivSpellCheckTask::AddDict(QivSpellCheckDict* dictionary, bool notAllowed) {
    auto* taskDict = new QivSpellCheckTaskDict;
    taskDict->owner = this;
    taskDict->dictionary = dictionary;
    taskDict->notAllowed = notAllowed;
    // The slot moves on by one for every dictionary that precedes this one in the detector's list,
    // so a dictionary has the same slot in each task. That holds while the list stays unchanged.
    for (const QivSpellCheckDict* d = owner ? owner->firstDict : nullptr; d && d != dictionary; d = d->next)
        ++taskDict->slot;
    LinkLast(firstDict, lastDict, taskDict);
    return taskDict;
}

bool QivSpellCheckTask::HasDict(const QivSpellCheckDict* dictionary) const {
    for (const QivSpellCheckTaskDict* taskDict = firstDict; taskDict; taskDict = taskDict->next)
        if (taskDict->dictionary == dictionary)
            return true;
    return false;
}

// Overwrites entry->task, so the entry should have no task yet; PrepareTasks clears these pointers
// first and reuses a task it finds.
QivSpellCheckTask* QivSpellCheck::AddTask(QivSpellCheckCodepage* entry) {
    auto* task = new QivSpellCheckTask;
    task->owner = this;
    task->codepage = entry;
    entry->task = task;
    LinkLast(firstTask, lastTask, task);
    return task;
}

void QivSpellCheck::DeleteTasks() {
    // Counted up even when there is no task to delete. A changed number means that task pointers
    // taken before are no longer valid.
    ++tasksGeneration;
    while (QivSpellCheckTask* task = firstTask) {
        ::Unlink(firstTask, lastTask, task);
        delete task;
    }
    // These pointers would otherwise lead to the tasks just deleted.
    for (QivSpellCheckCodepage* entry = firstCodepage; entry; entry = entry->next)
        entry->task = nullptr;
    for (QivSpellCheckDict* d = firstDict; d; d = d->next)
        d->documentCount = 0;
}

void QivSpellCheck::PrepareTasks(QivSpellCheckCodepage* forced) {
    DeleteTasks();
    if (!firstDict)
        return;
    // With a forced code page there is one candidate, and the code pages that the dictionaries
    // list are ignored.
    if (forced) {
        QivSpellCheckTask* task = AddTask(forced);
        for (QivSpellCheckDict* d = firstDict; d; d = d->next)
            task->AddDict(d, false);
        return;
    }
    // A Unicode form can hold text of any language, so no dictionary is ruled out here.
    for (QivSpellCheckCodepage* entry = firstCodepage; entry; entry = entry->next) {
        if (entry->number >= 0)
            continue;
        QivSpellCheckTask* task = AddTask(entry);
        for (QivSpellCheckDict* d = firstDict; d; d = d->next)
            task->AddDict(d, false);
    }
    for (QivSpellCheckDict* d = firstDict; d; d = d->next)
        for (QivSpellCheckDictCodepage* record = d->firstCodepage; record; record = record->next) {
            // The detector has no such code page, so no text can be tried with it.
            if (!record->entry)
                continue;
            // Dictionaries that list the same code page share its task.
            QivSpellCheckTask* task = record->entry->task ? record->entry->task : AddTask(record->entry);
            if (!task->HasDict(d))
                task->AddDict(d, false);
        }
    // The rest join as not allowed, after the allowed ones; BestDictionary depends on that order.
    // If A lists 1251 and B lists 1252, the 1251 task holds A, then B as not allowed.
    for (QivSpellCheckTask* task = firstTask; task; task = task->next)
        for (QivSpellCheckDict* d = firstDict; d; d = d->next)
            if (!task->HasDict(d))
                task->AddDict(d, true);
}

// Clears scores for another text but keeps the tasks, their slots and the dictionaries'
// documentCount, which DeleteTasks resets.
void QivSpellCheck::ResetCounts() {
    for (QivSpellCheckTask* task = firstTask; task; task = task->next) {
        task->score = 0;
        for (QivSpellCheckTaskDict* taskDict = task->firstDict; taskDict; taskDict = taskDict->next) {
            taskDict->score = 0;
            taskDict->knownWords = 0;
        }
    }
}

QivSpellCheckCodepage* QivSpellCheck::BestTask() const {
    const QivSpellCheckTask* best = nullptr;
    // Only a higher score replaces the best, so a tie goes to the earlier task. Unless a code page
    // is forced, the Unicode tasks are made first and win ties.
    for (const QivSpellCheckTask* task = firstTask; task; task = task->next)
        if (!best || task->score > best->score)
            best = task;
    return best ? best->codepage : nullptr;
}

QivSpellCheckDict* QivSpellCheck::BestDictionary(const QivSpellCheckCodepage* entry) const {
    if (!entry || !entry->task)
        return nullptr;
    const QivSpellCheckTaskDict* best = nullptr;
    // Stops at the first dictionary not allowed, as PrepareTasks puts those last. Their scores
    // cannot win, and a task without an allowed dictionary gives null.
    for (const QivSpellCheckTaskDict* taskDict = entry->task->firstDict; taskDict && !taskDict->notAllowed;
         taskDict = taskDict->next)
        if (!best || taskDict->score > best->score)
            best = taskDict;
    return best ? best->dictionary : nullptr;
}

QivWideString QivSpellCheck::BestLanguage(const QivSpellCheckCodepage* entry) const {
    const QivSpellCheckDict* dictionary = BestDictionary(entry);
    return dictionary ? dictionary->language : QivWideString();
}

// ---- one dictionary ---------------------------------------------------------------------------------

QivSpellCheckDict::QivSpellCheckDict(QivSpellCheck* owner, std::span<const uint8_t> record,
                                     std::shared_ptr<const void> keeper)
    : owner(owner),
      words(record.subspan(1)),
      entryWidth(((record[0] >> 4) & 3) + 2),
      reversed((record[0] & 0x80) != 0),
      wordsKeeper_(std::move(keeper)) {}

QivSpellCheckDict::~QivSpellCheckDict() {
    // The owner is told first, while this object is still whole and linked into its list.
    if (owner)
        owner->Unlink(this);
    ClearCodepages();
    ClearKeywords();
}

void QivSpellCheckDict::ClearCodepages() {
    while (QivSpellCheckDictCodepage* record = firstCodepage) {
        Unlink(firstCodepage, lastCodepage, record);
        delete record;
    }
}

void QivSpellCheckDict::ClearKeywords() {
    while (QivSpellCheckDictKeyword* keyword = firstKeyword) {
        Unlink(firstKeyword, lastKeyword, keyword);
        delete keyword;
    }
}

void QivSpellCheckDict::SetCodepages(const std::string& text) {
    ClearCodepages();
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    constexpr int64_t kLargest = std::numeric_limits<int32_t>::max();
    size_t i = 0;
    // Digit runs are the numbers and anything else separates them, so "1251, 1252;1251" gives 1251
    // and 1252, and a minus sign is ignored.
    while (i < text.size()) {
        if (!isDigit(text[i])) {
            ++i;
            continue;
        }
        int64_t value = 0;
        // Past the limit the remaining digits are still consumed but no longer added. The run is
        // thus skipped as a whole, and value cannot overflow 64 bits.
        for (; i < text.size() && isDigit(text[i]); ++i)
            if (value <= kLargest)
                value = value * 10 + (text[i] - '0');
        // A run too large for the number field is skipped rather than wrapped: a wrapped value
        // could name one of the Unicode entries.
        if (value <= 0 || value > kLargest)
            continue;
        bool listed = false;
        for (const QivSpellCheckDictCodepage* record = firstCodepage; record && !listed; record = record->next)
            listed = record->number == value;
        if (listed)
            continue;
        auto* record = new QivSpellCheckDictCodepage;
        record->owner = this;
        record->number = int32_t(value);
        // Looked up once, here: the record is kept with a null entry when the detector lacks the
        // page, and a code page added later is not picked up.
        record->entry = owner ? owner->FindCodepage(int(value)) : nullptr;
        LinkLast(firstCodepage, lastCodepage, record);
    }
}

// A keyword twice in a group (letter case aside) is kept once; the set of those taken keeps a
// long list linear.
void QivSpellCheckDict::SetKeywords(const QivWideString& text) {
    ClearKeywords();
    std::set<std::pair<int32_t, std::u16string>> taken;
    const std::u16string_view units = text.View();
    size_t i = 0;
    while (i < units.size()) {
        // Blanks and control characters before a line are skipped, which also passes over empty
        // lines. The line itself runs to the next unit below a space, so spaces within it stay.
        while (i < units.size() && units[i] <= u' ')
            ++i;
        const size_t start = i;
        while (i < units.size() && units[i] >= u' ')
            ++i;
        const QivWideString line(units.substr(start, i - start));
        // The position counts from 1, with 0 for none, while SubString counts from 0. In "3=cat"
        // equals is 2: the word starts at index 2 and the group is the 1 unit before the sign.
        // Without a sign the trimmed line is the word and its group is -1. Blanks after the sign
        // stay in the word.
        const int equals = WideFindChar(line.CStr(), line.Length(), u'=', 1);
        QivWideString word = equals ? line.SubString(equals, line.Length()) : StrTrim(line);
        const int32_t number = equals ? StrTrim(line.SubString(0, equals - 1)).ToInt(-1) : -1;
        if (word.IsEmpty())
            continue;
        std::u16string folded(word.View());
        for (char16_t& c : folded)
            c = UpperMap[c];
        // The set holds the upper-case form, while the stored keyword keeps the spelling of its
        // first occurrence.
        if (!taken.emplace(number, std::move(folded)).second)
            continue;
        auto* keyword = new QivSpellCheckDictKeyword;
        keyword->owner = this;
        keyword->word = std::move(word);
        keyword->number = number;
        LinkLast(firstKeyword, lastKeyword, keyword);
    }
}

// ---- word lookup ------------------------------------------------------------------------------------

namespace {

// A node of a packed word list, checked to lie inside it.
struct TrieNode {
    size_t chars = 0;    // offset of the characters
    size_t entries = 0;  // offset of the entries
    uint32_t count = 0;
};

// The node at offset `at`; false when its count, characters or entries pass the list's end.
bool ReadNode(std::span<const uint8_t> list, size_t at, int width, TrieNode& node) {
    // A node is a count of 1 to 3 bytes, then that many 2-byte characters, then as many entries of
    // width bytes.
    const size_t size = list.size();
    if (at >= size)
        return false;
    const uint32_t b = list[at];
    size_t header = 1;
    // The first byte's top bits choose the count's length, and the added constants make the ranges
    // adjoin: 1 to 128, 129 to 16512, then 16513 and up. 0x02 means 3, and 0x81 0x05 means 0x105 +
    // 129 = 390. A count of 0 cannot be written.
    if (b < 0x80) {
        node.count = b + 1;
    } else if (b < 0xC0) {
        header = 2;
        if (at + header > size)
            return false;
        node.count = ((b & 0x3F) << 8 | list[at + 1]) + 129;
    } else {
        header = 3;
        if (at + header > size)
            return false;
        node.count = ((b & 0x3F) << 16 | uint32_t(list[at + 1]) << 8 | list[at + 2]) + 16513;
    }
    node.chars = at + header;
    node.entries = node.chars + 2 * size_t(node.count);
    // The entries follow the characters, so this one test covers both. The node's fields are
    // already set when it fails and must not be used then.
    return node.entries + size_t(node.count) * size_t(width) <= size;
}

// The index of unit among the node's characters, -1 when absent.
int64_t FindUnit(std::span<const uint8_t> list, const TrieNode& node, char16_t unit) {
    // A binary search, so the characters must be stored in ascending order of their code units.
    // The bounds are signed because high drops to -1 when unit is below the first character.
    int64_t low = 0;
    int64_t high = int64_t(node.count) - 1;
    while (low <= high) {
        const int64_t middle = (low + high) / 2;
        const size_t at = node.chars + 2 * size_t(middle);
        const char16_t c = char16_t(GetLE16(&list[at]));
        if (c == unit)
            return middle;
        if (c < unit)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

// Entries are little-endian, so the bytes are taken from the last to the first: 34 12 80 gives
// 0x801234. The largest width, 5 bytes, fits the result.
uint64_t ReadEntry(std::span<const uint8_t> list, const TrieNode& node, int64_t index, int width) {
    const size_t at = node.entries + size_t(index) * size_t(width);
    uint64_t value = 0;
    for (int k = width - 1; k >= 0; --k)
        value = value << 8 | list[at + size_t(k)];
    return value;
}

}  // namespace

std::u16string QivSpellCheckDict::FirstChars() const {
    std::u16string chars;
    TrieNode node;
    if (words.empty() || !ReadNode(words, 0, entryWidth, node))
        return chars;
    // The root node lies at offset 0. In a reversed dictionary its characters are the words' last
    // letters.
    for (uint32_t i = 0; i < node.count; ++i)
        chars += char16_t(GetLE16(&words[node.chars + 2 * size_t(i)]));
    return chars;
}

bool QivSpellCheckDict::Contains(std::u16string_view word) const {
    const int n = int(word.size());
    if (words.empty() || n == 0)
        return false;
    // The lower bits of an entry hold a biased offset, and the bit above them tells that a word
    // ends here. That bit is 15 for width 2, 23 for width 3 and 31 for widths 4 and 5, where a
    // fifth byte plays no part. No letter case is folded in this method.
    const int valueBits = entryWidth >= 4 ? 31 : 8 * entryWidth - 1;
    const uint64_t valueMask = (uint64_t(1) << valueBits) - 1;
    const int64_t bias = int64_t(1) << (valueBits - 1);
    size_t at = 0;
    for (int i = 0; i < n; ++i) {
        char16_t unit = reversed ? word[size_t(n - 1 - i)] : word[size_t(i)];
        if (unit == 0x2018 || unit == 0x2019)
            unit = u'\'';
        TrieNode node;
        if (!ReadNode(words, at, entryWidth, node))
            return false;
        const int64_t index = FindUnit(words, node, unit);
        if (index < 0)
            return false;
        const uint64_t entry = ReadEntry(words, node, index, entryWidth);
        // Reaching the last character is not enough: "CA" may exist just as the start of "CAT".
        // The flag decides.
        if (i == n - 1)
            return (entry >> valueBits & 1) != 0;
        // Offsets count from the start of the current node. With width 2 the bias is 16384, so a
        // value of 16400 leads 16 bytes on and 16368 leads 16 bytes back.
        const int64_t offset = int64_t(entry & valueMask) - bias;
        // An offset of 0 means that no longer word continues here. One that leads before the
        // list's start is refused, since the sum would wrap as a size. Steps back cannot loop
        // endlessly, because each uses up a character of the word.
        if (offset == 0 || offset < -int64_t(at))
            return false;
        at = size_t(int64_t(at) + offset);  // ReadNode checks it against the end
    }
    return false;
}
