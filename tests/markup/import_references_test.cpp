// Tag texts, character references and attributes of the import engine's scan window.

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "markup/import_engine.h"
#include "tests/markup/import_test_util.h"
#include "tests/support/wide_text.h"

namespace {

using importtest::Utf8;

// The text of a tag written in UTF-8, as the dispatch gets it: decoded into items, joined and
// its references decoded.
std::u16string TagText(QivImport& engine, const std::string& tag) {
    engine.Reset();
    importtest::DecodeUtf8(engine, tag);
    // Decoding splits the tag at blanks and line ends, so the first and last items of the list are
    // passed as its extent. Joining puts the spacing back as written: "<a\r\nb  c>" comes out
    // unchanged.
    return engine.BuildTagText(engine.firstItem, engine.lastItem).ToWideString();
}

struct TextCase {
    // Narrow input against UTF-16 output, in which a character above U+FFFF takes two units.
    const char* in;
    std::u16string out;
};

// In a tag, a reference that cannot be read stays as written, unlike in DecodeHtmlReferences
// below, where it vanishes. Some rows guard the number handling: 65601 is 0x10041, which cut to 16
// bits would be 0x41, the letter "A". A code above U+10FFFF, a lone surrogate and a number too
// long for any integer type each give one U+FFFD. Of 128 to 159, those that code page 1252 assigns
// are mapped, so 128 is the euro sign, while 129 stays U+0081.
TEST(ImportTagText, DecodesReferences) {
    const TextCase cases[] = {
        {"<a x=&amp;>", u"<a x=&>"},
        {"<a x=&#38;>", u"<a x=&>"},
        {"<a x=%26>", u"<a x=&>"},
        {"<a x=&#38>", u"<a x=&>"},           // a numeric reference needs no ";"
        {"<a x=&amp>", u"<a x=&amp>"},        // a name runs to the ";" or the window's end
        {"<a x=&amp", u"<a x=&"},             // ... which ends it here
        {"<a x=&nbsp ;>", u"<a x=&nbsp ;>"},  // a blank before ";"
        {"<a x=%4a%4A>", u"<a x=JJ>"},
        {"<a x=&#173;&#9;y>", u"<a x=y>"},    // controls and the soft hyphen vanish
        {"<a x=&#8212;>", u"<a x=->"},
        {"<a x=&#61505;>", u"<a x=\u0391>"},  // the Symbol font's private character
        {"<a x=a%20b&amp;c>", u"<a x=a%20b&c>"},  // nothing before the first "&" is decoded
        {"<a x=%20>", u"<a x= >"},            // without any "&", "%" starts the decoding
        {"<a x=&#x41;&#X6a;>", u"<a x=Aj>"},  // hexadecimal references
        {"<a x=&#x;>", u"<a x=&#x;>"},
        {"<a x=&apos;>", u"<a x='>"},
        {"<a x=&#65601;>", u"<a x=\U00010041>"},  // a surrogate pair, not "A"
        {"<a x=&#1114112;&#xD800;&#99999999999999999999;>", u"<a x=\uFFFD\uFFFD\uFFFD>"},
        {"<a x=&#128;&#129;&#159;&#160;>", u"<a x=\u20AC\u0081\u0178\u00A0>"},  // code page 1252
        {"<a x=&#0;&#;>", u"<a x=&#;>"},
        {"<a x=&thetasym;&thetasymx;>", u"<a x=\u03D1&thetasymx;>"},
        {"<a\r\nb  c>", u"<a\r\nb  c>"},
    };
    QivImport engine;
    for (const TextCase& c : cases)
        EXPECT_EQ(Utf8(TagText(engine, c.in)), Utf8(c.out)) << c.in;
}

// Every character entity Python's html.entities knows, as a reference in a tag's text.
TEST(ImportTagText, DecodesEveryEntityPythonKnows) {
    std::istringstream in(testsupport::ReadText(QIV_TEST_DATA "/html_entities.txt"));
    QivImport engine;
    std::string name;
    unsigned code = 0;
    int count = 0;
    while (in >> name >> code) {
        char16_t units[2];
        // The expected tag text is taken from ReferenceUnits because a tag may hold something
        // other than the plain code: above, 8212 becomes "-" and 173 disappears.
        const int n = QivImport::ReferenceUnits(code, units);
        const std::u16string expected = u"<b title=" + std::u16string(units, size_t(n)) + u">";
        EXPECT_EQ(TagText(engine, "<b title=&" + name + ";>"), expected) << name;
        // The whole-text decoder is held to the code itself instead, and all codes in the list fit
        // one unit.
        EXPECT_EQ(DecodeHtmlReferences(&engine.entities, QivWideString(platform::FromNativePath("&" + name + ";"))),
                  QivWideString(std::u16string(1, char16_t(code))))
            << name;
        ++count;
    }
    // Without this count, a data file that is missing or cut short would pass, as the loop would
    // simply run fewer times.
    EXPECT_EQ(count, 252);
}

// Both readers start at windowPosition and move it only on success. The numeric one stops behind
// the last digit and takes a ";" if there is one: "&#65x" ends at 4 and "&#65;x" at 5. It also
// reads "%41", but needs both hexadecimal digits. The named one needs a ";" or the end of the
// window after the name, and finds "NBSP" in capitals but not "Nbsp". It leaves numeric references
// alone.
TEST(ImportReferences, ReadersMoveOnlyPastWhatTheyRead) {
    struct Case {
        const char16_t* window;
        int position;
        bool numeric;     // which reader
        bool read;
        char32_t code;
        int after;        // the position after the call
    };
    const Case cases[] = {
        {u"&#65;x", 0, true, true, u'A', 5},
        {u"&#65x", 0, true, true, u'A', 4},
        {u"&#x1F600;", 0, true, true, 0x1F600, 9},
        {u"&#", 0, true, false, 0, 0},
        {u"&#;", 0, true, false, 0, 0},
        {u"&#xg;", 0, true, false, 0, 0},
        {u"%41", 0, true, true, u'A', 3},
        {u"%4", 0, true, false, 0, 0},
        {u"%4g", 0, true, false, 0, 0},
        {u"a&#65;", 1, true, true, u'A', 6},
        {u"&lt;", 0, false, true, u'<', 4},
        {u"&lt", 0, false, true, u'<', 3},
        {u"&lt x", 0, false, false, 0, 0},
        {u"&ltx;", 0, false, false, 0, 0},
        {u"&NBSP;", 0, false, true, 0xA0, 6},
        {u"&Nbsp;", 0, false, false, 0, 0},
        {u"&averyveryverylongname;", 0, false, false, 0, 0},
        {u"&#65;", 0, false, false, 0, 0},
    };
    QivImport engine;
    for (const Case& c : cases) {
        engine.SetScanWindow(c.window);
        engine.windowPosition = c.position;
        char32_t code = 0;
        const bool read = c.numeric ? engine.ReadNumericReference(code) : engine.ReadNamedReference(code);
        EXPECT_EQ(read, c.read) << Utf8(c.window);
        // The code counts only after a successful read; for a failed one just the position is
        // checked.
        if (read) {
            EXPECT_EQ(code, c.code) << Utf8(c.window);
        }
        EXPECT_EQ(engine.windowPosition, read ? c.after : c.position) << Utf8(c.window);
    }
}

// Here everything from an "&" to the next ";" is taken as a reference, and an unknown one is
// removed. In "Tom & Jerry; x" the part "& Jerry;" goes and the blanks on both sides stay, hence
// the two blanks in "Tom  x". Without a later ";" the "&" is ordinary text. The result is not
// decoded again: "&amp;amp;" becomes "&amp;", not "&".
TEST(ImportReferences, DecodeHtmlReferencesOfAWholeText) {
    const TextCase cases[] = {
        {"AT&T; x", u"AT x"},          // an unknown reference vanishes
        {"AT&T x", u"AT&T x"},         // no ";" after the "&"
        {"&lt;b&gt;", u"<b>"},
        {"Tom & Jerry; x", u"Tom  x"},
        {"&#65;&#x41;&#X41;", u"AAA"},
        {"&#-65;&#31;&#;&;", u""},
        {"&#65601;", u"\U00010041"},
        {"&#1114112;&#55296;", u"\uFFFD\uFFFD"},
        {"&#150;&apos;", u"\u2013'"},
        {"a & b", u"a & b"},
        {"&amp;amp;", u"&amp;"},
        {"&&&;", u""},
    };
    QivImport engine;
    for (const TextCase& c : cases)
        EXPECT_EQ(DecodeHtmlReferences(&engine.entities, QivWideString(platform::FromNativePath(c.in))),
                  QivWideString(c.out))
            << c.in;
}

// ---- attributes ---------------------------------------------------------------------------------

struct AttributeCase {
    // The text from the tag's name on, without the "<". The search skips the first word as the
    // name, so an attribute placed there is not found.
    const char16_t* tag;
    const char16_t* name;
    // When false, upper and lower case letters match each other in the attribute's name.
    bool exactCase;
    bool found;
    // Used only when the attribute is found.
    const char16_t* value;
};

TEST(ImportAttributes, GetAttribute) {
    // "SRC=>" is found with an empty value, while "SRC=" at the very end of the window is not
    // found at all. The CONTENT rows search a content type's text the same way: "charset" is found
    // after a blank, but in "text/html;charset=utf-8" it is part of the skipped first word.
    const AttributeCase cases[] = {
        {u"IMG SRC=\"a.jpg\">", u"SRC", false, true, u"a.jpg"},
        {u"IMG ISMAP SRC=a.jpg>", u"SRC", false, true, u"a.jpg"},  // a value-less attribute goes by
        {u"IMG SRC=a.jpg>", u"SRC", false, true, u"a.jpg"},        // not "a.jpg>"
        {u"IMG SRC=a.jpg/>", u"SRC", false, true, u"a.jpg"},
        {u"IMG SRC=a.jpg />", u"SRC", false, true, u"a.jpg"},
        {u"IMG SRC='a b.jpg' ALT=x>", u"ALT", false, true, u"x"},
        {u"IMG  src  =  \"x\"  >", u"SRC", false, true, u"x"},
        {u"IMG SRC=>", u"SRC", false, true, u""},
        {u"IMG SRC=a>b ALT=c>", u"ALT", false, true, u"c"},        // only the closing ">" ends a value
        {u"IMG ALT=x SRC=y>", u"src", false, true, u"y"},
        {u"IMG ALT=x SRC=y>", u"src", true, false, u""},
        {u"IMG ALT=x SRC=y>", u"SRC", true, true, u"y"},
        {u"IMG SRC=\"a.jpg>", u"SRC", false, false, u""},         // the quote never closes
        {u"IMG SRC=\"a.jpg\"", u"SRC", false, false, u""},        // ... or closes the window
        {u"IMG / SRC=a>", u"SRC", false, false, u""},             // "/" ends the search
        {u"IMG SRC=", u"SRC", false, false, u""},
        {u"SRC=a>", u"SRC", false, false, u""},                   // the first word is the tag's name
        {u"IMG ISMAP>", u"ISMAP", false, false, u""},             // nor is a value-less one found
        {u"CONTENT=text/html; charset=koi8-r", u"CHARSET", false, true, u"koi8-r"},
        {u"CONTENT=text/html;charset=utf-8", u"CHARSET", false, false, u""},
    };
    QivImport engine;
    for (const AttributeCase& c : cases) {
        engine.SetScanWindow(c.tag);
        // The filler shows whether a failed search touches the caller's string, and keeps "not
        // found" apart from "found but empty".
        QivWideString value(u"unchanged");
        EXPECT_EQ(engine.GetAttribute(c.name, value, c.exactCase), c.found) << Utf8(c.tag);
        EXPECT_EQ(value, QivWideString(c.found ? c.value : u"unchanged")) << Utf8(c.tag);
    }
}

TEST(ImportAttributes, PairsAndTheirShortcuts) {
    QivImport engine;
    QivWideString id;
    QivWideString type;
    // The attributes stand in the opposite order to the one asked for, and each value must still
    // reach its own string.
    engine.SetScanWindow(u"BINARY content-type=\"image/png\" id=\"c.png\">");
    EXPECT_TRUE(engine.GetIdAndContentType(id, type));
    EXPECT_EQ(id, QivWideString(u"c.png"));
    EXPECT_EQ(type, QivWideString(u"image/png"));
    engine.SetScanWindow(u"BINARY id=x id=y>");
    QivWideString first;
    QivWideString second;
    // The two outputs come in reverse order to the names: the last argument receives ID, the one
    // before it CONTENT-TYPE. The result is the number of attributes found. Of two equal ones the
    // first wins, so the id is "x".
    EXPECT_EQ(engine.GetAttributePair(u"ID", u"CONTENT-TYPE", false, second, first), 1);
    EXPECT_EQ(first, QivWideString(u"x"));
    // The shortcut succeeds only with both attributes present, and this tag has no content type.
    EXPECT_FALSE(engine.GetIdAndContentType(id, type));

    struct Case {
        const char16_t* tag;
        bool found;
        const char16_t* value;
    };
    // The "l:" prefix goes before "xlink:" whatever their order in the tag, so the third row gives
    // "#d". An href without a prefix is not accepted.
    const Case hrefs[] = {
        {u"IMAGE l:href=\"#a\"/>", true, u"#a"},
        {u"IMAGE xlink:href=\"#b\"/>", true, u"#b"},
        {u"IMAGE xlink:href=#c l:href=#d>", true, u"#d"},
        {u"IMAGE href=#e>", false, u""},
    };
    for (const Case& c : hrefs) {
        engine.SetScanWindow(c.tag);
        QivWideString value;
        EXPECT_EQ(engine.GetHref(value), c.found) << Utf8(c.tag);
        EXPECT_EQ(value, QivWideString(c.value)) << Utf8(c.tag);
    }
    engine.SetScanWindow(u"img Src=x.png>");
    QivWideString src;
    EXPECT_TRUE(engine.GetSrc(src));
    EXPECT_EQ(src, QivWideString(u"x.png"));
}

TEST(ImportAttributes, TagExtent) {
    QivImport engine;
    importtest::DecodeUtf8(engine, "<img src=a.jpg alt=b>x< y>");
    engine.currentItem = engine.firstItem;
    QivImportItem* last = nullptr;
    // The search starts at currentItem and gives back the item that closes the tag. Text is cut
    // behind the ">", so that item is exactly "alt=b>", and the "x" and the "<" after it are items
    // of their own.
    ASSERT_TRUE(engine.FindTagExtent(last));
    EXPECT_EQ(last->text, QivWideString(u"alt=b>"));
    engine.currentItem = last->next->next;  // the lone "<" before a blank
    EXPECT_FALSE(engine.FindTagExtent(last));
    engine.Reset();
    importtest::DecodeUtf8(engine, "<a b c");
    engine.currentItem = engine.firstItem;
    // A tag that is never closed still returns true, but with a null last item. A caller has to
    // check both before it uses the extent.
    ASSERT_TRUE(engine.FindTagExtent(last));
    EXPECT_EQ(last, nullptr);
}

// Random tag texts: whatever the readers make of them stays inside the window, never grows the
// text, and values are pieces of it.
TEST(ImportAttributes, RandomTagTexts) {
    std::mt19937 random(1604);
    // Characters are drawn by single unit, so the pair at the end can also be torn, which puts
    // lone surrogates into the text.
    const std::u16string alphabet = u"<>\"'= /&#x;%aA19Ffzlt\r\n\u0416\U0001F600";
    const char16_t* names[] = {u"A", u"SRC", u"ID", u"CONTENT-TYPE", u"L:HREF", u"&"};
    // Whole and broken references, which single random characters would seldom form.
    const char16_t* pieces[] = {u"&amp;", u"&lt", u"&#x41;", u"&#65", u"%41", u" a=b", u"&#x110000;", u"&apos;"};
    QivImport engine;
    for (int round = 0; round < 3000; ++round) {
        std::u16string tag = u"<t";
        const int length = int(random() % 60);
        for (int i = 0; i < length; ++i) {
            if (random() % 8 == 0)
                tag += pieces[random() % std::size(pieces)];
            else
                tag += alphabet[random() % alphabet.size()];
        }
        const QivWideString text(tag);
        const QivWideString decoded = engine.DecodeReferences(text, true);
        // Neither decoder may return more units than it was given, so a reference must never
        // decode to more than it takes up in the text.
        ASSERT_LE(decoded.Length(), text.Length()) << Utf8(tag);
        ASSERT_LE(DecodeHtmlReferences(&engine.entities, text).Length(), text.Length()) << Utf8(tag);
        engine.SetScanWindow(text);
        for (const char16_t* name : names) {
            QivWideString value;
            if (engine.GetAttribute(name, value, random() % 2 == 0)) {
                // A value is cut from the window as it stands, with no decoding, so it must occur
                // in the text. An empty value passes by definition.
                ASSERT_NE(text.View().find(value.View()), std::u16string_view::npos) << Utf8(tag);
            }
        }
        QivWideString value1;
        QivWideString value2;
        // The result is not compared: the call is here so that a read outside the window shows up
        // under the sanitizers.
        engine.GetAttributePair(u"A", u"ID", false, value2, value1);
        // Tries all positions, also those in the middle of a reference or between the halves of a
        // pair.
        for (int position = 0; position < text.Length(); ++position) {
            engine.windowPosition = position;
            char32_t code = 0;
            // The named reader runs only after the numeric one has failed. It then starts from the
            // same position, as a failed read does not move it, so the check for an unmoved
            // position covers both.
            if (engine.ReadNumericReference(code) || engine.ReadNamedReference(code)) {
                ASSERT_GT(engine.windowPosition, position);
            } else {
                ASSERT_EQ(engine.windowPosition, position);
            }
            ASSERT_LE(engine.windowPosition, text.Length());
        }
    }
}

}  // namespace
