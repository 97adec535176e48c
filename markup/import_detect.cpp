// The choice of a document's code page and language: byte-order marks, the charset a markup
// head declares, the e-book text header, and scoring samples of the document decoded in every
// candidate code page against the language dictionaries.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "common/text/wide_text.h"
#include "markup/import_engine.h"
#include "markup/import_internal.h"

namespace {

// Each sample step decodes this many characters (the head scan fewer).
constexpr int kSampleStep = 4096;
constexpr int kHeadStep = 256;
// A sample ends when its words reach the limit or, whatever they came to (tags, undecodable
// bytes, blank lines), its characters reach this many times the limit.
constexpr int64_t kSampleCharacters = 4;
// A tag that runs longer than this without ">" is scored as garbage.
constexpr int kLongestTag = 8192;
// A declared charset that leaves more than one character in this many undecodable is plainly
// not the document's.
constexpr int64_t kUndecodableShare = 50;
// A suggested language gives way only to a language that knows at least this many words of the
// sample and twice as many as the suggested one: fewer words tell too little.
constexpr int32_t kSureWords = 16;
// ... or to one that knows this many words where the suggested one knows none (a Russian text
// written with an English default language). Below it a few words, a heading or a name, in
// another language leave the suggestion standing.
constexpr int32_t kFewWords = 8;

bool EqualsNoCase(const QivWideString& a, std::u16string_view b) {
    return WideCompareNoCase(a.CStr(), a.Length(), b.data(), int(b.size())) == 0;
}

void Penalise(QivSpellCheckTask* task, int amount) {
    task->score -= amount;
    for (QivSpellCheckTaskDict* taskDict = task->firstDict; taskDict; taskDict = taskDict->next)
        taskDict->score -= amount;
}

// A hash of a word's units for the word memo; its low bits pick the slot.
uint64_t WordHash(std::u16string_view text) {
    uint64_t h = 0x9E3779B97F4A7C15u ^ text.size();
    for (const char16_t unit : text)
        h = (h ^ unit) * 0xFF51AFD7ED558CCDu;
    return h ^ (h >> 29);
}

// The detector's number of a Windows number that names a Unicode form.
int DetectorNumber(int codePage) {
    switch (codePage) {
    case 1200:
        return -1;
    case 1201:
        return -2;
    case 65001:
        return -3;
    case 12000:
        return -4;
    case 12001:
        return -5;
    default:
        return codePage;
    }
}

}  // namespace

// ---- samples ----------------------------------------------------------------------------------

// A sample is decoded after the items there are and scored from there on.
QivImport::SamplePoint QivImport::BeginSample() {
    SamplePoint point{currentChunk, chunkPosition, chainDecoded, lastItem, cursor};
    cursor = lastItem;
    return point;
}

// Everything the sample decoded goes; the decoding starts again where it stood.
void QivImport::EndSample(const SamplePoint& point) {
    while (lastItem != point.lastItem)
        DeleteItem(lastItem);
    currentChunk = point.chunk;
    chunkPosition = point.position;
    chainDecoded = point.chainDecoded;
    charCount = 0;
    charClass = 0;
    cursor = point.cursor;
    ForgetDecoderState();
}

// ---- scoring ------------------------------------------------------------------------------------

int QivImport::ScoreSample(QivSpellCheckTask* task, bool markup) {
    int units = 0;
    QivImportItem* item = cursor ? cursor->next : firstItem;
    while (item) {
        budget.Step();
        if (item->kind != kItemText) {
            item = item->next;
            continue;
        }
        if (markup && item->text[0] == u'<') {
            if (!ScoreTag(task, item, units))
                return units;  // the tag runs past the sample: it is scored with the next one
            continue;
        }
        if (item->text.View().find(kHeaderStart) != std::u16string_view::npos) {
            if (ScoreHeader(item))
                return units;
            continue;
        }
        cursor = item;
        units += item->text.Length();
        ScoreWord(task, item);
        item = item->next;
    }
    return units;
}

// Passes over a tag from the item on; a stretch of more than kLongestTag units without ">" is
// garbage. False when the items end first.
bool QivImport::ScoreTag(QivSpellCheckTask* task, QivImportItem*& item, int& units) {
    int sum = 0;
    for (QivImportItem* p = item; p; p = p->next) {
        if (p->kind != kItemText)
            continue;
        sum += p->text.Length();
        const bool closed = importdetail::EndsWith(p->text.View(), u">");
        if (!closed && sum <= kLongestTag)
            continue;
        if (!closed) {
            units += sum;
            Penalise(task, sum);
        }
        cursor = p;
        item = p->next;
        return true;
    }
    return false;
}

// Reads an e-book text header from the item that holds its start line: the code page and the
// language it names. True when it names a code page; else item is where scoring goes on.
bool QivImport::ScoreHeader(QivImportItem*& item) {
    const size_t at = item->text.View().find(kHeaderStart);
    if (at > 0)
        item = SplitTextItem(item, int(at));
    QivImportItem* position = item;
    ReadItemLine(position);
    while (position) {
        QivImportItem* lineStart = position;
        const QivWideString line = StrTrim(ReadItemLine(position));
        const std::u16string_view text = line.View();
        if (text.starts_with(kKeyAuthor) || text.starts_with(kKeyTitle))
            continue;
        if (text.starts_with(kKeyCodepage)) {
            const int number = StrTrim(line.SubString(int(std::u16string_view(kKeyCodepage).size()), line.Length())).ToInt(-100);
            headerCodepage = spellCheck.FindCodepage(number);
        } else if (text.starts_with(kKeyLanguage)) {
            headerLanguage = StrTrim(line.SubString(int(std::u16string_view(kKeyLanguage).size()), line.Length()));
        } else {
            if (!text.starts_with(kHeaderFinish))
                position = lineStart;
            break;
        }
    }
    cursor = position ? position->previous : lastItem;
    item = position;
    return headerCodepage != nullptr;
}

// A word: damaged next to an undecodable character, else known to a dictionary or not.
void QivImport::ScoreWord(QivSpellCheckTask* task, QivImportItem* item) {
    const int damage = (item->previous && item->previous->kind == kItemControl) + (item->next && item->next->kind == kItemControl);
    ScoreText(task, item->text.View(), damage);
}

void QivImport::ScoreText(QivSpellCheckTask* task, std::u16string_view text, int damage) {
    if (damage > 0) {
        Penalise(task, damage + int(text.size()));
        return;
    }
    const WordAnswer answer = AnswerWord(text);
    if (answer.letters == 0)
        return;
    const auto knows = [&answer](const QivSpellCheckTaskDict* taskDict) {
        return (answer.known[taskDict->slot / 64] >> (taskDict->slot % 64) & 1) != 0;
    };
    bool known = false;
    for (QivSpellCheckTaskDict* taskDict = task->firstDict; taskDict; taskDict = taskDict->next) {
        if (!taskDict->notAllowed) {
            taskDict->score += answer.cut;
            if (knows(taskDict)) {
                taskDict->score += answer.letters;
                ++taskDict->knownWords;
                known = true;
            }
        } else if (known || (known = knows(taskDict))) {
            break;
        }
    }
    task->score += answer.cut + (known ? answer.letters : 0);
}

void QivImport::ForgetWords() {
    words_->Clear();
    words_->generation = spellCheck.tasksGeneration;
    words_->maskWords = 0;
    for (const QivSpellCheckDict* d = spellCheck.firstDict; d; d = d->next)
        ++words_->maskWords;
    words_->maskWords = (words_->maskWords + 63) / 64;
    words_->spare.assign(words_->maskWords, 0);
    WordMemo& memo = *words_;
    memo.firstChars.assign(QivSpellCheck::kCharTableSize, 0);
    memo.reversed = 0;
    int index = 0;
    for (const QivSpellCheckDict* d = spellCheck.firstDict; d && index < 64; d = d->next, ++index) {
        const uint64_t bit = uint64_t(1) << index;
        memo.reversed |= d->reversed ? bit : 0;
        for (const char16_t unit : d->FirstChars())
            if (unit < QivSpellCheck::kCharTableSize)
                memo.firstChars[unit] |= bit;
    }
}

// The text prepared as a word and which dictionaries know it, from the memo when it has met the
// text before in this run.
QivImport::WordAnswer QivImport::AnswerWord(std::u16string_view text) {
    WordMemo& memo = *words_;
    if (memo.generation != spellCheck.tasksGeneration)
        ForgetWords();
    const bool fits = text.size() <= size_t(WordMemo::kLongestWord);
    const uint64_t hash = fits ? WordHash(text) : 0;
    const size_t slot = fits ? memo.Slot(text, hash) : 0;
    if (fits && memo.slots[slot] != 0) {
        const WordMemo::Entry& e = memo.entries[memo.slots[slot] - 1];
        return {e.cut, e.letters, memo.masks.data() + e.mask};
    }
    WordMemo::Entry entry;
    entry.hash = hash;
    if (text.find(u'&') != std::u16string_view::npos)
        QivSpellCheck::PrepareWord(DecodeHtmlReferences(&entities, QivWideString(text)).View(), memo.prepared, entry.cut);
    else
        QivSpellCheck::PrepareWord(text, memo.prepared, entry.cut);
    const std::u16string_view word = memo.prepared;
    entry.letters = int32_t(word.size());
    const bool kept = fits && memo.entries.size() < WordMemo::kMostWords;
    uint64_t* mask = memo.spare.data();
    if (kept) {
        entry.mask = uint32_t(memo.masks.size());
        memo.masks.resize(memo.masks.size() + memo.maskWords);
        mask = memo.masks.data() + entry.mask;
    }
    std::fill(mask, mask + memo.maskWords, 0);
    if (entry.letters > 0) {
        const uint64_t candidates = memo.Begins(word.front(), ~memo.reversed) | memo.Begins(word.back(), memo.reversed);
        int index = 0;
        for (const QivSpellCheckDict* d = spellCheck.firstDict; d; d = d->next, ++index)
            if ((index >= 64 || (candidates >> index & 1)) && d->Contains(word))
                mask[index / 64] |= uint64_t(1) << (index % 64);
    }
    if (kept)
        memo.Add(slot, text, entry);
    return {entry.cut, entry.letters, mask};
}

// ---- scoring straight from the bytes -------------------------------------------------------------

namespace {

// FeedChar's character classes.
constexpr int kClassText = 0;
constexpr int kClassBlanks = 1;
constexpr int kClassLineEnd = 2;

// A task's scores as they stood before a try that may give up.
struct SavedScores {
    explicit SavedScores(QivSpellCheckTask* task) : task(task), score(task->score) {
        for (const QivSpellCheckTaskDict* d = task->firstDict; d; d = d->next)
            dicts.push_back({d->score, d->knownWords});
    }
    void Restore() const {
        task->score = score;
        auto it = dicts.begin();
        for (QivSpellCheckTaskDict* d = task->firstDict; d; d = d->next, ++it) {
            d->score = it->first;
            d->knownWords = it->second;
        }
    }
    QivSpellCheckTask* task;
    int32_t score;
    std::vector<std::pair<int32_t, int32_t>> dicts;
};

}  // namespace

// A plain-text sample scored without items: the bytes become the units the decoding feeds
// (ByteRun) and go through FeedChar's rules (with AddChar's and FlushChars'), sample step by
// sample step as DetectStatistically decodes them; each text item they would make is scored as
// ScoreSample would score it. A text is scored when the next item comes, which damages it if
// undecodable, or at the end of the step, where ScoreSample finds nothing after it yet. False,
// with the task's scores as they were, where the items are needed: characters pending, a chunk
// other than bytes ahead, or the e-book text header.
bool QivImport::ScoreBytes(QivSpellCheckTask* task, int limit) {
    ByteRun run;
    if (!OpenByteRun(run, task->codepage))
        return false;
    const SavedScores saved(task);
    const std::u16string_view header(kHeaderStart);
    std::u16string buffer(size_t(kCharBufferSize), u'\0');
    std::u16string held(size_t(kCharBufferSize), u'\0');
    int heldLength = -1;  // none
    bool heldAfterControl = false;
    bool headerFound = false;
    uint8_t lastKind = lastItem ? lastItem->kind : uint8_t(kItemEmpty);
    int cls = kClassText;
    int count = 0;
    int32_t units = 0;  // decodedUnits of the step
    int64_t decoded = 0;
    int64_t scored = 0;
    const auto score = [&](bool nextControl) {
        if (heldLength < 0)
            return;
        scored += heldLength;
        ScoreText(task, std::u16string_view(held.data(), size_t(heldLength)), int(heldAfterControl) + int(nextControl));
        heldLength = -1;
    };
    const auto emit = [&](uint8_t kind) {
        score(kind == kItemControl);
        lastKind = kind;
    };
    const auto flush = [&] {
        if (cls == kClassLineEnd) {
            emit(kItemLineEnd);
        } else if (cls == kClassBlanks) {
            emit(kItemBlanks);
        } else if (count > 0) {
            score(false);
            buffer.swap(held);
            heldLength = count;
            heldAfterControl = lastKind == kItemControl;
            lastKind = kItemText;
            headerFound = headerFound || std::u16string_view(held.data(), size_t(count)).find(header) != header.npos;
        }
        units += count;
        count = 0;
        cls = kClassText;
    };
    const auto add = [&](char16_t unit) {
        const bool highSurrogate = unit >= 0xD800 && unit <= 0xDBFF;
        if (count >= kCharBufferSize || (highSurrogate && count >= kCharBufferSize - 1))
            flush();
        buffer[size_t(count++)] = unit;
    };
    const auto feed = [&](char16_t unit) {
        if (unit == 0 || (unit >= 0x80 && unit <= 0x9F)) {
            flush();
            emit(kItemControl);
            ++units;
        } else if (unit == u' ') {
            if (cls != kClassBlanks)
                flush();
            cls = kClassBlanks;
            add(unit);
        } else if (unit == u'\t') {
            flush();
            emit(kItemTab);
            ++units;
        } else if (unit == u'\r' || unit == u'\n') {
            const bool crlf = unit == u'\n' && cls == kClassLineEnd && count > 0 && buffer[0] == u'\r';
            flush();
            if (!crlf) {
                cls = kClassLineEnd;
                add(unit);
            }
        } else if (unit < 0x20) {
            // ignored
        } else if (unit == u'<') {
            flush();
            add(unit);
        } else {
            if (cls != kClassText)
                flush();
            add(unit);
            if (unit == u'>')
                flush();
        }
    };
    size_t next = 0;  // the next unit of the run's slice
    for (bool end = false; !end;) {
        units = 0;
        bool full = false;  // the step ends before the unit at next
        for (;;) {
            if (next >= run.units.size()) {
                next = 0;
                if (!NextRunSlice(run))
                    break;
                continue;
            }
            if (run.checked[next] && units >= kSampleStep) {
                full = true;
                break;
            }
            feed(run.units[next++]);
        }
        if (!full) {
            flush();
            end = true;
        }
        score(false);
        decoded += units;
        if (headerFound) {
            saved.Restore();
            return false;
        }
        if (scored >= limit || decoded >= kSampleCharacters * limit)
            break;
    }
    return true;
}

// ---- code-page choice ----------------------------------------------------------------------------

QivSpellCheckCodepage* QivImport::ByteOrderMark() {
    const uint32_t bytes = PeekFirstBytes();
    int number = 0;
    if (bytes == 0x0000FEFFu)
        number = -4;
    else if (bytes == 0xFFFE0000u)
        number = -5;
    else if ((bytes & 0xFFFF) == 0xFEFF)
        number = -1;
    else if ((bytes & 0xFFFF) == 0xFFFE)
        number = -2;
    else if ((bytes & 0xFFFFFF) == 0xBFBBEF)
        number = -3;
    return number ? spellCheck.FindCodepage(number) : nullptr;
}

void QivImport::TakeDictionaryFlag(const QivWideString& language) {
    if (const QivSpellCheckDict* d = spellCheck.FindDictionary(language))
        languageFlag = d->reversed;
}

QivSpellCheckCodepage* QivImport::DetectCodepage(int limit, bool markup, QivWideString& language) {
    ForgetWords();
    language = QivWideString();
    contradictedCharset = QivWideString();
    QivSpellCheckCodepage* found = ByteOrderMark();
    if (markup && !found) {
        found = ScanHeadsForCharset(limit);
        if (found && BytesContradict(found, limit)) {
            contradictedCharset = declaredCharset;
            found = nullptr;
        }
    }
    if (found && markup && !documentLanguage.IsEmpty()) {
        SettleDeclaredLanguage(language);
        return found;
    }
    if (found) {
        DetectLanguage(limit, markup, language, found);
        TakeDictionaryFlag(language);
        return found;
    }
    return DetectStatistically(limit, markup, language);
}

// The head of the document read in each provisional code page in turn, until one finds a
// charset the system decodes or a head without one. A head that declares no language leaves
// the language declared before (by the package, or by an earlier document of the input).
QivSpellCheckCodepage* QivImport::ScanHeadsForCharset(int limit) {
    const QivWideString earlierLanguage = documentLanguage;
    const QivWideString earlierCode = declaredLanguageCode_;
    QivSpellCheckCodepage* found = nullptr;
    for (int number : {1250, -1, -2, -3, -4, -5}) {
        QivSpellCheckCodepage* provisional = spellCheck.FindCodepage(number);
        if (!provisional)
            continue;
        const SamplePoint point = BeginSample();
        const int result = ScanHtmlHead(provisional, limit);
        EndSample(point);
        if (result == 1)
            break;
        if (result != 0)
            continue;
        const int codePage = charsets.FindCodepage(declaredCharset);
        if (codePage < 1)
            continue;
        if ((found = spellCheck.FindCodepage(DetectorNumber(codePage))))
            break;
    }
    if (documentLanguage.IsEmpty()) {
        documentLanguage = earlierLanguage;
        declaredLanguageCode_ = earlierCode;
    }
    return found;
}

// Whether the bytes plainly contradict a declared code page: decoded in it, a sample of the
// document leaves more than a small share of its characters undecodable (a Windows-1251 book
// that an XML declaration calls UTF-8).
bool QivImport::BytesContradict(QivSpellCheckCodepage* codepage, int limit) {
    const SamplePoint point = BeginSample();
    int64_t characters = 0;
    for (;;) {
        const int result = DecodeChunks(codepage, kSampleStep);
        characters += decodedUnits;
        if (result > 0 || characters >= limit)
            break;
    }
    int64_t undecodable = 0;
    for (const QivImportItem* item = point.lastItem ? point.lastItem->next : firstItem; item; item = item->next)
        undecodable += item->kind == kItemControl;
    EndSample(point);
    return undecodable * kUndecodableShare > characters;
}

// The language a document declares, as a dictionary's language or an English language name. The
// head scan has made the document language a name already: the code it declared is read again.
void QivImport::SettleDeclaredLanguage(QivWideString& language) {
    QivWideString name;
    if (NameLanguage(declaredLanguageCode_.IsEmpty() ? documentLanguage : declaredLanguageCode_, name))
        documentLanguage = language = name;
}

QivSpellCheckCodepage* QivImport::DetectStatistically(int limit, bool markup, QivWideString& language) {
    for (QivSpellCheckTask* task = spellCheck.firstTask; task; task = task->next) {
        headerCodepage = nullptr;
        headerLanguage = QivWideString();
        const SamplePoint point = BeginSample();
        if (scoreFromBytes && !markup && ScoreBytes(task, limit)) {
            EndSample(point);
            continue;
        }
        int64_t decoded = 0;
        for (int scored = 0;;) {
            const int result = DecodeChunks(task->codepage, kSampleStep);
            decoded += decodedUnits;
            scored += ScoreSample(task, markup);
            if (headerCodepage || result > 0 || scored >= limit || decoded >= kSampleCharacters * limit)
                break;
        }
        EndSample(point);
        if (headerCodepage)
            break;
    }
    if (QivSpellCheckCodepage* declared = headerCodepage) {
        if (!headerLanguage.IsEmpty())
            language = headerLanguage;
        else
            DetectLanguage(limit, markup, language, declared);
        TakeDictionaryFlag(language);
        return declared;
    }
    QivSpellCheckCodepage* best = BestScoredCodepage();
    if (const QivSpellCheckDict* d = ChooseLanguage(best)) {
        language = d->language;
        languageFlag = d->reversed;
    }
    return best;
}

// The language of a code page's scored samples. The best dictionary of the task names it only
// when it knows a word of them and no other dictionary knows as much: a dictionary that knows
// nothing, or the first of equal ones, would name a language by the order of the list. A
// suggested language holds unless the samples plainly show another one; null when none is known.
QivSpellCheckDict* QivImport::ChooseLanguage(const QivSpellCheckCodepage* codepage) {
    if (!codepage || !codepage->task)
        return nullptr;
    QivSpellCheckDict* const suggestion =
        suggestedLanguage.IsEmpty() ? nullptr : DictionaryByCode(suggestedLanguage);
    const QivSpellCheckTaskDict* top = nullptr;
    bool tie = false;
    int32_t suggestionKnows = 0;
    for (const QivSpellCheckTaskDict* d = codepage->task->firstDict; d && !d->notAllowed; d = d->next) {
        if (!top || d->score > top->score) {
            top = d;
            tie = false;
        } else if (d->score == top->score) {
            tie = true;
        }
        if (d->dictionary == suggestion)
            suggestionKnows = d->knownWords;
    }
    QivSpellCheckDict* const chosen = top && top->knownWords > 0 && !tie ? top->dictionary : nullptr;
    if (!suggestion || suggestion == chosen)
        return chosen;
    const bool plainlyOther = chosen && ((top->knownWords >= kSureWords && suggestionKnows * 2 < top->knownWords) ||
                                         (top->knownWords >= kFewWords && suggestionKnows == 0));
    return plainlyOther ? chosen : suggestion;
}

// Among the tasks whose score comes within 1/32 of the best one (code pages that decode the
// sample about equally well), the one whose best usual language knows most of it; then the
// higher score; then the earlier task. The highest score alone lets a page that turns a few
// letters into another language's words win, with that language: a German text in 1252 went
// to 1250, which decodes it alike, as Czech.
QivSpellCheckCodepage* QivImport::BestScoredCodepage() const {
    QivSpellCheckCodepage* top = spellCheck.BestTask();
    if (!top)
        return nullptr;
    const int32_t floor = top->task->score - std::max(top->task->score, 0) / 32;
    const QivSpellCheckTask* chosen = nullptr;
    int64_t chosenEvidence = 0;
    for (const QivSpellCheckTask* task = spellCheck.firstTask; task; task = task->next) {
        if (task->score < floor)
            continue;
        int64_t evidence = INT64_MIN;
        for (const QivSpellCheckTaskDict* d = task->firstDict; d && !d->notAllowed; d = d->next)
            evidence = std::max<int64_t>(evidence, d->score);
        if (!chosen || evidence > chosenEvidence || (evidence == chosenEvidence && task->score > chosen->score)) {
            chosen = task;
            chosenEvidence = evidence;
        }
    }
    return chosen->codepage;
}

void QivImport::DetectLanguage(int limit, bool markup, QivWideString& language, QivSpellCheckCodepage* codepage) {
    language = QivWideString();
    if (!codepage || !codepage->task)
        return;
    ForgetWords();
    headerLanguage = QivWideString();
    const SamplePoint point = BeginSample();
    int64_t decoded = 0;
    for (int scored = 0;;) {
        const int result = DecodeChunks(codepage, kSampleStep);
        decoded += decodedUnits;
        const int units = ScoreSample(codepage->task, markup);
        if (!headerLanguage.IsEmpty() || result > 0)
            break;
        scored += units;
        if (scored >= limit || decoded >= kSampleCharacters * limit)
            break;
    }
    EndSample(point);
    if (!headerLanguage.IsEmpty()) {
        language = headerLanguage;
        return;
    }
    if (const QivSpellCheckDict* d = ChooseLanguage(codepage)) {
        languageFlag = d->reversed;
        language = d->language;
    }
}

// ---- the head of a markup document ----------------------------------------------------------------

int QivImport::ScanHtmlHead(QivSpellCheckCodepage* codepage, int limit) {
    declaredCharset = QivWideString();
    documentLanguage = QivWideString();
    declaredLanguageCode_ = QivWideString();
    QivImportItem* const before = lastItem;
    int decoding = DecodeChunks(codepage, kHeadStep);
    // The item after p (the first of the sample for null), decoding more while there is more.
    const auto next = [&](QivImportItem* p) -> QivImportItem* {
        for (;;) {
            QivImportItem* n = p ? p->next : before ? before->next : firstItem;
            if (n || decoding != 0)
                return n;
            decoding = DecodeChunks(codepage, kHeadStep);
        }
    };
    bool inHead = false;
    int64_t total = 0;
    // Counts an item's characters; false when the scan has gone past the limit without a head.
    const auto count = [&](const QivImportItem* p) {
        total += p->kind == kItemText ? p->text.Length() : p->kind == kItemBlanks ? p->value : 1;
        return inHead || total <= limit;
    };
    // The first text item from p on that ends with the suffix, or null.
    const auto endOf = [&](QivImportItem* p, std::u16string_view suffix, bool& overLimit) -> QivImportItem* {
        for (;;) {
            if (p->kind == kItemText && importdetail::EndsWith(p->text.View(), suffix))
                return p;
            if (!(p = next(p)))
                return nullptr;
            if (!count(p)) {
                overLimit = true;
                return nullptr;
            }
        }
    };
    for (QivImportItem* item = next(nullptr); item; item = next(item)) {
        if (!count(item))
            return 2;
        if (item->kind != kItemText)
            continue;
        const bool comment = importdetail::StartsWith(item->text.View(), u"<!--");
        if (!comment && item->text[0] != u'<')
            continue;
        bool overLimit = false;
        QivImportItem* last = endOf(item, comment ? u"-->" : u">", overLimit);
        if (overLimit)
            return 2;
        if (!last)
            return inHead ? 3 : 2;
        if (!comment)
            if (const int result = ReadHeadTag(item, last, inHead); result >= 0)
                return result;
        item = last;
    }
    return inHead ? 3 : 2;
}

// One tag of the head scan: an XML declaration with an encoding ends it (0), HEAD opens the head,
// /HEAD ends the scan (0 with a charset, 1 without), a META inside the head may declare the
// charset or the language; -1 goes on.
int QivImport::ReadHeadTag(QivImportItem* first, QivImportItem* last, bool& inHead) {
    std::u16string_view name = first->text.View().substr(1);
    if (name.ends_with(u'>'))
        name.remove_suffix(1);
    const QivWideString tagName(name);
    // An XML declaration's encoding (FictionBook, XHTML) is the document's charset: without it
    // a UTF-8 book of few non-ASCII letters could be taken for an 8-bit code page.
    if (!inHead && EqualsNoCase(tagName, u"?XML")) {
        BuildTagText(first, last);
        QivWideString encoding;
        if (GetAttribute(u"ENCODING", encoding, false) && !encoding.IsEmpty()) {
            declaredCharset = encoding;
            return 0;
        }
        return -1;
    }
    if (EqualsNoCase(tagName, u"HEAD")) {
        inHead = true;
    } else if (EqualsNoCase(tagName, u"/HEAD")) {
        return declaredCharset.IsEmpty() ? 1 : 0;
    } else if (inHead && EqualsNoCase(tagName, u"META")) {
        BuildTagText(first, last);
        QivWideString equiv;
        QivWideString content;
        if (!GetAttribute(u"HTTP-EQUIV", equiv, false) || !GetAttribute(u"CONTENT", content, false))
            return -1;
        if (EqualsNoCase(equiv, u"Content-Type")) {
            // "text/html; charset=koi8-r": read as the attributes of a tag named CONTENT=text/html;
            SetScanWindow(QivWideString(u"CONTENT=" + content.ToWideString()));
            QivWideString charset;
            if (GetAttribute(u"CHARSET", charset, false))
                declaredCharset = charset;
        } else if (EqualsNoCase(equiv, u"Content-Language")) {
            DeclareLanguage(content);
        }
    }
    return -1;
}
