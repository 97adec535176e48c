// The clipboard snapshot: text by the order of its kinds and its locale, UTF-8 decoding, names
// found exactly; and the snapshot of a real X clipboard that xclip owns on a virtual screen.

#include "import/clipboard_reader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/fake_clipboard.h"
#include "tests/support/test_files.h"
#include "tests/support/wait_for.h"

namespace {

using Offer = testsupport::ClipboardOffer;
using testsupport::FillClipboard;

// Low byte first and no terminator: u"ab" gives 61 00 62 00. A character beyond U+FFFF is already
// two units here and gives four bytes.
std::string Utf16Le(std::u16string_view text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes += char(unit & 0xFF);
        bytes += char(unit >> 8);
    }
    return bytes;
}

// A four-byte little-endian locale block: 1049 (0x0419) gives 19 04 00 00. The braces list single
// characters, so the zeros stay in the string; ids must fit 16 bits, as the upper two bytes are
// fixed.
std::string LocaleBytes(uint32_t id) { return std::string{char(id & 0xFF), char(id >> 8), 0, 0}; }

// The same six bytes are read under several locales, so the expected text shows which code page
// was taken: CF is "П" in 1251 and "Ï" in 1252. The offers stand in an order that a reader taking
// the first text it meets would fail on, as 8-bit text is listed before the Unicode text and
// before its locale.
TEST(ClipboardText, KindsAndLocalesInTheirOrder) {
    const std::string cyrillic1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";  // "Привет" in 1251
    const struct {
        const char* what;
        std::vector<Offer> offers;
        std::u16string text;
    } cases[] = {
        {"Unicode text wins over 8-bit text",
         {{CF_TEXT, u"", "plain"}, {CF_UNICODETEXT, u"", Utf16Le(u"Юникод")}}, u"Юникод"},
        {"Unicode text ends at its first zero unit, an odd byte dropped",
         {{CF_UNICODETEXT, u"", Utf16Le(u"ab") + std::string("\0\0cd", 4) + "x"}}, u"ab"},
        {"empty Unicode text falls through", {{CF_UNICODETEXT, u"", ""}, {CF_TEXT, u"", "plain"}}, u"plain"},
        {"locale 1049 reads 8-bit text as 1251",
         {{CF_TEXT, u"", cyrillic1251}, {CF_LOCALE, u"", LocaleBytes(1049)}}, u"Привет"},
        {"locale 1252 reads 8-bit text as 1252",
         {{CF_TEXT, u"", cyrillic1251}, {CF_LOCALE, u"", LocaleBytes(1033)}}, u"Ïðèâåò"},
        {"an unknown locale reads 8-bit text as the ANSI code page",
         {{CF_TEXT, u"", cyrillic1251}, {CF_LOCALE, u"", LocaleBytes(9999)}}, u"Привет"},
        {"a short locale block counts what it has",
         {{CF_TEXT, u"", cyrillic1251}, {CF_LOCALE, u"", std::string{char(1033 & 0xFF), char(1033 >> 8)}}}, u"Ïðèâåò"},
        {"only OEM text: code page 866", {{CF_OEMTEXT, u"", "\x8F\xE0\xA8\xA2\xA5\xE2"}}, u"Привет"},
        {"no text at all", {{kFirstRegisteredFormat, u"text/html", "<p>x</p>"}}, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QivClipboard clipboard;
        FillClipboard(clipboard, c.offers);
        EXPECT_EQ(clipboard.ReadText().View(), c.text);
    }
}

// The whole 32-bit id counts: 1049 gives 1251, but 1049 + 65536, with the same low 16 bits, gives
// 0, the answer for an id without a code page.
TEST(ClipboardText, LocaleTableRows) {
    const std::map<uint32_t, unsigned> cases = {
        {1049, 1251}, {1058, 1251}, {1033, 1252}, {20490, 1252}, {1041, 932}, {4100, 936},
        {1045, 1250}, {16385, 1256}, {1066, 1258}, {1024, 0}, {0, 0}, {1049 + 65536, 0},
    };
    for (const auto& [language, codePage] : cases) EXPECT_EQ(CodePageOfLocale(language), codePage) << language;
}

TEST(ClipboardText, Utf8KeepsSupplementaryCharactersAndMarksBadBytes) {
    // Each undecodable byte gives its own U+FFFD, so the cut sequence E2 82 gives two. The literal
    // after \xFF is split because a hex escape would otherwise take in the letters "cd" as digits.
    const struct {
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"Grüße", u"Grüße"},
        {"\xF0\x9F\x98\x80 smile", u"\U0001F600 smile"},  // a surrogate pair, not its low 16 bits
        {"ab\xFF" "cd", u"ab\uFFFDcd"},                   // a bad byte in the middle: marked, text goes on
        {"cut \xE2\x82", u"cut \uFFFD\uFFFD"},            // an incomplete sequence at the end
    };
    for (const auto& c : cases) {
        QivClipboard clipboard;
        FillClipboard(clipboard, {{kFirstRegisteredFormat, u"HTML Format", c.bytes}});
        EXPECT_EQ(clipboard.FindFormat(QivWideString(u"HTML Format"))->ReadUtf8Text().View(), c.text) << c.bytes;
    }
}

TEST(ClipboardFormats, NamesAreFoundExactlyAndNumbersFirstFirst) {
    QivClipboard clipboard;
    // Two formats share a name under different numbers, so the pointer comparison below shows that
    // the first in the list is the one found.
    FillClipboard(clipboard, {{kFirstRegisteredFormat, u"HTML Format", "a"},
                     {kFirstRegisteredFormat + 1, u"HTML Format", "b"},
                     {CF_UNICODETEXT, u"", "c"}});
    EXPECT_EQ(clipboard.FindFormat(QivWideString(u"html format")), nullptr);
    EXPECT_EQ(clipboard.FindFormat(QivWideString(u"HTML Format")), clipboard.items[0].get());
    EXPECT_EQ(clipboard.FindFormatById(CF_UNICODETEXT), clipboard.items[2].get());
    EXPECT_EQ(clipboard.FindFormat(QivWideString()), nullptr);  // predefined formats have no name
}

TEST(ClipboardFormats, DataAtTheImportLimitIsRefused) {
    EXPECT_EQ(kClipboardDataLimit, int64_t(1) << 30);  // the import's whole-file limit
    QivClipboard clipboard;
    FillClipboard(clipboard, {{kFirstRegisteredFormat, u"Rich Text Format", std::string(16, 'x')}});
    QivMem data;
    // The 16 bytes pass under a limit of 17 and are refused at 16, so the limit itself is already
    // too much. The larger limit must come first: data then still holds 16 bytes when the refusal
    // comes, and the size 0 shows that a refused read empties it.
    for (const int64_t limit : {int64_t(17), int64_t(16)}) {
        clipboard.dataLimit = limit;
        clipboard.items[0]->ReadData(data);
        EXPECT_EQ(data.Size(), limit > 16 ? 16 : 0) << limit;
    }
}

// ---- a real X clipboard ---------------------------------------------------------------------

bool OnPath(const std::string& program) {
    // The fallback folders apply only when PATH is unset, not when it is empty.
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    // The bound is inclusive so that an empty last field is still tried. For "/a:/b" the ends are
    // 2 and 5; the last field ends at the string's size, as find gives npos there, and start
    // becomes 6, which stops the loop.
    for (size_t start = 0; start <= folders.size();) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        if (access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

std::string Hex(const QivMem& data) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (int64_t i = 0; i < data.Size(); i++) {
        hex += digits[data.Data()[i] >> 4];
        hex += digits[data.Data()[i] & 15];
    }
    return hex;
}

// Goes through the other overload, so that expected lines and the child's lines are spelled with
// the same digits.
std::string Hex(const std::string& bytes) {
    QivMem data;
    data.Assign(bytes.data(), int64_t(bytes.size()));
    return Hex(data);
}

// Run by the test below in a child on the virtual screen: prints "name=hex of its data" for every
// named format and "text=hex of the UTF-16 text".
TEST(ClipboardOnScreen, ChildPrintsTheSnapshot) {
    // Only the parent test sets this variable; in an ordinary run the test must not read whatever
    // clipboard the session has.
    if (!std::getenv("QIV_CLIPBOARD_CHILD")) GTEST_SKIP() << "run by ClipboardOnScreen.XclipOffers";
    QivClipboard clipboard;
    ClipboardReadFormats(clipboard);
    QivMem data;
    for (const auto& item : clipboard.items) {
        // Without a name there is nothing to print before the "="; text in such formats still
        // shows in the last line.
        if (item->name.IsEmpty()) continue;
        item->ReadData(data);
        std::printf("%s=%s\n", item->name.ToAnsiString().c_str(), Hex(data).c_str());
    }
    const QivWideString text = clipboard.ReadText();
    // Two bytes per UTF-16 unit, in memory order, which equals Utf16Le on a little-endian machine.
    data.Assign(text.Data(), int64_t(text.Length()) * 2);
    std::printf("text=%s\n", Hex(data).c_str());
    std::fflush(stdout);
}

// Three processes work together for each case: the virtual screen, an xclip that owns the
// selection, and this test binary run again as the reader. The reader may start only once the
// selection is offered, and the owner must live until the reader is done, since an X selection is
// served by its owner on request.
TEST(ClipboardOnScreen, XclipOffers) {
    if (!OnPath("Xvfb") || !OnPath("xclip")) GTEST_SKIP() << "Xvfb or xclip is not installed";
    // No reset when the last client leaves: an xclip connecting during a reset is refused.
    testsupport::ChildProcess screen("/usr/bin/env", {"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0",
                                                      "640x480x24"});
    // With -displayfd 1 the server picks a free display and prints its number once it is ready, so
    // this read is also the wait for startup. A line "7" becomes DISPLAY ":7".
    std::string display;
    ASSERT_TRUE(screen.ReadLine(display, 20000)) << screen.Errors();
    const std::map<std::string, std::string> env = {{"DISPLAY", ":" + display}};
    testsupport::TempDir dir;
    const std::string smile = "Привет \xF0\x9F\x98\x80";
    // Each target takes another way: text/html keeps its name, text/rtf must arrive under the name
    // "Rich Text Format", and UTF8_STRING is checked as decoded text, with a surrogate pair in it.
    const struct {
        const char* target;
        std::string bytes;
        std::string expectLine;  // a line the child must print
    } cases[] = {
        {"text/html", "<p>Hello</p>", "text/html=" + Hex(std::string("<p>Hello</p>"))},
        {"text/rtf", "{\\rtf1 Hello}", "Rich Text Format=" + Hex(std::string("{\\rtf1 Hello}"))},
        {"UTF8_STRING", smile, "text=" + Hex(Utf16Le(u"Привет \U0001F600"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string file = dir / "offer";
        testsupport::WriteAll(file, c.bytes);
        // xclip owns the selection once it has read its input: its targets are offered.
        testsupport::ChildProcess owner("/usr/bin/env",
                                        {"xclip", "-quiet", "-selection", "clipboard", "-t", c.target, "-i", file}, {"", env});
        bool offered = false;
        testsupport::WaitUntil([&] {
            testsupport::ChildProcess targets("/usr/bin/env", {"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"},
                                              {"", env});
            // A successful query is not enough: the list must name this case's target.
            offered = targets.Wait(10000) == 0 && targets.Output().find(c.target) != std::string::npos;
            // With -quiet xclip stays in the foreground, so its exit means that the offer will not
            // come; the wait then ends early and the assertion prints its errors.
            return offered || owner.Wait(0) != testsupport::ChildProcess::kRunning;
        }, 20000);
        ASSERT_TRUE(offered) << c.target << " offered; xclip said: " << owner.Errors();
        std::map<std::string, std::string> childEnv = env;
        // Makes Qt use the X server named by DISPLAY, whatever platform the parent runs with.
        childEnv["QT_QPA_PLATFORM"] = "xcb";
        childEnv["QIV_CLIPBOARD_CHILD"] = "1";
        testsupport::ChildProcess reader("/proc/self/exe", {"--gtest_filter=ClipboardOnScreen.ChildPrintsTheSnapshot"},
                                         {"", childEnv});
        // A skipped test also exits with 0, so this rules out only a crash, a failure or a
        // timeout; the printed line below is the proof.
        ASSERT_EQ(reader.Wait(30000), 0) << reader.Errors();
        // The newlines on both sides make the match a whole line, so longer hex with the same
        // start does not pass. The one put before the output lets its first line match too; other
        // lines, such as the test runner's own, are ignored.
        EXPECT_NE(("\n" + reader.Output()).find("\n" + c.expectLine + "\n"), std::string::npos) << reader.Output();
    }
}

}  // namespace
