/*
 * Turns a text into runs of characters with their prosody and a list of tokens, then helps cut
 * those runs into pieces and encode them for the synthesiser. The readers walk the source once and
 * pass characters to a writer, while open tags change the writer's current prosody, so a tag has
 * to be applied before the text after it is written. A second walk lists the tokens from the
 * source itself, not from the runs. Both walks count in UTF-16 units of the source, which lets a
 * word report be traced from a run's character to its token.
 */
#include "platform/speech/speech_text.h"

#include <algorithm>
#include <cstddef>

namespace platform {

namespace {

// The values in effect for the next character. kNoProsody lies outside the tags' ranges, so a real
// 0 is never mistaken for "not set".
struct Prosody {
    int volume = kNoProsody;
    int rate = kNoProsody;
    int pitch = kNoProsody;
};

bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// What the synthesiser is given for one source character: NUL would end its text, and other
// controls than tab and line ends have no business there.
char32_t Spoken(char32_t c) {
    if (IsControl(c) && c != U'\t' && c != U'\n' && c != U'\r')
        return U' ';
    // The mask matches the last two code points of every plane: 0x1FFFE & 0xFFFE is 0xFFFE.
    // Surrogates get here unpaired or from a numeric reference, and values above 0x10FFFF from a
    // reference too large for Unicode.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF || (c & 0xFFFE) == 0xFFFE)
        return 0xFFFD;
    return c;
}

// Collects runs; a run ends where the prosody changes or a pause comes.
class ScriptWriter {
public:
    explicit ScriptWriter(SpeechScript& script) : script_(script) {}

    void Text(char32_t c, int32_t offset) {
        // Runs are opened by text and not by tags, so a tag pair with nothing inside leaves no
        // run. Text after a pause needs a fresh run because a run with silenceMs set carries no
        // text.
        if (script_.runs.empty() || script_.runs.back().silenceMs > 0 || !SameProsody(script_.runs.back())) {
            SpeechRun& run = script_.runs.emplace_back();
            run.volume = prosody.volume;
            run.rate = prosody.rate;
            run.pitch = prosody.pitch;
        }
        // Text and sourceOffsets grow together, one entry each per character; index k in one has
        // to mean the same character in the other.
        script_.runs.back().text.push_back(Spoken(c));
        script_.runs.back().sourceOffsets.push_back(offset);
    }

    void Silence(int ms) {
        // A pause is a run of its own, so two in a row stay two runs; a length of 0 adds nothing
        // and does not split the text around it.
        if (ms > 0)
            script_.runs.emplace_back().silenceMs = ms;
    }

    Prosody prosody;

private:
    bool SameProsody(const SpeechRun& run) const {
        return run.volume == prosody.volume && run.rate == prosody.rate && run.pitch == prosody.pitch;
    }

    // Held by reference: the script has to outlive the writer.
    SpeechScript& script_;
};

// The code point at i (a pair counts as one) and how many units it takes.
char32_t CodePointAt(std::u16string_view s, size_t i, size_t& units) {
    const char16_t u = s[i];
    units = 1;
    // The low half is checked before it is used, so a high surrogate at the end or before an
    // ordinary unit is returned alone, as one unit.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        units = 2;
        // For D83D DE00: 0x3D << 10 is 0xF400, plus 0x200 and 0x10000 gives U+1F600.
        return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
    }
    return u;
}

// Walks units of the source, so a reference belongs to the token around it: "caf&#233;" is one
// token, [0, 9). Markup splits tokens even without a blank: "Hi<b>x" gives [0, 2) and [5, 6).
void ListTokens(std::u16string_view source, const std::vector<char>& markup, SpeechScript& script) {
    bool inToken = false;
    for (size_t i = 0; i <= source.size(); ++i) {
        // The loop runs one step past the last unit to close a token that reaches the end, so the
        // end test has to come first, before markup[i] and source[i] are read. An empty markup
        // means there is none.
        const bool separator = i == source.size() || (!markup.empty() && markup[i]) || IsSpeechBlank(source[i]);
        if (!separator && !inToken) {
            script.tokenStarts.push_back(int32_t(i));
            inToken = true;
        } else if (separator && inToken) {
            script.tokenEnds.push_back(int32_t(i));
            inToken = false;
        }
    }
}

bool IsAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsNameChar(char16_t c) {
    return IsAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'_' || c == u':' || c == u'-' || c == u'.';
}

// Folds ASCII capitals in a alone, so b has to be given in lower case.
bool SameNameNoCase(std::u16string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t c = a[i];
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        if (c != char16_t(b[i]))
            return false;
    }
    return true;
}

// A signed decimal, limited to [low, high]; false when there is no digit.
bool ReadClamped(std::u16string_view text, int low, int high, int& value) {
    size_t i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    int64_t v = 0;
    bool digit = false;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // The cap stops a long row of digits from overflowing, and is still beyond any int limit,
        // so the clamp below gives the right bound.
        v = std::min<int64_t>(v * 10 + (text[i] - u'0'), int64_t(1) << 40);
        digit = true;
    }
    // value is left untouched here; TagStacks::Apply relies on that to keep the outer tag's value.
    if (!digit)
        return false;
    // Whatever follows the digits is ignored: "50%" reads as 50, and "+15" within -10..10 becomes
    // 10.
    value = int(std::clamp<int64_t>(negative ? -v : v, low, high));
    return true;
}

// One element of the XML form, with the attribute that matters to it.
struct Element {
    // The views point into the source text, so an Element must not outlive it.
    std::u16string_view name;
    bool closing = false;
    std::u16string_view attribute;  // the value of the attribute this element is known by
    bool hasAttribute = false;
};

// Where the markup that starts at `at` ("<") ends (the offset after it), or 0 when this "<"
// starts no markup and is text.
size_t MarkupEnd(std::u16string_view s, size_t at) {
    auto after = [&](std::u16string_view terminator) -> size_t {
        const size_t p = s.find(terminator, at + 2);
        return p == std::u16string_view::npos ? 0 : p + terminator.size();
    };
    const std::u16string_view rest = s.substr(at);
    // Comments and instructions are handled before the general scan because they may hold quotes,
    // "<" and ">" freely. Without their terminator the result is 0 and the "<" is spoken as text.
    if (rest.starts_with(u"<!--"))
        return after(u"-->");
    if (rest.starts_with(u"<?"))
        return after(u"?>");
    size_t i = at + 1;
    if (i < s.size() && (s[i] == u'/' || s[i] == u'!'))
        ++i;
    // A name has to follow at once, so the "<" in "a < b" or "<3" stays text.
    if (i >= s.size() || !(IsAsciiLetter(s[i]) || s[i] == u'_' || s[i] == u':'))
        return 0;
    char16_t quote = 0;
    for (; i < s.size(); ++i) {
        // Inside quotes, "<" and ">" are part of the value; only the same kind of quote ends it.
        if (quote != 0) {
            if (s[i] == quote)
                quote = 0;
        } else if (s[i] == u'"' || s[i] == u'\'') {
            quote = s[i];
        } else if (s[i] == u'>') {
            return i + 1;
        } else if (s[i] == u'<') {
            // A second "<" before any ">" makes the first one text. The reader then moves on by
            // one character, so the second gets its own chance to start markup.
            return 0;
        }
    }
    return 0;
}

std::string_view KnownAttribute(std::u16string_view name) {
    if (SameNameNoCase(name, "volume"))
        return "level";
    if (SameNameNoCase(name, "rate"))
        return "absspeed";
    if (SameNameNoCase(name, "pitch"))
        return "absmiddle";
    if (SameNameNoCase(name, "silence"))
        return "msec";
    return {};
}

// The element in tag (from "<" to ">"); its name is empty for comments and declarations.
Element ParseElement(std::u16string_view tag) {
    Element e;
    if (tag.size() < 3 || tag[1] == u'!' || tag[1] == u'?')
        return e;
    size_t i = 1;
    if (tag[i] == u'/') {
        e.closing = true;
        ++i;
    }
    const size_t nameStart = i;
    while (i < tag.size() && IsNameChar(tag[i]))
        ++i;
    e.name = tag.substr(nameStart, i - nameStart);
    const std::string_view wanted = KnownAttribute(e.name);
    // Each pass reads one attribute name and its quoted value, and the first match wins. For
    // elements with no known attribute, wanted is empty and the loop is skipped.
    while (!wanted.empty() && i < tag.size()) {
        while (i < tag.size() && !IsNameChar(tag[i]))
            ++i;
        const size_t attrStart = i;
        while (i < tag.size() && IsNameChar(tag[i]))
            ++i;
        const std::u16string_view attr = tag.substr(attrStart, i - attrStart);
        while (i < tag.size() && (tag[i] == u' ' || tag[i] == u'='))
            ++i;
        // An attribute without a quoted value is passed over. The next pass still moves on, since
        // it consumes at least one name character or reaches the end.
        if (i >= tag.size() || (tag[i] != u'"' && tag[i] != u'\''))
            continue;
        const size_t close = tag.find(tag[i], i + 1);
        if (close == std::u16string_view::npos)
            break;
        if (SameNameNoCase(attr, wanted)) {
            e.attribute = tag.substr(i + 1, close - i - 1);
            e.hasAttribute = true;
            break;
        }
        // Jumping past the value keeps words inside it from being read as attribute names, as in
        // x="level".
        i = close + 1;
    }
    return e;
}

// The open prosody tags, one stack per kind.
struct TagStacks {
    // The top of each stack is the value in effect, and popping brings back the outer one.
    // Separate stacks let tags of different kinds overlap without proper nesting.
    std::vector<int> volume, rate, pitch;

    void Apply(const Element& e, ScriptWriter& out) {
        std::vector<int>* stack = nullptr;
        int low = -10, high = 10;
        if (SameNameNoCase(e.name, "volume")) {
            stack = &volume;
            low = 0;
            high = 100;
        } else if (SameNameNoCase(e.name, "rate")) {
            stack = &rate;
        } else if (SameNameNoCase(e.name, "pitch")) {
            stack = &pitch;
        } else if (SameNameNoCase(e.name, "silence") && !e.closing) {
            // A pause acts at once and has no stack. Its closing tag falls through to the last
            // branch, so <silence msec="500"></silence> pauses once.
            int ms = 0;
            if (e.hasAttribute && ReadClamped(e.attribute, 0, 0x7FFFFFFF, ms))
                out.Silence(ms);
            return;
        } else {
            return;
        }
        if (e.closing) {
            // A closing tag with no open partner changes nothing.
            if (!stack->empty())
                stack->pop_back();
        } else {
            // Starts from the outer value, so a tag with no attribute or no digits pushes a copy
            // of it. The push is needed even then, or its closing tag would pop the outer tag's
            // entry.
            int value = stack->empty() ? kNoProsody : stack->back();
            if (e.hasAttribute)
                ReadClamped(e.attribute, low, high, value);
            // An empty tag holds to the end of the text.
            stack->push_back(value);
        }
        out.prosody.volume = volume.empty() ? kNoProsody : volume.back();
        out.prosody.rate = rate.empty() ? kNoProsody : rate.back();
        out.prosody.pitch = pitch.empty() ? kNoProsody : pitch.back();
    }
};

// The character of the reference at `at` ("&") and the offset after it; 0 when it is no
// reference the reader knows (the "&" is then text).
size_t ReadReference(std::u16string_view s, size_t at, EntityLookupFn lookup, void* userData, char32_t& c) {
    constexpr size_t kLongestName = 32;
    const size_t semicolon = s.find(u';', at + 1);
    // The length limit keeps an ordinary "&" from being joined to a semicolon much further on. The
    // npos test has to come before the subtraction.
    if (semicolon == std::u16string_view::npos || semicolon - at - 1 > kLongestName || semicolon == at + 1)
        return 0;
    const std::u16string_view name = s.substr(at + 1, semicolon - at - 1);
    if (name[0] == u'#') {
        const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
        const std::u16string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty())
            return 0;
        uint32_t v = 0;
        for (char16_t d : digits) {
            int digit = -1;
            if (d >= u'0' && d <= u'9')
                digit = d - u'0';
            else if (hex && d >= u'a' && d <= u'f')
                digit = d - u'a' + 10;
            else if (hex && d >= u'A' && d <= u'F')
                digit = d - u'A' + 10;
            if (digit < 0)
                return 0;
            // Capped at the first value past Unicode so that more digits cannot wrap round to a
            // valid character; Spoken later turns it into U+FFFD. For "#xE9" the steps are 14,
            // then 14 * 16 + 9 = 233.
            v = std::min<uint32_t>(v * (hex ? 16 : 10) + uint32_t(digit), 0x110000);
        }
        // c may be 0 here, for "&#0;"; success is told by the returned offset, not by c.
        c = v;
        return semicolon + 1;
    }
    // Tried before the lookup, so these five work with a null lookup too. The comparison is
    // case-sensitive.
    static const struct { std::u16string_view name; char32_t c; } kXml[] = {
        {u"lt", U'<'}, {u"gt", U'>'}, {u"amp", U'&'}, {u"quot", U'"'}, {u"apos", U'\''}};
    for (const auto& x : kXml) {
        if (name == x.name) {
            c = x.c;
            return semicolon + 1;
        }
    }
    const int code = lookup ? lookup(userData, name) : 0;
    if (code <= 0)
        return 0;
    c = char32_t(code);
    return semicolon + 1;
}

}  // namespace

// All the values lie below 0x10000, so single UTF-16 units can be tested; neither half of a
// surrogate pair counts as a blank.
bool IsSpeechBlank(char32_t c) {
    return c <= 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

SpeechScript ReadSpeechXml(std::u16string_view source, EntityLookupFn lookup, void* userData) {
    SpeechScript script;
    ScriptWriter out(script);
    TagStacks tags;
    std::vector<char> markup(source.size(), 0);
    size_t i = 0;
    while (i < source.size()) {
        if (source[i] == u'<') {
            if (const size_t end = MarkupEnd(source, i)) {
                // Marks every unit of the tag, quoted values included, so that ListTokens finds no
                // words in it.
                std::fill(markup.begin() + std::ptrdiff_t(i), markup.begin() + std::ptrdiff_t(end), 1);
                tags.Apply(ParseElement(source.substr(i, end - i)), out);
                i = end;
                continue;
            }
        } else if (source[i] == u'&') {
            char32_t c = 0;
            if (const size_t end = ReadReference(source, i, lookup, userData, c)) {
                // The character takes the offset of the "&". The reference is not marked as
                // markup, so it stays inside its token.
                out.Text(c, int32_t(i));
                i = end;
                continue;
            }
        }
        size_t units = 1;
        // Also reached by a "<" or "&" that began nothing known; it is spoken as it stands.
        out.Text(CodePointAt(source, i, units), int32_t(i));
        i += units;
    }
    ListTokens(source, markup, script);
    return script;
}

SpeechScript ReadSpeechPlain(std::u16string_view source) {
    SpeechScript script;
    ScriptWriter out(script);
    for (size_t i = 0; i < source.size();) {
        size_t units = 1;
        out.Text(CodePointAt(source, i, units), int32_t(i));
        i += units;
    }
    ListTokens(source, {}, script);
    return script;
}

int TokenTracker::Next(int32_t sourceOffset) {
    // With ends {5, 11}, offset 3 gives token 0, while offset 5, the blank after it, gives token
    // 1.
    const std::vector<int32_t>& ends = script_->tokenEnds;
    // The first token that ends after the offset holds it or follows it.
    const int token = int(std::upper_bound(ends.begin(), ends.end(), sourceOffset) - ends.begin());
    // Past the last token, or at one already passed or reported, there is nothing new, and last_
    // stays as it was.
    if (token >= int(ends.size()) || token <= last_)
        return -1;
    last_ = token;
    return token;
}

// from must not exceed the text's length, or the subtraction wraps. maxChars has to be at least 1,
// or the chunk is empty and a caller's loop would not advance.
SpeechChunk NextSpeechChunk(const SpeechRun& run, size_t from, size_t maxChars) {
    const std::u32string& t = run.text;
    if (t.size() - from <= maxChars)
        return {from, t.size(), true};
    const size_t limit = from + maxChars;
    size_t lastBlank = 0;
    // i is a possible cut, tried from the longest down. t[i] is in range even at the limit, since
    // more than maxChars characters remain.
    for (size_t i = limit; i > from; --i) {
        const char32_t c = t[i - 1];
        const bool blankAfter = IsSpeechBlank(t[i]);
        // The blank is required so that "3.5" is not cut. With "Hi. Go now" and a limit of 6, the
        // cut falls at 3, after the full stop, not at 4 after the blank.
        if ((c == U'.' || c == U'!' || c == U'?' || c == 0x2026) && blankAfter)
            return {from, i, true};
        // Going backwards, the first blank met is the last in reach. 0 can stand for "none"
        // because i is always above from.
        if (lastBlank == 0 && IsSpeechBlank(c))
            lastBlank = i;
    }
    return {from, lastBlank != 0 ? lastBlank : limit, false};
}

// Expects characters that have been through Spoken: surrogates and values above 0x10FFFF are not
// checked for here.
std::string SpeechUtf8(const std::u32string& text, size_t begin, size_t end) {
    std::string out;
    out.reserve((end - begin) * 2);
    for (size_t i = begin; i < end; ++i) {
        const char32_t c = text[i];
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // The lead byte holds the top bits and the next byte the low six: U+00E9 becomes C3
            // A9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace platform
