/*
 * Turns a paragraph's atoms into text with tags for editing, and the edited text back into atoms.
 * AtomsToTaggedText writes one piece of text for each atom, and TaggedTextToAtoms walks the text
 * once from left to right, emitting atoms through AtomOutput. Both use the same tag constants, so
 * a tag changed there changes in both directions. Literal angle brackets travel as <lt> and <gt>,
 * which leaves a bare "<" free to open a tag.
 */
#include "editing/tag_language.h"

#include "book/text_atom.h"
#include "common/base/chunk_stream.h"

#include <array>
#include <string>

namespace {

// The tags of style codes 0 to 10, in code order.
constexpr std::array<std::u16string_view, 11> kStyleTags = {
    u"<b>", u"</b>", u"<i>", u"</i>", u"<u>", u"</u>", u"<s>", u"</s>", u"<stanza>", u"</url>", u"<p>"};
constexpr std::u16string_view kSplit = u"<split>";
constexpr std::u16string_view kLess = u"<lt>";
constexpr std::u16string_view kGreater = u"<gt>";
// Ends at the equals sign because SkipTagToken stops there too; the number after it is read by
// ParseTagNumber.
constexpr std::u16string_view kUrl = u"<url=";
constexpr std::u16string_view kImage = u"<image=";
constexpr std::u16string_view kLineEnd = u"\r\n";

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// Only the token is lowered, so the tag constants must be in lower case. "<B>" matches "<b>".
bool SameTag(std::u16string_view token, std::u16string_view tag) {
    if (token.size() != tag.size()) return false;
    for (size_t i = 0; i < tag.size(); i++)
        if (LowerAscii(token[i]) != tag[i]) return false;
    return true;
}

// The style code of a token, or -1.
int StyleCodeOf(std::u16string_view token) {
    for (size_t code = 0; code < kStyleTags.size(); code++)
        if (SameTag(token, kStyleTags[code])) return int(code);
    return -1;
}

// ---- atoms to text

void AppendBlock(std::u16string& out, int32_t type, const QivMem& block) {
    // A block of any other type leaves nothing in the text.
    if (type != kBlockLink && type != kBlockPicture) return;
    // Written as the signed 32-bit value the block holds.
    const int32_t number = int32_t(BlockNumber(block));
    out += type == kBlockLink ? kUrl : kImage;
    const std::string digits = std::to_string(number);
    out.append(digits.begin(), digits.end());
    out += u'>';
}

// ---- text to atoms

class AtomOutput {
public:
    // The writer holds the address of stream_, so an AtomOutput must stay where it was built.
    AtomOutput() : stream_(4096) { writer_.stream = &stream_; }
    void Text(const std::u16string& units) { writer_.Write(kAtomText, 0, int32_t(units.size()), units.data()); }
    void Spaces(int32_t count) { writer_.Write(kAtomSpaces, 0, count, nullptr); }
    void Break() { writer_.Write(kAtomBreak, 0, 0, nullptr); }
    void Style(int32_t code) { writer_.Write(kAtomStyle, code, 0, nullptr); }
    void Block(int32_t type, uint32_t number) {
        uint8_t bytes[4];
        const int count = EncodeBlockNumber(number, bytes);
        writer_.Write(kAtomBlock, type, count, bytes);
    }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> bytes(size_t(stream_.Size()));
        stream_.ReadAt(bytes.data(), 0, stream_.Size());
        return bytes;
    }

private:
    QivStream stream_;
    QivTextAtomWritePatch writer_;
};

bool IsBlank(char16_t c) { return c == u' '; }
// Anything above the space belongs to a word, the no-break space included.
bool IsWordUnit(char16_t c) { return c > u' '; }

}  // namespace

// Returns the index after the first ">" or "=", so "<b>" is taken whole and "<url=7>" stops before
// the 7. Without either, the token runs to the end of the text. An unchanged index means there is
// no "<" here.
int SkipTagToken(const char16_t* text, int length, int index) {
    if (index < 0 || index >= length || text[index] != u'<') return index;
    int i = index + 1;
    while (i < length && text[i] != u'>' && text[i] != u'=') i++;
    return i < length ? i + 1 : length;
}

// Reads digits closed by ">" and returns the index after it. An unchanged index means failure, and
// number is then left alone. The limit is checked at every digit, so the 64-bit value cannot
// overflow: 4294967295 passes, 4294967296 does not.
int ParseTagNumber(const char16_t* text, int length, uint32_t& number, int index) {
    int i = index;
    uint64_t value = 0;
    while (i >= 0 && i < length && text[i] >= u'0' && text[i] <= u'9') {
        value = value * 10 + uint64_t(text[i] - u'0');
        if (value > 0xFFFFFFFFu) return index;  // past 32 bits: no number
        i++;
    }
    if (i == index || i >= length || text[i] != u'>') return index;
    number = uint32_t(value);
    return i + 1;
}

TaggedParagraph AtomsToTaggedText(QivTextAtomRead& reader, uint64_t selectionStart, uint64_t selectionEnd) {
    TaggedParagraph out;
    const bool marks = selectionStart != kPositionUnset && selectionEnd != kPositionUnset;
    int32_t previous = kAtomEnd;
    for (int32_t kind; (kind = reader.Next(true)) != kAtomEnd; previous = kind) {
        switch (kind) {
        case kAtomText: {
            // Two text atoms in a row would otherwise run together and come back as one word: "ab"
            // and "cd" are written as ab<split>cd.
            if (previous == kAtomText) out.text += kSplit;
            // A mark is set when an atom starts exactly at the wanted position. Offsets count
            // units of the tagged text, so a "<" before the mark adds four.
            if (marks && reader.atomStart == selectionStart) out.selectionStart = int32_t(out.text.size());
            for (char16_t c : reader.text.View()) {
                if (c == u'\t')
                    out.paragraphStart = true;
                else if (c == u'<')
                    out.text += kLess;
                else if (c == u'>')
                    out.text += kGreater;
                else
                    out.text += c;
            }
            if (marks && reader.atomStart == selectionEnd) out.selectionEnd = int32_t(out.text.size());
            break;
        }
        case kAtomSpaces: out.text.append(size_t(reader.count), u' '); break;
        case kAtomBreak: out.text += kLineEnd; break;
        case kAtomStyle:
            if (reader.value >= 0 && size_t(reader.value) < kStyleTags.size()) out.text += kStyleTags[size_t(reader.value)];
            break;
        case kAtomBlock: AppendBlock(out.text, reader.value, reader.block); break;
        default: break;
        }
    }
    // A start without a usable end selects to the end of the text; without a start there is no
    // selection.
    if (out.selectionStart >= 0 && out.selectionEnd < out.selectionStart) out.selectionEnd = int32_t(out.text.size());
    if (out.selectionStart < 0) out.selectionEnd = -1;
    return out;
}

// "a<lt>b <b>c" gives the text "a<b", one space, style 0, the text "c" and a break, with two words
// counted.
ParagraphAtoms TaggedTextToAtoms(std::u16string_view text, bool paragraphStart) {
    ParagraphAtoms result;
    AtomOutput out;
    const char16_t* units = text.data();
    const int length = int(text.size());
    // True while a closing break is still owed. It starts true, so empty text still gives one
    // break, and a line feed clears it, so text that ends in one gets no second.
    bool pendingBreak = true;
    bool firstWord = true;
    int i = 0;
    while (i < length) {
        const char16_t c = units[i];
        if (IsBlank(c)) {
            int end = i;
            while (end < length && IsBlank(units[end])) end++;
            out.Spaces(end - i);
            pendingBreak = true;
            i = end;
            continue;
        }
        if (!IsWordUnit(c)) {
            // Control characters: a line feed is a break; carriage returns and tabs go.
            if (c == u'\n') {
                out.Break();
                pendingBreak = false;
            }
            i++;
            continue;
        }
        std::u16string word;
        int j = i;
        while (j < length && IsWordUnit(units[j])) {
            if (units[j] == u'<') {
                const int after = SkipTagToken(units, length, j);
                const std::u16string_view token = text.substr(size_t(j), size_t(after - j));
                if (SameTag(token, kLess) || SameTag(token, kGreater)) {
                    word += SameTag(token, kLess) ? u'<' : u'>';
                    j = after;
                    continue;
                }
                // Any other tag ends the word here and is handled by the main walk, either below
                // at once or on its next turn.
                break;
            }
            word += units[j++];
        }
        if (!word.empty()) {
            if (firstWord) {
                firstWord = false;
                // The tab marks the paragraph's start and goes into the first word, even when
                // style tags come before it.
                if (paragraphStart) word.insert(word.begin(), u'\t');
            }
            out.Text(word);
            pendingBreak = true;
            result.words++;
            i = j;
            continue;
        }
        // The walk stands on a tag token.
        const int after = SkipTagToken(units, length, i);
        const std::u16string_view token = text.substr(size_t(i), size_t(after - i));
        if (SameTag(token, kSplit)) {
            // Nothing is emitted: the words on both sides have already been parted into atoms of
            // their own.
            i = after;
        } else if (const int code = StyleCodeOf(token); code >= 0) {
            out.Style(code);
            i = after;
        } else if (SameTag(token, kUrl) || SameTag(token, kImage)) {
            uint32_t number = 0;
            const int closed = ParseTagNumber(units, length, number, after);
            // For "<url=7>" at index 0, after is 5 and closed is 7. Equal values mean that no
            // number was read.
            if (closed != after) {
                out.Block(SameTag(token, kUrl) ? kBlockLink : kBlockPicture, number);
                i = closed;
            } else {
                // No number: the token's characters are text (not a word of the count).
                out.Text(std::u16string(token));
                pendingBreak = true;
                i = after;
            }
        } else {
            // Not a tag: nothing of the text is taken, so that nothing after it is lost.
            result.badTokenStart = i;
            // "ab<x>c" reports the range 2 to 5. The atoms written so far are dropped, since bytes
            // is filled in at the end alone.
            result.badTokenEnd = after;
            result.words = 0;
            return result;
        }
    }
    if (pendingBreak) out.Break();
    result.bytes = out.Bytes();
    return result;
}
