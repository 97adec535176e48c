// The layout engine: reading a paragraph range into words, cleaning them, breaking them into
// lines and aligning the lines.
#include "export/books/book_export.h"

#include <algorithm>
#include <climits>

#include "book/text_atom.h"
#include "common/text/char_tables.h"

namespace {

enum WordKind { kTextWord = 0, kSpaceWord = 1, kBreakWord = 2 };

// One token of the paragraph. For a text word, text and places must stay the same length, so
// characters are added and removed in both together; line breaking reads places by character index
// to set EndPosition.
struct Word {
    int kind = kTextWord;
    int32_t spaces = 0;            // a space run's spaces
    std::u16string text;           // a text word's characters, one column each
    std::vector<int64_t> places;   // the text position of each character's atom

    bool HasChars() const { return kind == kTextWord && !text.empty(); }
    void Prepend(std::u16string_view chars, int64_t place) {
        text.insert(0, chars);
        places.insert(places.begin(), chars.size(), place);
    }
    void EraseAt(size_t i) {
        text.erase(i, 1);
        places.erase(places.begin() + std::ptrdiff_t(i));
    }
};

using Words = std::vector<Word>;

bool IsLetter(char16_t c) { return (CharClassFlags[c] & kCharLetter) != 0; }

void TrimNonText(Words& words, bool front, bool back) {
    if (back)
        while (!words.empty() && words.back().kind != kTextWord) words.pop_back();
    if (front) {
        size_t n = 0;
        while (n < words.size() && words[n].kind != kTextWord) ++n;
        words.erase(words.begin(), words.begin() + std::ptrdiff_t(n));
    }
}

// Stops at a break, unlike TrimNonText: Clean still needs the breaks to find hyphenated words.
void TrimSpaces(Words& words) {
    while (!words.empty() && words.back().kind == kSpaceWord) words.pop_back();
    size_t n = 0;
    while (n < words.size() && words[n].kind == kSpaceWord) ++n;
    words.erase(words.begin(), words.begin() + std::ptrdiff_t(n));
}

// Removes the space runs directly before index i; returns i's new index.
size_t DropSpacesBefore(Words& words, size_t i) {
    size_t from = i;
    while (from > 0 && words[from - 1].kind == kSpaceWord) --from;
    words.erase(words.begin() + std::ptrdiff_t(from), words.begin() + std::ptrdiff_t(i));
    return from;
}

// A word hyphenated at the break at i is joined again: P's text moves to the front of N.
size_t JoinHyphenated(Words& words, size_t i) {
    // i is the index of a break. "exam-", break, "ple" becomes break, "example", and each moved
    // character keeps its own place. A letter must stand before the hyphen, so a lone dash or
    // "12-" is left as it is. The returned index is again that of the break, which Clean's loop
    // relies on to go on from there.
    if (i == 0 || i + 1 >= words.size()) return i;
    Word& p = words[i - 1];
    Word& n = words[i + 1];
    if (!p.HasChars() || !n.HasChars() || p.text.size() < 2) return i;
    if (p.text.back() != u'-' || !IsLetter(p.text[p.text.size() - 2])) return i;
    p.text.pop_back();
    p.places.pop_back();
    n.text.insert(0, p.text);
    n.places.insert(n.places.begin(), p.places.begin(), p.places.end());
    words.erase(words.begin() + std::ptrdiff_t(i - 1));
    return DropSpacesBefore(words, i - 1);
}

// Turns a leading tab into the first-line indent; a paragraph without the tab stays unchanged.
// With indent 4, "\tYes" becomes "    Yes" and "\t-Yes" becomes "    - Yes". The indent becomes
// part of the first word, so it counts towards the width and alignment cannot stretch it.
void ApplyFirstLineRule(Words& words, int32_t indent) {
    if (words.empty() || !words.front().HasChars()) return;
    Word& first = words.front();
    if (first.text[0] != u'\t') return;
    const std::u16string spaces(size_t(std::max(indent, 0)), u' ');
    const int64_t tabPlace = first.places[0];
    if (first.text.size() >= 2 && first.text[1] == u'-') {
        const int64_t dashPlace = first.places[1];
        first.text.erase(0, 2);
        first.places.erase(first.places.begin(), first.places.begin() + 2);
        // The dash was a word by itself, so the indent and dash go onto the next text word, which
        // keeps exactly one space after the dash. With no text left, an empty word is added to
        // carry them.
        if (first.text.empty()) {
            words.erase(words.begin());
            TrimNonText(words, true, false);
            if (words.empty()) words.emplace_back();
        }
        Word& target = words.front();
        target.Prepend(u" ", dashPlace);
        target.Prepend(spaces + u"-", tabPlace);
        return;
    }
    first.EraseAt(0);
    first.Prepend(spaces, tabPlace);
}

// Cleaning by the two reformat switches; false when the paragraph is one empty line.
bool Clean(Words& words, const ExportSettings& s, bool noFirstLineMark) {
    if (!s.ReformatSpaces) {
        if (!s.ReformatText) {
            // Walks backwards so that erasing a tab does not shift the characters still to be
            // checked.
            for (Word& w : words)
                for (size_t i = w.text.size(); i-- > 0;)
                    if (w.text[i] == u'\t') w.EraseAt(i);
            return true;
        }
        TrimNonText(words, true, true);
        ApplyFirstLineRule(words, s.FirstLineIndent);
        return true;
    }
    TrimSpaces(words);
    // Spaces on both sides of a break go first, so that the words around it are direct neighbours
    // for JoinHyphenated. Both helpers may erase items before i and return where the break now
    // stands.
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i].kind != kBreakWord) continue;
        i = DropSpacesBefore(words, i);
        while (i + 1 < words.size() && words[i + 1].kind == kSpaceWord) words.erase(words.begin() + std::ptrdiff_t(i + 1));
        if (s.RemoveHyphens) i = JoinHyphenated(words, i);
    }
    // The breaks have done their work. In the Reformat layout the words on either side stay
    // separate items, and AlignReformat puts the gap between them.
    std::erase_if(words, [](const Word& w) { return w.kind == kBreakWord; });
    for (Word& w : words)
        if (w.kind == kSpaceWord) w.spaces = 1;
    if (words.empty()) return false;
    // The tab is only a mark here: ApplyFirstLineRule below replaces it with the indent, or with
    // indent and dash when the word starts with "-".
    if (!noFirstLineMark) {
        TrimNonText(words, true, false);
        for (Word& w : words) {
            if (!w.HasChars()) continue;
            w.Prepend(u"\t", w.places[0]);
            break;
        }
    }
    ApplyFirstLineRule(words, s.FirstLineIndent);
    return true;
}

// Line breaking into lines; reformat selects the Reformat layout.
class LineBreaker {
public:
    LineBreaker(QivExportParagObject& out, int32_t width, bool reformat, int64_t start)
        : out_(out), width_(width), reformat_(reformat) {
        // The first line exists from the start, so Lines.back() is valid in every method, and a
        // paragraph without text still has a position for bookmarks.
        out_.Lines.emplace_back().EndPosition = start;
    }

    void AddSpaces(int32_t n) {
        QivExportLineObject& line = out_.Lines.back();
        QivExportWordObject item;
        item.Spaces = n;
        line.Words.push_back(item);
        line.SpaceWidth += n;
    }

    // Three cases: the word fits on the current line, it fits only on a new one, or it is wider
    // than a whole line and is split. Indentation is cut first, since Fits ignores spaces on a
    // line without text.
    void AddText(const Word& w) {
        const int64_t width = int64_t(w.text.size());
        QivExportLineObject& line = out_.Lines.back();
        if (line.TextWidth == 0 && width <= width_) CutLeadingSpaces(line, width_ - width);
        if (Fits(line, width)) {
            Place(w, 0, w.text.size());
            return;
        }
        if (width <= width_) {
            // In the Reformat layout this stays the line's EndPosition, the place of its first
            // word. In the other layout Place moves it on to two past the place of the last
            // character.
            out_.Lines.emplace_back().EndPosition = w.places.front();
            Place(w, 0, w.text.size());
            return;
        }
        Split(w);
    }

private:
    int64_t Used(const QivExportLineObject& line) const {
        return int64_t(line.TextWidth) + (reformat_ ? line.WordCount() : line.SpaceWidth);
    }
    // In the Reformat layout the items already on the line equal the gaps needed once w is added,
    // one space each. At width 20, words of 5 and 6 leave room for 7 (11 + 7 + 2 = 20) but not for
    // 8.
    bool Fits(const QivExportLineObject& line, int64_t w) const {
        if (line.TextWidth == 0) return w <= width_;
        return line.TextWidth + w + (reformat_ ? line.WordCount() : line.SpaceWidth) <= width_;
    }

    // Spaces that stand before the first word of a line (raw text's indentation) are cut so that
    // the line keeps to the width.
    static void CutLeadingSpaces(QivExportLineObject& line, int64_t room) {
        while (line.SpaceWidth > room && !line.Words.empty()) {
            QivExportWordObject& last = line.Words.back();
            const int32_t cut = int32_t(std::min<int64_t>(last.Spaces, line.SpaceWidth - room));
            last.Spaces -= cut;
            line.SpaceWidth -= cut;
            // An item left with 0 spaces would count as a text item in AlignOriginal, so it is
            // removed.
            if (last.Spaces == 0) line.Words.pop_back();
        }
    }

    // Characters [from, from + count) of w as a text item of the current line.
    void Place(const Word& w, size_t from, size_t count) {
        QivExportLineObject& line = out_.Lines.back();
        QivExportWordObject item;
        item.Text = w.text.substr(from, count);
        item.Width = int32_t(count);
        line.Words.push_back(std::move(item));
        line.TextWidth += int32_t(count);
        if (!reformat_) line.EndPosition = w.places[from + count - 1] + 2;
    }

    // A word longer than the line: pieces as wide as the room left, no hyphen added.
    void Split(const Word& w) {
        size_t from = 0;
        // At width 16 in the Reformat layout, a 40-character word after a 5-character one is cut
        // into 10, 16 and 14: the first line has 5 characters and one gap in use. If no room is
        // left, the line is closed as it is and the word starts on the next.
        for (;;) {
            QivExportLineObject& line = out_.Lines.back();
            if (line.TextWidth == 0) CutLeadingSpaces(line, width_ - 1);
            const int64_t rest = int64_t(w.text.size() - from);
            const int64_t used = Used(line);
            if (rest + used <= width_) {
                Place(w, from, size_t(rest));
                return;
            }
            int64_t k = std::max<int64_t>(width_ - used, 0);
            // A line without text takes at least one character, so each such pass moves forward
            // and the loop ends.
            if (line.TextWidth == 0) k = std::max<int64_t>(k, 1);
            int64_t end = line.EndPosition;
            if (k > 0) {
                QivExportWordObject item;
                item.Text = w.text.substr(from, size_t(k));
                item.Width = int32_t(k);
                line.Words.push_back(std::move(item));
                line.TextWidth += int32_t(k);
                from += size_t(k);
                end = w.places[from - 1] + 2;
                line.EndPosition = end;
            } else {
                end = w.places[from];
            }
            out_.Lines.emplace_back().EndPosition = end;
        }
    }

    QivExportParagObject& out_;
    int64_t width_;
    bool reformat_;
};

// Turns space items into columns and then drops them. When stretching, the original spaces are
// scaled to fill the room, with rounding done on running totals so that nothing is lost: three
// single spaces over a room of 7 become 2, 2 and 3.
void AlignOriginal(QivExportLineObject& line, int64_t width, bool stretch) {
    // Spaces left at the line's end by wrapping must not count in total, or the last word would
    // stop short of the right edge.
    while (line.Words.size() > 1 && line.Words.back().Spaces > 0) {
        line.SpaceWidth -= line.Words.back().Spaces;
        line.Words.pop_back();
    }
    const int64_t total = line.SpaceWidth;
    const int64_t room = width - line.TextWidth;
    int64_t column = 0;
    int64_t before = 0;  // space items' sizes so far
    for (QivExportWordObject& item : line.Words) {
        if (item.Spaces > 0) {
            if (stretch && total > 0)
                column += (before + item.Spaces) * room / total - before * room / total;
            else
                column += item.Spaces;
            before += item.Spaces;
            continue;
        }
        item.Column = int32_t(column);
        column += item.Width;
    }
    std::erase_if(line.Words, [](const QivExportWordObject& w) { return w.Spaces > 0; });
}

// Shares the room evenly by the same running totals: a room of 10 over 3 gaps gives 3, 3 and 4.
// Line breaking has reserved one column per gap, so a stretched gap is never below 1.
void AlignReformat(QivExportLineObject& line, int64_t width, bool stretch) {
    const int64_t gaps = line.WordCount() - 1;
    const int64_t room = width - line.TextWidth;
    int64_t column = 0;
    for (int64_t k = 0; k < line.WordCount(); ++k) {
        QivExportWordObject& item = line.Words[size_t(k)];
        if (k > 0) {
            const int64_t g = k - 1;
            column += stretch && gaps >= 1 ? (g + 1) * room / gaps - g * room / gaps : 1;
        }
        item.Column = int32_t(column);
        column += item.Width;
    }
}

}  // namespace

void BookExport::FormatParagraph(uint64_t start, uint64_t end) {
    Lines.Clear();
    Words words;
    QivTextAtomRead reader;
    reader.stream = TextFile;
    reader.memoryText = MemoryText;
    reader.memoryTextSize = TextSize;
    reader.paragraphs = &IndexRawList;
    reader.patches = PatchRecord;
    reader.Start(start, end);
    // Runs with nothing but style codes between them are one word, as they are in the book.
    bool joinsText = false;
    for (int32_t kind; (kind = reader.Next(true)) != kAtomEnd;) {
        // Every character of a run gets the start of its atom, so places are exact to the atom,
        // not to the character.
        const int64_t place = int64_t(reader.atomStart);
        if (kind == kAtomText) {
            if (!joinsText) words.emplace_back();
            Word& w = words.back();
            const std::u16string_view run = reader.text.View();
            w.text += run;
            w.places.insert(w.places.end(), run.size(), place);
            joinsText = true;
        } else if (kind == kAtomSpaces) {
            words.push_back(Word{kSpaceWord, reader.count, {}, {}});
            joinsText = false;
        } else if (kind == kAtomBreak) {
            words.push_back(Word{kBreakWord, 0, {}, {}});
            joinsText = false;
        } else if (kind == kAtomBlock) {
            joinsText = false;
        }
    }
    if (!Clean(words, settings, NoFirstLineMark)) {
        Lines.Lines.emplace_back().EndPosition = int64_t(start);
        return;
    }
    // At least 1, because Split needs room for one character on an empty line.
    const int64_t width = settings.UnlimitedWidth ? INT_MAX : std::max(settings.LineWidth, 1);
    const bool reformat = settings.ReformatText && settings.ReformatSpaces;
    LineBreaker breaker(Lines, int32_t(width), reformat, int64_t(start));
    // The indentation of a raw line becomes characters of its first word; as a space item, it
    // would be widened by full alignment.
    if (!reformat && words.size() >= 2 && words[0].kind == kSpaceWord && words[1].HasChars()) {
        words[1].Prepend(std::u16string(size_t(words[0].spaces), u' '), words[1].places[0]);
        words.erase(words.begin());
    }
    // The Reformat layout ignores space items, since its gaps come from the item count. Otherwise
    // spaces keep their number and a break counts as one space, except at the end of the
    // paragraph.
    for (size_t i = 0; i < words.size(); ++i) {
        const Word& w = words[i];
        if (w.HasChars())
            breaker.AddText(w);
        else if (reformat)
            continue;
        else if (w.kind == kSpaceWord)
            breaker.AddSpaces(w.spaces);
        else if (w.kind == kBreakWord && i + 1 < words.size())
            breaker.AddSpaces(1);
    }
    const bool full = settings.Alignment == 0;
    for (size_t i = 0; i < Lines.Lines.size(); ++i) {
        // The last line keeps its natural spacing, so a paragraph that fits on one line is not
        // stretched.
        const bool stretch = full && i + 1 < Lines.Lines.size();
        if (reformat)
            AlignReformat(Lines.Lines[i], width, stretch);
        else
            AlignOriginal(Lines.Lines[i], width, stretch);
    }
}

int32_t BookExport::ParagraphCount() {
    const QivParagInfo& list = settings.ReformatText ? IndexList : IndexRawList;
    // The entries are boundaries: n + 1 of them enclose n paragraphs, and FormatRange reads entry
    // i + 1 as the end of paragraph i.
    return std::max(list.count - 1, 0);
}

void BookExport::FormatRange(int32_t i) {
    QivParagInfo& list = settings.ReformatText ? IndexList : IndexRawList;
    const uint64_t start = list.Entry(i)->position;
    const uint64_t end = list.Entry(i + 1)->position;
    if (settings.ReformatText) {
        NoFirstLineMark = true;
    } else {
        NoFirstLineMark = IndexList.count >= 2 && IndexList.Entry(IndexList.Find(start))->position == start;
    }
    FormatParagraph(start, end);
}

// Writes the lines of the last FormatParagraph call. BookmarkCursor only moves forward and carries
// over from one paragraph to the next, so paragraphs must come in text order.
void BookExport::BuildParagraphText(int32_t& lineCounter, std::u16string& out) {
    bool hadText = false;
    for (const QivExportLineObject& line : Lines.Lines) {
        while (BookmarkCursor && BookmarkCursor->Position <= line.EndPosition) {
            out += BuildBookmarkBlock(*BookmarkCursor);
            BookmarkCursor = BookmarkCursor->next;
        }
        // Checked after the bookmarks, so that an empty line that is not written still releases
        // those due at its position.
        if (settings.ReformatSpaces && line.Words.empty()) continue;
        out += line.GetText();
        out += u"\r\n";
        ++lineCounter;
        if (!line.Words.empty()) hadText = true;
    }
    // This extra line is not added to lineCounter.
    if (settings.AddEmptyLines && hadText) out += u"\r\n";
}

// Appends to text. The limit is checked between paragraphs, so the last one is shown whole: with a
// limit of 100 and 98 lines written, a 5-line paragraph brings the preview to 103. The cursor is
// cleared meanwhile to keep bookmark blocks out, and put back at the end.
void BookExport::BuildPreview(std::u16string& text) {
    int32_t lines = 0;
    QivBookmarkObject* const cursor = BookmarkCursor;
    BookmarkCursor = nullptr;
    const int32_t count = ParagraphCount();
    for (int32_t i = 0; i < count && lines < settings.PreviewLines; ++i) {
        FormatRange(i);
        BuildParagraphText(lines, text);
    }
    BookmarkCursor = cursor;
}
