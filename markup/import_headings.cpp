// The document title block, and the decision which lines are headings and which are verse.

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/text/char_tables.h"
#include "markup/import_internal.h"

// Sorts the lines of the current document into headings and verse, and writes the four items that
// frame a title. MarkHeadings collects the lines and lets CountLines count the words of each by
// style and note numbers and keywords; a Presence then says which rules can apply. The passes
// share those per-line counts, so their order matters: MarkStanzas and ClearStyledRuns reset
// counts that later rules compare, and DropPageNumbers blanks lines before chapters are sought.
// Section title markers, or else bold, heading or larger-font words, end the work early. Documents
// without them go on to the guesses from capitals, punctuation and neighbouring lines.
void QivImport::InsertTitleBlock(QivImportItem* before, const QivWideString& text) {
    InsertMarkerBefore(before, kMarkerTitleBlockStart);
    InsertItemBefore(before, kItemText)->text = text;
    InsertMarkerBefore(before, kMarkerTitleBlockEnd);
    InsertItemBefore(before, kItemLineEnd);
}

namespace {

using namespace importdetail;

// The bit is part of the number, so a marked 4 links to a marked 5 and not to a plain 5.
// MarkChapterNumbers masks it off before it judges the first number of a chain.
constexpr int32_t kRomanMark = 0x40000000;
// A number or keyword further into a lone line than this is not looked for.
constexpr int kMaxLoneWords = 8;
// Each group takes one flag bit, kLineKeyword0 shifted by 0 to 5, so this many bits in a row
// belong to the keywords.
constexpr int kKeywordGroups = 6;

// What the document offers, collected over its lines.
struct Presence {
    bool sectionTitle = false, bold = false, heading = false, stanza = false, largerFont = false;
    bool titleBlock = false, verse = false;
    uint32_t flags = 0;
};

// The style markers in force while walking the items.
struct StyleState {
    bool sectionTitle = false, bold = false, heading = false, stanza = false, titleBlock = false;
    bool largerFont = false;
    intptr_t lastFontSize = 0;

    // The markers are plain switches without nesting: a second start changes nothing, and one end
    // clears the style. The state carries over from line to line.
    void Apply(const QivImportItem* item) {
        if (item->kind == kItemFontSize) {
            // Larger means larger than the size item before it, not than some normal size: 12, 18,
            // 18 gives true, true, false.
            largerFont = item->value > lastFontSize;
            lastFontSize = item->value;
            return;
        }
        if (item->kind != kItemMarker)
            return;
        switch (item->Code()) {
        case kMarkerSectionTitleStart: sectionTitle = true; break;
        case kMarkerSectionTitleEnd: sectionTitle = false; break;
        case kMarkerBoldOn: bold = true; break;
        case kMarkerBoldOff: bold = false; break;
        case kMarkerHeadingStart: heading = true; break;
        case kMarkerHeadingEnd: heading = false; break;
        case kMarkerStanzaStart: stanza = true; break;
        case kMarkerStanzaEnd: stanza = false; break;
        case kMarkerTitleBlockStart: titleBlock = true; break;
        case kMarkerTitleBlockEnd: titleBlock = false; break;
        default: break;
        }
    }
};

bool IsLetterUnit(char16_t c) {
    return (CharClassFlags[c] & kCharLetter) != 0;
}

bool IsLowerFirst(const QivImportLine* line) {
    return (line->flags & kLineLowerFirst) != 0;
}

bool IsEmptyLine(const QivImportLine* line) {
    return line->letters == 0;
}

std::u16string UpperCase(std::u16string_view text) {
    // The mapping goes unit by unit, so the length stays. Dictionary keywords and document words
    // must both pass through here, or the lookup in CountLines would miss them.
    std::u16string out(text);
    for (char16_t& c : out)
        c = UpperMap[c];
    return out;
}

// The keywords of groups 0 to 5, upper case; the first one of a word keeps its group.
using KeywordIndex = std::unordered_map<std::u16string, int>;

KeywordIndex IndexKeywords(const QivSpellCheckDict* dictionary) {
    KeywordIndex index;
    // Without a dictionary the index stays empty, and CountLines then skips the keyword lookup.
    if (!dictionary)
        return index;
    for (const QivSpellCheckDictKeyword* k = dictionary->firstKeyword; k; k = k->next)
        if (k->number >= 0 && k->number < kKeywordGroups)
            index.emplace(UpperCase(k->word.View()), k->number);
    return index;
}

// The word from its first to its last letter or digit.
std::u16string_view Trimmed(std::u16string_view word) {
    // Only the ends are cut: "(Part:" gives "Part", and punctuation inside the word stays. A word
    // with no letter or digit gives an empty view. The result points into the caller's text and
    // must not outlive it.
    size_t begin = 0, end = word.size();
    while (begin < end && !IsLetterOrDigit(word[begin]))
        ++begin;
    while (end > begin && !IsLetterOrDigit(word[end - 1]))
        --end;
    return word.substr(begin, end - begin);
}

// A paragraph start before an empty line or another paragraph start, not beginning with "-".
bool IsLoneLine(const QivImportLine* line, const QivImportLine* next) {
    // The last line of the document has no next line and so does not count as lone.
    return line->paragraphStart && next && (IsEmptyLine(next) || next->paragraphStart) &&
           !(line->flags & kLineDashFirst);
}

int NumberCount(const QivImportLine* line) {
    // A slot holding -1 is unused.
    return int(std::count_if(std::begin(line->numbers), std::end(line->numbers), [](int32_t n) { return n != -1; }));
}

int DigitCount(int32_t n) {
    int digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

// As if the line were empty.
void ClearLine(QivImportLine* line) {
    // The letters count and paragraphStart are left alone, so IsEmptyLine still judges the line as
    // it was read, while rules that ask for words find none.
    line->flags = 0;
    line->words = line->titleWords = line->boldWords = line->headingWords = 0;
    line->stanzaWords = line->largerFontWords = line->titleBlockWords = 0;
    line->capitalWords = line->letteredWords = 0;
    std::fill(std::begin(line->numbers), std::end(line->numbers), -1);
}

// Links each item of the list to the first later one whose number in a slot (only the first slot
// with firstSlotOnly) is one more than its own in that slot; maps per slot keep it linear.
void LinkChains(QivImportNum& list, bool firstSlotOnly) {
    const int slots = firstSlotOnly ? 1 : 4;
    std::vector<std::unordered_map<int32_t, QivImportNumItem*>> nextOf{size_t(slots)};
    // Walking backwards means the maps hold later lines only, and a repeated number overwrites the
    // farther entry. With 1, 2, 2 the 1 links to the first 2.
    for (QivImportNumItem* item = list.last; item; item = item->previous) {
        QivImportNumItem* best = nullptr;
        for (int s = 0; s < slots; ++s) {
            const int32_t n = item->line->numbers[s];
            // INT32_MAX is passed over because n + 1 would overflow.
            if (n == -1 || n == INT32_MAX)
                continue;
            const auto found = nextOf[size_t(s)].find(n + 1);
            // When several slots find a follower, the one on the lowest line number wins, so the
            // link goes to the nearest line.
            if (found != nextOf[size_t(s)].end() && (!best || found->second->line->number < best->line->number))
                best = found->second;
        }
        item->successor = best;
        if (best)
            best->linkedTo = true;
        for (int s = 0; s < slots; ++s)
            if (item->line->numbers[s] != -1)
                nextOf[size_t(s)][item->line->numbers[s]] = item;
    }
}

// One page-number pass over the taken lines: lines of chains are cleared and leave the list.
void DropPageNumbers(QivImportNum& list, const std::vector<QivImportNumItem*>& taken) {
    // The chains are built in a list of their own, so that numbers outside the taken lines cannot
    // join them. It also lets the loop below remove items from the caller's list without
    // disturbing its own walk.
    QivImportNum pass;
    std::unordered_map<QivImportNumItem*, QivImportNumItem*> original;
    for (QivImportNumItem* item : taken)
        original[pass.Append(item->line)] = item;
    LinkChains(pass, true);
    // Two consecutive numbers are enough: of 7, 8 and 20 the first two are cleared, and 20 stays
    // in the list as a possible chapter.
    for (QivImportNumItem* item = pass.first; item; item = item->next)
        if (item->successor || item->linkedTo) {
            ClearLine(item->line);
            list.Remove(original[item]);
        }
}

}  // namespace

// The helpers below work on the lines of the current document, in order.
namespace {

using Lines = std::vector<QivImportLine*>;

void CountLines(QivImport& engine, QivImportItem* start, const Lines& lines, const KeywordIndex& keywords,
                Presence& presence) {
    StyleState style;
    size_t index = 0;
    QivImportLine* line = nullptr;
    int loneWords = 0;
    bool lone = false;
    for (QivImportItem* item = start; item; item = item->next) {
        engine.budget.Step();
        // DocumentLines made the list by the same walk, so the line starts turn up here in the
        // order of the list, and one index is enough to follow them.
        if (item->kind == kItemLineStart && index < lines.size() && item->line == lines[index]) {
            line = lines[index++];
            lone = IsLoneLine(line, index < lines.size() ? lines[index] : nullptr);
            loneWords = 0;
            continue;
        }
        // Comes before the test for a line, so that a style switched on ahead of the first line
        // start still counts for its words.
        style.Apply(item);
        if (!line || !item->IsText() || item->text.IsEmpty())
            continue;
        ++line->words;
        line->titleWords += style.sectionTitle;
        line->boldWords += style.bold;
        line->headingWords += style.heading;
        line->stanzaWords += style.stanza;
        line->largerFontWords += style.largerFont;
        line->titleBlockWords += style.titleBlock;
        // The counter moves for lone lines only; numbers and keywords inside running text are thus
        // not taken for headings.
        if (!lone || loneWords++ >= kMaxLoneWords)
            continue;
        // A word that parses as a number is not tried as a keyword as well.
        if (engine.ParseHeadingNumber(item->text.ToString(), line)) {
            line->flags |= kLineNumber;
        } else if (!keywords.empty()) {
            const auto found = keywords.find(UpperCase(Trimmed(item->text.View())));
            if (found != keywords.end())
                line->flags |= kLineKeyword0 << found->second;
        }
    }
    for (const QivImportLine* l : lines) {
        presence.sectionTitle |= l->titleWords > 0;
        presence.bold |= l->boldWords > 0;
        presence.heading |= l->headingWords > 0;
        presence.stanza |= l->stanzaWords > 0;
        presence.largerFont |= l->largerFontWords > 0;
        presence.titleBlock |= l->titleBlockWords > 0;
        presence.verse |= (l->flags & kLineVerse) != 0;
        presence.flags |= l->flags;
    }
}

void MarkStanzas(const Lines& lines) {
    for (QivImportLine* line : lines)
        if (line->stanzaWords > 0) {
            // One stanza word makes the whole line verse. Resetting the style counts below keeps
            // the section title and styled-line rules from making it a heading; the word count
            // stays, so those comparisons fail.
            line->verse = 1;
            line->titleWords = line->boldWords = line->headingWords = line->largerFontWords = 0;
        }
}

bool HasGroup(const QivImportLine* line, int first, int second) {
    return (line->flags & ((kLineKeyword0 << first) | (kLineKeyword0 << second))) != 0;
}

// Groups 0 and 1 make a heading wherever they occur, groups 2 and 3 only before the first such
// line, groups 4 and 5 only after the last. Lone lines with groups 2, 0, 2, 4 in turn give
// headings on the first, second and fourth.
void MarkKeywordLines(const Lines& lines, uint32_t present) {
    const bool sections = present & ((kLineKeyword0 << 4) | (kLineKeyword0 << 5));
    bool chapterMet = false;
    // Can stay SIZE_MAX although the caller saw group 0 or 1, as the lines with those keywords may
    // all have more than 10 words.
    size_t lastChapter = SIZE_MAX;
    for (size_t i = 0; i < lines.size(); ++i) {
        QivImportLine* line = lines[i];
        if (line->words > 10)
            continue;
        if (HasGroup(line, 0, 1)) {
            line->heading = 1;
            chapterMet = true;
            lastChapter = i;
        } else if (HasGroup(line, 2, 3) && !chapterMet) {
            line->heading = 1;
        }
    }
    // Needs its own loop, since the last chapter line is known only when the first loop has ended.
    if (sections && lastChapter != SIZE_MAX)
        for (size_t i = lastChapter + 1; i < lines.size(); ++i)
            if (lines[i]->words <= 10 && HasGroup(lines[i], 4, 5))
                lines[i]->heading = 1;
}

void MarkChapterNumbers(const Lines& lines) {
    QivImportNum list;
    for (QivImportLine* line : lines)
        if (line->flags & kLineNumber)
            list.Append(line);
    std::vector<QivImportNumItem*> taken;
    // First the lines that consist of a single number and nothing else.
    for (QivImportNumItem* item = list.first; item; item = item->next)
        if (NumberCount(item->line) == 1 && item->line->words == 1)
            taken.push_back(item);
    DropPageNumbers(list, taken);
    taken.clear();
    for (QivImportNumItem* item = list.first; item; item = item->next) {
        const QivImportLine* line = item->line;
        const int32_t n = line->numbers[0];
        // Then short lines with a little around the number: for 12, which has two digits, letters
        // may be at most 4. Numbers with kRomanMark are left out.
        if (NumberCount(line) == 1 && line->words < 4 && n < kRomanMark && line->letters <= DigitCount(n) + 2)
            taken.push_back(item);
    }
    DropPageNumbers(list, taken);
    // What remains may be chapters, and here the numbers in all four slots can link.
    LinkChains(list, false);
    for (QivImportNumItem* first = list.first; first; first = first->next) {
        // Starts at the head of a chain only; that also makes links at least 1, so the division
        // below is sound.
        if (!first->successor || first->linkedTo)
            continue;
        int links = 0;
        const QivImportNumItem* end = first;
        for (; end->successor; end = end->successor)
            ++links;
        // The mean distance in lines from one number to the next, which tells chapters from a
        // numbered list or a contents page.
        const double average = double(end->line->number - first->line->number) / links;
        const int32_t start = first->line->numbers[0] & ~kRomanMark;
        if (links < 3 || average <= 16.0 || start / 5 >= links)
            continue;
        // The word limit holds line by line: a longer line stays unmarked, but the chain goes on
        // past it.
        for (QivImportNumItem* item = first; item; item = item->successor)
            if (item->line->words <= 10)
                item->line->heading = 1;
    }
}

void MarkVerseLines(const Lines& lines) {
    for (QivImportLine* line : lines)
        if (line->flags & kLineVerse)
            line->verse = 1;
    for (size_t i = 0; i < lines.size();) {
        if (!lines[i]->verse) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < lines.size() && lines[end]->verse)
            ++end;
        const size_t count = end - i;
        // A run of three survives only between two empty lines; at the very start or end of the
        // document it has no such frame. Four or more need none.
        const bool framed = count >= 3 && i > 0 && IsEmptyLine(lines[i - 1]) && end < lines.size() &&
                            IsEmptyLine(lines[end]);
        if (count < 4 && !framed)
            for (size_t k = i; k < end; ++k)
                lines[k]->verse = 0;
        i = end;
    }
}

// Runs of 3 or more lines entirely of one style lose that style: a long bold passage is no heading.
void ClearStyledRuns(const Lines& lines, int32_t QivImportLine::*count) {
    // True for a line without words too, as 0 equals 0. Blank lines therefore continue a run and
    // count towards its length: bold, blank, bold is a run of 3 and loses its bold counts.
    const auto entirely = [count](const QivImportLine* l) { return l->*count == l->words; };
    for (size_t i = 0; i < lines.size();) {
        const QivImportLine* line = lines[i];
        const bool opens = line->paragraphStart && line->words > 0 && entirely(line) &&
                           (i == 0 || lines[i - 1]->words == 0 || !entirely(lines[i - 1]));
        if (!opens) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < lines.size() && entirely(lines[end]))
            ++end;
        if (end - i >= 3)
            for (size_t k = i; k < end; ++k)
                lines[k]->*count = 0;
        i = std::max(end, i + 1);
    }
}

void MarkStyledLines(const Lines& lines) {
    // The runs must be cleared before the loop below compares the counts.
    ClearStyledRuns(lines, &QivImportLine::boldWords);
    ClearStyledRuns(lines, &QivImportLine::headingWords);
    ClearStyledRuns(lines, &QivImportLine::largerFontWords);
    for (QivImportLine* line : lines) {
        const int w = line->words;
        // One style has to cover all the words by itself; a bold word beside a larger one does not
        // add up to a styled line.
        const bool styled = line->boldWords == w || line->headingWords == w || line->largerFontWords == w;
        if (line->paragraphStart && w > 0 && w <= 12 && styled && !IsLowerFirst(line))
            line->heading = 1;
    }
}

// The word shape of a lone line: sentence ends, capital words, lettered words.
void CountShapes(ImportBudget& budget, QivImportItem* start, const Lines& lines) {
    // Follows the lines as CountLines does, but counts for lone lines only, so the other lines
    // gain no lettered words and MarkLoneLines passes over them.
    size_t index = 0;
    QivImportLine* line = nullptr;
    bool lone = false;
    for (QivImportItem* item = start; item; item = item->next) {
        budget.Step();
        if (item->kind == kItemLineStart && index < lines.size() && item->line == lines[index]) {
            line = lines[index++];
            lone = IsLoneLine(line, index < lines.size() ? lines[index] : nullptr);
            continue;
        }
        if (!line || !lone || !item->IsText() || item->text.IsEmpty())
            continue;
        const std::u16string_view word = item->text.View();
        const char16_t last = word.back();
        if (!(line->flags & kLineEndsSentence) && last < u'<' &&
            (std::u16string_view(u".:?!;").find(last) != std::u16string_view::npos || word.front() == u'"'))
            line->flags |= kLineEndsSentence;
        int upper = 0, other = 0;
        for (char16_t c : word) {
            upper += UpperMap[c] == c;
            other += !IsLetterUnit(c);
        }
        const int n = int(word.size());
        if (upper == n || (upper >= 1 && upper + other == n))
            ++line->capitalWords;
        // One letter is enough to make a word lettered.
        if (other < n)
            ++line->letteredWords;
    }
}

bool IsAllCapitals(const QivImportLine* line) {
    // Without the test for words, a blank or cleared line would pass as 0 equal to 0.
    return line->words > 0 && line->capitalWords == line->words;
}

void MarkLoneLines(const Lines& lines) {
    for (size_t i = 0; i < lines.size(); ++i) {
        QivImportLine* line = lines[i];
        if (line->letteredWords == 0)
            continue;
        const int w = line->words;
        const QivImportLine* previous = i > 0 ? lines[i - 1] : nullptr;
        const QivImportLine* next = i + 1 < lines.size() ? lines[i + 1] : nullptr;
        // As many words as letters, as in a title spaced out like P R E F A C E, with seven of
        // each.
        if (w == line->letters) {
            line->heading = 1;
        } else if (IsAllCapitals(line) && w <= 12 &&
                   !(line->flags & (kLineEndsSentence | kLineDashFirst | kLineDigitFirst | kLineVerse))) {
            line->heading = 1;
        } else if (w <= 12 && !(line->flags & (kLineEndsSentence | kLineLowerFirst | kLineVerse | kLineDashFirst)) &&
                   (w > 1 || (line->flags & kLineDigitFirst))) {
            // Reads the mark this same loop may just have set on the line above, so the lines must
            // be taken from top to bottom for a title of two lines to be recognised.
            const bool after = !previous || previous->words == 0 || previous->heading;
            if (after && next && !IsLowerFirst(next))
                line->heading = 1;
        }
    }
    for (size_t i = 0; i < lines.size();) {
        size_t end = i;
        while (end < lines.size() && lines[end]->heading)
            ++end;
        // Three headings in a row look like a list rather than titles. This also takes back marks
        // set by earlier passes, and it must come before MarkTitleLines, whose additions it could
        // otherwise undo.
        if (end - i >= 3)
            for (size_t k = i; k < end; ++k)
                lines[k]->heading = 0;
        // On a line that is no heading, end equals i, and the maximum keeps the loop moving.
        i = std::max(end, i + 1);
    }
}

// The book's title: the lines before a heading near the top, and the capital lines after it.
void MarkTitleLines(const Lines& lines) {
    const size_t top = std::min<size_t>(lines.size(), 5);
    size_t first = 0;
    while (first < top && !lines[first]->heading)
        ++first;
    // With no heading among the first five lines there is nothing to tie a title to, and no line
    // is marked.
    if (first == top)
        return;
    int count = 0;
    for (size_t i = 0; i < first && count < 5; ++i)
        if (lines[i]->words > 0) {
            lines[i]->heading = 1;
            ++count;
        }
    // Shares count with the loop above, so both together add at most five lines: two before the
    // heading leave room for three after it. Blank lines are skipped, and the first line not all
    // in capitals ends the title.
    for (size_t i = first + 1; i < lines.size() && count < 5; ++i) {
        if (lines[i]->words == 0)
            continue;
        if (!IsAllCapitals(lines[i]))
            break;
        lines[i]->heading = 1;
        ++count;
    }
}

Lines DocumentLines(ImportBudget& budget, QivImportItem* start) {
    Lines lines;
    for (QivImportItem* item = start; item; item = item->next) {
        budget.Step();
        // Line starts without a line are left out, so the passes need no null check.
        if (item->kind == kItemLineStart && item->line)
            lines.push_back(item->line);
    }
    return lines;
}

}  // namespace

void QivImport::MarkHeadings(const QivWideString& language) {
    QivImportItem* start = DocumentStart();
    const Lines lines = DocumentLines(budget, start);
    if (lines.empty())
        return;
    const KeywordIndex keywords = IndexKeywords(spellCheck.FindDictionary(language));
    Presence presence;
    CountLines(*this, start, lines, keywords, presence);
    // Has to come before the section title rule, which compares the titleWords that MarkStanzas
    // resets.
    if (presence.stanza)
        MarkStanzas(lines);
    if (presence.titleBlock)
        for (QivImportLine* line : lines)
            if (line->titleBlockWords > 0)
                line->heading = 1;
    // When the document marks its section titles itself, only lines wholly inside those markers
    // are added, and none of the guesses below run.
    if (presence.sectionTitle) {
        for (QivImportLine* line : lines)
            if (line->paragraphStart && line->words > 0 && line->titleWords == line->words)
                line->heading = 1;
        return;
    }
    // Groups 2 to 5 alone do not start this pass.
    if (presence.flags & ((kLineKeyword0 << 0) | (kLineKeyword0 << 1)))
        MarkKeywordLines(lines, presence.flags);
    if (presence.flags & kLineNumber)
        MarkChapterNumbers(lines);
    // Lines that merely look like verse matter only where no stanza is marked.
    if (presence.verse && !presence.stanza)
        MarkVerseLines(lines);
    // Presence was filled before the stanza lines lost their counts, so bold words found only in
    // stanzas still lead here and keep the lone-line rules from running.
    if (presence.bold || presence.heading || presence.largerFont) {
        MarkStyledLines(lines);
        return;
    }
    CountShapes(budget, start, lines);
    MarkLoneLines(lines);
    // A continued document does not begin with the book's title, so its first lines are left as
    // they are.
    if (!continuesDocument)
        MarkTitleLines(lines);
}
