// Line records: the document cut into lines between line ends, the shape of each line, which
// lines start a paragraph (empty lines, indents, the length rule, runs of verse) and the words
// of each line cut after punctuation glued to the next word.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/text/char_tables.h"
#include "common/base/linked_list.h"
#include "common/text/wide_text.h"
#include "markup/import_internal.h"

namespace {

using namespace importdetail;

// Character flags of the spacing.
constexpr uint8_t kCharBlank = 0x01;
constexpr uint8_t kCharPunctuation = 0x02;
constexpr uint8_t kCharParenthesis = 0x04;
constexpr uint8_t kCharCutAfter = 0x10;
constexpr uint8_t kCharBeforeMarker = 0x20;

// Indent levels counted for the common level.
constexpr int kIndentLevels = 64;
// The letters from which a line counts as long.
constexpr int kLongLine = 80;
// The width from which a line is no line of verse.
constexpr int kVerseWidth = 60;

bool IsLetter(char16_t c) {
    return (CharClassFlags[c] & kCharLetter) != 0;
}

bool IsDigit(char16_t c) {
    return (CharClassFlags[c] & kCharDigit) != 0;
}

bool IsLowerCase(char16_t c) {
    return UpperMap[c] != c;
}

bool IsPunctuation(char16_t c) {
    return c == u'.' || c == u',' || c == u'!' || c == u'?' || c == u':' || c == u';';
}

// Both lower-case, or both not.
bool SameCase(char16_t a, char16_t b) {
    return IsLowerCase(a) == IsLowerCase(b);
}

bool IsNumberJoint(char16_t c) {
    return c == u'.' || c == u',' || c == u':' || c == u'*' || c == u'+' || c == u'-' || c == u'/';
}

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

// Items are joined or cut only inside one document.
QivImportItem* ItemBefore(QivImportItem* item, const QivImportItem* start) {
    return item == start ? nullptr : item->previous;
}

}  // namespace

// The characters of one line with their flags and items; grown, never shrunk, over a call.
struct QivImport::LineChars {
    std::u16string chars;
    std::vector<uint8_t> flags;
    std::vector<QivImportItem*> items;
    int count = 0;

    void Prepare(int width) {
        if (chars.size() < size_t(width)) {
            chars.resize(size_t(width));
            flags.resize(size_t(width));
            items.resize(size_t(width));
        }
        count = 0;
    }
};

void QivImport::BuildLines(int maxParagraphLength) {
    CutLongLines(DocumentStart());
    JoinLineItems(DocumentStart());
    const std::vector<QivImportLine*> lines = CutLines(DocumentStart());
    if (lines.empty())
        return;
    SetIndentLevels(lines);
    ApplyLengthRule(lines, maxParagraphLength);
    MarkVerseRuns(lines);
    LineChars chars;
    for (QivImportLine* line : lines) {
        budget.Poll();
        if (line->width > 0)
            SpaceLine(line, chars);
    }
}

// Every line is laid out whole by whoever reads the book, and its characters and words are
// held while it is: a line longer than kMaxLineUnits (text units and blanks, as the line's
// length counts them) becomes several. It is cut after its last blank run that leaves the piece
// within the limit, or, in a word longer than the limit, inside the word (never between the two
// units of a surrogate pair). The line end of a cut carries kLineEndCut. Runs before the joins,
// so that a long run of text items is never copied whole.
void QivImport::CutLongLines(QivImportItem* start) {
    int64_t units = 0;                   // of the line so far
    QivImportItem* lastBlank = nullptr;  // the line's last blank run
    int64_t afterBlank = 0;              // units after it
    for (QivImportItem* item = start; item; item = item->next) {
        if (item->kind == kItemLineEnd || item->kind == kItemDocumentEnd) {
            units = afterBlank = 0;
            lastBlank = nullptr;
            continue;
        }
        const bool blank = item->kind == kItemBlanks;
        const int64_t n = item->IsText() ? item->text.Length() : blank ? std::max<intptr_t>(item->value, 0) : 0;
        if (units + n <= kMaxLineUnits) {
            units += n;
            afterBlank = blank ? 0 : afterBlank + n;
            lastBlank = blank ? item : lastBlank;
            continue;
        }
        if (blank) {
            // The blanks end the line; the ones before a line end go with the joins.
            item = InsertCutAfter(item);
        } else if (lastBlank) {
            InsertCutAfter(lastBlank);
            units = afterBlank;
            lastBlank = nullptr;
            item = item->previous;  // this item again, on the new line
            continue;
        } else {
            int keep = int(kMaxLineUnits - units);
            if (keep > 0 && IsHighSurrogate(item->text[keep - 1]))
                --keep;
            if (keep > 0) {
                QivImportItem* rest = InsertItemAfter(item, kItemText);
                rest->text = item->text.Slice(keep, item->text.Length() - keep);
                item->text = item->text.Slice(0, keep);
                item = InsertCutAfter(item);
            } else {
                // The line is full before this item (or before the pair that would pass it).
                InsertCutAfter(item->previous);
                item = item->previous;
            }
        }
        units = afterBlank = 0;
        lastBlank = nullptr;
    }
}

QivImportItem* QivImport::InsertCutAfter(QivImportItem* item) {
    QivImportItem* cut = InsertItemAfter(item, kItemLineEnd);
    cut->value = kLineEndCut;
    return cut;
}

// Neighbouring text items become one, neighbouring blanks one count; blanks before a line end go.
// A run of text items is joined at once, so that a long run costs its length and no more.
void QivImport::JoinLineItems(QivImportItem* start) {
    if (!start)
        return;
    for (QivImportItem* item = start->next; item;) {
        budget.Step();
        QivImportItem* previous = item->previous;
        if (item->IsText() && previous->IsText()) {
            std::u16string joined = previous->text.ToWideString();
            while (item && item->IsText()) {
                budget.Step();
                joined += item->text.View();
                QivImportItem* next = item->next;
                DeleteItem(item);
                item = next;
            }
            previous->text = MakeText(joined);
            continue;
        }
        if (item->kind == kItemBlanks && previous->kind == kItemBlanks) {
            previous->value += item->value;
            QivImportItem* next = item->next;
            DeleteItem(item);
            item = next;
            continue;
        }
        if (item->kind == kItemLineEnd)
            while (QivImportItem* before = ItemBefore(item, start)) {
                if (before->kind != kItemBlanks)
                    break;
                if (before == start)
                    start = item;
                DeleteItem(before);
            }
        item = item->next;
    }
}

// A line record before each line, with its counts; the records of the document in order.
std::vector<QivImportLine*> QivImport::CutLines(QivImportItem* start) {
    std::vector<QivImportLine*> lines;
    QivImportItem* item = start;
    bool markup = false;
    bool afterCut = false;
    if (item && item->kind == kItemMarker && (item->Code() == kMarkerMarkupFollows || item->Code() == kMarkerPlainTextFollows)) {
        markup = item->Code() == kMarkerMarkupFollows;
        item = item->next;
    }
    while (item) {
        QivImportItem* lineStart = InsertItemBefore(item, kItemLineStart);
        auto* line = new QivImportLine;
        line->owner = this;
        line->number = lastLine ? lastLine->number + 1 : 0;
        LinkLast(firstLine, lastLine, line);
        line->startItem = lineStart;
        lineStart->line = line;
        lines.push_back(line);
        const bool cut = CountLine(line, item, markup);
        // The pieces of a line cut for its length each start a paragraph.
        if (afterCut)
            line->paragraphStart = 1;
        afterCut = cut;
    }
    return lines;
}

// Counts the line from item on, up to and including its line end or document end; item moves
// past them (null at the end of the list). True when the line ends at a cut for its length.
bool QivImport::CountLine(QivImportLine* line, QivImportItem*& item, bool& markup) {
    for (; item && item->kind != kItemText && item->kind != kItemBlanks && item->kind != kItemLineEnd; item = item->next) {
        budget.Step();
        if (item->kind == kItemMarker && (item->Code() == kMarkerMarkupFollows || item->Code() == kMarkerPlainTextFollows))
            markup = item->Code() == kMarkerMarkupFollows;
    }
    line->paragraphStart = markup ? 1 : 0;
    bool seenText = false;
    for (; item; item = item->next) {
        budget.Step();
        if (item->IsText() && !item->text.IsEmpty()) {
            const int length = item->text.Length();
            line->length += length;
            line->letters += length;
            line->width += length;
            const char16_t first = item->text[0];
            if (!seenText) {
                if (IsLetter(first))
                    line->flags |= kLineLetterFirst | (IsLowerCase(first) ? kLineLowerFirst : 0);
                else if (first == u'-')
                    line->flags |= kLineDashFirst;
                else if (IsDigit(first))
                    line->flags |= kLineDigitFirst;
            }
            seenText = true;
            const char16_t last = item->text[length - 1];
            if (last == u'.' || last == u'!' || last == u'?')
                line->flags |= kLineSentenceEnd;
            else
                line->flags &= ~kLineSentenceEnd;
        } else if (item->kind == kItemBlanks) {
            const int32_t count = int32_t(std::clamp<intptr_t>(item->value, 0, INT32_MAX / 4));
            line->length += count;
            if (!seenText)
                line->indent += count;
            line->width += 1;
        } else if (item->kind == kItemMarker &&
                   (item->Code() == kMarkerMarkupFollows || item->Code() == kMarkerPlainTextFollows)) {
            markup = item->Code() == kMarkerMarkupFollows;
        } else if (item->kind == kItemLineEnd || item->kind == kItemDocumentEnd) {
            const bool cut = item->kind == kItemLineEnd && item->value == kLineEndCut;
            item = item->next;
            return cut;
        }
    }
    return false;
}

// Indent levels confirmed by three lines alike, made one per block, the common level, and the
// paragraph starts they give.
void QivImport::SetIndentLevels(const std::vector<QivImportLine*>& lines) {
    const size_t n = lines.size();
    std::vector<int32_t> confirmed(n, -1);
    for (size_t i = 2; i < n; ++i) {
        const QivImportLine* a = lines[i - 2];
        const QivImportLine* b = lines[i - 1];
        const QivImportLine* c = lines[i];
        if (a->letters > 0 && b->letters > 0 && c->letters > 0 && a->indent == c->indent && b->indent == c->indent)
            confirmed[i] = c->indent;
    }
    // A block ends at the first line after an empty line once a level has been confirmed in it.
    for (size_t begin = 0; begin < n;) {
        int32_t smallest = -1;
        size_t end = begin;
        for (; end < n; ++end) {
            if (end > begin && smallest >= 0 && lines[end - 1]->letters == 0)
                break;
            if (confirmed[end] >= 0 && (smallest < 0 || confirmed[end] < smallest))
                smallest = confirmed[end];
        }
        for (size_t i = begin; i < end; ++i)
            lines[i]->indentLevel = smallest;
        begin = end;
    }
    std::array<int, kIndentLevels> histogram{};
    for (const QivImportLine* line : lines) {
        if (line->indentLevel >= 0 && line->indentLevel < kIndentLevels)
            ++histogram[size_t(line->indentLevel)];
        if (line->letters > 0)
            ++(line->letters < kLongLine ? shortLines : longLines);
    }
    const int32_t common = int32_t(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
    for (size_t i = 0; i < n; ++i) {
        QivImportLine* line = lines[i];
        const bool afterEmpty = i == 0 || lines[i - 1]->letters == 0;
        if ((line->letters > 0 && afterEmpty) || (line->indentLevel != -1 && line->indent > line->indentLevel) ||
            line->indent > common)
            line->paragraphStart = 1;
    }
}

// Paragraphs longer than the maximum: each of their non-empty lines starts one.
void QivImport::ApplyLengthRule(const std::vector<QivImportLine*>& lines, int maxParagraphLength) {
    if (maxParagraphLength <= 0)
        return;
    int64_t sum = 0;
    size_t start = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i]->paragraphStart) {
            start = i;
            sum = 0;
        } else if (sum > maxParagraphLength) {
            for (size_t j = start; j < i; ++j)
                if (lines[j]->letters > 0)
                    lines[j]->paragraphStart = 1;
            start = i;
            sum = 0;
        }
        sum += lines[i]->length;
    }
}

// Runs of two or more short lines alike after a paragraph start are verse: each line starts a
// paragraph.
void QivImport::MarkVerseRuns(const std::vector<QivImportLine*>& lines) {
    const auto fits = [](const QivImportLine* line, int32_t indent) {
        return line->letters > 0 && line->indent == indent && (line->flags & kLineLetterFirst) &&
               !(line->flags & (kLineDashFirst | kLineDigitFirst | kLineLowerFirst)) && line->width < kVerseWidth;
    };
    for (size_t i = 0; i < lines.size();) {
        const QivImportLine* first = lines[i];
        if (!first->paragraphStart || !fits(first, first->indent)) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < lines.size() && fits(lines[end], first->indent))
            ++end;
        const bool lowerFollows = end < lines.size() && lines[end]->letters > 0 && (lines[end]->flags & kLineLowerFirst);
        const size_t runEnd = lowerFollows && !(lines[end - 1]->flags & kLineSentenceEnd) ? end - 1 : end;
        if (runEnd - i >= 2)
            for (size_t j = i; j < runEnd; ++j) {
                lines[j]->flags |= kLineVerse;
                lines[j]->paragraphStart = 1;
            }
        i = end;
    }
}

// The characters of the line, their flags, the cuts after glued punctuation and the joins of
// words split by items without characters.
void QivImport::SpaceLine(QivImportLine* line, LineChars& chars) {
    chars.Prepare(line->width);
    for (QivImportItem* item = line->startItem->next; item && item->kind != kItemLineStart; item = item->next) {
        if (item->IsText()) {
            const int length = item->text.Length();
            if (chars.count + length > line->width)
                break;
            for (int k = 0; k < length; ++k) {
                const char16_t c = item->text[k];
                uint8_t flag = 0;
                if (IsPunctuation(c))
                    flag = kCharPunctuation | kCharCutAfter;
                else if (c == u'(' && k > 0)
                    flag = item->text[k - 1] == u'(' ? kCharParenthesis : kCharCutAfter;
                chars.chars[size_t(chars.count)] = c;
                chars.flags[size_t(chars.count)] = flag;
                chars.items[size_t(chars.count)] = item;
                ++chars.count;
            }
        } else if (item->kind == kItemBlanks) {
            if (chars.count + 1 > line->width)
                break;
            if (chars.count > 0 && chars.chars[size_t(chars.count - 1)] != u' ')
                chars.flags[size_t(chars.count - 1)] |= kCharCutAfter;
            chars.chars[size_t(chars.count)] = u' ';
            chars.flags[size_t(chars.count)] = kCharBlank;
            chars.items[size_t(chars.count)] = item;
            ++chars.count;
        } else if (item->kind == kItemMarker && chars.count > 0) {
            chars.flags[size_t(chars.count - 1)] |= kCharBeforeMarker;
        }
    }
    KeepGluedWords(chars);
    CutWords(chars);
    JoinWords(chars);
}

// The cuts that would break numbers, abbreviations, ellipses and web addresses are taken back.
void QivImport::KeepGluedWords(LineChars& chars) {
    const int n = chars.count;
    const std::u16string_view text(chars.chars.data(), size_t(n));
    auto& flags = chars.flags;
    for (int i = 0; i + 1 < n; ++i)
        if ((flags[size_t(i)] & kCharPunctuation) && !IsLetterOrDigit(text[size_t(i) + 1]))
            flags[size_t(i)] &= uint8_t(~kCharCutAfter);
    // Compared through the upper-case table, unit by unit: a copy of every line upper-cased
    // would cost more than the rest of the line's work.
    const auto startsAt = [&text](size_t at, std::u16string_view web) {
        if (at + web.size() > text.size())
            return false;
        for (size_t k = 0; k < web.size(); ++k)
            if (UpperMap[text[at + k]] != web[k])
                return false;
        return true;
    };
    for (const std::u16string_view web : {u"HTTP://", u"FTP://", u"FTP.", u"WWW."}) {
        for (size_t at = 0; at < text.size(); ++at) {
            if (!startsAt(at, web))
                continue;
            for (size_t k = at; k < size_t(n) && text[k] != u' '; ++k)
                flags[k] &= uint8_t(~kCharCutAfter);
        }
    }
    for (int i = 0; i + 1 < n; ++i) {
        if (!(flags[size_t(i)] & kCharCutAfter))
            continue;
        const char16_t c = text[size_t(i)];
        const char16_t next = text[size_t(i) + 1];
        const char16_t previous = i > 0 ? text[size_t(i) - 1] : u'\0';
        bool keep = true;
        if (next == u')' || next == u'"' || next == u'>') {
            keep = false;
        } else if ((c == u'/' || c <= u':') && IsDigit(previous) && IsDigit(next)) {
            keep = !IsNumberJoint(c);
        } else if (c == u'.' && IsLetter(previous) && IsLetter(next) && SameCase(previous, next) &&
                   !(flags[size_t(i) - 1] & (kCharBlank | kCharPunctuation | kCharParenthesis))) {
            keep = !(i + 2 < n && text[size_t(i) + 2] == u'.');
        } else if (c == u'.') {
            keep = !(next == u'.' || (previous == u'.' && next != u' '));
        }
        if (!keep)
            flags[size_t(i)] &= uint8_t(~kCharCutAfter);
    }
}

// A text item is cut after each character marked so inside it; the pieces follow it in order.
// The whole item is cut in one pass, so a long word of many cuts is copied once.
void QivImport::CutWords(LineChars& chars) {
    const int n = chars.count;
    for (int i = 0; i < n;) {
        QivImportItem* item = chars.items[size_t(i)];
        int end = i;
        while (end < n && chars.items[size_t(end)] == item)
            ++end;
        if (item->IsText()) {
            const QivImportText text = item->text;  // the pieces are slices of it
            QivImportItem* piece = item;
            int pieceStart = i;
            for (int j = i; j + 1 < end; ++j) {
                chars.items[size_t(j)] = piece;
                if (!(chars.flags[size_t(j)] & kCharCutAfter) || chars.chars[size_t(j)] == u' ' ||
                    chars.chars[size_t(j) + 1] == u' ')
                    continue;
                piece->text = text.Slice(pieceStart - i, j + 1 - pieceStart);
                piece = InsertItemAfter(piece, kItemText);
                pieceStart = j + 1;
            }
            chars.items[size_t(end - 1)] = piece;
            if (piece != item)
                piece->text = text.Slice(pieceStart - i, text.Length());
        }
        i = end;
    }
}

// Words that items without characters (anchors, tabs, pictures) split are joined, where no
// blank, cut or marker stands between them. A run of joins is done at once.
void QivImport::JoinWords(LineChars& chars) {
    const int n = chars.count;
    // Group boundaries: from the first item of a group, the items joined into it.
    QivImportItem* group = nullptr;
    std::u16string joined;
    std::vector<QivImportItem*> absorbed;
    const auto finish = [&]() {
        if (group && !absorbed.empty()) {
            group->text = MakeText(joined);
            for (QivImportItem* item : absorbed)
                DeleteItem(item);
        }
        group = nullptr;
        absorbed.clear();
    };
    for (int i = 0; i + 1 < n; ++i) {
        QivImportItem* a = chars.items[size_t(i)];
        QivImportItem* b = chars.items[size_t(i) + 1];
        if (a == b)
            continue;
        const bool join = !(chars.flags[size_t(i)] & (kCharBlank | kCharCutAfter | kCharBeforeMarker)) &&
                          chars.chars[size_t(i) + 1] != u' ';
        if (!join) {
            finish();
            continue;
        }
        if (!group) {
            group = a;
            joined = a->text.ToWideString();
        }
        joined += b->text.View();
        absorbed.push_back(b);
    }
    finish();
}
