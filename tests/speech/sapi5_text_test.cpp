/*
 * Checks the text that BuildSpeechText makes from a context's word list, and the way an offset in
 * that text leads back to a word. AddWord fills the list, BuildSpeechText sets spokenText and each
 * word's offset, and Offsets collects the latter for comparison. OnWord then takes such offsets
 * and passes the matching word's position to the callback, so the build has to come first. The
 * last test feeds random lists to the platform's XML reader and compares what it read with what
 * went in.
 */
#include "speech/sapi5.h"
#include "markup/reference_tables.h"

#include "platform/speech/speech_text.h"
#include "tests/support/wide_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace {

// The word joins the end of c.words through the context given to its constructor, so nothing here
// inserts it. The defaults (volume 100, the rest 0) match the values in kOpen.
QivSAPI5_Word* AddWord(QivSAPI5& c, std::u16string_view text, int64_t position, int32_t volume = 100, int32_t rate = 0,
                       int32_t pitch = 0, int32_t pause = 0) {
    auto* w = new QivSAPI5_Word(&c);
    w->text = QivWideString(text);
    w->position = position;
    w->volume = volume;
    w->rate = rate;
    w->pitch = pitch;
    w->pause = pause;
    return w;
}

std::vector<int32_t> Offsets(const QivSAPI5& c) {
    std::vector<int32_t> out;
    for (const QivSAPI5_Word* w = c.words.first; w != nullptr; w = w->next)
        out.push_back(w->offset);
    return out;
}

// kOpen is 66 units long (22 + 21 + 23, each line break counting two), which is why the first
// word's offset is 66 in XML mode.
const std::u16string kOpen = u"<volume level=\"100\">\r\n<rate absspeed=\"0\">\r\n<pitch absmiddle=\"0\">\r\n";
const std::u16string kClose = u"</pitch>\r\n</rate>\r\n</volume>\r\n";

TEST(Sapi5Text, TagsOpenWhereAValueChangesAndCloseAtTheEnd) {
    QivSAPI5 c;
    AddWord(c, u"Hello", 1);
    AddWord(c, u"world", 2);
    c.BuildSpeechText();
    EXPECT_EQ(c.spokenText, QivWideString(kOpen + u"Hello world" + kClose));
    EXPECT_EQ(Offsets(c), (std::vector<int32_t>{66, 72}));

    // Only the volume differs, so one tag opens, and it takes the place of the blank between the
    // words.
    AddWord(c, u"again", 3, 80);
    c.BuildSpeechText();
    EXPECT_EQ(c.spokenText, QivWideString(kOpen + u"Hello world<volume level=\"80\">\r\nagain</volume>\r\n" + kClose));
    EXPECT_EQ(c.tags.first, nullptr) << "the tag stack is empty afterwards";

    // Going back to 100 opens a third volume tag instead of closing the one for 80. All tags stay
    // nested until the end and close in reverse order.
    AddWord(c, u"back", 4, 100, -3);
    c.BuildSpeechText();
    EXPECT_EQ(c.spokenText, QivWideString(kOpen + u"Hello world<volume level=\"80\">\r\nagain<volume level=\"100\">\r\n"
                                                  u"<rate absspeed=\"-3\">\r\nback</rate>\r\n</volume>\r\n</volume>\r\n" + kClose));
}

TEST(Sapi5Text, EscapesTrimsAndPauses) {
    QivSAPI5 c;
    AddWord(c, u"  <a&b>  ", 1);
    AddWord(c, u"\"caf\u00E9\"\u00A0x", 2);
    AddWord(c, u"", 3, 100, 0, 0, 500);
    AddWord(c, u"after", 4);
    AddWord(c, u" \t ", 5);
    AddWord(c, u"end", 6);
    c.BuildSpeechText();
    EXPECT_EQ(c.spokenText, QivWideString(kOpen + u"&lt;a&amp;b&gt; &quot;caf&eacute;&quot; x<silence msec=\"500\"/>after  end" + kClose));
    // The escaped first word takes 15 units, so the second starts at 66 + 15 + 1 = 82. That one
    // takes 25 and the silence tag 21, with no blanks around the tag: 82 + 25 + 21 = 128. The
    // blank word still gets an offset, 134, and leaves two blanks in the text.
    EXPECT_EQ(Offsets(c), (std::vector<int32_t>{66, 82, -1, 128, 134, 135}));

    c.xmlMode = false;
    // Plain mode expects -1 for the blank word, so the 134 from the XML build must not linger in
    // the comparison.
    for (QivSAPI5_Word* w = c.words.first; w != nullptr; w = w->next)
        w->offset = -1;
    c.BuildSpeechText();
    EXPECT_EQ(c.spokenText, QivWideString(u"<a&b> \"caf\u00E9\"\u00A0x after end"));
    EXPECT_EQ(Offsets(c), (std::vector<int32_t>{0, 6, -1, 15, -1, 21}));
}

TEST(Sapi5Text, ClearTextEmptiesTheListAndTheCursor) {
    QivSAPI5 c;
    AddWord(c, u"one", 1);
    // The cursor is put on a word by hand; otherwise its null check below would prove nothing.
    c.wordCursor = AddWord(c, u"two", 2);
    c.ClearText();
    EXPECT_EQ(c.words.first, nullptr);
    EXPECT_EQ(c.words.last, nullptr);
    EXPECT_EQ(c.wordCursor, nullptr);
}

// The word event's matching: exact offsets, the cursor goes back to the first word for an
// earlier position and runs off the end for one that matches nothing.
TEST(Sapi5Text, WordEventsMatchOffsetsExactly) {
    QivSAPI5 c;
    std::vector<int64_t> called;
    c.userValue = &called;
    c.wordCallback = [](void* u, int64_t position) { static_cast<std::vector<int64_t>*>(u)->push_back(position); };
    AddWord(c, u"Hello", 100);
    AddWord(c, u"world", 200);
    c.BuildSpeechText();
    struct Step {
        int32_t position;
        std::vector<int64_t> calls;
    } steps[] = {{66, {100}}, {72, {100, 200}}, {66, {100, 200, 100}}, {70, {100, 200, 100}}, {72, {100, 200, 100, 200}}};
    // The calls add up over the steps. 70 is the last letter of "Hello" (66 to 70) and no word's
    // start, so it adds none, yet 72 must be found again after it.
    for (const Step& s : steps) {
        c.OnWord(1, 0, s.position, 5);
        EXPECT_EQ(called, s.calls) << s.position;
    }
    EXPECT_EQ(c.wordCursor, c.words.last);
    c.OnWord(1, 0, 999, 1);
    EXPECT_EQ(c.wordCursor, nullptr) << "ran off the end";
}

int LookupEntity(void* table, std::u16string_view name) {
    return static_cast<QivHTML_Check_Entities*>(table)->FindCode(QivWideString(name));
}

// Our XML reader gives back each word of random word lists at the word's offset: the HTML
// entity names the text escapes with, NBSP, Cyrillic, surrogate pairs, tags and pauses.
TEST(Sapi5Text, TheReaderFindsEveryWordAtItsOffset) {
    QivSAPI5 c;
    std::u16string named;  // every character with an entity name (NBSP comes inside words only)
    for (unsigned code = 1; code < 0x10000; ++code) {
        if (c.entityTable->NameOfCode(code) != nullptr && code != 0xA0)
            named += char16_t(code);
    }
    ASSERT_EQ(named.size(), 251u) << "the 252 HTML 4 names less NBSP";
    const std::u16string pool = named + u"abcXYZ019\u0430\u0431\u0432\u0416\u044F\u00E9";
    // The fixed seed repeats the same lists on every run, so a reported round can be replayed.
    std::mt19937 random(34);
    for (int round = 0; round < 200; ++round) {
        c.ClearText();
        std::vector<std::u16string> expected;
        const int words = 1 + int(random() % 12);
        for (int i = 0; i < words; ++i) {
            if (random() % 8 == 0) {
                AddWord(c, u"", i, 100, 0, 0, 1 + int(random() % 900));
                // A pause speaks nothing, but its empty entry keeps expected in step with the word
                // list.
                expected.emplace_back();
                continue;
            }
            std::u16string text;
            const int length = 1 + int(random() % 6);
            for (int k = 0; k < length; ++k) {
                switch (random() % 10) {
                case 0:
                    text += u"\U0001F600";
                    break;
                case 1:
                    if (!text.empty() && k + 1 < length)
                        text += u'\u00A0';
                    break;
                default:
                    text += pool[random() % pool.size()];
                }
            }
            // Happens when each draw was an NBSP that could not be placed, for instance a single
            // draw of case 1.
            if (text.empty())
                text = u"z";
            const int32_t volume = random() % 3 == 0 ? int32_t(random() % 101) : 100;
            AddWord(c, text, i, volume, int32_t(random() % 21) - 10, int32_t(random() % 21) - 10);
            std::u16string spoken = text;
            // The speech text holds a plain blank for NBSP, so the reader returns a blank.
            for (char16_t& u : spoken)
                u = u == u'\u00A0' ? u' ' : u;
            expected.push_back(spoken);
        }
        c.BuildSpeechText();
        const platform::SpeechScript s = platform::ReadSpeechXml(c.spokenText.View(), &LookupEntity, c.entityTable.get());
        int index = 0;
        for (const QivSAPI5_Word* w = c.words.first; w != nullptr; w = w->next, ++index) {
            if (w->pause > 0)
                continue;
            const std::u16string& text = expected[size_t(index)];
            // Where the word's escaped text ends.
            int32_t end = w->offset;
            for (char16_t u : text) {
                const char* name = c.entityTable->NameOfCode(u);
                // A named character is written as "&name;", its name plus two: é as "&eacute;"
                // takes 6 + 2 = 8 units.
                end += name != nullptr ? int32_t(std::strlen(name)) + 2 : 1;
            }
            std::u16string decoded;
            for (const platform::SpeechRun& r : s.runs) {
                for (size_t k = 0; k < r.text.size(); ++k) {
                    // Keeps only characters whose source lies in [offset, end), which shuts out
                    // separators and neighbouring words.
                    if (r.sourceOffsets[k] < w->offset || r.sourceOffsets[k] >= end)
                        continue;
                    const char32_t ch = r.text[k];
                    if (ch >= 0x10000) {
                        // The reader gives whole code points while expected holds UTF-16, so
                        // U+1F600 is split into D83D and DE00.
                        decoded += char16_t(0xD800 + ((ch - 0x10000) >> 10));
                        decoded += char16_t(0xDC00 + ((ch - 0x10000) & 0x3FF));
                    } else {
                        decoded += char16_t(ch);
                    }
                    EXPECT_EQ(r.volume, w->volume);
                    EXPECT_EQ(r.rate, w->rate);
                    EXPECT_EQ(r.pitch, w->pitch);
                }
            }
            EXPECT_EQ(decoded, text) << "round " << round << " word " << index;
            // binary_search needs tokenStarts in ascending order.
            EXPECT_TRUE(std::binary_search(s.tokenStarts.begin(), s.tokenStarts.end(), w->offset))
                << "round " << round << " word " << index ;
        }
    }
}

}  // namespace
