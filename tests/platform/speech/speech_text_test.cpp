/*
 * Covers the steps between book text and the synthesiser: reading plain or tagged text into runs,
 * keeping each character's place in the source, cutting runs into chunks, encoding them as UTF-8
 * and turning reported positions back into tokens. The tests compare whole results through small
 * helpers that print runs or cut tokens out of the source. Offsets count UTF-16 units of the
 * source, markup included, while run text holds whole code points, so the two drift apart at
 * references and surrogate pairs.
 */
#include "platform/speech/speech_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::kNoProsody;
using platform::SpeechRun;
using platform::SpeechScript;

// Returning 0 means that the name is unknown; the reader then leaves the reference in the text as
// it stands, as &nope; shows below.
int TestEntities(void*, std::u16string_view name) {
    if (name == u"eacute")
        return 0xE9;
    if (name == u"mdash")
        return 0x2014;
    return 0;
}

SpeechScript Xml(std::u16string_view text) {
    return platform::ReadSpeechXml(text, &TestEntities, nullptr);
}

// The runs as "text|volume,rate,pitch" or "(pause ms)".
std::vector<std::string> Describe(const SpeechScript& s) {
    std::vector<std::string> out;
    for (const SpeechRun& r : s.runs) {
        if (r.silenceMs > 0) {
            out.push_back("(pause " + std::to_string(r.silenceMs) + ")");
            continue;
        }
        std::string text;
        // Characters beyond ASCII become a question mark, so cases that care about them compare
        // the run's text directly.
        for (char32_t c : r.text)
            text += c < 0x80 ? char(c) : '?';
        auto v = [](int x) { return x == kNoProsody ? std::string("-") : std::to_string(x); };
        out.push_back(text + "|" + v(r.volume) + "," + v(r.rate) + "," + v(r.pitch));
    }
    return out;
}

// Token bounds are half-open ranges in the source, so a token shows its references unread, such as
// "caf&eacute;".
std::vector<std::u16string> Tokens(std::u16string_view source, const SpeechScript& s) {
    std::vector<std::u16string> out;
    for (size_t i = 0; i < s.tokenStarts.size(); ++i)
        out.emplace_back(source.substr(size_t(s.tokenStarts[i]), size_t(s.tokenEnds[i] - s.tokenStarts[i])));
    return out;
}

// Inner tags win and the outer value returns after them. Values are clamped, so 500 becomes 100
// and -99 becomes -10. A tag without its attribute, a stray closing tag and a pause of 0 change
// nothing and do not split the run. A "<" that starts no complete tag stays text, while a ">"
// inside quotes does not end the tag: "1>2" is read as 1.
TEST(SpeechXml, TagsSetTheProsodyOfTheirStretchAndPausesStandApart) {
    struct Case {
        std::u16string xml;
        std::vector<std::string> runs;
    } cases[] = {
        {u"plain words", {"plain words|-,-,-"}},
        {u"<volume level=\"80\">a</volume>b", {"a|80,-,-", "b|-,-,-"}},
        {u"<rate absspeed=\"-3\"><pitch absmiddle=\"4\">a</pitch>b</rate>", {"a|-,-3,4", "b|-,-3,-"}},
        {u"<volume level=\"100\"><volume level=\"80\">a</volume>b</volume>", {"a|80,-,-", "b|100,-,-"}},
        {u"<VOLUME LEVEL='50'>a</Volume>", {"a|50,-,-"}},
        {u"<volume level=\"500\">a</volume><rate absspeed=\"-99\">b</rate>", {"a|100,-,-", "b|-,-10,-"}},
        {u"<volume>a</volume>", {"a|-,-,-"}},
        {u"a<silence msec=\"500\"/>b", {"a|-,-,-", "(pause 500)", "b|-,-,-"}},
        {u"a<silence msec=\"0\"/>b<silence/>c", {"abc|-,-,-"}},
        {u"<!-- <volume level=\"1\"> -->a<?xml version=\"1.0\"?><emph>b</emph>", {"ab|-,-,-"}},
        {u"</volume></rate>a", {"a|-,-,-"}},
        {u"a < b <3 <", {"a < b <3 <|-,-,-"}},
        {u"x<volume level=\"7\"", {"x<volume level=\"7\"|-,-,-"}},
        {u"<volume level=\"1>2\">a</volume>", {"a|1,-,-"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Describe(Xml(c.xml)), c.runs) << std::string(c.xml.begin(), c.xml.end());
}

TEST(SpeechXml, ReferencesAreReadAndKeepTheOffsetOfTheirAmpersand) {
    const std::u16string xml = u"caf&eacute; &lt;&amp;&gt; &#233;&#xE9;&#XE9; &quot;&apos; &nope; &amp &mdash;";
    const SpeechScript s = Xml(xml);
    ASSERT_EQ(s.runs.size(), 1u);
    EXPECT_EQ(s.runs[0].text, U"caf\u00E9 <&> \u00E9\u00E9\u00E9 \"' &nope; &amp \u2014");
    // "&eacute;" takes the units 3 to 10, so its single character maps to 3 and the blank that
    // follows to 11.
    EXPECT_EQ(s.runs[0].sourceOffsets[3], 3) << "the é of &eacute;";
    EXPECT_EQ(s.runs[0].sourceOffsets[4], 11) << "the blank after it";
    EXPECT_EQ(Tokens(xml, s), (std::vector<std::u16string>{u"caf&eacute;", u"&lt;&amp;&gt;", u"&#233;&#xE9;&#XE9;",
                                                           u"&quot;&apos;", u"&nope;", u"&amp", u"&mdash;"}));
}

TEST(SpeechXml, TokensAreSplitByBlanksAndMarkup) {
    // A pause splits a token even with no blank around it, and the no-break space separates words
    // like a plain blank.
    const std::u16string xml = u"<volume level=\"9\">\r\nOne two</volume>\r\nthree<silence msec=\"5\"/>four\u00A0five";
    const SpeechScript s = Xml(xml);
    EXPECT_EQ(Tokens(xml, s), (std::vector<std::u16string>{u"One", u"two", u"three", u"four", u"five"}));
}

// Book text of any units reaches the synthesiser without cutting it or shifting an offset.
TEST(SpeechText, ControlsNulAndLoneSurrogatesKeepEveryOffset) {
    // The 13 units give 12 characters: only the pair D83D DE00 at 8 and 9 joins into one, so the
    // offsets jump from 8 to 10. Controls, NUL included, become blanks, and lone surrogates and
    // FFFF become U+FFFD, each keeping its own place.
    const std::u16string text{u'a', 0, u'b', 0x1F, u'c', 0xD800, u'd', 0xDC00, 0xD83D, 0xDE00, u'e', 0x85, 0xFFFF};
    for (const SpeechScript& s : {platform::ReadSpeechPlain(text), Xml(text)}) {
        ASSERT_EQ(s.runs.size(), 1u);
        EXPECT_EQ(s.runs[0].text, (std::u32string{U'a', U' ', U'b', U' ', U'c', 0xFFFD, U'd', 0xFFFD, 0x1F600, U'e', U' ', 0xFFFD}));
        EXPECT_EQ(s.runs[0].sourceOffsets, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12}));
    }
    // 1114112 is 0x110000, one past the last code point, and 99999999999 does not fit in 32 bits;
    // it must not wrap round into a valid character.
    const std::u16string refs = u"&#0;&#xD800;&#1114112;&#99999999999;";
    EXPECT_EQ(Xml(refs).runs[0].text, (std::u32string{U' ', 0xFFFD, 0xFFFD, 0xFFFD}));
}

// The same characters read as plain text give no prosody and no decoding, and only blanks split
// tokens.
TEST(SpeechText, PlainTextKeepsMarkupAsText) {
    const std::u16string text = u"<b>bold</b> &amp; done";
    const SpeechScript s = platform::ReadSpeechPlain(text);
    EXPECT_EQ(Describe(s), (std::vector<std::string>{"<b>bold</b> &amp; done|-,-,-"}));
    EXPECT_EQ(Tokens(text, s), (std::vector<std::u16string>{u"<b>bold</b>", u"&amp;", u"done"}));
}

// The synthesiser reports positions inside a word ("1999" four times) or on the blank before
// it (Russian "т. е."): one report per token, in order.
TEST(TokenTracker, OneReportPerTokenInOrder) {
    // Offset 2 is the blank before "1999" and already reports token 1, so 3 to 5 inside it give
    // -1. Going back to 0 reports nothing again, offset 10 on the blanks reports token 3, and
    // after the last token every answer is -1.
    const std::u16string text = u"in 1999 we  said";  // tokens at 0, 3, 8, 12
    const SpeechScript s = platform::ReadSpeechPlain(text);
    platform::TokenTracker t(s);
    struct Step {
        int32_t offset;
        int expected;
    } steps[] = {{0, 0}, {1, -1}, {2, 1}, {3, -1}, {4, -1}, {5, -1}, {9, 2}, {0, -1}, {10, 3}, {11, -1}, {16, -1}};
    for (const Step& step : steps)
        EXPECT_EQ(t.Next(step.offset), step.expected) << "offset " << step.offset;
}

TEST(SpeechChunk, CutsAtASentenceEndElseABlankElseTheLimit) {
    SpeechRun run;
    auto chunks = [&](const std::u32string& text, size_t limit) {
        run.text = text;
        std::vector<std::pair<std::u32string, bool>> out;
        // Each chunk starts where the last one ended, so the loop ends only if every chunk takes
        // at least one character.
        for (size_t from = 0; from < text.size();) {
            const platform::SpeechChunk c = platform::NextSpeechChunk(run, from, limit);
            out.emplace_back(text.substr(c.begin, c.end - c.begin), c.endsSentence);
            from = c.end;
        }
        return out;
    };
    using Pieces = std::vector<std::pair<std::u32string, bool>>;
    // In order: sentence ends within the limit; a cut after a blank, where "aaa bbb c" falls back
    // to "aaa bbb "; a hard cut at 4 for a word without blanks; and "Dr.Who", whose full stop has
    // no blank after it and ends no sentence. The end of the text counts as a sentence end.
    EXPECT_EQ(chunks(U"One. Two three. Four", 12), (Pieces{{U"One.", true}, {U" Two three.", true}, {U" Four", true}}));
    EXPECT_EQ(chunks(U"aaa bbb ccc ddd", 9), (Pieces{{U"aaa bbb ", false}, {U"ccc ddd", true}}));
    EXPECT_EQ(chunks(U"abcdefghij", 4), (Pieces{{U"abcd", false}, {U"efgh", false}, {U"ij", true}}));
    EXPECT_EQ(chunks(U"Dr.Who is. x", 11), (Pieces{{U"Dr.Who is.", true}, {U" x", true}}));
}

// The characters take 1, 2, 2, 3 and 4 bytes; the bounds passed in count characters, not bytes.
TEST(SpeechUtf8, EncodesEveryPlane) {
    const std::u32string text = U"a\u00E9\u0416\u20AC\U0001F600";
    EXPECT_EQ(platform::SpeechUtf8(text, 0, text.size()), "a\xC3\xA9\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(platform::SpeechUtf8(text, 1, 2), "\xC3\xA9");
}

}  // namespace
